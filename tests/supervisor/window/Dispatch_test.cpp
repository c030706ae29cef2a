/*
 * Checks which tasks a button click starts in TTaskDispatch, with what paths and in what order. A
 * fake notes its calls as text; Run empties those notes, invokes one click handler and returns
 * what was noted. The lists are compared whole, so an extra, absent or reordered call fails the
 * test.
 */
#include "supervisor/window/Dispatch.h"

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
    bool AddUser(bool firstRun) override {
        Calls.push_back(std::string("add:") + (firstRun ? "first" : "more"));
        // Although this reports success, the tests expect "add:more" alone: the user button does
        // not call ReadConfig afterwards.
        return true;
    }
    void Import(const std::string& journal, const std::string& codes) override { Calls.push_back("import:" + journal + "|" + codes); }
    void Backup(const std::string& folder, const std::string& ini) override { Calls.push_back("backup:" + folder + "|" + ini); }
    void Restore(const std::string& dream, const std::string& user, const std::string& ini) override {
        Calls.push_back("restore:" + dream + "|" + user + "|" + ini);
    }
    void Repair(const std::string& folder) override { Calls.push_back("repair:" + folder); }
    void ReadConfig() override { Calls.push_back("read"); }
};

class DispatchTest : public ::testing::Test {
protected:
    // The users folder ends with a slash and the codes folder does not; the expected paths rely on
    // it, as in "/p/Dreamers/" + "Anna" + "/Journal/".
    void SetUp() override {
        dispatch.DreamFolder = "/p/Dreamers/";
        dispatch.CodesFolder = "/p/Database/Codes";
    }
    // Only the notes are reset: SelectedUser and Running carry over from one click to the next
    // within a test.
    std::vector<std::string> Run(void (supervisor::TTaskDispatch::*click)()) {
        tasks.Calls.clear();
        (dispatch.*click)();
        return tasks.Calls;
    }
    TFakeTasks tasks;
    // Constructed from tasks, so it must stay declared after it.
    supervisor::TTaskDispatch dispatch{tasks};
};

using V = std::vector<std::string>;
using D = supervisor::TTaskDispatch;

TEST_F(DispatchTest, WithoutUsersOnlyAddAndRestoreDoAnything) {
    EXPECT_EQ(Run(&D::ImportBtnClick), V{});
    EXPECT_EQ(Run(&D::BackupBtnClick), V{});  // the selection is tested before the main program
    EXPECT_EQ(Run(&D::RepairBtnClick), V{});
    EXPECT_EQ(Run(&D::UserBtnClick), V{"add:more"});
    // Restore needs no selection: the user and the ini path arrive empty, and the configuration is
    // read again afterwards.
    EXPECT_EQ(Run(&D::RestoreBtnClick), (V{"running?", "restore:/p/Dreamers/||", "read"}));
}

TEST_F(DispatchTest, SelectedUserGivesEachTaskItsFolders) {
    dispatch.SelectedUser = "Anna";
    EXPECT_EQ(Run(&D::ImportBtnClick), V{"import:/p/Dreamers/Anna/Journal/|/p/Database/Codes"});
    // Backup takes the user's folder without a trailing slash, while Repair below takes it with
    // one.
    EXPECT_EQ(Run(&D::BackupBtnClick), (V{"running?", "backup:/p/Dreamers/Anna|/p/Dreamers/Anna/Dravona.ini"}));
    EXPECT_EQ(Run(&D::RestoreBtnClick), (V{"running?", "restore:/p/Dreamers/|Anna|/p/Dreamers/Anna/Dravona.ini", "read"}));
    EXPECT_EQ(Run(&D::RepairBtnClick), V{"repair:/p/Dreamers/Anna/"});
}

TEST_F(DispatchTest, WhileTheMainProgramRunsBackupAndRestoreOnlyTellTheUser) {
    tasks.Running = true;
    const std::string message = std::string("message:") + supervisor::kMainProgramRunningText;
    // No "read" follows the message: a refused restore leaves the configuration unread.
    EXPECT_EQ(Run(&D::RestoreBtnClick), (V{"running?", message}));
    dispatch.SelectedUser = "Anna";
    EXPECT_EQ(Run(&D::BackupBtnClick), (V{"running?", message}));
    EXPECT_EQ(Run(&D::RestoreBtnClick), (V{"running?", message}));
    // Neither guarded: adding, importing and repairing do not copy a user's tables.
    EXPECT_EQ(Run(&D::UserBtnClick), V{"add:more"});
    EXPECT_EQ(Run(&D::RepairBtnClick), V{"repair:/p/Dreamers/Anna/"});
}

}  // namespace
