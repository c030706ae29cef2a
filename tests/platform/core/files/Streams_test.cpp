/*
 * Checks the memory, string and file streams against one shared contract: Read and Write return
 * the count moved, while ReadBuffer, WriteBuffer and CopyFrom turn a shortfall into an exception.
 * Position and size are followed through seeks, growth and shrinking, and then through real files
 * in a temporary folder made for each file test. The file tests also cover the conversion of
 * names, the wording of open errors, a full device and what a child process inherits.
 */
#include "platform/core/files/Streams.h"

#include "platform/core/Exceptions.h"
#include "tests/support/ReadFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace platform;

namespace {

// The length comes from Size(), so zero bytes inside the stream are kept. The position is neither
// used nor moved, and tests can check it afterwards.
std::string Contents(TMemoryStream& stream) {
    return std::string(static_cast<const char*>(stream.Memory()), static_cast<std::size_t>(stream.Size()));
}

using testsupport::ReadFile;

// A folder of its own under the system's temporary folder, removed afterwards.
class FileStreamTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the six X characters in place, which is why it gets the string's own
        // writable buffer and why pattern holds the real folder name afterwards.
        std::string pattern = (std::filesystem::temp_directory_path() / "streams-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern + "/";
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    std::string folder_;
};

}  // namespace

TEST(MemoryStream, GrowthIsZeroFilled) {
    TMemoryStream stream;
    stream.WriteBuffer("abc", 3);
    stream.SetPosition(10);
    stream.WriteBuffer("x", 1);
    // The explicit length keeps the literal from ending at its first zero: 3 bytes written, 7
    // zeros for positions 3 to 9, and the x at 10 make 11.
    EXPECT_EQ(Contents(stream), std::string("abc\0\0\0\0\0\0\0x", 11));
    EXPECT_EQ(stream.Position(), 11);

    // Shrinking and growing again must not bring back the old bytes.
    stream.SetSize(2);
    // The position stood at 11, beyond the new end, so shrinking pulls it back to 2. Growing again
    // leaves it there.
    EXPECT_EQ(stream.Position(), 2);
    stream.SetSize(6);
    EXPECT_EQ(Contents(stream), std::string("ab\0\0\0\0", 6));
    EXPECT_EQ(stream.Position(), 2);

    stream.Clear();
    EXPECT_EQ(stream.Size(), 0);
    EXPECT_EQ(stream.Position(), 0);
    EXPECT_THROW(stream.SetSize(-1), EStreamError);
}

TEST(MemoryStream, NegativeAndDistantPositionsTransferNothing) {
    TMemoryStream stream;
    stream.WriteBuffer("hello", 5);
    char buffer[8] = {};
    // Every seek starts from position 5 in a 5-byte stream, so -10 from the end gives -5 and -6
    // from the current position gives -1. Seek accepts such places; only the transfers there fail.
    struct Case { std::int64_t offset; int origin; std::int64_t position; } cases[] = {
        {-3, soFromBeginning, -3}, {-10, soFromEnd, -5}, {-6, soFromCurrent, -1}, {7, soFromBeginning, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offset);
        stream.SetPosition(5);
        EXPECT_EQ(stream.Seek(c.offset, c.origin), c.position);
        EXPECT_EQ(stream.Read(buffer, 3), 0);
        // Writing is tried only at negative positions. At 7 it would succeed, grow the stream and
        // spoil the check for "hello" below.
        if (c.position < 0) {
            EXPECT_EQ(stream.Write("xyz", 3), 0);
            EXPECT_THROW(stream.WriteBuffer("xyz", 3), EWriteError);
        }
        EXPECT_THROW(stream.ReadBuffer(buffer, 1), EReadError);
    }
    EXPECT_EQ(Contents(stream), "hello");
    stream.SetPosition(3);
    EXPECT_EQ(stream.Read(buffer, 8), 2);  // a short read stops at the end
    EXPECT_EQ(std::string(buffer, 2), "lo");
    try {
        stream.ReadBuffer(buffer, 1);
        FAIL() << "no exception";
    } catch (const EReadError& e) {
        EXPECT_EQ(e.Message(), "Stream read error");
    }
}

TEST(MemoryStream, CopyFromCountsAndWholeSource) {
    TMemoryStream source;
    std::string pattern(200000, '\0');
    // The pattern repeats only every 251 bytes, so a block copied from a wrong offset shows up
    // unless the error is a multiple of 251.
    for (std::size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<char>(i * 7 % 251);
    source.WriteBuffer(pattern.data(), static_cast<std::int64_t>(pattern.size()));

    TMemoryStream all;  // 0 copies everything from the start, wherever the source stands
    // The source stands at its end after the write, so a copy from the current position would
    // bring nothing.
    EXPECT_EQ(all.CopyFrom(source, 0), 200000);
    EXPECT_EQ(Contents(all), pattern);

    TMemoryStream part;  // a count copies from the source's position
    source.SetPosition(70000);
    EXPECT_EQ(part.CopyFrom(source, 65000), 65000);
    EXPECT_EQ(Contents(part), pattern.substr(70000, 65000));
    EXPECT_EQ(source.Position(), 135000);

    source.SetPosition(199990);
    // Only 10 bytes are left after 199990, so a request for 11 must throw instead of copying
    // fewer.
    EXPECT_THROW(part.CopyFrom(source, 11), EReadError);
}

TEST(MemoryStream, ReadOnlyViewOfForeignMemory) {
    const char bytes[] = "picture";
    TCustomMemoryStream view(bytes, 7);
    char buffer[8] = {};
    EXPECT_EQ(view.Size(), 7);
    view.ReadBuffer(buffer, 7);
    EXPECT_EQ(std::string(buffer, 7), "picture");
    // Back to the start, where 7 bytes lie ahead, so the refused write is due to the view being
    // read-only and not to its position.
    view.SetPosition(0);
    EXPECT_EQ(view.Write("X", 1), 0);
    EXPECT_THROW(view.WriteBuffer("X", 1), EWriteError);
    EXPECT_THROW(view.SetSize(3), EStreamError);
    EXPECT_STREQ(bytes, "picture");
    TMemoryStream copy;
    view.SaveToStream(copy);
    EXPECT_EQ(Contents(copy), "picture");

    // A descendant points the stream at memory it does not own and detaches before it goes.
    struct TRawView : TCustomMemoryStream {
        void Attach(void* memory, std::int64_t size) { SetPointer(memory, size); }
        void Detach() { SetPointer(nullptr, 0); }
    } raw;
    char resource[] = "banner";
    raw.Attach(resource, 6);
    EXPECT_EQ(raw.Read(buffer, 8), 6);
    // The array is declared after raw and so is destroyed before it. Without this call raw would
    // outlive the memory it points at.
    raw.Detach();
    EXPECT_EQ(raw.Size(), 0);
    EXPECT_EQ(raw.Read(buffer, 8), 0);
}

TEST(MemoryStream, StringStream) {
    TStringStream stream("dream journal");
    EXPECT_EQ(stream.Position(), 0);
    EXPECT_EQ(stream.ReadString(5), "dream");
    // Reading five characters left the position at 5, so "-J" replaces the space and the j.
    stream.WriteString("-J");  // overwrites in place; the rest stays
    EXPECT_EQ(stream.DataString(), "dream-Journal");
    stream.Seek(0, soFromEnd);
    stream.WriteString("s");
    EXPECT_EQ(stream.DataString(), "dream-Journals");
    EXPECT_EQ(stream.ReadString(3), "");
}

TEST_F(FileStreamTest, WriteReadAndResize) {
    const std::string name = folder_ + "data.bin";
    {
        // Each stream lives in its own block, so this exclusive handle is closed before the file
        // is read back and opened again.
        TFileStream file(name, fmCreate | fmShareExclusive);
        file.WriteBuffer("0123456789", 10);
        EXPECT_EQ(file.Size(), 10);
        EXPECT_EQ(file.Seek(-4, soFromEnd), 6);
        char buffer[4] = {};
        file.ReadBuffer(buffer, 4);
        EXPECT_EQ(std::string(buffer, 4), "6789");
        EXPECT_THROW(file.ReadBuffer(buffer, 1), EReadError);
        file.SetSize(4);
        EXPECT_EQ(file.Position(), 4);
        file.SetSize(6);  // extension reads as zeros
    }
    EXPECT_EQ(ReadFile(name), std::string("0123\0\0", 6));
    {
        TFileStream file(name, fmOpenReadWrite | fmShareDenyNone);
        file.SetPosition(2);
        file.WriteBuffer("ab", 2);
    }
    {
        TFileStream file(name, fmOpenRead);
        char buffer[6] = {};
        EXPECT_EQ(file.Read(buffer, 6), 6);
        EXPECT_EQ(std::string(buffer, 6), std::string("01ab\0\0", 6));
        EXPECT_EQ(file.Write("x", 1), 0);  // opened for reading only
        EXPECT_THROW(file.WriteBuffer("x", 1), EWriteError);
    }
}

TEST_F(FileStreamTest, MemoryStreamFilesAndWin1252Names) {
    // The one byte E9 in the given name must become the two bytes C3 A9 on disk. The contents
    // below are not converted: EA stays a single byte.
    const std::string name = folder_ + "caf\xE9.txt";  // "café.txt" in Windows-1252
    TMemoryStream stream;
    stream.WriteBuffer("r\xEAve", 4);
    stream.SaveToFile(name);
    EXPECT_TRUE(std::filesystem::exists(folder_ + "caf\xC3\xA9.txt"));
    TMemoryStream loaded;
    // Twelve old bytes are there first, so a load that failed to shrink the stream would leave a
    // tail after the four new ones.
    loaded.WriteBuffer("old contents", 12);
    loaded.LoadFromFile(name);
    EXPECT_EQ(Contents(loaded), "r\xEAve");

    TMemoryStream empty;
    empty.SaveToFile(folder_ + "empty");
    loaded.LoadFromFile(folder_ + "empty");
    EXPECT_EQ(loaded.Size(), 0);
}

TEST_F(FileStreamTest, ErrorsNameTheFileAndTheReason) {
    // The create flag says which of the two exception classes must arrive. The message repeats the
    // name in the caller's encoding, not the converted one. The folder row matters because Linux
    // lets a plain read-only open of a directory succeed, so the stream has to refuse it itself.
    struct Case { std::string name; std::uint16_t mode; std::string message; bool create; } cases[] = {
        {folder_ + "missing.txt", fmOpenRead,
         "Cannot open file \"" + folder_ + "missing.txt\". No such file or directory", false},
        {folder_ + "no/such/folder.txt", fmCreate,
         "Cannot create file \"" + folder_ + "no/such/folder.txt\". No such file or directory", true},
        {folder_, fmOpenRead, "Cannot open file \"" + folder_ + "\". Is a directory", false},
        {folder_ + "\xE9t\xE9.txt", fmOpenReadWrite,
         "Cannot open file \"" + folder_ + "\xE9t\xE9.txt\". No such file or directory", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            TFileStream file(c.name, c.mode);
            ADD_FAILURE() << "no exception";
        } catch (const EFCreateError& e) {
            EXPECT_TRUE(c.create);
            EXPECT_EQ(e.Message(), c.message);
        } catch (const EFOpenError& e) {
            EXPECT_FALSE(c.create);
            EXPECT_EQ(e.Message(), c.message);
        }
    }
}

TEST(FileStream, WriteToAFullDeviceRaisesWriteError) {
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    // On Linux every write to this device fails for lack of space, so a write error can be had
    // without filling a disk.
    TFileStream full("/dev/full", fmOpenWrite);
    EXPECT_EQ(full.Write("abc", 3), 0);
    try {
        full.WriteBuffer("abc", 3);
        FAIL() << "no exception";
    } catch (const EWriteError& e) {
        EXPECT_EQ(e.Message(), "Stream write error");
    }
    TMemoryStream source;
    source.WriteBuffer("abc", 3);
    EXPECT_THROW(full.CopyFrom(source, 0), EWriteError);
}

// A program the suite starts must not inherit the stream's file.
TEST_F(FileStreamTest, ChildProcessesDoNotInheritTheFile) {
    TFileStream file(folder_ + "open.bin", fmCreate);
    EXPECT_TRUE(fcntl(file.Handle(), F_GETFD) & FD_CLOEXEC);
    // The first test makes the script fail where /proc is not there; otherwise the missing
    // descriptor entry would pass for a closed one.
    const std::string script =
        "test -d /proc/self/fd && ! test -e /proc/self/fd/" + std::to_string(file.Handle());
    const char* argv[] = {"/bin/sh", "-c", script.c_str(), nullptr};
    pid_t child = 0;
    // No file actions or attributes are passed, so nothing but the close-on-exec flag can keep the
    // descriptor from the child.
    ASSERT_EQ(posix_spawn(&child, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the child saw descriptor " << file.Handle();
}
