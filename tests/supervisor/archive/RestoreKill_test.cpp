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

#include "platform/core/files/WinFile.h"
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

// The first paths whose bytes differ between two snapshots, and how many do, for a failure's
// message.
std::string Differences(const std::map<std::string, std::string>& a, const std::map<std::string, std::string>& b) {
    std::vector<std::string> paths;
    for (const auto& [path, bytes] : a)
        if (!b.contains(path) || b.at(path) != bytes) paths.push_back(path);
    for (const auto& [path, bytes] : b)
        if (!a.contains(path)) paths.push_back(path);
    std::string names;
    for (std::size_t i = 0; i < paths.size() && i < 3; ++i) names += " " + paths[i];
    return names + " (" + std::to_string(paths.size()) + " in all)";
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
    // Every step, with the exchange and with the two renames.
    std::vector<TCase> cases;
    for (const bool exchange : {true, false}) {
        for (const char* step : {"checked", "work-made", "unpacking", "unpacked", "tables-checked", "carried", "synced",
                                 "marker-written"})
            cases.push_back({step, exchange, false});
        if (!exchange) cases.push_back({"set-aside", false, true});
        for (const char* step : {"exchanged", "in-place", "removing-old", "old-removed", "marker-removed", "work-removed", "done"})
            cases.push_back({step, exchange, true});
    }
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

// The clean-up itself killed at each of its steps, after a restore killed between the two renames
// (or after the exchange): the next clean-up finishes it, and the folder is the restored one.
TEST_F(RestoreKillTest, ACleanUpKilledAtAnyStepIsFinishedByTheNext) {
    struct TCase {
        const char* Step;
        bool Exchange;
    };
    const std::vector<TCase> cases = {
        {"finish-moved-in", false},       {"finish-removing-old", false}, {"finish-old-removed", false},
        {"finish-marker-removed", false}, {"finish-work-removed", false}, {"finish-removing-old", true},
        {"finish-marker-removed", true},
    };
    for (const TCase& c : cases) {
        const std::string what = std::string(c.Step) + (c.Exchange ? "" : " (two renames)");
        EXPECT_EQ(Restore(c.Exchange ? "exchanged" : "set-aside", c.Exchange), -SIGKILL) << what;
        testsupport::TChildProcess finish(std::string(DRAVONA_TEST_PROGRAMS_DIR) + "/restore_child",
                                          {"finish", users, c.Step});
        EXPECT_EQ(finish.ReadLine(kRestoreLimitMs), std::string("step ") + c.Step) << what;
        EXPECT_EQ(finish.Wait(kRestoreLimitMs), -SIGKILL) << what;
        supervisor::FinishInterruptedRestores(users);
        EXPECT_EQ(supervisortest::FolderSnapshot(users), restored) << what;
        EXPECT_EQ(WorkLeft(temp.path + "users"), std::vector<std::string>{}) << what;
        PutBack();
    }
}

// A power loss, simulated: the restore's writes, new names, renames and syncs are logged, the
// restore is killed just before and just after each of its syncs, and whatever no sync had forced
// to the disk is taken back (platform::DiscardUnsyncedWrites). After the clean-up the user's
// folder is the old one or the restored one, whole; a restore that had ended is the restored one.
// With the exchange and with the two renames.
TEST_F(RestoreKillTest, APowerLossAtAnySyncLeavesTheOldFolderOrTheRestoredOne) {
    const std::string log = temp.path + "unsynced.log";
    for (const std::string when : {"before", "after", "before no-exchange", "after no-exchange"}) {
        bool finished = false;
        int n = 1;
        for (; !finished && n <= 100; ++n) {
            const std::string what = when + " sync " + std::to_string(n);
            fs::remove(log);
            std::vector<std::string> args{zip, users, "powerloss", std::to_string(n), when.substr(0, when.find(' ')), log};
            if (when.ends_with("no-exchange")) args.push_back("no-exchange");
            testsupport::TChildProcess child(std::string(DRAVONA_TEST_PROGRAMS_DIR) + "/restore_child", args);
            const std::string said = child.ReadLine(kRestoreLimitMs);
            finished = said.starts_with("done");
            if (finished) {
                EXPECT_EQ(said, "done 0 " + std::to_string(Files())) << what;
                EXPECT_EQ(child.Wait(kRestoreLimitMs), 0) << what;
            } else {
                EXPECT_EQ(said, "sync " + std::to_string(n)) << what;
                EXPECT_EQ(child.Wait(kRestoreLimitMs), -SIGKILL) << what;
            }
            ASSERT_TRUE(platform::DiscardUnsyncedWrites(log).Ok()) << what;
            supervisor::FinishInterruptedRestores(users);
            const auto after = supervisortest::FolderSnapshot(users);
            if (finished) EXPECT_EQ(after, restored) << what;
            else EXPECT_TRUE(after == before || after == restored)
                << what << ": differs from the old folder in" << Differences(after, before) << ", from the restored one in"
                << Differences(after, restored);
            EXPECT_EQ(WorkLeft(temp.path + "users"), std::vector<std::string>{}) << what;
            EXPECT_EQ(TableProblems(users + "Robin"), std::vector<std::string>{}) << what;
            PutBack();
        }
        EXPECT_TRUE(finished) << when << ": the restore did not end within " << n << " syncs";
    }
    fs::remove(log);
}

}  // namespace
