/*
 * Exercises files held in memory at three levels: a single TMemoryFile with its handles, sizes and
 * range locks, a TMemoryFileList that finds files by name and rules on sharing, and a TFileHandler
 * working on such a file. The lower levels report failure through return values (false, 0 bytes or
 * an error code), while the handler turns failed reads and writes into engine errors. A handle
 * carries its own position, so the tests seek before they read or write at a chosen place. The
 * handler tests also start and end the engine session themselves.
 */
#include "engine/base/MemoryFile.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/base/EngineError.h"
#include "engine/base/FileSession.h"
#include "engine/files/FileHandler.h"
#include "tests/engine/support/EngineTestSupport.h"

using namespace engine;
using enginetest::ErrorCode;

namespace {

// A memory file with one handle open at position 0.
struct TOpenFile {
    TOpenFile() : Handle(File.NewHandle()) {}
    void WriteAt(std::int32_t position, const std::string& bytes) {
        File.Seek(Handle, position, 0);
        File.Write(Handle, bytes.data(), static_cast<std::int32_t>(bytes.size()));
    }
    // Must stay declared before Handle: members are initialized in the order of declaration, and
    // Handle's initializer calls this file.
    TMemoryFile File{"/m/T.DAT"};
    std::int32_t Handle;
};

}  // namespace

TEST(MemoryFile, CapacityGrowsInStepsOf65535) {
    TOpenFile f;
    f.WriteAt(0, std::string(10, 'a'));
    EXPECT_EQ(f.File.Size(), 10);
    EXPECT_EQ(f.File.Capacity(), 65535);
    // One byte at position 65535 makes the size 65536, one more than the first step holds, so the
    // capacity becomes 2 * 65535 = 131070.
    f.WriteAt(65535, "b");
    EXPECT_EQ(f.File.Size(), 65536);
    EXPECT_EQ(f.File.Capacity(), 131070);
    // 65535 bytes fit one step exactly, so the second step is given back; size 0 gives back the
    // rest.
    EXPECT_TRUE(f.File.SetSize(65535));
    EXPECT_EQ(f.File.Capacity(), 65535);
    EXPECT_TRUE(f.File.SetSize(0));
    EXPECT_EQ(f.File.Capacity(), 0);
    EXPECT_FALSE(f.File.SetSize(-1));
}

TEST(MemoryFile, ReadsStopAtTheEnd) {
    TOpenFile f;
    f.WriteAt(0, std::string(100, 'r'));
    char buffer[100];
    struct TCase {
        std::int32_t Position, Count, Expected;
    };
    // The file has 100 bytes. From position 95 only 5 are left of the 100 asked for; at the end,
    // beyond it and before the start, nothing is read.
    for (const TCase& c : {TCase{95, 100, 5}, TCase{100, 10, 0}, TCase{101, 10, 0}, TCase{-1, 10, 0}, TCase{0, 100, 100}}) {
        SCOPED_TRACE(c.Position);
        f.File.Seek(f.Handle, c.Position, 0);
        EXPECT_EQ(f.File.Read(f.Handle, buffer, c.Count), c.Expected);
    }
    EXPECT_EQ(f.File.Read(f.Handle + 1, buffer, 10), 0);  // unknown handle
}

TEST(MemoryFile, WritesRefuseNegativePositionsAndRegrowthShowsZeros) {
    TOpenFile f;
    f.WriteAt(0, std::string(50, 'x'));
    f.File.Seek(f.Handle, -10, 0);
    // The seek itself takes the negative position; the write refuses it by reporting 0 bytes and
    // leaves the size alone.
    EXPECT_EQ(f.File.Write(f.Handle, "abc", 3), 0);
    EXPECT_EQ(f.File.Size(), 50);

    // Within the capacity, cut and grow again: the gap reads as zeros.
    EXPECT_TRUE(f.File.SetSize(20));
    // Bytes 20 to 39 held "x" before the cut, and the buffer was never replaced. They must be
    // cleared explicitly, or the old text would show up again in the gap.
    f.WriteAt(40, "y");
    // Filled with question marks so that a zero found later can only come from the read.
    std::string bytes(41, '?');
    f.File.Seek(f.Handle, 0, 0);
    ASSERT_EQ(f.File.Read(f.Handle, bytes.data(), 41), 41);
    EXPECT_EQ(bytes, std::string(20, 'x') + std::string(20, '\0') + "y");
}

TEST(MemoryFile, HandlesHaveOwnPositionsAndDistinctNumbers) {
    TMemoryFile file("/m/T.DAT");
    const std::int32_t one = file.NewHandle();
    const std::int32_t two = file.NewHandle();
    EXPECT_EQ(one, 1);
    EXPECT_EQ(two, 2);
    file.Write(one, "abcdef", 6);
    EXPECT_EQ(file.Position(one), 6);
    EXPECT_EQ(file.Position(two), 0);
    file.CloseHandle(one);
    EXPECT_EQ(file.OpenCount(), 1);
    const std::int32_t three = file.NewHandle();
    // Handle two is still open, so its number must not be given out again. Whether the closed
    // number 1 returns is left open.
    EXPECT_NE(three, two);
    EXPECT_GT(three, 0);
    file.CloseHandle(99);  // ignored
    EXPECT_EQ(file.OpenCount(), 2);
}

TEST(MemoryFile, LocksBelongToTheTakingHandle) {
    TMemoryFile file("/m/T.DAT");
    const std::int32_t a = file.NewHandle();
    const std::int32_t b = file.NewHandle();
    // Locks bytes 10 to 19. The range 15 to 24 overlaps it, and so does 5 to 10, which shares only
    // byte 10 and is refused even to the handle that holds the lock.
    EXPECT_TRUE(file.LockRange(a, 10, 10));
    EXPECT_FALSE(file.LockRange(b, 15, 10));
    EXPECT_FALSE(file.LockRange(a, 5, 6));     // overlaps from below
    EXPECT_FALSE(file.UnlockRange(a, 10, 5));  // another length leaves the lock
    EXPECT_FALSE(file.UnlockRange(b, 10, 10)); // b never took it
    // Byte 19 is the last one locked, so this pins the upper edge of the range.
    EXPECT_FALSE(file.LockRange(b, 19, 1));
    EXPECT_FALSE(file.LockRange(a, 0, 0));
    EXPECT_FALSE(file.LockRange(99, 100, 1));  // not an open handle
    file.CloseHandle(a);                       // closing releases a's range
    EXPECT_TRUE(file.LockRange(b, 15, 10));
    EXPECT_TRUE(file.UnlockRange(b, 15, 10));
}

TEST(MemoryFileList, CreateOpenAndNames) {
    TMemoryFileList list;
    std::shared_ptr<TMemoryFile> file;
    // A name needs something other than blanks before its extension. On refusal the file pointer
    // stays null.
    EXPECT_EQ(list.CreateFile("/m/folder/.DAT", file), kMemoryNoSuchFile);
    EXPECT_EQ(list.CreateFile("/m/folder/", file), kMemoryNoSuchFile);
    EXPECT_EQ(list.CreateFile("/m/   .DAT", file), kMemoryNoSuchFile);
    EXPECT_EQ(file, nullptr);

    const std::int32_t created = list.CreateFile("/m/Journal.DAT", file);
    // A positive result is a handle; failures come back as the kMemory codes, so the sign of
    // success is checked before the file is used.
    ASSERT_GT(created, 0);
    // A created file is held exclusively, so even a shared open fails until the creating handle is
    // closed.
    EXPECT_TRUE(file->Exclusive());
    // Names are compared without regard to letter case or to blanks around them.
    EXPECT_TRUE(list.FileExists("  /M/JOURNAL.dat "));
    std::shared_ptr<TMemoryFile> other;
    EXPECT_EQ(list.OpenFile("/m/journal.dat", other, false), kMemoryFileInUse);
    file->CloseHandle(created);

    // Shared opens share; an exclusive request does not.
    const std::int32_t first = list.OpenFile("/m/Journal.DAT", file, false);
    ASSERT_GT(first, 0);
    EXPECT_GT(list.OpenFile("/m/Journal.DAT", other, false), 0);
    EXPECT_EQ(list.OpenFile("/m/Journal.DAT", other, true), kMemoryFileInUse);
    EXPECT_EQ(list.OpenFile("/m/Missing.DAT", other, false), kMemoryNoSuchFile);
    // A file with open handles can be neither deleted nor renamed.
    EXPECT_FALSE(list.DeleteFile("/m/Journal.DAT"));
    EXPECT_FALSE(list.RenameFile("/m/Journal.DAT", "/m/New.DAT"));
}

TEST(MemoryFileList, CopyRenameAndDelete) {
    TMemoryFileList list;
    std::shared_ptr<TMemoryFile> file;
    const std::int32_t handle = list.CreateFile("/m/Big.DAT", file);
    std::string bytes(20000, '\0');
    // The pattern repeats only after 256 bytes, so a block copied to the wrong place shows unless
    // it is off by a multiple of 256.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
    file->Write(handle, bytes.data(), static_cast<std::int32_t>(bytes.size()));
    EXPECT_EQ(list.CopyFile("/m/Big.DAT", "/m/Copy.DAT"), kMemoryFileInUse);  // source still open
    file->CloseHandle(handle);

    EXPECT_EQ(list.CopyFile("/m/Big.DAT", "/m/Copy.DAT"), 0);
    std::shared_ptr<TMemoryFile> copy = list.Find("/m/copy.dat");
    ASSERT_NE(copy, nullptr);
    // The copy is left closed, so the test takes a handle of its own to read it.
    EXPECT_EQ(copy->OpenCount(), 0);
    const std::int32_t read = copy->NewHandle();
    std::string back(20000, '?');
    EXPECT_EQ(copy->Read(read, back.data(), 20000), 20000);
    EXPECT_EQ(back, bytes);
    copy->CloseHandle(read);
    EXPECT_EQ(list.CopyFile("/m/Missing.DAT", "/m/X.DAT"), kMemoryNoSuchFile);

    EXPECT_FALSE(list.RenameFile("/m/Big.DAT", "/M/COPY.DAT"));  // taken
    EXPECT_TRUE(list.RenameFile("/m/Big.DAT", "/m/BIG.DAT"));    // only letter case: same file
    EXPECT_EQ(list.Find("/m/big.dat")->Name(), "/m/BIG.DAT");
    EXPECT_TRUE(list.DeleteFile("/m/big.dat"));
    EXPECT_FALSE(list.DeleteFile("/m/big.dat"));
    // Only the copy remains: the failed copies added no entry.
    EXPECT_EQ(list.Count(), 1);
}

TEST(MemoryFileList, CreateEmptiesAnUnopenedFile) {
    TMemoryFileList list;
    std::shared_ptr<TMemoryFile> file;
    std::int32_t handle = list.CreateFile("/m/T.DAT", file);
    file->Write(handle, "old", 3);
    file->CloseHandle(handle);
    std::shared_ptr<TMemoryFile> again;
    handle = list.CreateFile("/m/t.dat", again);
    // Creating over a closed file keeps the same object and empties it, so the list does not grow.
    EXPECT_EQ(again, file);
    EXPECT_EQ(again->Size(), 0);
    EXPECT_EQ(list.Count(), 1);
}

// A table's files freed with their session while a handler still has one open: the handler
// acts as one without a file and never touches the freed memory (run under the sanitizers).
TEST(MemoryFileHandler, SessionFreedBeforeTheHandlerCloses) {
    StartEngineSession();
    std::unique_ptr<TFileSession> session = CreateFileSession();
    // The handler's file goes to the current session. Using a second session lets the test free
    // the file while the engine keeps running.
    SetEngineSession(session.get());
    TFileHandler handler;
    handler.SetInMemory(true);
    handler.SetExclusive(true);
    handler.SetFileName("/m/T.DAT");
    handler.CreateFile();
    handler.Write("abc", 3);
    EXPECT_TRUE(handler.HasMemoryFile());

    FreeFileSession(session);
    EXPECT_FALSE(handler.HasMemoryFile());
    char buffer[3];
    // Seeking without a file reports 0 and raises nothing, whereas reading, writing and asking for
    // the size raise errors.
    EXPECT_EQ(handler.Seek(0, 0), 0);
    EXPECT_EQ(ErrorCode([&] { handler.Read(buffer, 3); }), kErrRead);
    EXPECT_EQ(ErrorCode([&] { handler.Write("x", 1); }), kErrWrite);
    EXPECT_EQ(ErrorCode([&] { handler.GetFileSize(); }), kErrRead);
    EXPECT_NO_THROW(handler.Close());
    EXPECT_FALSE(handler.IsOpen());
    EndEngineSession();
}

TEST(MemoryFileHandler, NegativePositionWriteIsAWriteError) {
    StartEngineSession();
    {
        // The inner block destroys the handler before the engine session ends.
        TFileHandler handler;
        handler.SetInMemory(true);
        handler.SetExclusive(true);
        handler.SetFileName("/m/T.DAT");
        handler.CreateFile();
        handler.Write("0123456789", 10);
        EXPECT_EQ(handler.Seek(-5, 0), -5);
        EXPECT_EQ(ErrorCode([&] { handler.Write("abc", 3); }), kErrWrite);
        // The position is still -5, so even a write of no bytes is an error.
        EXPECT_EQ(ErrorCode([&] { handler.Write(nullptr, 0); }), kErrWrite);
        EXPECT_EQ(handler.GetFileSize(), 10);
    }
    EndEngineSession();
}
