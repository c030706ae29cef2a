// What a backup reads and where it writes: only regular files of the user's folder with one name,
// each read through the descriptor it was checked on, so that a link planted or swapped in never
// brings a file from elsewhere; the archive takes its name in one step as a file of the user's
// alone, replacing a link there rather than writing through it; a killed restore's staging
// folders are no data of the user's, and the next clean-up removes those that hold nothing of
// the user's own.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "supervisor/archive/UserArchive.h"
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

TEST_F(BackupSafetyTest, AFileWithASecondNameIsLeftOut) {
    ASSERT_EQ(::link((temp.path + "outside/secret.txt").c_str(), (anna + "/planted.txt").c_str()), 0);
    const auto result = supervisor::WriteBackup(anna, zip);
    ASSERT_TRUE(result.Ok) << result.Error;
    EXPECT_EQ(result.Files, 2);
    EXPECT_EQ(Names(zip), (std::set<std::string>{"Anna/", "Anna/Dravona.ini", "Anna/zz.txt"}));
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
