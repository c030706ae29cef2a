// The dictionary windows as a user meets them: the test program on a generator-made user in real
// windows on a private X server, driven by xdotool. In "Browse Dictionary" typing "DO" moves the
// grid to the first word at or after it and shows its page, and a clicked link shows the linked
// word while the grid stays; in "Dictionary Titles" Add makes a custom title, and the browse
// window's Add puts a word into it. Screenshots go to test-artifacts/journal/dictionary.

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>

#include <map>
#include <sstream>

#include "journal/dictionary/TitleModule.h"
#include "platform/core/settings/IniFile.h"
#include "platform/core/text/SysUtils.h"
#include "tests/journal/dictionary/DictionaryFixture.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/XServer.h"

using journaltest::DictionaryTest;

namespace {

using TAt = std::map<std::string, std::pair<int, int>>;

class GuiDictionaryWindows : public DictionaryTest {
protected:
    void SetUp() override {
        if (::access("/usr/bin/Xvfb", X_OK) != 0 || ::access("/usr/bin/xdotool", X_OK) != 0)
            GTEST_SKIP() << "Xvfb and xdotool are installed by scripts/setup";
        DictionaryTest::SetUp();
        server_ = std::make_unique<testsupport::TXServer>(users_ + "fb");
        ASSERT_FALSE(server_->Display().empty());
    }
    void TearDown() override {
        program_.reset();
        server_.reset();
        DictionaryTest::TearDown();
    }
    void Start(const std::string& mode) {
        at_.clear();
        rows_.clear();
        program_ = std::make_unique<testsupport::TChildProcess>(
            std::string(DRAVONA_TEST_PROGRAMS_DIR) + "/dictionary_windows",
            std::vector<std::string>{dist_, user_, mode},
            std::map<std::string, std::string>{{"DISPLAY", server_->Display()}, {"QT_QPA_PLATFORM", "xcb"}, {"LC_ALL", "C"}});
    }
    // Reads lines up to and including one that starts with until (answered; "" when it never
    // came). Positions, rows, the page and its links on the way are kept.
    std::string ReadUntil(const std::string& until) {
        for (std::string line = program_->ReadLine(20000); !line.empty(); line = program_->ReadLine(20000)) {
            std::istringstream in(line);
            std::string kind, name;
            in >> kind;
            if (kind == "at") {
                in >> name;
                in >> at_[name].first >> at_[name].second;
            } else if (kind == "row") {
                rows_.push_back(line.size() > 4 ? line.substr(4) : "");
            } else if (kind == "page") {
                page_ = line.size() > 5 ? line.substr(5) : "";
                links_.clear();
            } else if (kind == "link") {
                in >> name;
                links_.push_back(name);
                at_["link:" + name] = {0, 0};
                in >> at_["link:" + name].first >> at_["link:" + name].second;
            }
            if (line.rfind(until, 0) == 0) return line;
        }
        return "";
    }
    void Xdotool(const std::string& args) {
        ASSERT_EQ(std::system(("DISPLAY=" + server_->Display() + " xdotool " + args + " >/dev/null 2>&1").c_str()), 0)
            << args;
    }
    void Click(const std::string& name, const TAt* at = nullptr) {
        const TAt& positions = at != nullptr ? *at : at_;
        ASSERT_EQ(positions.count(name), 1u) << name;
        const auto& [x, y] = positions.at(name);
        Xdotool("mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1");
    }
    void Type(const std::string& text) { Xdotool("type --delay 20 '" + text + "'"); }
    void Save(const std::string& name) {
        const std::string artifacts = std::string(DRAVONA_DIST_DIR) + "/../test-artifacts/journal/dictionary";
        QDir().mkpath(QString::fromStdString(artifacts));
        server_->Screen().copy(0, 0, 800, 600).save(QString::fromStdString(artifacts + "/" + name));
    }
    // The position of a title in the browse window's list, remembered as the user's choice.
    void RememberTitle(const std::string& text) {
        Open();
        platform::TStringList list;
        int index = 0;
        Titles().FillTitles(list, index);
        int found = -1;
        for (int i = 0; i < list.Count(); ++i)
            if (list.Strings(i).find(text) != std::string::npos) found = i;
        for (int i = 0; i < list.Count(); ++i) delete static_cast<journal::TTitleInfo*>(list.Objects(i));
        modules_.reset();
        ASSERT_GE(found, 0) << text;
        platform::TIniFile(user_ + "Dravona.ini").WriteInteger("Dictionary", "Index Active Title", found);
    }

    std::unique_ptr<testsupport::TXServer> server_;
    std::unique_ptr<testsupport::TChildProcess> program_;
    TAt at_;
    std::vector<std::string> rows_, links_;
    std::string page_;
};

TEST_F(GuiDictionaryWindows, SearchMovesTheGridAndALinkShowsTheLinkedWord) {
    MakeUser();
    RememberTitle("Dravona, \"Dream Symbols\"");
    Start("browse");
    ASSERT_EQ(ReadUntil("ready"), "ready");
    ASSERT_FALSE(server_->FindWindow("^Browse Dictionary$", true).empty());
    Click("SearchEdit");
    Type("DO");
    // The grid moves to the first word at or after "DO", and its page follows.
    for (int i = 0; i < 20 && (rows_.empty() || rows_.back().rfind("DO", 0) != 0); ++i) ASSERT_NE(ReadUntil("row"), "");
    const std::string row = rows_.back();
    ASSERT_EQ(row.rfind("DO", 0), 0u) << row;
    ASSERT_NE(ReadUntil("pageend"), "");
    EXPECT_FALSE(page_.empty());
    ASSERT_FALSE(links_.empty()) << "the page of " << row << " has no links";
    Save("browse-do.png");
    const std::string pageBefore = page_;

    const std::string link = links_.front();
    rows_.clear();
    Click("link:" + link);
    // The word's page may come once more before the linked word's (each change of the grid's
    // row shows it).
    for (int i = 0; i < 10 && page_ == pageBefore; ++i) ASSERT_NE(ReadUntil("pageend"), "");
    EXPECT_NE(page_, pageBefore) << link;
    for (const std::string& r : rows_) EXPECT_EQ(r, row);  // the grid stays on its word
    Save("browse-link.png");
    Click("CloseBtn");
    EXPECT_EQ(ReadUntil("closed"), "closed");
}

TEST_F(GuiDictionaryWindows, AddACustomTitleAndAWordToIt) {
    MakeUser();
    Start("titles");
    ASSERT_EQ(ReadUntil("ready"), "ready");
    ASSERT_FALSE(server_->FindWindow("^Dictionary Titles$", true).empty());
    const TAt titlesWindow = at_;
    Click("AddBtn");
    ASSERT_EQ(ReadUntil("modal"), "modal Custom Dictionary - Meta Data");
    ASSERT_EQ(ReadUntil("shown"), "shown");
    Click("AuthorEdit");
    Type("Ann");
    Click("TitleEdit");
    Type("Night Words");
    Click("Memo1");
    Type("Words of the night.");
    Save("titles-meta-data.png");
    Click("OKBtn");
    const std::string listed = ReadUntil("titles");
    EXPECT_NE(listed.find("Ann/Night Words"), std::string::npos) << listed;
    Save("titles-added.png");
    Click("OKBtn", &titlesWindow);
    ASSERT_EQ(ReadUntil("closed"), "closed");
    program_.reset();
    {
        auto table = Table(user_ + "Dictionary/", "Title.DAT");
        ASSERT_TRUE(table->FindKey({platform::Variant(1), platform::Variant("Ann"), platform::Variant("Night Words")}));
        EXPECT_EQ(table->FieldByName("LanguageID")->AsInteger(), 1);
        EXPECT_EQ(table->FieldByName("Readme")->AsString(), "Words of the night.");
    }

    RememberTitle("Night Words");
    Start("browse");
    ASSERT_EQ(ReadUntil("ready"), "ready");
    const TAt browseWindow = at_;
    Click("AddBtn");
    ASSERT_EQ(ReadUntil("modal"), "modal Add Word To Custom Dictionary");
    ASSERT_EQ(ReadUntil("shown"), "shown");
    Click("WordEdit");
    Type("lantern");
    Click("Memo1");
    Type("A light carried at night.");
    Save("word-add.png");
    Click("OKBtn");
    ASSERT_NE(ReadUntil("pageend"), "");
    EXPECT_EQ(platform::Trim(page_), "A light carried at night.");
    Save("word-added.png");
    Click("CloseBtn", &browseWindow);
    ASSERT_EQ(ReadUntil("closed"), "closed");
    program_.reset();
    EXPECT_GT(EntryID("W_EN.dat", "LANTERN"), 1507);
}

}  // namespace
