// The repair of a user's tables: the plain class lists the four table folders' data files, walks
// them in order with the status text of each, appends every correction to Repair.log in the
// user's folder, and stops at the first table that fails (a real peer process holding the
// journal): the error is logged, the tables after it are untouched. The dialog over it, offscreen:
// the closing message, the error shown, the buttons back, the close box refused while running.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "engine/base/EngineError.h"
#include "engine/base/FileSession.h"
#include "engine/dataset/StrataTable.h"
#include "platform/ui/program/Application.h"
#include "platform/ui/dialogs/MessageDialogs.h"
#include "supervisor/repair/UserRepair.h"
#include "supervisor/repair/dialogs/RepairDlg.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ReadFile.h"
#include "tests/support/TempFolder.h"
#include "tools/datagen/DataGen.h"

namespace {

namespace fs = std::filesystem;

void EnsureApplication() {
    if (QApplication::instance() != nullptr) return;
    static int argc = 1;
    static char name[] = "supervisor_tests";
    static char* argv[] = {name, nullptr};
    new platform::ui::TApplication(argc, argv);
}

using testsupport::ReadFile;

// Every file below folder with its bytes.
std::map<std::string, std::string> Files(const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) files[entry.path().string()] = ReadFile(entry.path().string());
    return files;
}

// The lines of Repair.log (CR LF ended).
std::vector<std::string> LogLines(const std::string& path) {
    std::vector<std::string> lines;
    const std::string text = ReadFile(path);
    std::size_t start = 0;
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    EXPECT_EQ(start, text.size()) << "the log ends with CR LF";
    return lines;
}

// The user made once per suite (no Hall folder: the repair must do without it).
class UserRepairTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        pristine_ = std::make_unique<testsupport::TTempFolder>("supervisor_repair_user");
        datagen::MakeUserTables(pristine_->path);
        fs::remove_all(pristine_->path + "Hall");
    }
    static void TearDownTestSuite() { pristine_.reset(); }
    void SetUp() override {
        engine::StartEngineSession();
        user_ = temp_.path + "Anna/";
        fs::copy(pristine_->path, user_, fs::copy_options::recursive);
    }
    void TearDown() override { engine::EndEngineSession(); }

    testsupport::TTempFolder temp_{"supervisor_repair"};
    std::string user_;
    static std::unique_ptr<testsupport::TTempFolder> pristine_;
};
std::unique_ptr<testsupport::TTempFolder> UserRepairTest::pristine_;

TEST(UserRepairListTest, DataFilesInAnyCaseSortedByName) {
    testsupport::TTempFolder temp("supervisor_repair_list");
    for (const char* name : {"b.dat", "A.DAT", "c.Dat", "notes.txt", "d.dat.bak", "JOURNAL.DAT"}) temp.Write(name, "x");
    fs::create_directory(temp.path + "folder.dat");
    std::vector<std::string> list;
    supervisor::repair::TUserRepair::ListTables(list, temp.path);
    EXPECT_EQ(list, (std::vector<std::string>{"A.DAT", "JOURNAL.DAT", "b.dat", "c.Dat"}));
    list.clear();
    supervisor::repair::TUserRepair::ListTables(list, temp.path + "missing");
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(supervisor::repair::TUserRepair::StatusText("Journal", "JOURNAL.DAT"), "Journal/JOURNAL");
    EXPECT_EQ(supervisor::repair::TUserRepair::StatusText("Labels", "Label.dat"), "Labels/Label");
}

TEST_F(UserRepairTest, TheFolderIsListedOnceWhateverItsCase) {
    supervisor::repair::TUserRepair repair;
    repair.SetUserFolder(user_);
    EXPECT_TRUE(repair.Tables(1).empty());  // no Hall folder
    const std::vector<std::string> journal = repair.Tables(2);
    EXPECT_NE(std::find(journal.begin(), journal.end(), "Journal.DAT"), journal.end());
    // The same folder in other letters is not listed again: a table added meanwhile stays unseen.
    fs::copy_file(user_ + "Journal/Journal.DAT", user_ + "Journal/ZZZ.DAT");
    std::string upper = user_;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    repair.SetUserFolder(upper);
    EXPECT_EQ(repair.UserFolder(), user_);
    EXPECT_EQ(repair.Tables(2), journal);
}

TEST_F(UserRepairTest, ARunWalksTheTablesAndLogsEachCorrection) {
    supervisor::repair::TUserRepair repair;
    repair.SetUserFolder(user_);
    std::vector<std::string> statuses;
    int pumps = 0;
    repair.OnStatus = [&](const std::string& s) { statuses.push_back(s); };
    repair.ProcessMessages = [&] { ++pumps; };
    // A partial record at the end of the journal's data file.
    fs::resize_file(user_ + "Journal/Journal.DAT", fs::file_size(user_ + "Journal/Journal.DAT") + 7);
    EXPECT_EQ(repair.Run(), 1);

    std::vector<std::string> expected;
    for (std::size_t i = 0; i < supervisor::repair::kTableFolders.size(); ++i)
        for (const std::string& name : repair.Tables(i))
            expected.push_back(supervisor::repair::TUserRepair::StatusText(supervisor::repair::kTableFolders[i], name));
    EXPECT_EQ(statuses, expected);
    ASSERT_GT(statuses.size(), 4u);
    EXPECT_EQ(statuses.front().rfind("Dictionary/", 0), 0u);
    EXPECT_EQ(statuses.back().rfind("Labels/", 0), 0u);
    EXPECT_GE(pumps, static_cast<int>(statuses.size()));

    const std::vector<std::string> lines = LogLines(user_ + "Repair.log");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find(" Repair of " + user_), std::string::npos);
    EXPECT_EQ(lines[1], "Journal/Journal: Physical records not aligned on even record size boundaries, error fixed");
    EXPECT_EQ(lines[2].rfind(std::string("Journal/Journal: ") + supervisor::repair::kCopiesKeptLine, 0), 0u);

    // A second run appends its own dated line and nothing else.
    EXPECT_EQ(repair.Run(), 0);
    EXPECT_EQ(LogLines(user_ + "Repair.log").size(), 4u);
}

TEST_F(UserRepairTest, ALogThatCannotBeOpenedStopsTheRunBeforeAnyTable) {
    fs::create_directory(user_ + "Repair.log");
    const auto before = Files(user_);
    supervisor::repair::TUserRepair repair;
    repair.SetUserFolder(user_);
    int statuses = 0;
    repair.OnStatus = [&](const std::string&) { ++statuses; };
    EXPECT_THROW(repair.Run(), std::exception);
    EXPECT_EQ(statuses, 0);
    EXPECT_EQ(Files(user_), before);
}

// A program holding the journal table open: the run stops there with the sharing error; the
// Labels tables are untouched and the log holds the lines so far and the error.
TEST_F(UserRepairTest, AProgramHoldingTheJournalStopsTheRunThere) {
    testsupport::TChildProcess peer(std::string(DRAVONA_TEST_PROGRAMS_DIR) + "/strata_table_peer", {});
    ASSERT_EQ(peer.ReadLine(10000), "ready");
    peer.WriteLine("open shared " + user_ + "Journal/Journal.DAT");
    ASSERT_EQ(peer.ReadLine(10000), "ok");
    fs::resize_file(user_ + "Dictionary/Title.DAT", fs::file_size(user_ + "Dictionary/Title.DAT") + 3);
    const auto labels = Files(user_ + "Labels");

    supervisor::repair::TUserRepair repair;
    repair.SetUserFolder(user_);
    std::vector<std::string> statuses;
    repair.OnStatus = [&](const std::string& s) { statuses.push_back(s); };
    try {
        repair.Run();
        ADD_FAILURE() << "the run went through a table another program holds";
    } catch (const engine::EStrataEngineError& e) {
        EXPECT_EQ(e.Code(), engine::kErrAccessDenied);
    }
    ASSERT_FALSE(statuses.empty());
    EXPECT_EQ(statuses.back(), "Journal/Journal");
    EXPECT_EQ(Files(user_ + "Labels"), labels);
    // The journal, refused before anything changed, keeps no copy.
    const std::vector<std::string> lines = LogLines(user_ + "Repair.log");
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1], "Dictionary/Title: Physical records not aligned on even record size boundaries, error fixed");
    EXPECT_EQ(lines[2].rfind(std::string("Dictionary/Title: ") + supervisor::repair::kCopiesKeptLine, 0), 0u);
    EXPECT_EQ(lines[3].rfind("Journal/Journal: ", 0), 0u);
    EXPECT_NE(lines[3].find("Journal.DAT"), std::string::npos);
    peer.WriteLine("quit");
}

// The files of a table as they were are kept before it is repaired, where the log says; a table
// the repair leaves as it was keeps no copy, and a run that changes nothing leaves no folder.
TEST_F(UserRepairTest, TheFilesAsTheyWereAreKeptWhereTheLogSays) {
    fs::resize_file(user_ + "Journal/Journal.DAT", fs::file_size(user_ + "Journal/Journal.DAT") + 7);
    const std::map<std::string, std::string> damaged = Files(user_ + "Journal");
    supervisor::repair::TUserRepair repair;
    repair.SetUserFolder(user_);
    EXPECT_EQ(repair.Run(), 1);
    const std::vector<std::string> lines = LogLines(user_ + "Repair.log");
    ASSERT_EQ(lines.size(), 3u);
    const std::string start = std::string("Journal/Journal: ") + supervisor::repair::kCopiesKeptLine + "Repair copies/";
    ASSERT_EQ(lines[2].rfind(start, 0), 0u) << lines[2];
    const std::string kept = user_ + lines[2].substr(lines[2].find("Repair copies/"));
    EXPECT_EQ(kept.substr(kept.size() - 8), "/Journal");
    // The journal table's own files as they were, and no other table's.
    std::map<std::string, std::string> copies;
    for (const auto& [path, bytes] : Files(kept)) copies[fs::path(path).filename().string()] = bytes;
    std::map<std::string, std::string> journal;
    for (const auto& [path, bytes] : damaged)
        if (fs::path(path).stem() == "Journal") journal[fs::path(path).filename().string()] = bytes;
    EXPECT_EQ(copies, journal);
    EXPECT_EQ(copies.count("Journal.DAT"), 1u);
    EXPECT_EQ(copies.count("Journal.IDX"), 1u);
    EXPECT_EQ(fs::status(kept).permissions() & fs::perms::all, fs::perms::owner_all);
    // The next run changes nothing and keeps nothing; the kept files stay.
    const auto before = Files(user_ + "Repair copies");
    EXPECT_EQ(repair.Run(), 0);
    EXPECT_EQ(Files(user_ + "Repair copies"), before);
    EXPECT_EQ(std::distance(fs::directory_iterator(user_ + "Repair copies"), fs::directory_iterator{}), 1);
}

// The dialog offscreen: a run ends with the closing message naming the log; a failing table
// shows its error instead; the buttons come back either way.
TEST_F(UserRepairTest, TheDialogShowsTheOutcome) {
    EnsureApplication();
    std::vector<std::string> messages;
    std::vector<int> barAtMessage;
    supervisor::TRepairDlg* shown = nullptr;
    const auto previous = platform::ui::SetMessagePresenter([&](const platform::ui::TMessageRequest& r) {
        messages.push_back(r.Text);
        barAtMessage.push_back(shown ? shown->ProgressBar1()->value() : -1);
        return static_cast<int>(platform::ui::mrOk);
    });
    std::vector<std::string> errors;
    platform::ui::TApplication::SetExceptionPresenter([&](const std::exception& e) { errors.push_back(e.what()); });

    supervisor::TRepairDlg dialog;
    shown = &dialog;
    EXPECT_EQ(dialog.windowTitle(), "Repair Database");
    dialog.SetUserFolder(user_);
    // The close box and Escape are refused while running; the buttons are off meanwhile.
    bool closedWhileRunning = true;
    bool buttonsOff = false;
    dialog.Repair().OnStatus = [&](const std::string& status) {
        dialog.StatusPanel()->setText(QString::fromStdString(status));
        QCloseEvent event;
        QApplication::sendEvent(&dialog, &event);
        closedWhileRunning = event.isAccepted();
        dialog.reject();
        buttonsOff = !dialog.RepairBtn()->isEnabled() && !dialog.CloseBtn()->isEnabled();
    };
    dialog.show();
    fs::resize_file(user_ + "Labels/Labels.DAT", fs::file_size(user_ + "Labels/Labels.DAT") + 1);
    dialog.RepairBtn()->click();
    EXPECT_FALSE(closedWhileRunning);
    EXPECT_TRUE(buttonsOff);
    EXPECT_TRUE(dialog.isVisible());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "The database files have been repaired.\r\n1 correction was written to " + user_ + "Repair.log.");
    EXPECT_TRUE(dialog.RepairBtn()->isEnabled());
    EXPECT_TRUE(dialog.CloseBtn()->isEnabled());
    EXPECT_EQ(dialog.StatusPanel()->text(), "");
    // Every table repaired: the bar stands full with the message, and stays so.
    EXPECT_EQ(barAtMessage, std::vector<int>{100});
    EXPECT_EQ(dialog.ProgressBar1()->value(), 100);

    // Nothing to correct: the message alone.
    messages.clear();
    dialog.RepairBtn()->click();
    EXPECT_EQ(messages, std::vector<std::string>{"The database files have been repaired."});
    EXPECT_EQ(dialog.ProgressBar1()->value(), 100);

    // A table held exclusively elsewhere: its error is shown, no closing message.
    messages.clear();
    {
        engine::TStrataTable holder;
        holder.SetDatabaseName(user_ + "Journal");
        holder.SetTableName("Journal.DAT");
        holder.SetExclusive(true);
        holder.Open();
        dialog.RepairBtn()->click();
    }
    EXPECT_TRUE(messages.empty());
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("Journal.DAT"), std::string::npos);
    EXPECT_TRUE(dialog.RepairBtn()->isEnabled());
    EXPECT_EQ(dialog.ProgressBar1()->value(), 0);

    dialog.CloseBtn()->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    platform::ui::TApplication::SetExceptionPresenter({});
    platform::ui::SetMessagePresenter(previous);
}

}  // namespace
