// The file handler's behaviour, run once over disk files and once over in-memory files: both
// paths must answer their callers alike.

#include "engine/files/FileHandler.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/base/EngineError.h"
#include "engine/base/FileSession.h"
#include "tests/engine/support/EngineTestSupport.h"
#include "tests/platform/core/ScratchFolder.h"

using namespace engine;
using enginetest::ErrorCode;

namespace {

// The parameter chooses the storage: true keeps the files in memory, false puts them on disk.
// SetUp starts the engine session before a test makes its first handler, and TearDown ends it
// after the handlers, locals of the test body, have been destroyed. Tests should get handlers
// through the helpers here, or they would not follow the parameter.
class FileHandlerSuite : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override { StartEngineSession(); }
    void TearDown() override { EndEngineSession(); }

    bool InMemory() const { return GetParam(); }
    // Gives the same full path for both kinds of storage, so only SetInMemory decides where the
    // bytes live.
    std::string Name(const std::string& file) const { return folder_ / file; }

    // A closed handler on the file, with the test's storage.
    std::unique_ptr<TFileHandler> Handler(const std::string& file, bool exclusive = false) {
        // All three settings are made while the handler is closed, since an open one refuses to
        // change them.
        auto handler = std::make_unique<TFileHandler>();
        handler->SetInMemory(InMemory());
        handler->SetFileName(Name(file));
        handler->SetExclusive(exclusive);
        return handler;
    }

    // Creates the file with the bytes and closes it.
    void MakeFile(const std::string& file, const std::string& bytes) {
        // Exclusive because CreateFile refuses a shared handler; closed again at the end so that
        // the test can open the file in any mode.
        auto handler = Handler(file, true);
        handler->CreateFile();
        handler->Write(bytes.data(), static_cast<std::int32_t>(bytes.size()));
        handler->Close();
    }

    // The whole contents, read through an exclusive handler.
    std::string Contents(const std::string& file) {
        // Opening exclusively also means that the file must be free: a test has to close its own
        // handlers before it asks for the contents. The handler here is destroyed on return, which
        // lets go of the file again.
        auto handler = Handler(file, true);
        handler->Open();
        std::string bytes(static_cast<std::size_t>(handler->GetFileSize()), '\0');
        handler->Read(bytes.data(), static_cast<std::int32_t>(bytes.size()));
        return bytes;
    }

    platform::testing::TScratchFolder folder_;
};

// Ends each test's name with the storage used, so a report shows which of the two paths failed.
std::string Describe(const ::testing::TestParamInfo<bool>& info) { return info.param ? "InMemory" : "OnDisk"; }

}  // namespace

INSTANTIATE_TEST_SUITE_P(Files, FileHandlerSuite, ::testing::Bool(), Describe);

TEST_P(FileHandlerSuite, CreateNeedsExclusiveAndLeavesTheHandlerClosed) {
    auto handler = Handler("T.DAT");
    EXPECT_EQ(ErrorCode([&] { handler->CreateFile(); }), kErrNeedExclusive);
    // The refused create must leave nothing behind, neither an open handler nor an empty file.
    EXPECT_FALSE(handler->IsOpen());
    EXPECT_FALSE(handler->Exists());

    handler->SetExclusive(true);
    handler->CreateFile();
    EXPECT_TRUE(handler->IsOpen());
    EXPECT_TRUE(handler->Exists());
    EXPECT_EQ(handler->GetFileSize(), 0);
    // The handler's own open state gives kErrFileInUse; a file held by some other handler gives
    // kErrAccessDenied instead.
    EXPECT_EQ(ErrorCode([&] { handler->CreateFile(); }), kErrFileInUse);
}

TEST_P(FileHandlerSuite, SettingsChangeOnlyWhileClosed) {
    auto handler = Handler("T.DAT", true);
    handler->CreateFile();
    // Unchanged values are accepted even while open.
    EXPECT_NO_THROW(handler->SetExclusive(true));
    EXPECT_NO_THROW(handler->SetInMemory(InMemory()));
    EXPECT_NO_THROW(handler->SetReadOnly(false));
    EXPECT_NO_THROW(handler->SetFileName(Name("T.DAT")));
    EXPECT_EQ(ErrorCode([&] { handler->SetExclusive(false); }), kErrFileInUse);
    EXPECT_EQ(ErrorCode([&] { handler->SetInMemory(!InMemory()); }), kErrFileInUse);
    EXPECT_EQ(ErrorCode([&] { handler->SetReadOnly(true); }), kErrFileInUse);
    EXPECT_EQ(ErrorCode([&] { handler->SetFileName(Name("U.DAT")); }), kErrFileInUse);
    // A refused setting must leave the old value in place, as the handler still works on the file
    // it opened.
    EXPECT_EQ(handler->FileName(), Name("T.DAT"));
    EXPECT_TRUE(handler->Exclusive());

    handler->Close();
    handler->SetFileName(Name("U.DAT"));
    EXPECT_EQ(handler->FileName(), Name("U.DAT"));
}

TEST_P(FileHandlerSuite, ShortReadRaisesUnlessExclusive) {
    MakeFile("T.DAT", "0123456789");
    char buffer[10] = {};

    auto shared = Handler("T.DAT");
    shared->Open();
    // From position 5 only five of the ten bytes asked for are left. A shared handler treats that
    // as an error, while an exclusive one returns the count 5, and then 0 at the end.
    EXPECT_EQ(shared->Seek(5, 0), 5);
    EXPECT_EQ(ErrorCode([&] { shared->Read(buffer, 10); }), kErrRead);
    shared->Close();

    auto exclusive = Handler("T.DAT", true);
    exclusive->Open();
    EXPECT_EQ(exclusive->Seek(5, 0), 5);
    EXPECT_EQ(exclusive->Read(buffer, 10), 5);
    EXPECT_EQ(std::string(buffer, 5), "56789");
    EXPECT_EQ(exclusive->Read(buffer, 10), 0);
}

TEST_P(FileHandlerSuite, ZeroByteWriteCutsAndRegrowthShowsZeros) {
    auto handler = Handler("T.DAT", true);
    handler->CreateFile();
    const std::string bytes(100, 'x');
    handler->Write(bytes.data(), 100);
    EXPECT_EQ(handler->Seek(40, 0), 40);
    // With a length of 0 no bytes are read, so a null pointer is allowed.
    handler->Write(nullptr, 0);
    EXPECT_EQ(handler->GetFileSize(), 40);
    EXPECT_EQ(handler->Seek(0, 1), 40);  // the position stays where the file was cut

    // Seeking past the end does not grow the file; the write does, to 61 bytes. Bytes 40 to 59
    // must then read as zeros and not as the x bytes that stood there before the cut.
    EXPECT_EQ(handler->Seek(60, 0), 60);
    handler->Write("y", 1);
    handler->Close();
    EXPECT_EQ(Contents("T.DAT"), std::string(40, 'x') + std::string(20, '\0') + "y");
}

TEST_P(FileHandlerSuite, SeekAndSizeLeaveEachOtherAlone) {
    MakeFile("T.DAT", "abcdefghij");
    auto handler = Handler("T.DAT");
    handler->Open();
    // The second argument of Seek is the origin: 0 the start, 1 the current position, 2 the end.
    // Position 3 plus 2 gives 5, which holds only if GetFileSize did not move it; 4 before the end
    // of ten bytes is 6, where the 'g' stands.
    EXPECT_EQ(handler->Seek(3, 0), 3);
    EXPECT_EQ(handler->GetFileSize(), 10);
    EXPECT_EQ(handler->Seek(2, 1), 5);
    EXPECT_EQ(handler->Seek(0, 2), 10);
    EXPECT_EQ(handler->Seek(-4, 2), 6);
    char c = 0;
    handler->Read(&c, 1);
    EXPECT_EQ(c, 'g');
}

TEST_P(FileHandlerSuite, ContentsSurviveCloseAndReopen) {
    MakeFile("T.DAT", "journal page");
    auto handler = Handler("T.DAT");
    handler->Open();
    EXPECT_TRUE(handler->IsOpen());
    EXPECT_EQ(handler->GetFileSize(), 12);
    // The handler is shared, so it has to be closed before Contents can open the file exclusively.
    handler->Close();
    handler->Close();  // closing twice does nothing
    EXPECT_EQ(Contents("T.DAT"), "journal page");
}

TEST_P(FileHandlerSuite, RenameWorksOnlyClosedAndNeverOverwrites) {
    MakeFile("T.DAT", "one");
    MakeFile("Taken.DAT", "two");
    auto handler = Handler("T.DAT");
    handler->Open();
    EXPECT_EQ(ErrorCode([&] { handler->RenameFile(Name("New.DAT")); }), kErrFileInUse);
    EXPECT_EQ(handler->FileName(), Name("T.DAT"));
    handler->Close();

    // An existing target makes the rename fail, and both the target's bytes and the handler's name
    // stay as they were; the name changes only once the rename has succeeded.
    EXPECT_EQ(ErrorCode([&] { handler->RenameFile(Name("Taken.DAT")); }), kErrUnknownOSError);
    EXPECT_EQ(handler->FileName(), Name("T.DAT"));
    EXPECT_EQ(Contents("Taken.DAT"), "two");

    handler->RenameFile(Name("New.DAT"));
    EXPECT_EQ(handler->FileName(), Name("New.DAT"));
    // Asked through a new handler, because the renamed one now answers for New.DAT.
    EXPECT_FALSE(Handler("T.DAT")->Exists());
    EXPECT_EQ(Contents("New.DAT"), "one");
}

TEST_P(FileHandlerSuite, DeleteAndCopyRefuseFilesInUse) {
    MakeFile("T.DAT", "contents");
    auto holder = Handler("T.DAT", true);
    holder->Open();
    // The holder is refused because of its own open file. The handler further down is closed
    // itself and fails on someone else's hold, which gives other error codes.
    EXPECT_EQ(ErrorCode([&] { holder->DeleteFile(); }), kErrFileInUse);
    EXPECT_EQ(ErrorCode([&] { holder->CopyFile(Name("C.DAT")); }), kErrFileInUse);

    // Another handler meets a file held exclusively.
    auto other = Handler("T.DAT");
    EXPECT_EQ(ErrorCode([&] { other->DeleteFile(); }), kErrDelete);
    EXPECT_EQ(ErrorCode([&] { other->CopyFile(Name("C.DAT")); }), kErrAccessDenied);
    // The copy fails on its source, before a destination has been made.
    EXPECT_FALSE(Handler("C.DAT")->Exists());
    holder->Close();

    other->CopyFile(Name("C.DAT"));
    // Unlike a rename, a copy leaves the handler on its source, so the DeleteFile below removes
    // T.DAT and not the copy.
    EXPECT_EQ(other->FileName(), Name("T.DAT"));
    EXPECT_EQ(Contents("C.DAT"), "contents");
    other->DeleteFile();
    EXPECT_FALSE(other->Exists());
    EXPECT_EQ(Contents("C.DAT"), "contents");
}

TEST_P(FileHandlerSuite, FailedCopyLeavesTheDestinationAsItWas) {
    MakeFile("T.DAT", "new contents");
    MakeFile("C.DAT", "old");
    // Open in shared mode, which is already enough to keep the file from being replaced.
    auto destination = Handler("C.DAT");
    destination->Open();
    auto source = Handler("T.DAT");
    EXPECT_EQ(ErrorCode([&] { source->CopyFile(Name("C.DAT")); }), kErrAccessDenied);
    destination->Close();
    EXPECT_EQ(Contents("C.DAT"), "old");

    source->CopyFile(Name("C.DAT"));  // an unused destination is replaced
    EXPECT_EQ(Contents("C.DAT"), "new contents");
}

TEST_P(FileHandlerSuite, MissingFileErrors) {
    auto handler = Handler("Missing.DAT");
    EXPECT_FALSE(handler->Exists());
    EXPECT_EQ(ErrorCode([&] { handler->Open(); }), kErrInvalidPath);
    EXPECT_FALSE(handler->IsOpen());
    EXPECT_EQ(ErrorCode([&] { handler->DeleteFile(); }), kErrDelete);
    EXPECT_EQ(ErrorCode([&] { handler->RenameFile(Name("Other.DAT")); }), kErrUnknownOSError);
    EXPECT_EQ(handler->FileName(), Name("Missing.DAT"));
    EXPECT_EQ(ErrorCode([&] { handler->CopyFile(Name("Other.DAT")); }), kErrInvalidPath);
    // The error names the file.
    EXPECT_EQ(GetEngineSession().LastError().FileName, Name("Missing.DAT"));
}

TEST_P(FileHandlerSuite, ShareModesExcludeEachOther) {
    MakeFile("T.DAT", "x");
    auto first = Handler("T.DAT");
    first->Open();
    auto second = Handler("T.DAT");
    EXPECT_NO_THROW(second->Open());
    auto exclusive = Handler("T.DAT", true);
    // One shared holder is enough to refuse an exclusive open, and an exclusive holder refuses
    // shared ones; only shared with shared goes together.
    EXPECT_EQ(ErrorCode([&] { exclusive->Open(); }), kErrAccessDenied);
    EXPECT_FALSE(exclusive->IsOpen());
    first->Close();
    second->Close();

    exclusive->Open();
    EXPECT_EQ(ErrorCode([&] { first->Open(); }), kErrAccessDenied);
    // Create-always of a file in use keeps its contents.
    auto creator = Handler("T.DAT", true);
    EXPECT_EQ(ErrorCode([&] { creator->CreateFile(); }), kErrAccessDenied);
    EXPECT_FALSE(creator->IsOpen());
    exclusive->Close();
    EXPECT_EQ(Contents("T.DAT"), "x");
}

TEST_P(FileHandlerSuite, ReadOnlyHandlerAndWritesPastTheLockRangesAreRefused) {
    MakeFile("T.DAT", "0123456789");
    auto reader = Handler("T.DAT");
    reader->SetReadOnly(true);
    reader->Open();
    EXPECT_EQ(ErrorCode([&] { reader->Write("a", 1); }), kErrWrite);
    // Cutting counts as writing, so a length of 0 is refused on a read-only handler as well.
    EXPECT_EQ(ErrorCode([&] { reader->Write(nullptr, 0); }), kErrWrite);
    reader->Close();

    auto writer = Handler("T.DAT");
    writer->Open();
    // The seek itself is accepted, far past the end. Four bytes from there would end two past
    // 0x7FFF0000, so the write is refused as a whole and the size stays 10.
    EXPECT_EQ(writer->Seek(0x7FFF0000 - 2, 0), 0x7FFF0000 - 2);
    EXPECT_EQ(ErrorCode([&] { writer->Write("abcd", 4); }), kErrWrite);
    EXPECT_EQ(writer->GetFileSize(), 10);
    writer->Close();
    EXPECT_EQ(Contents("T.DAT"), "0123456789");
}

TEST_P(FileHandlerSuite, LockTable) {
    MakeFile("T.DAT", "0123456789");
    auto a = Handler("T.DAT");
    auto b = Handler("T.DAT");
    a->Open();
    b->Open();

    struct TStep {
        TFileHandler* Handler;
        std::int32_t Offset, Length;
        bool Lock;
        bool Expected;
        const char* What;
    };
    // The steps share one lock table, so their order matters. A range is released only by its
    // holder and only with the same offset and length. After the last step b holds 20 to 24 and 15
    // to 19.
    const TStep steps[] = {
        {a.get(), 10, 10, true, true, "a locks 10..19 (beyond the end is fine)"},
        {b.get(), 15, 10, true, false, "b overlaps a's range"},
        {a.get(), 15, 10, true, false, "a re-locks overlapping its own range"},
        {b.get(), 10, 10, false, false, "b releases a range it does not hold"},
        {a.get(), 10, 5, false, false, "a releases another length"},
        {b.get(), 20, 5, true, true, "b locks beside a"},
        {a.get(), 10, 10, false, true, "a releases its range"},
        {a.get(), 10, 10, false, false, "a releases it again"},
        {b.get(), 15, 5, true, true, "b takes part of the freed range"},
    };
    for (const TStep& step : steps) {
        SCOPED_TRACE(step.What);
        EXPECT_EQ(step.Handler->LockRegion(step.Offset, step.Length, step.Lock), step.Expected);
    }

    // An exclusive handler answers True without locking, whoever holds the range.
    auto exclusive = Handler("T.DAT", true);
    // This handler was never opened, and b still holds 15 to 19; both calls answer true all the
    // same.
    EXPECT_TRUE(exclusive->LockRegion(15, 5, true));
    EXPECT_TRUE(exclusive->LockRegion(15, 5, false));

    // Closing a handler releases its ranges.
    b->Close();
    // The request covers 15 to 24, both ranges b held, so it succeeds only if closing released the
    // two of them.
    EXPECT_TRUE(a->LockRegion(15, 10, true));
}
