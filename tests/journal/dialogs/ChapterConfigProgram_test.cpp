// The chapter configuration dialog as a user meets it: the test program on a datagen-made user's
// Chapter.DAT in a real window on a private X server, driven by xdotool. A new text field
// "Water", unticked and moved up, is written on OK at its place and offered in the add-field
// menu. Screenshots go to test-artifacts/journal.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>

#include <map>
#include <sstream>

#include "tests/journal/support/LabelFixture.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/XServer.h"

namespace {

class GuiChapterConfigProgram : public journal_test::LabelUserTest {
protected:
    void SetUp() override {
        if (::access("/usr/bin/Xvfb", X_OK) != 0 || ::access("/usr/bin/xdotool", X_OK) != 0)
            GTEST_SKIP() << "Xvfb and xdotool are installed by scripts/setup";
        LabelUserTest::SetUp();
        server_ = std::make_unique<testsupport::TXServer>(folder_.path + "fb");
        ASSERT_FALSE(server_->Display().empty());
    }
    void TearDown() override {
        program_.reset();
        server_.reset();
        LabelUserTest::TearDown();
    }
    // Reads lines up to and including one that starts with until; the positions on the way are
    // kept. The last "list" line is the answer ("" when until never came).
    std::string ReadUntil(const std::string& until) {
        std::string list;
        for (std::string line = program_->ReadLine(20000); !line.empty(); line = program_->ReadLine(20000)) {
            std::istringstream in(line);
            std::string kind, name;
            in >> kind;
            if (kind == "at" || kind == "row") {
                in >> name;
                in >> at_[name].first >> at_[name].second;
            } else if (kind == "list") {
                list = line.substr(5);
            } else if (kind == "menu") {
                menu_.push_back(line.substr(5));
            }
            if (line.rfind(until, 0) == 0) return until == "list" ? list : line;
        }
        return "";
    }
    void Xdotool(const std::string& args) {
        ASSERT_EQ(std::system(("DISPLAY=" + server_->Display() + " xdotool " + args + " >/dev/null 2>&1").c_str()), 0)
            << args;
    }
    void Click(const std::string& name) {
        ASSERT_EQ(at_.count(name), 1u) << name;
        Xdotool("mousemove " + std::to_string(at_[name].first) + " " + std::to_string(at_[name].second) + " click 1");
    }
    void Save(const std::string& name) {
        const std::string artifacts = std::string(DRAVONA_DIST_DIR) + "/../test-artifacts/journal";
        QDir().mkpath(QString::fromStdString(artifacts));
        const QImage screen = server_->Screen();
        const auto& [x, y] = at_["OKBtn"];
        screen.copy(std::max(0, x - 280), std::max(0, y - 260), 360, 300).save(QString::fromStdString(artifacts + "/" + name));
    }

    std::unique_ptr<testsupport::TXServer> server_;
    std::unique_ptr<testsupport::TChildProcess> program_;
    std::map<std::string, std::pair<int, int>> at_;
    std::vector<std::string> menu_;
};

TEST_F(GuiChapterConfigProgram, NewFieldUncheckedMovedUpIsWrittenAndOffered) {
    program_ = std::make_unique<testsupport::TChildProcess>(
        std::string(DRAVONA_TEST_PROGRAMS_DIR) + "/chapter_config", std::vector<std::string>{user_.Journal},
        std::map<std::string, std::string>{{"DISPLAY", server_->Display()}, {"QT_QPA_PLATFORM", "xcb"}, {"LC_ALL", "C"}});
    ASSERT_EQ(ReadUntil("ready"), "ready");
    ASSERT_FALSE(server_->FindWindow("^Chapter Configuration$", true).empty());
    Click("NewBtn");
    ASSERT_FALSE(server_->FindWindow("^Add new textfield$", true).empty());
    Xdotool("type --delay 20 Water");
    Xdotool("key Return");
    ASSERT_EQ(ReadUntil("list"), "Interpretation+,Associations,Feelings,Waking life,Water+");
    Click("Water");
    Xdotool("key space");
    ASSERT_EQ(ReadUntil("list"), "Interpretation+,Associations,Feelings,Waking life,Water");
    Click("UpBtn");
    ASSERT_EQ(ReadUntil("list"), "Interpretation+,Associations,Feelings,Water,Waking life");
    Save("chapter-config.png");
    Click("OKBtn");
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
