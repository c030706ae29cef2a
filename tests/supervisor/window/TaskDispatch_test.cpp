#include "supervisor/window/TaskDispatch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Records every call in order; the running test answers Running.
class TFakeTasks : public supervisor::ISupervisorTasks {
public:
    bool Running = false;
    std::vector<std::string> Calls;

    bool IsMainProgramRunning() override {
        Calls.push_back("running?");
        return Running;
    }
    void ShowMessage(const std::string& text) override { Calls.push_back("message:" + text); }
    void Import(const std::string& journal, const std::string& codes) override { Calls.push_back("import:" + journal + "|" + codes); }
    void Backup(const std::string& folder, const std::string& ini) override { Calls.push_back("backup:" + folder + "|" + ini); }
    void Restore(const std::string& dream, const std::string& user, const std::string& ini) override {
        Calls.push_back("restore:" + dream + "|" + user + "|" + ini);
    }
    void Repair(const std::string& folder, const std::string& templateArchive) override {
        Calls.push_back("repair:" + folder + "|" + templateArchive);
    }
};

using V = std::vector<std::string>;
using D = supervisor::TTaskDispatch;

class DispatchTest : public ::testing::Test {
protected:
    // Runs one click on a dispatch made for the user selected ("" for none); the calls it made.
    std::vector<std::string> Run(void (D::*click)(), const std::string& user = {}) {
        tasks.Calls.clear();
        D dispatch(tasks, Folders(user));
        (dispatch.*click)();
        return tasks.Calls;
    }
    // The same for the restore, which answers whether the user list is to be read again.
    std::vector<std::string> Restore(bool expectReadAgain, const std::string& user = {}) {
        tasks.Calls.clear();
        D dispatch(tasks, Folders(user));
        EXPECT_EQ(dispatch.RestoreBtnClick(), expectReadAgain);
        return tasks.Calls;
    }
    static supervisor::TTaskFolders Folders(const std::string& user) {
        return {"/p/Dreamers/", "/p/Database/Codes", "/p/Database template/", user};
    }
    TFakeTasks tasks;
};

TEST_F(DispatchTest, WithoutUsersOnlyRestoreDoesAnything) {
    EXPECT_EQ(Run(&D::ImportBtnClick), V{});
    EXPECT_EQ(Run(&D::BackupBtnClick), V{});  // the selection is tested before the main program
    EXPECT_EQ(Run(&D::RepairBtnClick), V{});
    EXPECT_EQ(Restore(true), (V{"running?", "restore:/p/Dreamers/||"}));
}

TEST_F(DispatchTest, SelectedUserGivesEachTaskItsFolders) {
    EXPECT_EQ(Run(&D::ImportBtnClick, "Anna"), V{"import:/p/Dreamers/Anna/Journal/|/p/Database/Codes"});
    EXPECT_EQ(Run(&D::BackupBtnClick, "Anna"), (V{"running?", "backup:/p/Dreamers/Anna|/p/Dreamers/Anna/Dravona.ini"}));
    EXPECT_EQ(Restore(true, "Anna"), (V{"running?", "restore:/p/Dreamers/|Anna|/p/Dreamers/Anna/Dravona.ini"}));
    EXPECT_EQ(Run(&D::RepairBtnClick, "Anna"), V{"repair:/p/Dreamers/Anna/|/p/Database template/Template.zip"});
    EXPECT_EQ(D(tasks, Folders("Anna")).GetJournalFolder(), "/p/Dreamers/Anna/Journal/");
}

TEST_F(DispatchTest, WhileTheMainProgramRunsBackupAndRestoreOnlyTellTheUser) {
    tasks.Running = true;
    const std::string message = std::string("message:") + supervisor::kMainProgramRunningText;
    // A restore that did not run leaves the user list as it is.
    EXPECT_EQ(Restore(false), (V{"running?", message}));
    EXPECT_EQ(Run(&D::BackupBtnClick, "Anna"), (V{"running?", message}));
    EXPECT_EQ(Restore(false, "Anna"), (V{"running?", message}));
    // Neither guarded: importing and repairing do not copy a user's tables.
    EXPECT_EQ(Run(&D::ImportBtnClick, "Anna"), V{"import:/p/Dreamers/Anna/Journal/|/p/Database/Codes"});
    EXPECT_EQ(Run(&D::RepairBtnClick, "Anna"), V{"repair:/p/Dreamers/Anna/|/p/Database template/Template.zip"});
}

}  // namespace
