// The repair dialog as a user meets it: the test program on a user's folder with a damaged
// journal in a real window on a private X server, driven by xdotool. Repair walks the tables,
// "The database files have been repaired." appears with the number of corrections, and
// Repair.log holds them. The screenshot goes to test-artifacts/supervisor.
#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/TempFolder.h"
#include "tests/support/XDriver.h"
#include "tools/datagen/DataGen.h"

namespace {

namespace fs = std::filesystem;

class GuiRepairProgram : public ::testing::Test {
protected:
    void SetUp() override {
        SKIP_WITHOUT_X_SERVER();
        user_ = folder_.path + "Anna/";
        datagen::MakeUserTables(user_);
        server_ = std::make_unique<testsupport::TXServer>(folder_.path + "fb");
        ASSERT_FALSE(server_->Display().empty());
        x_ = std::make_unique<testsupport::TXDriver>(*server_,
                                                     std::string(DRAVONA_DIST_DIR) + "/../test-artifacts/supervisor");
    }
    void TearDown() override {
        program_.reset();
        x_.reset();
        server_.reset();
    }
    // Reads lines up to and including one that starts with until ("" when it never came).
    std::string ReadUntil(const std::string& until) {
        return program_->ReadUntil(
            until,
            [&](const std::string& line) {
                if (!at_.Note(line) && line.rfind("status ", 0) == 0) statuses_.push_back(line.substr(7));
            },
            30000);
    }

    testsupport::TTempFolder folder_{"supervisor_gui_repair"};
    std::string user_;
    std::unique_ptr<testsupport::TXServer> server_;
    std::unique_ptr<testsupport::TXDriver> x_;
    std::unique_ptr<testsupport::TChildProcess> program_;
    testsupport::TPlaces at_;
    std::vector<std::string> statuses_;
};

TEST_F(GuiRepairProgram, RepairWalksTheTablesAndLogsTheCorrections) {
    // A partial record at the end of the journal's data file.
    fs::resize_file(user_ + "Journal/Journal.DAT", fs::file_size(user_ + "Journal/Journal.DAT") + 9);
    program_ = std::make_unique<testsupport::TChildProcess>(
        std::string(DRAVONA_TEST_PROGRAMS_DIR) + "/repair_dialog", std::vector<std::string>{user_},
        server_->ProgramEnvironment());
    ASSERT_EQ(ReadUntil("ready"), "ready");
    ASSERT_FALSE(server_->FindWindow("^Repair Database$", true).empty());
    const QImage before = server_->Screen();
    x_->Click(at_, "RepairBtn");
    const std::string message = ReadUntil("message ");
    EXPECT_EQ(message, "message The database files have been repaired. | 1 correction was written to " + user_ +
                           "Repair.log.");
    ASSERT_FALSE(server_->FindWindow("^Supervisor$", true).empty());
    const QImage shown = server_->ScreenWhen([&](const QImage& screen) { return screen != before; });
    shown.save(QString::fromStdString(x_->Artifacts() + "repair-dialog.png"));
    x_->Keys("Return");
    x_->Click(at_, "CloseBtn");
    EXPECT_EQ(ReadUntil("closed"), "closed");

    ASSERT_FALSE(statuses_.empty());
    EXPECT_EQ(statuses_.front().rfind("Dictionary/", 0), 0u);
    EXPECT_NE(std::find(statuses_.begin(), statuses_.end(), "Journal/Journal"), statuses_.end());
    EXPECT_EQ(statuses_.back().rfind("Labels/", 0), 0u);
    const std::string log = folder_.Read("Anna/Repair.log");
    EXPECT_NE(log.find("Journal/Journal: Physical records not aligned on even record size boundaries, error fixed\r\n"),
              std::string::npos)
        << log;
}

}  // namespace
