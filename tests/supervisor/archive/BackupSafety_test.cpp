// What a backup reads and where it writes: every regular file of the user's folder, one with a
// second name too, each read through the descriptor it was checked on, so that a link, a pipe or
// another file swapped in after the listing never brings a file from elsewhere nor holds the
// backup up; what is no file is left out and named; the archive takes its name in one step as a
// file of the user's alone, replacing a link there rather than writing through it; a killed
// restore's staging folders are no data of the user's, and the next clean-up removes those that
// hold nothing of the user's own.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "supervisor/archive/ArchiveTexts.h"
#include "supervisor/archive/UserArchive.h"
#include "tests/support/InChild.h"
#include "tests/support/TempFolder.h"

namespace {

namespace fs = std::filesystem;

// The names an archive holds.
std::set<std::string> Names(const std::string& file) {
    std::set<std::string> names;
    int error = 0;
    zip_t* z = zip_open(file.c_str(), ZIP_RDONLY, &error);
    if (!z) return names;
    for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) names.insert(zip_get_name(z, static_cast<zip_uint64_t>(i), 0));
    zip_discard(z);
    return names;
}

// The files an archive holds: name -> bytes.
std::map<std::string, std::string> Bytes(const std::string& file) {
    std::map<std::string, std::string> bytes;
    int error = 0;
    zip_t* z = zip_open(file.c_str(), ZIP_RDONLY, &error);
    if (!z) return bytes;
    for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
        const std::string name = zip_get_name(z, static_cast<zip_uint64_t>(i), 0);
        if (name.ends_with("/")) continue;
        zip_stat_t st;
        zip_stat_index(z, static_cast<zip_uint64_t>(i), 0, &st);
        std::string data(st.size, '\0');
        zip_file_t* f = zip_fopen_index(z, static_cast<zip_uint64_t>(i), 0);
        zip_fread(f, data.data(), data.size());
        zip_fclose(f);
        bytes[name] = data;
    }
    zip_discard(z);
    return bytes;
}

class BackupSafetyTest : public ::testing::Test {
protected:
    void SetUp() override {
        temp.Write("users/Anna/Dravona.ini", "[Language]\n");
        temp.Write("users/Anna/zz.txt", "the user's");
        temp.Write("outside/secret.txt", "not the user's");
        ::chmod((temp.path + "outside/secret.txt").c_str(), 0644);
    }
    testsupport::TTempFolder temp{"backup_safety"};
    const std::string anna = temp.path + "users/Anna";
    const std::string zip = temp.path + "anna.zip";
};

// Only the user can give a file of the 0700 folder a second name, from outside or inside it: the
// backup keeps such a file like any other.
TEST_F(BackupSafetyTest, AFileWithASecondNameIsBackedUpLikeAnyOther) {
    ASSERT_EQ(::link((temp.path + "outside/secret.txt").c_str(), (anna + "/linked in.txt").c_str()), 0);
    ASSERT_EQ(::link((anna + "/zz.txt").c_str(), (anna + "/zz again.txt").c_str()), 0);
    const auto result = supervisor::WriteBackup(anna, zip);
    ASSERT_TRUE(result.Complete()) << result.Error;
    EXPECT_EQ(result.Files, 4);
    EXPECT_EQ(Bytes(zip), (std::map<std::string, std::string>{{"Anna/Dravona.ini", "[Language]\n"},
                                                             {"Anna/linked in.txt", "not the user's"},
                                                             {"Anna/zz again.txt", "the user's"},
                                                             {"Anna/zz.txt", "the user's"}}));
}

// A link, a pipe or a socket holds nothing an archive can keep: it is left out, named, and the
// backup is not complete.
TEST_F(BackupSafetyTest, WhatIsNoFileIsLeftOutAndNamed) {
    fs::create_symlink(temp.path + "outside/secret.txt", anna + "/link.txt");
    fs::create_directories(anna + "/sub");
    ASSERT_EQ(::mkfifo((anna + "/sub/pipe").c_str(), 0600), 0);
    const auto result = supervisor::WriteBackup(anna, zip);
    ASSERT_TRUE(result.Ok) << result.Error;
    EXPECT_FALSE(result.Complete());
    EXPECT_EQ(result.Files, 2);
    EXPECT_EQ(result.LeftOut, (std::vector<std::string>{anna + "/link.txt", anna + "/sub/pipe"}));
    EXPECT_EQ(Names(zip), (std::set<std::string>{"Anna/", "Anna/Dravona.ini", "Anna/sub/", "Anna/zz.txt"}));
}

// After the listing, zz.txt gives way to something of its very size: a link to a file outside, a
// pipe, or another file renamed into its place. The backup reads none of them: it fails, saying
// what the file became, writes no archive and never waits on the pipe (each case runs in a child
// process that a hang would not let end in time).
TEST_F(BackupSafetyTest, ASwapOfTheSameSizeAfterTheListingFailsTheBackupSayingWhatTheFileBecame) {
    temp.Write("outside/same.txt", "NOT USER'S");  // as long as "the user's"
    const std::string file = anna + "/zz.txt";
    struct TCase {
        const char* Why;
        std::function<void()> Swap;
        const char* Text;
    };
    const std::vector<TCase> cases = {
        {"a link", [&] { fs::remove(file); fs::create_symlink(temp.path + "outside/same.txt", file); },
         supervisor::kBackupBecameLinkText},
        {"a pipe", [&] { fs::remove(file); ::mkfifo(file.c_str(), 0600); }, supervisor::kBackupBecameNoFileText},
        {"another file",
         [&] {
             temp.Write("users/Anna/swap.tmp", "THE USER'S");
             fs::rename(anna + "/swap.tmp", file);
         },
         supervisor::kBackupOtherFileText},
    };
    for (const TCase& c : cases) {
        std::string expected = c.Text;
        expected.replace(expected.find("%s"), 2, file);
        const bool passed = testsupport::PassesInChild(
            [&] {
                bool swapped = false;
                const auto result = supervisor::WriteBackup(anna, zip, [&](int) {
                    if (!swapped) c.Swap();
                    swapped = true;
                });
                if (result.Error != expected) std::fprintf(stderr, "%s: %s\n", c.Why, result.Error.c_str());
                return swapped && !result.Ok && result.Error == expected && !fs::exists(zip);
            },
            std::chrono::seconds(60));
        EXPECT_TRUE(passed) << c.Why;
        EXPECT_EQ(temp.Read("outside/same.txt"), "NOT USER'S") << c.Why;
        fs::remove(file);
        temp.Write("users/Anna/zz.txt", "the user's");
    }
}

TEST_F(BackupSafetyTest, AFileSwappedForALinkWhileTheBackupRunsFailsIt) {
    bool swapped = false;
    const auto result = supervisor::WriteBackup(anna, zip, [&](int) {
        // The files were listed; the archive is not written yet.
        if (swapped) return;
        swapped = true;
        fs::remove(anna + "/zz.txt");
        fs::create_symlink(temp.path + "outside/secret.txt", anna + "/zz.txt");
    });
    ASSERT_TRUE(swapped);
    EXPECT_FALSE(result.Ok);
    EXPECT_NE(result.Error.find("zz.txt"), std::string::npos) << result.Error;
    EXPECT_FALSE(fs::exists(zip));
    EXPECT_EQ(temp.Read("outside/secret.txt"), "not the user's");
}

TEST_F(BackupSafetyTest, AnArchiveWhereALinkStandsReplacesTheLinkAndIsTheUsersAlone) {
    fs::create_symlink(temp.path + "outside/secret.txt", zip);
    const mode_t umask = ::umask(022);
    const auto result = supervisor::WriteBackup(anna, zip);
    ::umask(umask);
    ASSERT_TRUE(result.Ok) << result.Error;
    struct stat info {};
    ASSERT_EQ(::lstat(zip.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(Names(zip).count("Anna/zz.txt"), 1u);
    EXPECT_EQ(temp.Read("outside/secret.txt"), "not the user's");
    ::stat((temp.path + "outside/secret.txt").c_str(), &info);
    EXPECT_EQ(info.st_mode & 07777, 0644u);
}

TEST_F(BackupSafetyTest, AKilledRestoresStagingIsNeverBackedUpAndGoesUnlessItHoldsTheUsersFiles) {
    // An earlier version's restore staged inside the user's folder: one killed while unpacking
    // (copies from its archive only), one killed while it swapped (a file of the user's set aside).
    temp.Write("users/Anna/.unzip-4242-0/new/Journal/Journal.DAT", "unpacked copy");
    fs::create_directories(anna + "/.unzip-4242-0/aside");
    temp.Write("users/Anna/.unzip-4243-0/new/notes.txt", "unpacked copy");
    temp.Write("users/Anna/.unzip-4243-0/aside/0", "the user's only copy");
    temp.Write("users/Anna/.unzip-x/kept.txt", "a folder of the user's own");
    const auto result = supervisor::WriteBackup(anna, zip);
    ASSERT_TRUE(result.Ok) << result.Error;
    EXPECT_EQ(Names(zip), (std::set<std::string>{"Anna/", "Anna/Dravona.ini", "Anna/zz.txt", "Anna/.unzip-x/",
                                                 "Anna/.unzip-x/kept.txt"}));

    supervisor::FinishInterruptedRestores(temp.path + "users");
    EXPECT_FALSE(fs::exists(anna + "/.unzip-4242-0"));
    EXPECT_EQ(temp.Read("users/Anna/.unzip-4243-0/aside/0"), "the user's only copy");
    EXPECT_EQ(temp.Read("users/Anna/.unzip-x/kept.txt"), "a folder of the user's own");
}

}  // namespace
