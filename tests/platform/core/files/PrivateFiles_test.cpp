// What the suite creates is the user's alone, whatever the umask: folders 0700, tables, streams,
// string-list files and ini files 0600; an existing file keeps its mode when rewritten. The ini
// writers take turns through a lock file of their own, so nobody who can merely read the folder
// can hold them off, and a writer that waits too long ends with the ini class's write error.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/core/Exceptions.h"
#include "platform/core/files/FileSystem.h"
#include "platform/core/settings/IniFile.h"
#include "platform/core/files/Streams.h"
#include "platform/core/text/StringList.h"
#include "platform/core/files/WinFile.h"
#include "tests/platform/core/FileTestSupport.h"
#include "tests/platform/core/ScratchFolder.h"
#include "tests/support/InChild.h"

using namespace platform;
using platform::testing::ReadBytes;
using platform::testing::TScratchFolder;
using platform::testing::WriteBytes;

namespace {

mode_t ModeOf(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return 0;
    return st.st_mode & 07777;
}

class PrivateFiles : public ::testing::Test {
protected:
    void SetUp() override { oldMask_ = ::umask(022); }
    void TearDown() override {
        ::umask(oldMask_);
        TIniFile::SetWriterLockWait(-1);
    }
    TScratchFolder scratch_;
    mode_t oldMask_ = 022;
};

// Whether action ends without throwing within the time, run in a child process; a child still
// running then is killed, so a write that hangs fails the test instead of the run.
bool FinishesInTime(const std::function<void()>& action, std::chrono::seconds limit) {
    return testsupport::PassesInChild(
        [&] {
            action();
            return true;
        },
        limit);
}

}  // namespace

TEST_F(PrivateFiles, ANewUserFolderItsTablesAndItsIniFileAreTheUsersAlone) {
    const std::string users = scratch_ / "Dreamers";
    const std::string ann = users + "/Ann";
    ASSERT_TRUE(CreateFolder(ann + "/Journal").Ok());
    ASSERT_TRUE(CreateFolder(ann + "/Text index").Ok());
    EXPECT_EQ(ModeOf(users), 0700);
    EXPECT_EQ(ModeOf(ann), 0700);
    EXPECT_EQ(ModeOf(ann + "/Journal"), 0700);
    EXPECT_EQ(ModeOf(ann + "/Text index"), 0700);

    TWinFile table;
    ASSERT_TRUE(table.Create(ann + "/Journal/Journal.DAT").Ok());
    table.Close();
    EXPECT_EQ(ModeOf(ann + "/Journal/Journal.DAT"), 0600);

    TIniFile ini(ann + "/Dravona.ini");
    ini.WriteString("Settings", "Language", "2");
    EXPECT_EQ(ModeOf(ann + "/Dravona.ini"), 0600);
    EXPECT_EQ(ModeOf(ann + "/.Dravona.ini.lock"), 0600);

    { TFileStream stream(ann + "/Addres.txt", fmCreate); }
    EXPECT_EQ(ModeOf(ann + "/Addres.txt"), 0600);

    TStringList list;
    list.Add("one");
    list.SaveToFile(ann + "/Labels.txt");
    EXPECT_EQ(ModeOf(ann + "/Labels.txt"), 0600);

    // Even with no umask at all.
    ::umask(0);
    ASSERT_TRUE(CreateFolder(ann + "/Pictures").Ok());
    EXPECT_EQ(ModeOf(ann + "/Pictures"), 0700);
    TIniFile other(ann + "/Other.ini");
    other.WriteString("A", "B", "C");
    EXPECT_EQ(ModeOf(ann + "/Other.ini"), 0600);
}

TEST_F(PrivateFiles, EveryFolderMadeOnTheWayIs0700WhateverTheUmask) {
    // The umask takes bits away: from none, through the usual ones, to one that takes the owner's
    // own write and search bits, which the next level needs.
    const mode_t masks[] = {0, 022, 077, 0277, 0577};
    for (const mode_t mask : masks) {
        const std::string users = scratch_ / ("Dreamers" + std::to_string(mask));
        const std::string user = users + "/Zo\xEB Brandt";
        ::umask(mask);
        const TFileStatus made = CreateFolder(user + "/Text index");
        ::umask(022);
        ASSERT_TRUE(made.Ok()) << "umask " << mask << ": " << made.Message();
        const std::string system = users + "/Zo\xC3\xAB Brandt";
        for (const std::string& folder : {users, system, system + "/Text index"})
            EXPECT_EQ(ModeOf(folder), 0700) << folder << " under umask " << mask;
    }
}

TEST_F(PrivateFiles, AnExistingFileKeepsItsModeWhenRewritten) {
    const std::string path = scratch_ / "Dravona.ini";
    WriteBytes(path, "[Settings]\r\nLanguage=1\r\n");
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    TIniFile ini(path);
    ini.WriteString("Settings", "Language", "2");
    EXPECT_EQ(ModeOf(path), 0644);

    const std::string table = scratch_ / "Codes.DAT";
    WriteBytes(table, "shipped");
    ASSERT_EQ(::chmod(table.c_str(), 0644), 0);
    TWinFile file;
    ASSERT_TRUE(file.Create(table).Ok());
    file.Close();
    EXPECT_EQ(ModeOf(table), 0644);
}

TEST_F(PrivateFiles, ATableIsNeverCreatedThroughASymbolicLink) {
    const std::string victim = scratch_ / "victim.DAT";
    const std::string link = scratch_ / "Journal.DAT";
    std::filesystem::create_symlink(victim, link);
    TWinFile file;
    EXPECT_TRUE(file.Create(link).Failed());
    EXPECT_FALSE(std::filesystem::exists(victim));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
}

TEST_F(PrivateFiles, AFolderLockedByAnotherUserDoesNotStallTheIniWriter) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to start the peer as another user";
    ASSERT_EQ(::chmod(scratch_.Path().c_str(), 0755), 0);  // others may read the folder, as a users folder allows
    const std::string path = scratch_ / "Dravona.ini";
    WriteBytes(path, "[Settings]\r\nLanguage=1\r\n");
    filetest::TPeer peer(65534);
    ASSERT_EQ(peer.Ask("flock " + scratch_.Path()), "ok");

    EXPECT_TRUE(FinishesInTime([&] { TIniFile(path).WriteString("Settings", "Language", "2"); },
                               std::chrono::seconds(20)));
    EXPECT_EQ(TIniFile(path).ReadString("Settings", "Language", ""), "2");
}

TEST_F(PrivateFiles, AnIniWriteThatCannotHaveTheLockEndsWithItsWriteError) {
    const std::string path = scratch_ / "Dravona.ini";
    WriteBytes(path, "[Settings]\r\nLanguage=1\r\n");
    { TIniFile(path).WriteString("Settings", "Language", "1"); }  // makes the lock file
    filetest::TPeer peer;  // another program of the same user, in the middle of its write
    ASSERT_EQ(peer.Ask("flock " + (scratch_ / ".Dravona.ini.lock")), "ok");

    TIniFile::SetWriterLockWait(200);
    const auto start = std::chrono::steady_clock::now();
    try {
        TIniFile(path).WriteString("Settings", "Language", "2");
        ADD_FAILURE() << "the write went through while another writer held the lock";
    } catch (const EIniFileError& e) {
        EXPECT_NE(std::string(e.what()).find("Unable to write to " + path), std::string::npos) << e.what();
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));  // bounded, not hung
    EXPECT_EQ(ReadBytes(path), "[Settings]\r\nLanguage=1\r\n");

    ASSERT_EQ(peer.Ask("flock " + scratch_.Path()), "ok");  // the other writer is done
    TIniFile(path).WriteString("Settings", "Language", "2");
    EXPECT_EQ(TIniFile(path).ReadString("Settings", "Language", ""), "2");
}

TEST_F(PrivateFiles, ALockFileThatIsALinkIsNeverFollowed) {
    const std::string path = scratch_ / "Dravona.ini";
    const std::string victim = scratch_ / "victim";
    WriteBytes(path, "[Settings]\r\nLanguage=1\r\n");
    std::filesystem::create_symlink(victim, scratch_ / ".Dravona.ini.lock");
    EXPECT_THROW(TIniFile(path).WriteString("Settings", "Language", "2"), EIniFileError);
    EXPECT_FALSE(std::filesystem::exists(victim));
    EXPECT_EQ(ReadBytes(path), "[Settings]\r\nLanguage=1\r\n");
}

TEST_F(PrivateFiles, DevicesAndPipesAreNoFiles) {
    EXPECT_FALSE(FileExists("/dev/zero"));
    EXPECT_FALSE(FileExists("/dev/null"));
    const std::string fifo = scratch_ / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(FileExists(fifo));
    EXPECT_TRUE(NameTaken(fifo));
    WriteBytes(scratch_ / "plain", "x");
    EXPECT_TRUE(FileExists(scratch_ / "plain"));
}
