// A restore that a kill cannot split. The restore runs in a process of its own (restore_child),
// killed at each named step from the archive's check to the removal of the old folder, over a
// user who went on working after the backup; after the clean-up that the next start of Supervisor
// makes, the user's folder is byte for byte the old one or the restored one, every table passes
// the table check, and nothing of the restore's work is left in the users folder.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "supervisor/archive/UserArchive.h"
#include "supervisor/repair/TableCheck.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempFolder.h"
#include "tests/supervisor/support/FolderSnapshot.h"
#include "tests/supervisor/support/UserFixtures.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRestoreLimitMs = 120000;

// Names of the restore's own work anywhere below folder: its work folders and the staging folders
// of an earlier version.
std::vector<std::string> WorkLeft(const std::string& folder) {
    std::vector<std::string> left;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        const std::string name = e.path().filename().string();
        if (name.starts_with(".replace-") || name.starts_with(".unzip-")) left.push_back(e.path().string());
    }
    return left;
}

// The problems the table check finds in the user's tables ("" for each sound one).
std::vector<std::string> TableProblems(const std::string& user) {
    std::vector<std::string> problems;
    for (const auto& e : fs::recursive_directory_iterator(user)) {
        const std::string name = e.path().filename().string();
        if (name.size() > 4 && name.substr(name.size() - 4) == ".DAT") {
            const std::string problem = supervisor::repair::CheckTableFile(e.path().string());
            if (!problem.empty()) problems.push_back(e.path().string() + ": " + problem);
        }
    }
    return problems;
}

class RestoreKillTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(users);
        supervisortest::MakeUser(users, "Robin");
        supervisortest::WriteDreams(users + "Robin/Journal/", 1, 60);
        temp.Write("users/Robin/notes.txt", "at the backup");
        temp.Write("users/Robin/Pictures/\xCE\xA9.jpg", "omega");      // Ω.jpg
        temp.Write("users/Robin/Pictures/\xD0\x96.jpg", "zhe");        // Ж.jpg
        ASSERT_TRUE(supervisor::WriteBackup(users + "Robin", zip).Ok);

        // The user works on: dreams, notes and a file of the user's own; a picture goes; the
        // Hall folder was opened to others.
        supervisortest::WriteDreams(users + "Robin/Journal/", 61, 40);
        temp.Write("users/Robin/notes.txt", "later");
        temp.Write("users/Robin/extra.txt", "mine");
        fs::remove(users + "Robin/Pictures/\xD0\x96.jpg");
        ::chmod((users + "Robin/Hall").c_str(), 0755);
        fs::create_directories(temp.path + "pristine");
        ASSERT_EQ(std::system(("cp -a '" + users + "Robin' '" + temp.path + "pristine/'").c_str()), 0);
        before = supervisortest::FolderSnapshot(users);
        ASSERT_TRUE(TableProblems(users + "Robin").empty());

        // What a restore that is let run makes of it.
        const int run = Restore({}, true);
        ASSERT_EQ(run, 0);
        restored = supervisortest::FolderSnapshot(users);
        ASSERT_NE(restored, before);
        EXPECT_EQ(temp.Read("users/Robin/notes.txt"), "at the backup");
        EXPECT_EQ(temp.Read("users/Robin/extra.txt"), "mine");
        EXPECT_EQ(temp.Read("users/Robin/Pictures/\xD0\x96.jpg"), "zhe");
        PutBack();
    }
    // The user's folder as it was before the restore.
    void PutBack() {
        fs::remove_all(users + "Robin");
        ASSERT_EQ(std::system(("cp -a '" + temp.path + "pristine/Robin' '" + users + "'").c_str()), 0);
        ASSERT_EQ(supervisortest::FolderSnapshot(users), before);
    }
    // Runs the restore in a child, killed at step (none: to the end); answers its end as Wait does.
    int Restore(const std::string& step, bool exchange) {
        std::vector<std::string> args{zip, users};
        if (!step.empty()) args.push_back(step);
        if (!exchange) args.push_back("no-exchange");
        testsupport::TChildProcess child(std::string(DRAVONA_TEST_PROGRAMS_DIR) + "/restore_child", args);
        const std::string said = child.ReadLine(kRestoreLimitMs);
        EXPECT_EQ(said, step.empty() ? "done 0 " + std::to_string(Files()) : "step " + step);
        return child.Wait(kRestoreLimitMs);
    }
    // The files the archive holds.
    int Files() const {
        const auto entries = supervisor::CheckArchive(zip, true).Entries;
        return static_cast<int>(std::count_if(entries.begin(), entries.end(), [](const auto& e) { return !e.Folder; }));
    }

    testsupport::TTempFolder temp{"supervisor_kill"};
    const std::string users = temp.path + "users/";
    const std::string zip = temp.path + "robin.zip";
    std::map<std::string, std::string> before, restored;
};

TEST_F(RestoreKillTest, KilledAtAnyStepTheFolderIsTheOldOrTheRestoredOne) {
    struct TCase {
        const char* Step;
        bool Exchange;  // false: the file system cannot exchange folders, two renames do it
        bool Restored;  // what the folder is after the clean-up
    };
    const std::vector<TCase> cases = {
        {"checked", true, false},        {"work-made", true, false},     {"unpacking", true, false},
        {"unpacked", true, false},       {"tables-checked", true, false}, {"carried", true, false},
        {"synced", true, false},         {"marker-written", true, false}, {"exchanged", true, true},
        {"in-place", true, true},        {"removing-old", true, true},   {"done", true, true},
        {"marker-written", false, false}, {"set-aside", false, true},    {"exchanged", false, true},
    };
    for (const TCase& c : cases) {
        const std::string what = std::string(c.Step) + (c.Exchange ? "" : " (two renames)");
        EXPECT_EQ(Restore(c.Step, c.Exchange), -SIGKILL) << what;
        supervisor::FinishInterruptedRestores(users);
        EXPECT_EQ(supervisortest::FolderSnapshot(users), c.Restored ? restored : before) << what;
        EXPECT_EQ(WorkLeft(temp.path + "users"), std::vector<std::string>{}) << what;
        EXPECT_EQ(TableProblems(users + "Robin"), std::vector<std::string>{}) << what;
        PutBack();
    }
}

}  // namespace
