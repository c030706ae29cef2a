// The file handle: opening, reading and writing, positions, the read-only attribute, and the
// injected faults and counters.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <tuple>
#include <utility>
#include <vector>

#include "tests/platform/core/FileTestSupport.h"
#include "platform/core/files/FileSystem.h"
#include "platform/core/files/WinFile.h"

using namespace platform;

namespace {

using WinFile = filetest::TempFolderTest;

// Returns the contents from offset 0, cut at 4096 bytes, so it suits only the small files used
// here. ReadAt leaves the handle's position alone, which lets tests call it between position
// checks. EXPECT_TRUE is used because gtest's ASSERT macros cannot stand in a function that
// returns a value.
std::string ReadAll(TWinFile& file) {
    std::string out(4096, '\0');
    std::size_t done = 0;
    EXPECT_TRUE(file.ReadAt(0, out.data(), out.size(), done).Ok());
    out.resize(done);
    return out;
}

TEST_F(WinFile, WritesReadsAndMovesThePosition) {
    TWinFile file;
    ASSERT_TRUE(file.Create(Path("data.dat")).Ok());
    EXPECT_TRUE(file.IsOpen());
    ASSERT_TRUE(file.Write("0123456789", 10).Ok());
    EXPECT_EQ(file.Position(), 10);

    std::int64_t position = -1;
    // Four back from the end of 10 bytes is 6, and the new position also comes back through the
    // pointer.
    ASSERT_TRUE(file.Seek(-4, TSeekOrigin::End, &position).Ok());
    EXPECT_EQ(position, 6);
    char buffer[8] = {};
    std::size_t done = 0;
    ASSERT_TRUE(file.Read(buffer, 8, done).Ok());
    EXPECT_EQ(std::string(buffer, done), "6789");  // a short count only at the end of the file
    EXPECT_EQ(file.Position(), 10);

    // From 10 back to 2, so "ab" replaces "23" and leaves the position at 4.
    ASSERT_TRUE(file.Seek(-8, TSeekOrigin::Current).Ok());
    ASSERT_TRUE(file.Write("ab", 2).Ok());
    // The target would be 4 - 100 = -96. A seek before the start is refused and the position stays
    // where it was.
    EXPECT_EQ(file.Seek(-100, TSeekOrigin::Current).Kind(), TFileErrorKind::Other);
    EXPECT_EQ(file.Position(), 4);

    // Positioned transfers leave the position alone; a write beyond the end extends the file.
    ASSERT_TRUE(file.WriteAt(12, "Z", 1).Ok());
    EXPECT_EQ(file.Position(), 4);
    // The file ended at 10, so bytes 10 and 11 were never written and read as zeros. The length 13
    // is given because a plain literal would end at the first NUL.
    EXPECT_EQ(ReadAll(file), std::string("01ab456789\0\0Z", 13));

    ASSERT_TRUE(file.Truncate(3).Ok());
    std::int64_t size = 0;
    ASSERT_TRUE(file.Size(size).Ok());
    EXPECT_EQ(size, 3);
    EXPECT_TRUE(file.Flush().Ok());
    file.Close();
    EXPECT_EQ(filetest::ReadWhole(Path("data.dat")), "01a");
}

// Starting the write-back of a range is a hint: it changes no byte and no length, also for a
// range reaching past the end; an empty or negative range is refused.
TEST_F(WinFile, StartingWriteBackChangesNothingAndRefusesEmptyRanges) {
    TWinFile file;
    ASSERT_TRUE(file.Create(Path("data.dat")).Ok());
    ASSERT_TRUE(file.Write("0123456789", 10).Ok());
    struct Case { std::int64_t Offset, Length; bool Ok; };
    // The range {100, 5} lies wholly past the 10 bytes and is still accepted. The refused ones
    // have a zero length, a negative offset and a negative length.
    for (const Case c : {Case{0, 10, true}, Case{4, 1, true}, Case{8, 1 << 20, true}, Case{100, 5, true},
                         Case{0, 0, false}, Case{-1, 4, false}, Case{3, -2, false}}) {
        SCOPED_TRACE(std::to_string(c.Offset) + " " + std::to_string(c.Length));
        EXPECT_EQ(file.StartWriteBack(c.Offset, c.Length).Ok(), c.Ok);
        // All the cases share one open file, so size and contents are checked after each to tie a
        // change to the range that caused it.
        std::int64_t size = 0;
        ASSERT_TRUE(file.Size(size).Ok());
        EXPECT_EQ(size, 10);
        EXPECT_EQ(ReadAll(file), "0123456789");
    }
}

// Create leaves an empty file whatever carried the name before: nothing, an empty file, or a
// file with contents.
TEST_F(WinFile, CreateLeavesAnEmptyFile) {
    struct Case {
        const char* name;
        bool exists;
        const char* contents;
    } const cases[] = {{"new.dat", false, ""}, {"empty.dat", true, ""}, {"full.dat", true, "contents"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.exists) filetest::WriteWhole(Path(c.name), c.contents);
        TWinFile file;
        ASSERT_TRUE(file.Create(Path(c.name)).Ok());
        // Starts at -1 so that a Size that left it untouched could not pass for an empty file.
        std::int64_t size = -1;
        ASSERT_TRUE(file.Size(size).Ok());
        EXPECT_EQ(size, 0);
        ASSERT_TRUE(file.Write("ab", 2).Ok());
        file.Close();
        // An exact "ab" shows that nothing of the earlier "contents" remains behind the new bytes.
        EXPECT_EQ(filetest::ReadWhole(Path(c.name)), "ab");
    }
}

TEST_F(WinFile, ClosedHandleAnswersBadHandle) {
    TWinFile file;
    char buffer[4];
    // Preset to 7 so the check for 0 proves that a refused Read still sets the count.
    std::size_t done = 7;
    std::int64_t size = 0;
    EXPECT_EQ(file.Read(buffer, 4, done).Kind(), TFileErrorKind::BadHandle);
    EXPECT_EQ(done, 0u);
    EXPECT_EQ(file.Write("x", 1).Kind(), TFileErrorKind::BadHandle);
    EXPECT_EQ(file.Seek(0, TSeekOrigin::Begin).Kind(), TFileErrorKind::BadHandle);
    EXPECT_EQ(file.Size(size).Kind(), TFileErrorKind::BadHandle);
    EXPECT_EQ(file.Flush().Kind(), TFileErrorKind::BadHandle);
    EXPECT_EQ(file.StartWriteBack(0, 4).Kind(), TFileErrorKind::BadHandle);
    file.Close();  // closing a closed handle does nothing
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(file.Descriptor(), -1);
}

// Zero is a valid descriptor, so a handle must tell open from closed by -1 and not by zero. The
// test frees descriptor 0 by closing standard input, then puts it back.
TEST_F(WinFile, DescriptorZeroIsAnOpenHandle) {
    Make("zero.dat", "z");
    // Keeps standard input reachable under another number. If this fails, the test stops before
    // descriptor 0 is closed.
    int savedInput = ::dup(0);
    ASSERT_GE(savedInput, 0);
    ::close(0);  // the next descriptor the system hands out is 0
    TWinFile file;
    // POSIX hands out the lowest free number, here 0. From this line until standard input is
    // restored the results are only stored: a failing ASSERT returns at once and would leave the
    // process without its input.
    TFileStatus opened = file.Open(Path("zero.dat"), TFileAccess::Read, TFileShare::Exclusive);
    const int descriptor = file.Descriptor();
    const bool open = file.IsOpen();
    char c = 0;
    std::size_t done = 0;
    TFileStatus read = file.Read(&c, 1, done);
    // Must come before dup2, which replaces whatever is open at 0. A later Close on this handle
    // would then shut the restored standard input.
    file.Close();
    ::dup2(savedInput, 0);
    ::close(savedInput);
    // Standard input is back, so the stored results can be checked and an early return does no
    // harm.
    ASSERT_TRUE(opened.Ok());
    EXPECT_EQ(descriptor, 0);
    EXPECT_TRUE(open);
    EXPECT_TRUE(read.Ok());
    EXPECT_EQ(c, 'z');
    // Closing it released the share lock: the file opens exclusively again.
    EXPECT_TRUE(file.Open(Path("zero.dat"), TFileAccess::Read, TFileShare::Exclusive).Ok());
}

TEST_F(WinFile, OpenFailures) {
    Make("present.dat");
    std::filesystem::create_directory(Path("folder"));
    // A path that runs through a plain file ("present.dat/inner") counts as not found, like a
    // missing folder. A folder is refused for reading too, although Linux itself lets a folder be
    // opened read-only.
    struct {
        std::string name;
        TFileAccess access;
        TFileErrorKind expected;
    } const cases[] = {
        {Path("absent.dat"), TFileAccess::Read, TFileErrorKind::NotFound},
        {Path("nofolder/absent.dat"), TFileAccess::ReadWrite, TFileErrorKind::NotFound},
        {Path("present.dat/inner"), TFileAccess::Read, TFileErrorKind::NotFound},
        {Path("folder"), TFileAccess::Read, TFileErrorKind::AccessDenied},
        {Path("folder"), TFileAccess::ReadWrite, TFileErrorKind::AccessDenied},
        {"", TFileAccess::Read, TFileErrorKind::NotFound},
    };
    for (const auto& c : cases) {
        TWinFile file;
        TFileStatus status = file.Open(c.name, c.access, TFileShare::DenyNone);
        EXPECT_EQ(status.Kind(), c.expected) << c.name;
        // The status carries the name exactly as the caller gave it, including the empty one.
        EXPECT_EQ(status.FileName(), c.name);
        EXPECT_FALSE(file.IsOpen());
    }
    TWinFile file;
    ASSERT_TRUE(file.Open(Path("present.dat"), TFileAccess::Read, TFileShare::DenyNone).Ok());
    // An open handle must be closed before it is opened again, even for the same file and mode.
    EXPECT_EQ(file.Open(Path("present.dat"), TFileAccess::Read, TFileShare::DenyNone).Kind(), TFileErrorKind::Other);
}

TEST_F(WinFile, ReadHandleRefusesWritesAndReadOnlyFilesRefuseWriters) {
    std::string name = Make("ro.dat", "fixed");
    // Drops the write permission after the contents are in place; the writers below meet an
    // existing read-only file.
    ASSERT_EQ(::chmod(name.c_str(), 0444), 0);

    TWinFile writer;
    EXPECT_EQ(writer.Open(name, TFileAccess::ReadWrite, TFileShare::DenyNone).Kind(), TFileErrorKind::AccessDenied);
    // Create would empty the file, so it has to be refused before anything is cut. The final read
    // of "fixed" confirms that nothing was lost.
    EXPECT_EQ(writer.Create(name).Kind(), TFileErrorKind::AccessDenied);

    TWinFile reader;
    ASSERT_TRUE(reader.Open(name, TFileAccess::Read, TFileShare::DenyNone).Ok());
    // The three ways to change a file through a handle, writing, positioned writing and
    // truncating, each answer AccessDenied when it was opened for reading.
    EXPECT_EQ(reader.Write("x", 1).Kind(), TFileErrorKind::AccessDenied);
    EXPECT_EQ(reader.WriteAt(0, "x", 1).Kind(), TFileErrorKind::AccessDenied);
    EXPECT_EQ(reader.Truncate(0).Kind(), TFileErrorKind::AccessDenied);
    EXPECT_EQ(ReadAll(reader), "fixed");
}

TEST_F(WinFile, NamesWithBackslashesCaseVariantsAndWindows1252) {
    std::filesystem::create_directory(Path("journal"));
    Make("journal/JOURNAL.DAT", "entries");
    TWinFile file;
    // Neither the separators nor the case match the disk. The open finds the entry anyway, and
    // Path() then gives the spelling found on disk, not the one asked for.
    ASSERT_TRUE(file.Open(folder_ + "\\Journal\\Journal.dat", TFileAccess::Read, TFileShare::DenyNone).Ok());
    EXPECT_EQ(file.Path(), Path("journal/JOURNAL.DAT"));
    EXPECT_EQ(ReadAll(file), "entries");
    file.Close();

    // Creating a case variant of an existing name reuses that file: one spelling per folder.
    ASSERT_TRUE(file.Create(Path("journal/journal.dat")).Ok());
    file.Close();
    std::vector<TFolderEntry> entries;
    ASSERT_TRUE(ListFolder(Path("journal"), entries).Ok());
    // A second entry here would mean that Create had made a new file beside the old one.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].Name, "JOURNAL.DAT");

    // A Windows-1252 name is stored in UTF-8 and found ignoring case through the fixed table.
    ASSERT_TRUE(file.Create(Path("R\xCAVE.dat")).Ok());  // RÊVE
    file.Close();
    // The byte CA is U+00CA in Windows-1252, which UTF-8 stores as C3 8A. A hex escape in a
    // literal takes all the hex digits that follow, so these names work because V comes next; a
    // letter from A to F there would be read as part of the number.
    EXPECT_TRUE(std::filesystem::exists(Path("R\xC3\x8AVE.dat")));
    EXPECT_TRUE(file.Open(Path("r\xEAve.DAT"), TFileAccess::Read, TFileShare::DenyNone).Ok());  // rêve
}

TEST_F(WinFile, FailedWriteKeepsWhatCameBefore) {
    TWinFile file;
    ASSERT_TRUE(file.Create(Path("data.dat")).Ok());
    TFileFaults faults;
    // Numbers writes from 1 within the scope below, so "cc" is the one that fails. Only that write
    // is hit, and the fourth goes through.
    faults.FailWriteAt = 3;
    TFileFaultScope scope(std::move(faults));
    ASSERT_TRUE(file.Write("aa", 2).Ok());
    ASSERT_TRUE(file.Write("bb", 2).Ok());
    TFileStatus failed = file.Write("cc", 2);
    EXPECT_EQ(failed.Kind(), TFileErrorKind::Other);
    EXPECT_EQ(failed.Errno(), EIO);
    // Two writes of two bytes brought it to 4, and because it stays there "dd" lands where "cc"
    // would have gone.
    EXPECT_EQ(file.Position(), 4);  // a failed write does not move on
    ASSERT_TRUE(file.Write("dd", 2).Ok());
    EXPECT_EQ(ReadAll(file), "aabbdd");
}

TEST_F(WinFile, TheWriteHookSeesEveryWriteBeforeItLands) {
    TWinFile file;
    ASSERT_TRUE(file.Create(Path("data.dat")).Ok());
    // Declared before the scope because the hook refers to it, so it is still alive when the scope
    // ends and the hook is dropped.
    std::vector<std::pair<std::uint64_t, std::uintmax_t>> seen;  // write number, file size then
    TFileFaults faults;
    faults.FailWriteAt = 2;
    faults.BeforeWrite = [&](std::uint64_t number) {
        seen.emplace_back(number, std::filesystem::file_size(Path("data.dat")));
    };
    TFileFaultScope scope(std::move(faults));
    ASSERT_TRUE(file.Write("aa", 2).Ok());
    EXPECT_FALSE(file.Write("bb", 2).Ok());  // the hook runs for a failing write too
    ASSERT_TRUE(file.Write("cc", 2).Ok());
    // The hook runs before the bytes land: write 1 sees 0 bytes and write 2 sees the 2 of "aa".
    // Write 3 still sees 2, since "bb" failed, yet the failed write used up its number.
    EXPECT_EQ(seen, (std::vector<std::pair<std::uint64_t, std::uintmax_t>>{{1, 0}, {2, 2}, {3, 2}}));
    EXPECT_EQ(ReadAll(file), "aacc");
}

TEST_F(WinFile, ShortWritesAndFullDisksAreDiskFull) {
    TWinFile file;
    ASSERT_TRUE(file.Create(Path("data.dat")).Ok());
    {
        TFileFaults faults;
        // The first write stores half of its 8 bytes and reports a full disk. What was stored
        // remains, so a caller that gets DiskFull may find part of its data in the file.
        faults.ShortWriteAt = 1;
        TFileFaultScope scope(std::move(faults));
        EXPECT_EQ(file.Write("12345678", 8).Kind(), TFileErrorKind::DiskFull);
        EXPECT_EQ(ReadAll(file), "1234");
    }
    {
        TFileFaults faults;
        // Not tied to a number, and it reaches positioned writes as well as Write.
        faults.DiskFull = true;
        TFileFaultScope scope(std::move(faults));
        TFileStatus status = file.WriteAt(0, "x", 1);
        EXPECT_EQ(status.Kind(), TFileErrorKind::DiskFull);
        EXPECT_EQ(status.Errno(), ENOSPC);
        EXPECT_EQ(status.Message(), "There is not enough space on the disk: \"" + Path("data.dat") + "\".");
    }
    {
        TFileFaults faults;
        // Only the second flush fails; the third succeeds on the same handle without reopening it.
        // Each block has its own scope, so one block's faults do not reach the next.
        faults.FailFlushAt = 2;
        TFileFaultScope scope(std::move(faults));
        EXPECT_TRUE(file.Flush().Ok());
        EXPECT_EQ(file.Flush().Kind(), TFileErrorKind::Other);
        EXPECT_TRUE(file.Flush().Ok());
    }
    EXPECT_TRUE(file.WriteAt(0, "x", 1).Ok());  // faults end with their scope
}

// Files forced together: each answers as its own Flush would, a closed or missing handle alone
// refused; with faults set the flushes keep their order, so a numbered failure meets its file.
TEST_F(WinFile, FlushTogetherAnswersForEachFileAsItsFlushWould) {
    TWinFile first, second, closed;
    ASSERT_TRUE(first.Create(Path("first.dat")).Ok());
    ASSERT_TRUE(second.Create(Path("second.dat")).Ok());
    ASSERT_TRUE(first.Write("1", 1).Ok());
    ASSERT_TRUE(second.Write("2", 1).Ok());
    // Leaves out whatever creating and writing the files may have counted, so the total below
    // belongs to FlushTogether alone.
    ResetFileCounters();
    // Results keep the order and number of the list: the null and the never opened handle hold
    // their places with BadHandle and do not stop the file after them from being flushed.
    std::vector<TFileStatus> results = FlushTogether(std::vector<TWinFile*>{&first, nullptr, &closed, &second});
    ASSERT_EQ(results.size(), 4u);
    EXPECT_TRUE(results[0].Ok());
    EXPECT_EQ(results[1].Kind(), TFileErrorKind::BadHandle);
    EXPECT_EQ(results[2].Kind(), TFileErrorKind::BadHandle);
    EXPECT_TRUE(results[3].Ok());
    // Two, not four: the refused entries are not counted as flushes.
    EXPECT_EQ(FileCounters().Flushes, 2u);

    TFileFaults faults;
    faults.FailFlushAt = 2;
    TFileFaultScope scope(std::move(faults));
    // The second flush of the scope is second.dat. A file listed twice gets an answer at both
    // places, and the failure between them leaves the last one unharmed.
    results = FlushTogether(std::vector<TWinFile*>{&first, &second, &first});
    ASSERT_EQ(results.size(), 3u);
    EXPECT_TRUE(results[0].Ok());
    EXPECT_EQ(results[1].Kind(), TFileErrorKind::Other);
    EXPECT_EQ(results[1].FileName(), Path("second.dat"));
    EXPECT_TRUE(results[2].Ok());
}

// A file forced while its folder is synced: each answers for itself, a missing folder alone
// refused; with faults set the folder goes first, so a numbered failure meets the one it names.
TEST_F(WinFile, FlushWithFolderAnswersForTheFileAndTheFolder) {
    TWinFile file;
    ASSERT_TRUE(file.Create(Path("journal.dat")).Ok());
    ASSERT_TRUE(file.Write("1", 1).Ok());
    ResetFileCounters();
    // The empty name gives the test folder itself, which holds journal.dat.
    auto [flushed, named] = FlushWithFolder(file, Path(""));
    EXPECT_TRUE(flushed.Ok());
    EXPECT_TRUE(named.Ok());
    // Syncing the folder counts as a flush of its own: one for the file and one for the folder.
    EXPECT_EQ(FileCounters().Flushes, 2u);
    // std::tie assigns to the two names bound above; another structured binding would declare new
    // ones.
    std::tie(flushed, named) = FlushWithFolder(file, Path("missing/"));
    EXPECT_TRUE(flushed.Ok());
    EXPECT_TRUE(named.Failed());

    // One call makes two flushes, folder first: number 1 meets the folder, 2 the file, and 3 is
    // never reached, so neither fails.
    const struct {
        std::uint64_t failFlushAt;
        bool fileFails, folderFails;
    } cases[] = {{1, false, true}, {2, true, false}, {3, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failFlushAt);
        TFileFaults faults;
        faults.FailFlushAt = c.failFlushAt;
        // Made anew for each case, which starts the flush numbering at 1 again.
        TFileFaultScope scope(std::move(faults));
        std::tie(flushed, named) = FlushWithFolder(file, Path(""));
        EXPECT_EQ(flushed.Failed(), c.fileFails);
        EXPECT_EQ(named.Failed(), c.folderFails);
    }
}

TEST_F(WinFile, CountersCountEachCall) {
    TWinFile file;
    ASSERT_TRUE(file.Create(Path("data.dat")).Ok());
    // Comes after Create so that opening the file cannot add to the counts below.
    ResetFileCounters();
    char buffer[16];
    std::size_t done = 0;
    ASSERT_TRUE(file.Write(buffer, sizeof buffer).Ok());
    ASSERT_TRUE(file.ReadAt(0, buffer, sizeof buffer, done).Ok());
    ASSERT_TRUE(file.ReadAt(0, buffer, sizeof buffer, done).Ok());
    ASSERT_TRUE(file.Flush().Ok());
    ASSERT_TRUE(file.StartWriteBack(0, sizeof buffer).Ok());  // no flush: nothing is forced
    ASSERT_TRUE(file.Lock(5, 1).Ok());
    // The same range cannot be locked twice, even through the same handle. The refused attempt is
    // still counted, which gives 2 locks against 1 unlock.
    EXPECT_FALSE(file.Lock(5, 1).Ok());
    ASSERT_TRUE(file.Unlock(5, 1).Ok());
    TFileCounters counters = FileCounters();
    EXPECT_EQ(counters.Writes, 1u);
    EXPECT_EQ(counters.Reads, 2u);
    EXPECT_EQ(counters.Flushes, 1u);
    EXPECT_EQ(counters.Locks, 2u);
    EXPECT_EQ(counters.Unlocks, 1u);
}

// Several errno values share one kind: ENOENT and ENOTDIR are both NotFound, ENOSPC and EDQUOT
// both DiskFull. EIO shows an error without a kind of its own ending up as Other.
TEST(FileErrors, ErrnoKindsAndTheThrowingWrapper) {
    struct {
        int error;
        TFileErrorKind kind;
    } const cases[] = {
        {ENOENT, TFileErrorKind::NotFound},         {ENOTDIR, TFileErrorKind::NotFound},
        {EMFILE, TFileErrorKind::TooManyOpenFiles}, {EACCES, TFileErrorKind::AccessDenied},
        {EROFS, TFileErrorKind::AccessDenied},      {EWOULDBLOCK, TFileErrorKind::SharingViolation},
        {EBADF, TFileErrorKind::BadHandle},         {ENOMEM, TFileErrorKind::NoMemory},
        {ENODEV, TFileErrorKind::InvalidDrive},     {EXDEV, TFileErrorKind::NotSameDevice},
        {ENOSPC, TFileErrorKind::DiskFull},         {EDQUOT, TFileErrorKind::DiskFull},
        {EEXIST, TFileErrorKind::AlreadyExists},    {EIO, TFileErrorKind::Other},
    };
    for (const auto& c : cases) EXPECT_EQ(FileErrorKindFromErrno(c.error), c.kind) << std::strerror(c.error);

    // A default status means success, and CheckFile lets it pass without throwing.
    EXPECT_NO_THROW(CheckFile(TFileStatus{}));
    // Written as try and catch because the exception's status and text are checked too;
    // EXPECT_THROW would look only at its type.
    try {
        CheckFile(TFileStatus(TFileErrorKind::SharingViolation, EWOULDBLOCK, "C:\\Journal.DAT"));
        FAIL() << "no exception";
    } catch (const EFileError& e) {
        EXPECT_EQ(e.Status().Kind(), TFileErrorKind::SharingViolation);
        // The text is made from the kind, followed by the file name in quotes as it was given.
        EXPECT_EQ(e.Message(), "The file is in use by another process: \"C:\\Journal.DAT\".");
    }
}

// Only the lower limit is checked, since a busy system may wake the thread much later. The steady
// clock is not moved by changes to the system time.
TEST(FileWait, SleepsAtLeastTheTimeAsked) {
    auto start = std::chrono::steady_clock::now();
    Wait(15);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(15));
}

}  // namespace
