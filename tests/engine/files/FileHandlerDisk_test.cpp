// What only disk files show: the read-only attribute, another process holding the file, the
// system's failures, and the trace file.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/EngineError.h"
#include "engine/base/FileSession.h"
#include "engine/files/FileHandler.h"
#include "engine/files/RollbackJournal.h"
#include "platform/core/files/FileSystem.h"
#include "platform/core/files/WinFile.h"
#include "tests/engine/support/EngineTestSupport.h"
#include "tests/platform/core/ScratchFolder.h"
#include "tests/support/ChildProcess.h"

using namespace engine;
using enginetest::ErrorCode;
using platform::testing::ReadBytes;
using platform::testing::WriteBytes;

namespace {

// Fixture for tests that need real files. A test builds handlers through Handler, which leaves
// them closed, and chooses itself when to open or create; the scratch folder is a member, so it
// outlives the handlers held as locals of the test body.
class DiskFileTest : public enginetest::EngineTest {
protected:
    // Name and share mode are set before the handler is given out because both are refused once it
    // is open. Shared is the default, so two handlers of one test can hold the same file; a test
    // that calls CreateFile has to pass true, as creating needs an exclusive handler.
    std::unique_ptr<TFileHandler> Handler(const std::string& file, bool exclusive = false) {
        auto handler = std::make_unique<TFileHandler>();
        handler->SetFileName(folder_ / file);
        handler->SetExclusive(exclusive);
        return handler;
    }

    platform::testing::TScratchFolder folder_;
};

// The images a unit keeps back, copied: their bytes are the recording's, gone when it ends.
std::vector<std::pair<std::int32_t, std::string>> KeptImages(TFileHandler& file) {
    // Each pair is the offset in the file and the old bytes found there. Callers take this copy
    // after the unit's last write and before WriteKeptBack, then use it after EndUndo, when the
    // handler's own views no longer hold.
    std::vector<std::pair<std::int32_t, std::string>> images;
    for (const auto& [offset, bytes] : file.KeptBackImages())
        images.emplace_back(offset, std::string(bytes.begin(), bytes.end()));
    return images;
}

// Runs the test inside a folder of its own, so the trace file lands there.
class TCurrentFolder {
public:
    // The old folder is saved in the initializer, before the body changes it; the other way round
    // the destructor would return to the scratch folder. The current folder belongs to the whole
    // process, so each relative path is affected while the object lives.
    explicit TCurrentFolder(const std::string& folder) : saved_(std::filesystem::current_path()) {
        std::filesystem::current_path(folder);
    }
    // Runs also when an ASSERT leaves the test early, so the tests that follow don't start in this
    // test's folder.
    ~TCurrentFolder() { std::filesystem::current_path(saved_); }

private:
    std::filesystem::path saved_;
};

}  // namespace

TEST_F(DiskFileTest, ReadOnlyAttributeOpensForReading) {
    WriteBytes(folder_ / "T.DAT", "0123456789");
    ASSERT_TRUE(platform::SetReadOnlyAttribute(folder_ / "T.DAT", true).Ok());
    // Both share modes are tried because the fallback to reading must not depend on how the file
    // is shared.
    for (bool exclusive : {false, true}) {
        SCOPED_TRACE(exclusive);
        auto handler = Handler("T.DAT", exclusive);
        // The flag is still false here: nobody asked for read-only, and the handler learns of the
        // attribute only when it opens the file.
        EXPECT_FALSE(handler->ReadOnly());
        handler->Open();
        EXPECT_TRUE(handler->ReadOnly());
        EXPECT_TRUE(handler->ReadOnlyFile());
        char buffer[4] = {};
        EXPECT_EQ(handler->Read(buffer, 4), 4);
        EXPECT_EQ(ErrorCode([&] { handler->Write("x", 1); }), kErrWrite);
    }
    // The file is compared after both turns, so a refused Write that had still stored its byte
    // would show here.
    EXPECT_EQ(ReadBytes(folder_ / "T.DAT"), "0123456789");
}

TEST_F(DiskFileTest, FolderOrCaseVariantNames) {
    std::filesystem::create_directory(folder_ / "Journal");
    auto folder = Handler("Journal");
    // An existing folder is reported as an invalid path, not opened as a file of size 0.
    EXPECT_EQ(ErrorCode([&] { folder->Open(); }), kErrInvalidPath);

    // Names spelt in another letter case find the file.
    WriteBytes(folder_ / "journal.dat", "abc");
    auto handler = Handler("JOURNAL.DAT");
    EXPECT_TRUE(handler->Exists());
    handler->Open();
    // The size of 3 shows that the handler reached the bytes written under the lower-case name and
    // did not open a new, empty file under its own spelling.
    EXPECT_EQ(handler->GetFileSize(), 3);
}

TEST_F(DiskFileTest, PeerProcessHoldingTheFile) {
    const std::string name = folder_ / "Shared.DAT";
    WriteBytes(name, "kept bytes");
    // The peer is driven line by line. The test waits for each answer before it goes on, so the
    // peer's open or lock is already in force when the handler acts; without that wait the results
    // would depend on timing.
    testsupport::TChildProcess peer(std::string(DRAVONA_TEST_PROGRAMS_DIR) + "/engine_file_peer", {});
    ASSERT_EQ(peer.ReadLine(), "ready");
    // Even a peer that opened the file shared blocks deletion, renaming and re-creation, so the
    // same answers are expected in both turns.
    for (const char* share : {"shared", "exclusive"}) {
        SCOPED_TRACE(share);
        peer.WriteLine(std::string("open ") + share + " " + name);
        ASSERT_EQ(peer.ReadLine(), "ok");

        // Exclusive, because CreateFile on a shared handler would stop at kErrNeedExclusive and
        // never meet the peer's hold on the file.
        auto handler = Handler("Shared.DAT", true);
        EXPECT_EQ(ErrorCode([&] { handler->DeleteFile(); }), kErrDelete);
        EXPECT_EQ(ErrorCode([&] { handler->RenameFile(folder_ / "Moved.DAT"); }), kErrUnknownOSError);
        // A rename that fails must leave the handler on its old name, or its next call would look
        // for a file that was never made.
        EXPECT_EQ(handler->FileName(), name);
        EXPECT_EQ(ErrorCode([&] { handler->CreateFile(); }), kErrAccessDenied);
        EXPECT_FALSE(handler->IsOpen());
        // Creating over an existing file empties it, so the conflict has to be found before the
        // contents are touched.
        EXPECT_EQ(ReadBytes(name), "kept bytes");
        EXPECT_FALSE(std::filesystem::exists(folder_ / "Moved.DAT"));

        // The peer lets go at the end of each turn, so that the next turn can open the file under
        // the other share mode.
        peer.WriteLine("close");
        ASSERT_EQ(peer.ReadLine(), "ok");
    }

    // Byte-range locks exclude the other process.
    peer.WriteLine("open shared " + name);
    ASSERT_EQ(peer.ReadLine(), "ok");
    peer.WriteLine("lock 100 10");
    ASSERT_EQ(peer.ReadLine(), "yes");
    auto handler = Handler("Shared.DAT");
    handler->Open();
    // A region is an offset and a length: 105 for 10 covers bytes 105 to 114 and meets the peer's
    // 100 to 109, while 110 for 10 begins right behind it. Both lie past the ten bytes of the
    // file, which does not matter to a lock.
    EXPECT_FALSE(handler->LockRegion(105, 10, true));
    EXPECT_TRUE(handler->LockRegion(110, 10, true));
    peer.WriteLine("unlock 100 10");
    ASSERT_EQ(peer.ReadLine(), "yes");
    // This range ends at 109, just before the 110 to 119 this handler already holds, so only the
    // peer's unlock decides the answer.
    EXPECT_TRUE(handler->LockRegion(100, 10, true));
    peer.WriteLine("quit");
}

// The change counters are compared through the system's mapping of a file's first page: what
// another process writes there is seen at once, without a read; where a mapping cannot serve
// (beyond the first page, an empty file, tracing, a closed handler) the caller is told to read.
TEST_F(DiskFileTest, HeadPeeksSeeAnotherProcessesWritesAtOnce) {
    const std::string name = folder_ / "Peek.DAT";
    // With pages of 4096 bytes the file runs on into a second page, so the refusal near the page's
    // end further down comes from the mapping's limit and not from the end of the file.
    WriteBytes(name, std::string(5000, '.'));
    testsupport::TChildProcess peer(std::string(DRAVONA_TEST_PROGRAMS_DIR) + "/engine_file_peer", {});
    ASSERT_EQ(peer.ReadLine(), "ready");
    peer.WriteLine("open shared " + name);
    ASSERT_EQ(peer.ReadLine(), "ok");

    auto handler = Handler("Peek.DAT");
    char bytes[4] = {};
    EXPECT_FALSE(handler->PeekHead(0, bytes, 4));  // closed
    handler->Open();
    // The counters are reset after Open, so that reads made while opening don't count against the
    // peeks.
    platform::ResetFileCounters();
    ASSERT_TRUE(handler->PeekHead(0, bytes, 4));
    EXPECT_EQ(std::string(bytes, 4), "....");
    // The last text equals the first: a value that returns to an earlier one must be seen too,
    // just as a new one is.
    for (const char* text : {"abcd", "wxyz", "abcd"}) {
        peer.WriteLine(std::string("write 2 ") + text);
        ASSERT_EQ(peer.ReadLine(), "ok");
        ASSERT_TRUE(handler->PeekHead(2, bytes, 4));
        EXPECT_EQ(std::string(bytes, 4), text);
    }
    // Four peeks have succeeded by now, and none of them went through a counted read.
    EXPECT_EQ(platform::FileCounters().Reads, 0u);

    // The page size is asked of the system because the limit under test moves with it.
    const auto page = static_cast<std::int32_t>(::sysconf(_SC_PAGESIZE));
    // With 4096-byte pages this peek takes bytes 4092 to 4095, the last four of the page. One byte
    // further on it would need byte 4096, so the whole peek is refused and not shortened.
    EXPECT_TRUE(handler->PeekHead(page - 4, bytes, 4));
    EXPECT_FALSE(handler->PeekHead(page - 3, bytes, 4));
    EXPECT_FALSE(handler->PeekHead(-1, bytes, 4));
    // Unlike the name or the share mode, tracing may be switched while the handler is open.
    handler->SetTrace(true);
    EXPECT_FALSE(handler->PeekHead(0, bytes, 4));
    handler->SetTrace(false);
    handler->Close();
    EXPECT_FALSE(handler->PeekHead(0, bytes, 4));

    WriteBytes(folder_ / "Empty.DAT", "");
    auto empty = Handler("Empty.DAT");
    empty->Open();
    // Touching a mapped page that lies wholly past the end of a file raises a signal on POSIX
    // systems, so an empty file has to be refused before even one byte is looked at.
    EXPECT_FALSE(empty->PeekHead(0, bytes, 1));
    peer.WriteLine("quit");
}

TEST_F(DiskFileTest, InjectedFailuresReachTheCallerAsWriteErrors) {
    auto handler = Handler("T.DAT", true);
    // The file is created before any fault is set, so the faults meet only the one call each case
    // makes.
    handler->CreateFile();
    // What labels the case in a failure message, Faults says what goes wrong, and ByFlush chooses
    // whether Flush or Write is the call that meets it.
    struct TCase {
        const char* What;
        platform::TFileFaults Faults;
        bool ByFlush;
    };
    TCase cases[] = {
        {"failed write", {}, false},
        {"half-stored write", {}, false},
        {"full disk", {}, false},
        {"failed flush", {}, true},
    };
    // Each case makes a single call while its faults are in force, so the position 1 has to hit
    // that very call.
    cases[0].Faults.FailWriteAt = 1;
    cases[1].Faults.ShortWriteAt = 1;
    cases[2].Faults.DiskFull = true;
    cases[3].Faults.FailFlushAt = 1;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        // The scope ends with each turn, so faults don't add up from case to case and none is left
        // once the loop is done.
        platform::TFileFaultScope faults(c.Faults);
        const std::string page(4096, 'p');
        EXPECT_EQ(ErrorCode([&] {
                      if (c.ByFlush)
                          handler->Flush();
                      else
                          handler->Write(page.data(), 4096);
                  }),
                  kErrWrite);
    }
    // The same handler must go on working after four failures: an error from Write or Flush
    // neither closes it nor leaves it refusing later calls.
    handler->Write("ok", 2);
    EXPECT_NO_THROW(handler->Flush());
}

// Uses no fixture, since the mapping depends only on its argument and needs neither a folder nor
// an open file.
TEST(DiskFileErrors, MapOSErrorTable) {
    // Several system errors share one engine code, for example ENOENT and ENOTDIR both give
    // 0x2B02. An error of 0 is accepted as well and gives the same code as EIO.
    const std::pair<int, std::uint16_t> byErrno[] = {
        {ENOENT, 0x2B02}, {ENOTDIR, 0x2B02}, {EMFILE, 0x2B04}, {ENFILE, 0x2B04}, {EACCES, 0x2B05},
        {EPERM, 0x2B05},  {EROFS, 0x2B05},   {EBADF, 0x2B06},  {ENOMEM, 0x2B08}, {ENODEV, 0x2B0F},
        {ENXIO, 0x2B0F},  {EXDEV, 0x2B11},   {EIO, 0x2B27},    {ENOSPC, 0x2B27}, {0, 0x2B27},
    };
    for (const auto& [error, code] : byErrno) {
        SCOPED_TRACE(error);
        EXPECT_EQ(MapOSError(error), code);
    }
    using platform::TFileErrorKind;
    using platform::TFileStatus;
    // A share conflict is "access denied"; so is a folder opened as a file.
    EXPECT_EQ(MapOSError(TFileStatus(TFileErrorKind::SharingViolation, EAGAIN, "f")), 0x2B05);
    EXPECT_EQ(MapOSError(TFileStatus(TFileErrorKind::AccessDenied, EISDIR, "f")), 0x2B05);
    // The kind decides here: an errno of 0 alone gives 0x2B27 in the table above, yet NotFound
    // with 0 gives 0x2B02.
    EXPECT_EQ(MapOSError(TFileStatus(TFileErrorKind::NotFound, 0, "f")), 0x2B02);
    // With the kind Other the errno decides, so EXDEV gives 0x2B11 as it does in the table.
    EXPECT_EQ(MapOSError(TFileStatus(TFileErrorKind::Other, EXDEV, "f")), 0x2B11);
    EXPECT_EQ(MapOSError(TFileStatus(TFileErrorKind::AmbiguousName, 0, "f")), 0x2B27);
}

TEST_F(DiskFileTest, TraceLinesOfAShortSequence) {
    // Has to come before the first traced call, because the trace file is found through the
    // current folder.
    TCurrentFolder here(folder_.Path());
    auto handler = Handler("T.DAT", true);
    // Kept from before the rename, after which FileName() answers with the new name.
    const std::string name = handler->FileName();
    handler->SetTrace(true);
    handler->CreateFile();
    handler->Write("abc", 3);
    // The trace line for this call reads "from 0 to position 1". The 0 is the origin passed as
    // second argument, not the old position, which is 3 after the write.
    handler->Seek(1, 0);
    char buffer[2];
    handler->Read(buffer, 2);
    handler->Flush();
    // The handler is exclusive and so answers without taking a lock, but the call still leaves its
    // line in the trace.
    handler->LockRegion(5, 10, true);
    handler->LockRegion(5, 10, false);
    handler->Close();
    handler->Open();
    handler->Close();
    handler->Exists();
    handler->CopyFile(folder_ / "C.DAT");
    handler->RenameFile(folder_ / "R.DAT");
    handler->DeleteFile();
    // The handler is closed already, so destroying it must not add another close line; the
    // expected text ends with the deletion.
    handler.reset();

    const std::string r = folder_ / "R.DAT";
    // The whole file is compared, so a missing, extra or misplaced line fails the test. The copy
    // gives one line and none for the reads and writes behind it. The deletion names R.DAT because
    // the handler has followed the rename.
    const std::string expected = "Creation of file " + name + "\r\n" +
                                 "Write to file " + name + " of 3\r\n" +
                                 "Seek in file " + name + " from 0 to position 1\r\n" +
                                 "Read from file " + name + " of 2\r\n" +
                                 "Flush to disk for file " + name + "\r\n" +
                                 "Lock in file " + name + " from position 5 for 10\r\n" +
                                 "Unlock in file " + name + " from position 5 for 10\r\n" +
                                 "Close of file " + name + "\r\n" +
                                 "Open of file " + name + "\r\n" +
                                 "Close of file " + name + "\r\n" +
                                 "File exists test for file " + name + "\r\n" +
                                 "Copy of file " + name + " to " + (folder_ / "C.DAT") + "\r\n" +
                                 "Rename of file " + name + " to " + r + "\r\n" +
                                 "Deletion of file " + r + "\r\n";
    EXPECT_EQ(ReadBytes(folder_ / "strataio.log"), expected);
}

TEST_F(DiskFileTest, TraceFileThatCannotBeWrittenStaysSilent) {
    TCurrentFolder here(folder_.Path());
    std::filesystem::create_directory(folder_ / "strataio.log");  // a folder where the file should be
    // Leaves a known error in the session first. If a failing trace write were recorded like other
    // errors, it would replace this file name, and the last check would notice.
    EXPECT_EQ(ErrorCode([] { RaiseEngineError(kErrRecordLocked, "/u/Earlier.DAT"); }), kErrRecordLocked);
    auto handler = Handler("T.DAT", true);
    handler->SetTrace(true);
    // The file's own work goes on although no trace line can be stored.
    EXPECT_NO_THROW(handler->CreateFile());
    EXPECT_NO_THROW(handler->Write("abc", 3));
    EXPECT_EQ(GetEngineSession().LastError().FileName, "/u/Earlier.DAT");
}

TEST(EngineWait, ReplaceableForCountingRetries) {
    unsigned total = 0;
    // The handler takes the place of the real delay and adds up the milliseconds asked for, so two
    // calls of 100 give 200.
    SetWaitHandler([&](unsigned ms) { total += ms; });
    Wait(100);
    Wait(100);
    // The lambda refers to the local total, so it must be taken out before the test returns; a
    // later Wait would otherwise write to a variable that is gone.
    SetWaitHandler({});
    EXPECT_EQ(total, 200u);
}

// The journal takes from a unit only the bytes its writes change. Whatever part of the unit a
// kill lets reach the file (any first k of its writes), the images put the file back exactly,
// cut to its length before the unit; after WriteKeptBack the file holds every write.
TEST_F(DiskFileTest, KeptBackImagesPutBackEveryByteAnyWriteOfTheUnitChanged) {
    struct TStep {
        std::int32_t Offset;
        std::string Bytes;  // empty: a cut at Offset
    };
    std::string original(64, '\0');
    // Neighbouring bytes differ and the pattern repeats only after 26 bytes (A, H, O, V and so
    // on), so an image put back at a slightly wrong place is noticed. The letters never include
    // '#', so each '#' written is a real change.
    for (std::size_t i = 0; i < original.size(); ++i) original[i] = static_cast<char>('A' + (i * 7) % 26);
    // Gives the original bytes of a range with one of them replaced, so a write covers the range
    // but changes a single byte: changed(8, 8, 7) covers bytes 8 to 15 and differs only at 15.
    auto changed = [&](std::int32_t offset, std::size_t length, std::size_t which) {
        std::string bytes = original.substr(static_cast<std::size_t>(offset), length);
        bytes[which] = '#';
        return bytes;
    };
    // The offsets are set around borders of eight bytes. Five bytes at 6 cover 6 to 10 and cross
    // the border at 8; thirteen bytes at 3 end at 15, the last byte of a chunk; sixteen bytes at
    // 56 end at 72, eight past the end of the file.
    const struct {
        const char* Name;
        std::vector<TStep> Steps;
    } cases[] = {
        {"only the last byte of a chunk differs", {{8, changed(8, 8, 7)}}},
        {"only the first byte of a chunk differs", {{16, changed(16, 8, 0)}}},
        {"a write at an odd offset across two chunks", {{6, "#####"}}},
        {"an odd-length write whose last byte alone differs", {{3, changed(3, 13, 12)}}},
        {"a byte changed and put back by a later write", {{20, changed(20, 4, 1)}, {20, original.substr(20, 4)}}},
        {"a write reaching past the end", {{56, std::string(16, '#')}}},
        {"a cut, then a write in the cut part", {{40, ""}, {44, "####"}}},
        {"the same bytes written again", {{0, original}}},
        {"every byte rewritten", {{0, std::string(64, '#')}}},
        {"two writes to one chunk, each changing another byte", {{32, changed(32, 2, 0)}, {38, changed(38, 2, 1)}}},
    };
    // Each case with the bytes copied (Write) and with the bytes handed over (WriteShared),
    // which the kept writes hold instead of a copy until the unit ends.
    for (const auto& c : cases) {
        for (const bool shared : {false, true}) {
            SCOPED_TRACE(std::string(c.Name) + (shared ? ", handed over" : ", copied"));
            // Written anew for each turn, because the turn before has changed the file.
            WriteBytes(folder_ / "K.DAT", original);
            auto file = Handler("K.DAT");
            file->Open();
            file->BeginUndo();
            std::vector<std::shared_ptr<std::uint8_t[]>> handed;
            for (const TStep& step : c.Steps) {
                file->Seek(step.Offset, 0);
                // A cut has no bytes to hand over, so it goes through Write in both variants.
                if (shared && !step.Bytes.empty()) {
                    handed.push_back(std::make_shared<std::uint8_t[]>(step.Bytes.size()));
                    std::memcpy(handed.back().get(), step.Bytes.data(), step.Bytes.size());
                    file->WriteShared(handed.back(), static_cast<std::int32_t>(step.Bytes.size()));
                } else {
                    // A length of 0 cuts the file at the position set by the Seek above.
                    file->Write(step.Bytes.data(), static_cast<std::int32_t>(step.Bytes.size()));
                }
            }
            for (const auto& bytes : handed) EXPECT_EQ(bytes.use_count(), 2);  // held, not copied
            // Taken while the writes are still kept back, so the file holds the old bytes the
            // images are meant to save.
            const auto images = KeptImages(*file);
            file->WriteKeptBack();
            file->EndUndo();
            for (const auto& bytes : handed) EXPECT_EQ(bytes.use_count(), 1);  // let go with the unit
            file->Close();

            // The file's contents after the first k writes, worked out here.
            auto after = [&](std::size_t k) {
                std::string bytes = original;
                for (std::size_t s = 0; s < k; ++s) {
                    const TStep& step = c.Steps[s];
                    const auto at = static_cast<std::size_t>(step.Offset);
                    if (step.Bytes.empty()) {
                        bytes.resize(at);
                        continue;
                    }
                    // A write behind the end leaves zeros in the gap. After the cut at 40, the
                    // write of four bytes at 44 gives a length of 48 with zeros at 40 to 43.
                    if (bytes.size() < at + step.Bytes.size()) bytes.resize(at + step.Bytes.size(), '\0');
                    bytes.replace(at, step.Bytes.size(), step.Bytes);
                }
                return bytes;
            };
            EXPECT_EQ(ReadBytes(folder_ / "K.DAT"), after(c.Steps.size()));
            // Starts at k = 0, a kill before the first write: putting the images back into an
            // untouched file must change nothing.
            for (std::size_t k = 0; k <= c.Steps.size(); ++k) {
                std::string bytes = after(k);
                // After a cut the contents can be shorter than the place an image belongs to, for
                // instance 40 bytes against an image that reaches 64, so they are first widened to
                // the old length.
                bytes.resize(std::max(bytes.size(), original.size()), '\0');
                for (const auto& [offset, old] : images) {
                    // An image may hold only bytes that existed before the unit; whatever was
                    // added behind them goes away with the cut to the old length.
                    ASSERT_LE(static_cast<std::size_t>(offset) + old.size(), original.size());
                    bytes.replace(static_cast<std::size_t>(offset), old.size(), old);
                }
                bytes.resize(original.size());
                EXPECT_EQ(bytes, original) << "after " << k << " of the writes";
            }
        }
    }
}

// A forced unit empties its journal by zeroing the header. A journal no longer than the data and
// index files it covers keeps its length for the next unit (a search marking most of a journal
// rewrites as much at every search); one that a unit of the blob file made longer than them is cut
// back to its header. Either way the files hold the unit's writes.
TEST_F(DiskFileTest, AnEmptiedJournalKeepsItsLengthUpToTheDataAndIndexFiles) {
    constexpr std::int32_t kRewritten = 300 * 1024;  // more than 256 KB
    const struct {
        const char* Name;
        std::size_t DataLength, BlobLength;
        // The index follows the order data, index, blob in which the journal is given its files;
        // there is no index file here.
        std::size_t Written;  // 0 data file, 2 blob file
        bool Kept;
    } cases[] = {
        {"a data file longer than the journal", 600 * 1024, 0, 0, true},
        {"a data file shorter than the journal, the unit in the blob file", 8 * 1024, 600 * 1024, 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        WriteBytes(folder_ / "J.DAT", std::string(c.DataLength, 'd'));
        WriteBytes(folder_ / "J.BLB", std::string(c.BlobLength, 'b'));
        std::unique_ptr<TFileHandler> files[] = {Handler("J.DAT"), Handler("J.BLB")};
        // Both files begin a unit although only one is written, as the journal is completed for
        // the two together.
        for (auto& file : files) {
            file->Open();
            file->BeginUndo();
        }
        TFileHandler& written = *files[c.Written == 0 ? 0 : 1];
        written.Seek(0, 0);
        const std::string bytes(kRewritten, '#');
        written.Write(bytes.data(), kRewritten);
        TRollbackJournal journal;
        journal.SetFileName(folder_ / "J.JNL");
        // The files go in by position, with a null pointer for the index file this table lacks.
        // Their units are still open here and end only afterwards, since the journal needs the
        // kept writes and their images.
        CompleteJournalUnit(&journal, {files[0].get(), nullptr, files[1].get()}, true);
        for (auto& file : files) {
            file->EndUndo();
            file->Close();
        }
        EXPECT_FALSE(journal.HasContent());
        // Measured while the journal is still open, so the length is the one completing the unit
        // left, not something Close might change.
        const std::size_t length = std::filesystem::file_size(folder_ / "J.JNL");
        journal.Close();
        // The journal has held 300 KB of old bytes and is longer than that. The 600 KB data file
        // covers it, so it keeps its length; the 8 KB data file does not, and the 600 KB of the
        // blob file don't count, so only the header's 40 bytes stay.
        if (c.Kept)
            EXPECT_GT(length, static_cast<std::size_t>(kRewritten));
        else
            EXPECT_EQ(length, 40u);
        EXPECT_EQ(ReadBytes(folder_ / (c.Written == 0 ? "J.DAT" : "J.BLB")).substr(0, kRewritten), bytes);
    }
}

// The length a unit starts from is the file's true length, whoever changed it: this handler's
// own units (growing, cutting, dropped, put back), its plain writes, and another handle that
// grows or cuts the file with a new change counter in its first four bytes, as every writer of
// a table file does.
TEST_F(DiskFileTest, TheLengthBeforeAUnitFollowsEveryChangeOfTheFile) {
    WriteBytes(folder_ / "L.DAT", std::string(64, 'a'));
    auto own = Handler("L.DAT");
    // A second handler on the same file, whose changes the first is not told about and has to find
    // out at its next unit.
    auto other = Handler("L.DAT");
    own->Open();
    other->Open();
    std::uint32_t counter = 0;
    auto write = [](TFileHandler& file, std::int32_t offset, const std::string& bytes) {
        file.Seek(offset, 0);
        file.Write(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    };
    // Only the fact that the four bytes differ from the last ones matters, so a number counted up
    // and copied as it lies in memory is enough.
    auto newCounter = [&](TFileHandler& file) {
        ++counter;
        write(file, 0, std::string(reinterpret_cast<const char*>(&counter), 4));
    };
    // One complete unit in the order the handler needs: begin, write, collect the old bytes, let
    // the writes reach the file, end. The images are not looked at, but collecting them is part of
    // the path under test.
    auto unit = [&](const std::function<void()>& writes) {
        own->BeginUndo();
        writes();
        own->KeptBackImages();
        own->WriteKeptBack();
        own->EndUndo();
    };
    // The steps build on each other, so their order matters. The file's length goes from 64 to
    // 160, 50 and 59, stays 59 through the dropped and the restored unit, then goes to 89, 20, 45
    // and 1045.
    const struct {
        const char* Name;
        std::function<void()> Change;
    } steps[] = {
        {"nothing yet", [] {}},
        {"a unit writing past the end", [&] { unit([&] { newCounter(*own); write(*own, 60, std::string(100, 'b')); }); }},
        {"a unit cutting the file", [&] { unit([&] { newCounter(*own); write(*own, 50, ""); }); }},
        {"a unit growing the file without a new counter", [&] { unit([&] { write(*own, 50, std::string(9, 'c')); }); }},
        {"a unit whose kept writes were dropped",
         [&] {
             // Ends without WriteKeptBack, so the write up to byte 150 never reaches the file and
             // must not be remembered as its length either.
             own->BeginUndo();
             write(*own, 100, std::string(50, 'd'));
             own->EndUndo();
         }},
        {"a unit put back after its writes were made",
         [&] {
             // Here the file really has grown to 200 bytes before RestoreUndo takes it back to 59,
             // so the length must follow the way back too.
             own->BeginUndo();
             write(*own, 0, std::string(200, 'e'));
             own->KeptBackImages();
             own->WriteKeptBack();
             own->RestoreUndo();
         }},
        {"another handle growing the file", [&] { newCounter(*other); write(*other, 59, std::string(30, 'f')); }},
        {"another handle cutting the file", [&] { newCounter(*other); write(*other, 20, ""); }},
        {"a plain write of this handle past the end", [&] { write(*own, 40, std::string(5, 'g')); }},
        {"another handle growing it again", [&] { newCounter(*other); write(*other, 45, std::string(1000, 'h')); }},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.Name);
        step.Change();
        // The probing unit makes no writes, so it leaves the file as it is for the next step.
        own->BeginUndo();
        EXPECT_EQ(own->LengthBeforeUndo(), static_cast<std::int32_t>(std::filesystem::file_size(folder_ / "L.DAT")));
        own->EndUndo();
        // Asked twice in a row, it stays.
        own->BeginUndo();
        EXPECT_EQ(own->LengthBeforeUndo(), static_cast<std::int32_t>(std::filesystem::file_size(folder_ / "L.DAT")));
        own->EndUndo();
    }
}

// The bytes a unit overwrites are those the file holds when the unit writes them back, also
// after the file grew far past what it was when the first unit read them, and after another
// handle changed them in between.
TEST_F(DiskFileTest, KeptBackImagesHoldTheFilesBytesAsTheyAreAtEachUnit) {
    WriteBytes(folder_ / "G.DAT", std::string(100, 'a'));
    auto own = Handler("G.DAT");
    auto other = Handler("G.DAT");
    own->Open();
    other->Open();
    auto write = [](TFileHandler& file, std::int32_t offset, const std::string& bytes) {
        file.Seek(offset, 0);
        file.Write(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    };
    const std::int32_t mib = 1 << 20;
    std::string varied(64 * 1024, '\0');
    // The pattern repeats only after 251 bytes, which does not divide a page, so the same place in
    // two pages holds different bytes and an image read from the wrong page shows.
    for (std::size_t i = 0; i < varied.size(); ++i) varied[i] = static_cast<char>(i * 7 % 251);
    using TWrites = std::vector<std::pair<std::int32_t, std::string>>;
    int touches = 0;
    std::string scattered(200 * 1024, 'g');  // what the file holds there by then, changed here and there
    // The changes recur every 4099 bytes, so they drift by three bytes from one 4096-byte page to
    // the next. The two runs lie across 65536 and 131072 in the string, to have changes on both
    // sides of those places.
    for (std::size_t i = 0; i < scattered.size(); ++i)
        if (i % 4099 == 0 || i % 4099 == 40 || (i >= 65530 && i < 65541) || (i >= 131068 && i < 131076))
            scattered[i] = 'x';
    const struct {
        const char* Name;
        std::function<void()> Before;  // by the other handle, between units
        TWrites Writes;
        // More than once only for the unit that has to pass kImageReadsBeforeMapping, so that both
        // ways of getting the old bytes are used on the same places.
        int Times = 1;                 // the unit made this many times in a row
    } units[] = {
        {"a small file", [] {}, {{10, std::string(20, 'b')}}},
        {"growing it to three MiB", [] {}, {{90, std::string(3 * mib, 'c')}}},
        {"the same places again and again, the other handle changing their bytes before each unit (read at first, "
         "then taken from the mapping)",
         [&] { write(*other, mib, ++touches % 2 == 1 ? varied : std::string(varied.rbegin(), varied.rend())); },
         {{mib + 100, std::string(30, 'r')},
          {mib + 5000, std::string(30, 's')},
          {mib + 40000, std::string(30, 't')},
          {mib + 60000, std::string(30, 'u')}},
         kImageReadsBeforeMapping + 1},
        {"near its new end", [] {}, {{3 * mib - 100, std::string(150, 'd')}}},
        {"after the other handle changed those bytes", [&] { write(*other, 3 * mib - 120, std::string(60, 'e')); },
         {{3 * mib - 130, std::string(40, 'f')}}},
        {"after the other handle grew the file to nine MiB, with a new change counter",
         [&] {
             // The new counter tells the first handler that the file has changed. The file grows
             // from 3 MiB and 90 bytes to 9 MiB, and the unit then writes from 8 MiB to 10 bytes
             // past that end, so only the first MiB of its write has old bytes to keep.
             write(*other, 0, "\x01\x02\x03\x04");
             write(*other, 3 * mib, std::string(6 * mib, 'g'));
         },
         {{8 * mib, std::string(mib + 10, 'h')}}},
        {"several writes, some close together and some far apart, over bytes that differ from place to place",
         [&] { write(*other, 4 * mib, varied); },
         {{4 * mib + 100, std::string(30, 'i')},
          {4 * mib + 5000, std::string(30, 'j')},
          {4 * mib + 40000, std::string(30, 'k')},
          {4 * mib + 40050, std::string(10, 'l')},
          {4 * mib + 60000, std::string(30, 'm')}}},
        {"the same places again after the other handle changed their bytes (a unit's second touch of its pages)",
         [&] { write(*other, 4 * mib, std::string(varied.rbegin(), varied.rend())); },
         {{4 * mib + 90, std::string(30, 'n')},
          {4 * mib + 5010, std::string(30, 'o')},
          {4 * mib + 40020, std::string(50, 'p')},
          {4 * mib + 60000, std::string(30, 'q')}}},
        {"a long write at an odd offset over the same bytes but here and there, some changes close together and "
         "some pages apart, some on both sides of the places where the old bytes are read in turn",
         [] {},
         {{5 * mib + 3, scattered}}},
    };
    for (const auto& u : units) {
        for (int time = 0; time < u.Times; ++time) {
            SCOPED_TRACE(testing::Message() << u.Name << ", time " << time + 1);
            // The other handler writes before the snapshot is taken, so the images are held
            // against its bytes and not against what this handler saw in an earlier unit.
            u.Before();
            const std::string before = ReadBytes(folder_ / "G.DAT");
            own->BeginUndo();
            for (const auto& [offset, bytes] : u.Writes) write(*own, offset, bytes);
            const auto images = KeptImages(*own);
            own->WriteKeptBack();
            own->EndUndo();
            std::string expected = before;
            for (const auto& [offset, bytes] : u.Writes) {
                // Grows the expected contents first, because a write may reach past the old end.
                expected.resize(std::max(expected.size(), static_cast<std::size_t>(offset) + bytes.size()), '\0');
                expected.replace(static_cast<std::size_t>(offset), bytes.size(), bytes);
            }
            EXPECT_EQ(ReadBytes(folder_ / "G.DAT"), expected);
            // Put back from the images and cut to the old length, the file is as it was.
            std::string rolledBack = expected;
            for (const auto& [offset, old] : images) {
                ASSERT_LE(static_cast<std::size_t>(offset) + old.size(), before.size());
                // Stricter than putting the bytes back: each image must match the file as it was
                // at the start of the unit, including bytes the unit did not change.
                EXPECT_EQ(old, before.substr(static_cast<std::size_t>(offset), old.size()));
                rolledBack.replace(static_cast<std::size_t>(offset), old.size(), old);
            }
            rolledBack.resize(before.size());
            // Compared as a plain truth value, so a failure does not print strings of several
            // megabytes.
            EXPECT_TRUE(rolledBack == before);
        }
    }
}
