// The chapter configuration dialog as a user meets it: the test program on a datagen-made user's
// Chapter.DAT in a real window on a private X server, driven by xdotool. A new text field
// "Water", unticked and moved up, is written on OK at its place and offered in the add-field
// menu. Screenshots go to test-artifacts/journal.
#include <gtest/gtest.h>

#include <QImage>

#include <map>

#include "tests/journal/support/LabelFixture.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/XDriver.h"

namespace {

class GuiChapterConfigProgram : public journal_test::LabelUserTest {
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
    // Reads lines up to and including one that starts with until; the positions on the way are
    // kept. The last "list" line is the answer ("" when until never came).
    std::string ReadUntil(const std::string& until) {
        std::string list;
        const std::string line = program_->ReadUntil(until, [&](const std::string& seen) {
            if (at_.Note(seen, {"at", "row"})) return;
            if (seen.rfind("list ", 0) == 0) list = seen.substr(5);
            if (seen.rfind("menu ", 0) == 0) menu_.push_back(seen.substr(5));
        });
        return until == "list" ? list : line;
    }
    void Save(const std::string& name) {
        const QImage screen = server_->Screen();
        const auto& [x, y] = at_.At("OKBtn");
        screen.copy(std::max(0, x - 280), std::max(0, y - 260), 360, 300)
            .save(QString::fromStdString(x_->Artifacts() + name));
    }

    std::unique_ptr<testsupport::TXServer> server_;
    std::unique_ptr<testsupport::TXDriver> x_;
    std::unique_ptr<testsupport::TChildProcess> program_;
    testsupport::TPlaces at_;
    std::vector<std::string> menu_;
};

TEST_F(GuiChapterConfigProgram, NewFieldUncheckedMovedUpIsWrittenAndOffered) {
    program_ = std::make_unique<testsupport::TChildProcess>(
        std::string(DRAVONA_TEST_PROGRAMS_DIR) + "/chapter_config", std::vector<std::string>{user_.Journal},
        server_->ProgramEnvironment());
    ASSERT_EQ(ReadUntil("ready"), "ready");
    ASSERT_FALSE(server_->FindWindow("^Chapter Configuration$", true).empty());
    x_->Click(at_, "NewBtn");
    ASSERT_FALSE(server_->FindWindow("^Add new textfield$", true).empty());
    x_->Type("Water");
    x_->Keys("Return");
    ASSERT_EQ(ReadUntil("list"), "Interpretation+,Associations,Feelings,Waking life,Water+");
    x_->Click(at_, "Water");
    x_->Keys("space");
    ASSERT_EQ(ReadUntil("list"), "Interpretation+,Associations,Feelings,Waking life,Water");
    x_->Click(at_, "UpBtn");
    ASSERT_EQ(ReadUntil("list"), "Interpretation+,Associations,Feelings,Water,Waking life");
    Save("chapter-config.png");
    x_->Click(at_, "OKBtn");
    ASSERT_EQ(ReadUntil("closed"), "closed ok");
    EXPECT_EQ(menu_, (std::vector<std::string>{"Associations...", "Feelings...", "Water...", "Waking life..."}));

    auto table = OpenTable(user_.Journal, "Chapter.DAT");
    ASSERT_TRUE(table->Locate("Member", platform::Variant("Water"), 0));
    EXPECT_EQ(table->FieldByName("SectionID")->AsInteger(), 2);
    EXPECT_EQ(table->FieldByName("ChapterID")->AsInteger(), 2);
    EXPECT_EQ(table->FieldByName("Index")->AsInteger(), 3);
    EXPECT_EQ(table->FieldByName("AlwaysShow")->AsInteger(), 0);
    ASSERT_TRUE(table->Locate("Member", platform::Variant("Waking life"), 0));
    EXPECT_EQ(table->FieldByName("Index")->AsInteger(), 4);
}

}  // namespace
