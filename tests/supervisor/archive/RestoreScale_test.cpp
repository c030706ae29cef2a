// A restore lists each folder of the user's a bounded number of times however many files the
// archive brings: 2,000 pictures restored into a folder that holds some already. (An earlier
// restore looked for each new name in its folder by listing the folder, some 2,000 listings of
// a growing folder; the time it takes is measured in bench/supervisor_archive.) The listings are
// counted as the system calls that read a folder, with strace, in a restore of its own process.
#include <gtest/gtest.h>
#include <unistd.h>
#include <zip.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/TempFolder.h"

namespace {

namespace fs = std::filesystem;

constexpr int kPictures = 2000;

// The calls of the system call named in strace's summary file, 0 when it made none.
int CallsOf(const std::string& summary, const std::string& call) {
    std::ifstream in(summary);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::vector<std::string> word{std::istream_iterator<std::string>(words), {}};
        if (word.size() >= 5 && word.back() == call) return std::stoi(word[3]);
    }
    return 0;
}

TEST(RestoreScaleTest, EachFolderIsListedABoundedNumberOfTimesWhateverItsFiles) {
    if (::access("/usr/bin/strace", X_OK) != 0) GTEST_SKIP() << "strace counts the folder reads";
    testsupport::TTempFolder temp("restore_scale");
    for (int i = 0; i < 10; ++i) temp.Write("users/Anna/Pictures/old" + std::to_string(i) + ".jpg", "old");
    temp.Write("users/Anna/Dravona.ini", "[Language]\n");
    const std::string zip = temp.path + "pictures.zip";
    {
        int error = 0;
        zip_t* z = zip_open(zip.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        ASSERT_TRUE(z);
        static const char kBytes[] = "a picture";
        for (int i = 0; i < kPictures; ++i) {
            zip_source_t* s = zip_source_buffer(z, kBytes, sizeof kBytes - 1, 0);
            ASSERT_GE(zip_file_add(z, ("Anna/Pictures/p" + std::to_string(i) + ".jpg").c_str(), s, 0), 0);
        }
        ASSERT_EQ(zip_close(z), 0);
    }
    const std::string summary = temp.path + "calls.txt";
    // A leak check cannot run under strace: a sanitized build's child would end in an error.
    const std::string said = testsupport::CommandOutput("ASAN_OPTIONS=detect_leaks=0 strace -f --seccomp-bpf -c -e trace=getdents64 -o '" +
                                                        summary + "' '" +
                                                        DRAVONA_TEST_PROGRAMS_DIR + "/restore_child' '" + zip + "' '" +
                                                        temp.path + "users'");
    ASSERT_EQ(said, "done 0 " + std::to_string(kPictures) + "\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(temp.path + "users/Anna/Pictures"), {}), kPictures + 10);
    // The users folder, the user's two folders, each a few times (the clean-up before, the
    // listing, the removal of the old folder after), a few reads each.
    const int calls = CallsOf(summary, "getdents64");
    EXPECT_GT(calls, 0);
    EXPECT_LT(calls, 60);
}

}  // namespace
