// The entry property dialogs as a user meets them: the test program on a datagen-made user's
// journal in a real window on a private X server, driven by xdotool. A new dream gets a typed
// title, "Lucid and in control" and Hidden; a new diary entry gets the time kept when the
// dialog was prepared. The program posts on OK, and the rows read back so. Screenshots go to
// test-artifacts/journal.
#include <gtest/gtest.h>

#include <QImage>

#include "tests/journal/support/LabelFixture.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/XDriver.h"

namespace {

class GuiEntryDialogsProgram : public journal_test::LabelUserTest {
protected:
    void SetUp() override {
        SKIP_WITHOUT_X_SERVER();
        LabelUserTest::SetUp();
        server_ = std::make_unique<testsupport::TXServer>(folder_.path + "fb");
        ASSERT_FALSE(server_->Display().empty());
        x_ = std::make_unique<testsupport::TXDriver>(*server_,
                                                     std::string(DRAVONA_DIST_DIR) + "/../test-artifacts/journal");
    }
    void TearDown() override {
        program_.reset();
        x_.reset();
        server_.reset();
        LabelUserTest::TearDown();
    }
    void Start(const std::string& kind) {
        program_ = std::make_unique<testsupport::TChildProcess>(
            std::string(DRAVONA_TEST_PROGRAMS_DIR) + "/entry_dialogs",
            std::vector<std::string>{user_.Journal, user_.Labels, user_.Codes, kind}, server_->ProgramEnvironment());
    }
    // Reads lines up to and including one that starts with until (answered; "" when it never
    // came); positions and the prepared time on the way are kept.
    std::string ReadUntil(const std::string& until) {
        return program_->ReadUntil(until, [&](const std::string& seen) {
            if (!at_.Note(seen) && seen.rfind("time ", 0) == 0) time_ = seen.substr(5);
        });
    }
    // The screen around the dialog (its OK button is at the lower right).
    void Save(const std::string& name) {
        const QImage screen = server_->Screen();
        const auto& [x, y] = at_.At("OKBtn");
        screen.copy(std::max(0, x - 420), std::max(0, y - 420), 560, 480)
            .save(QString::fromStdString(x_->Artifacts() + name));
    }
    // The Journal.DAT row of the posted entry.
    std::unique_ptr<engine::TStrataTable> Posted(const std::string& line) {
        auto table = OpenTable(user_.Journal, "Journal.DAT");
        const int id = std::stoi(line.substr(7));
        EXPECT_TRUE(table->Locate("JournalID", platform::Variant(id), 0)) << line;
        return table;
    }

    std::unique_ptr<testsupport::TXServer> server_;
    std::unique_ptr<testsupport::TXDriver> x_;
    std::unique_ptr<testsupport::TChildProcess> program_;
    testsupport::TPlaces at_;
    std::string time_;
};

TEST_F(GuiEntryDialogsProgram, ADreamGetsTheTypedTitleLucidityAndHidden) {
    Start("dream");
    ASSERT_EQ(ReadUntil("ready"), "ready");
    ASSERT_FALSE(server_->FindWindow("^Dream Properties$", true).empty());
    x_->Click(at_, "TitleEdit");
    x_->Type("Flight over water");
    ASSERT_EQ(ReadUntil("title Flight over water"), "title Flight over water");
    x_->Click(at_, "Lucid3");
    ASSERT_EQ(ReadUntil("lucid"), "lucid 3");
    x_->Click(at_, "HiddenCheck");
    ASSERT_EQ(ReadUntil("hidden"), "hidden 1");
    Save("dream-properties.png");
    x_->Click(at_, "OKBtn");
    const std::string posted = ReadUntil("posted");
    ASSERT_EQ(posted.rfind("posted ", 0), 0u) << posted;
    auto table = Posted(posted);
    EXPECT_EQ(table->FieldByName("Title")->AsString(), "Flight over water");
    EXPECT_EQ(table->FieldByName("LucidRating")->AsString(), "3");
    EXPECT_EQ(table->FieldByName("Hidden")->AsString(), "1");
}

TEST_F(GuiEntryDialogsProgram, ANewDiaryEntryGetsThePreparedTime) {
    Start("diary");
    ASSERT_EQ(ReadUntil("ready"), "ready");
    ASSERT_FALSE(time_.empty());
    ASSERT_FALSE(server_->FindWindow("^Journal Entry Properties$", true).empty());
    x_->Click(at_, "TitleEdit");
    x_->Type("Evening walk");
    ASSERT_EQ(ReadUntil("title Evening walk"), "title Evening walk");
    Save("journal-entry-properties.png");
    x_->Click(at_, "OKBtn");
    const std::string posted = ReadUntil("posted");
    ASSERT_EQ(posted.rfind("posted ", 0), 0u) << posted;
    auto table = Posted(posted);
    EXPECT_EQ(table->FieldByName("Title")->AsString(), "Evening walk");
    EXPECT_EQ(table->FieldByName("Time")->AsString(), time_);
}

TEST_F(GuiEntryDialogsProgram, CancelStoresNothing) {
    const int before = [&] {
        auto table = OpenTable(user_.Journal, "Journal.DAT");
        return table->RecordCount();
    }();
    Start("dream");
    ASSERT_EQ(ReadUntil("ready"), "ready");
    x_->Click(at_, "TitleEdit");
    x_->Type("Not kept");
    ASSERT_EQ(ReadUntil("title Not kept"), "title Not kept");
    x_->Click(at_, "CancelBtn");
    ASSERT_EQ(ReadUntil("cancelled"), "cancelled");
    auto table = OpenTable(user_.Journal, "Journal.DAT");
    EXPECT_EQ(table->RecordCount(), before);
}

}  // namespace
