// Step 13 of the journey: the administration program backs Robin up (only once the main program
// is closed), the journal is lost as data loss would lose it, and the restore brings it back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "engine/dataset/StrataTable.h"
#include "platform/db/Field.h"
#include "tests/e2e/support/Road.h"

namespace e2etest {

namespace {

namespace fs = std::filesystem;

// Every record of every table under FOLDER, field by field, as text: what the user has stored.
std::string Tables(const std::string& folder) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file() && entry.path().extension() == ".DAT") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    std::string dump;
    for (const fs::path& file : files) {
        dump += file.lexically_relative(folder).string() + ":\n";
        try {
            engine::TStrataTable table(nullptr);
            table.SetDatabaseName(file.parent_path().string() + "/");
            table.SetTableName(file.filename().string());
            table.SetReadOnly(true);
            table.Open();
            for (table.First(); !table.Eof(); table.Next()) {
                for (int i = 0; i < table.FieldCount(); ++i) dump += table.Fields()[i]->AsString() + "\t";
                dump += "\n";
            }
            table.Close();
        } catch (const std::exception& e) {
            dump += std::string("not read: ") + e.what() + "\n";
        }
    }
    return dump;
}

// Deletes every record of the table NAME in FOLDER; answers how many there were.
int DeleteAll(const std::string& folder, const std::string& name) {
    engine::TStrataTable table(nullptr);
    table.SetDatabaseName(folder);
    table.SetTableName(name);
    table.Open();
    int deleted = 0;
    for (table.First(); !table.Eof(); ++deleted) table.Delete();
    table.Close();
    return deleted;
}

// The user's files under FOLDER: every file but the ini files' lock files (".<name>.lock"), which
// only co-ordinate writers and stay out of an archive.
int FilesIn(const std::string& folder) {
    int files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file() && !(name.starts_with(".") && name.ends_with(".lock"))) ++files;
    }
    return files;
}

}  // namespace

// Starts the administration program and waits until it lists Robin and takes the keys.
testsupport::TProgramLink& TRoad::StartSupervisor(std::string& window, testsupport::TChildProcess*& process) {
    process = &Start("Supervisor");
    // Its link names it and its process; its list shows the one user.
    const std::string named = "Supervisor " + std::to_string(process->Pid());
    std::string first;
    testsupport::TProgramLink& supervisor =
        NextLink(named + "'s link", [&](const std::string& line) { return line == named; }, first, 60000);
    EXPECT_EQ(supervisor.Told("users ", 60000), "users Robin");
    EXPECT_EQ(Fields(supervisor.Ask("items DravUserApp/ListBox")),
              (std::vector<std::string>{"items DravUserApp/ListBox", "Robin"}));
    EXPECT_TRUE(WaitWindow("Supervisor", window));
    if (!window.empty()) {
        EXPECT_TRUE(MakeActive(supervisor, window, "Supervisor"));
    }
    return supervisor;
}

// Returns once the administration program has painted every window and the X server drew it.
::testing::AssertionResult TRoad::Painted(testsupport::TProgramLink& supervisor) {
    if (supervisor.Ask("painted") == "painted") return ::testing::AssertionSuccess();
    return x_->Fail("the administration program did not paint");
}

// Answers the administration program's message box with its first button (OK, or Yes).
::testing::AssertionResult TRoad::AnswerBox(testsupport::TProgramLink& supervisor, const std::string& window) {
    std::string box;
    if (auto shown = WaitWindow("Supervisor", box, window); !shown) return shown;
    if (auto active = MakeActive(supervisor, box, "Supervisor"); !active) return active;
    x_->Keys("Return");
    return x_->WaitFor("the message box to close", [&] { return x_->VisibleWindow("^Supervisor$", window).empty(); });
}

// Types PATH into the file dialog TITLE once it shows and takes the keys, and accepts it.
::testing::AssertionResult TRoad::ChooseFile(testsupport::TProgramLink& program, const std::string& title,
                                             const std::string& path) {
    if (auto shown = Expect(program, "shown " + title); !shown) return shown;
    std::string dialog;
    if (auto found = WaitWindow(title, dialog); !found) return found;
    if (auto active = MakeActive(program, dialog, title); !active) return active;
    std::string held;
    if (!testsupport::TypeInto(program, *x_, "QFileDialog/fileNameEdit", path, held))
        return x_->Fail("the file name field holds \"" + held + "\" after typing \"" + path + "\"");
    x_->Keys("Return");
    // The name field's completion list may take the first Enter for itself.
    if (!program.Told("hidden " + title, 15000).empty()) return ::testing::AssertionSuccess();
    x_->Keys("Return");
    return Expect(program, "hidden " + title);
}

void TRoad::BackupRestore() {
    ASSERT_NE(dravona_, nullptr);
    Step(13, "backup-restore");
    const std::string robin = Users() + "Robin/";
    const std::string archive = folder_.path + "backups/robin.zip";
    fs::create_directories(folder_.path + "backups");

    // While the main program runs, the backup is refused.
    std::string window;
    testsupport::TChildProcess* process = nullptr;
    testsupport::TProgramLink& supervisor = StartSupervisor(window, process);
    ASSERT_FALSE(window.empty());
    x_->Keys("alt+b");
    std::string refused;
    ASSERT_TRUE(Expect(supervisor, "message ", &refused));
    EXPECT_EQ(refused, "message Dravona is running, please shut down first");
    ASSERT_TRUE(Painted(supervisor));
    Screenshot("-running");
    ASSERT_TRUE(AnswerBox(supervisor, window));
    EXPECT_FALSE(fs::exists(archive));

    // The main program closes; now the backup writes every file of Robin's folder.
    const std::string before = Fields(Ask("status")).at(1);
    Leave();
    const std::string stored = Tables(robin);
    const int files = FilesIn(robin);
    ASSERT_TRUE(MakeActive(supervisor, window, "Supervisor"));
    x_->Keys("alt+b");
    ASSERT_TRUE(ChooseFile(supervisor, "Save As", archive));
    std::string created;
    ASSERT_TRUE(Expect(supervisor, "message ", &created));
    EXPECT_EQ(created, "message A backup archive containing " + std::to_string(files) + " files has been created.");
    ASSERT_TRUE(Painted(supervisor));
    Screenshot("-backup");
    ASSERT_TRUE(AnswerBox(supervisor, window));
    ASSERT_TRUE(fs::exists(archive));
    // Every entry lies under "Robin/".
    const std::string entries = testsupport::CommandOutput("unzip -Z1 '" + archive + "'");
    int listed = 0;
    std::istringstream names(entries);
    for (std::string name; std::getline(names, name);) {
        if (name.empty() || name.back() == '/') continue;
        ++listed;
        EXPECT_EQ(name.rfind("Robin/", 0), 0u) << name;
    }
    EXPECT_EQ(listed, files) << entries;
    ASSERT_TRUE(MakeActive(supervisor, window, "Supervisor"));
    x_->Keys("alt+x");
    ASSERT_EQ(process->Wait(30000), 0);

    // With the programs closed, the journal's entries and the dictionary's title are lost.
    const int entriesLost = DeleteAll(robin + "Journal/", "Journal.DAT");
    EXPECT_EQ(DeleteAll(robin + "Dictionary/", "Title.DAT"), 1);
    ASSERT_NE(Tables(robin), stored);
    std::printf("[ journey  ] %d journal entries lost\n", entriesLost);

    // The restore copies the archive's files back, and the tables hold what they held.
    testsupport::TProgramLink& restorer = StartSupervisor(window, process);
    ASSERT_FALSE(window.empty());
    x_->Keys("alt+r");
    ASSERT_TRUE(ChooseFile(restorer, "Open", archive));
    // Robin's folder holds the files the archive brings: the restore replaces them only when asked.
    std::string question;
    ASSERT_TRUE(Expect(restorer, "message ", &question));
    EXPECT_EQ(question, "message The folder of user \"Robin\" holds " + std::to_string(files) +
                            " of the files in the archive. Restoring replaces them with the archive's copies; files "
                            "that are not in the archive stay. Continue restoring for user \"Robin\"?");
    ASSERT_TRUE(Painted(restorer));
    Screenshot("-replace");
    ASSERT_TRUE(AnswerBox(restorer, window));  // Yes
    std::string restored;
    ASSERT_TRUE(Expect(restorer, "message ", &restored));
    EXPECT_EQ(restored, "message The database for user Robin has been restored.  (" + std::to_string(files) +
                            " files were copied.)");
    ASSERT_TRUE(Painted(restorer));
    Screenshot("-restored");
    ASSERT_TRUE(AnswerBox(restorer, window));
    EXPECT_EQ(restorer.Told("users ", 60000), "users Robin");
    ASSERT_TRUE(MakeActive(restorer, window, "Supervisor"));
    x_->Keys("alt+x");
    ASSERT_EQ(process->Wait(30000), 0);
    EXPECT_EQ(Tables(robin), stored);

    // The main program starts on the restored journal.
    dravona_ = &Start("Dravona");
    ASSERT_TRUE(WaitMainWindow(main_));
    ASSERT_TRUE(x_->WaitFor("the main window on the screen", [&] { return x_->VisibleWindow("^Dravona") == main_; }));
    EXPECT_EQ(Fields(Ask("status")).at(1), before);
    Screenshot();
}

}  // namespace e2etest
