// The dictionary windows as a user meets them: the test program on a generator-made user in real
// windows on a private X server, driven by xdotool. In "Browse Dictionary" typing "DO" moves the
// grid to the first word at or after it and shows its page, and a clicked link shows the linked
// word while the grid stays; in "Dictionary Titles" Add makes a custom title, and the browse
// window's Add puts a word into it. Screenshots go to test-artifacts/journal/dictionary.

#include <gtest/gtest.h>

#include <QImage>

#include <sstream>

#include "journal/dictionary/TitleModule.h"
#include "platform/core/settings/IniFile.h"
#include "platform/core/text/SysUtils.h"
#include "tests/journal/dictionary/DictionaryFixture.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/XDriver.h"

using journaltest::DictionaryTest;

namespace {

class GuiDictionaryWindows : public DictionaryTest {
protected:
    void SetUp() override {
        SKIP_WITHOUT_X_SERVER();
        DictionaryTest::SetUp();
        server_ = std::make_unique<testsupport::TXServer>(users_ + "fb");
        ASSERT_FALSE(server_->Display().empty());
        x_ = std::make_unique<testsupport::TXDriver>(
            *server_, std::string(DRAVONA_DIST_DIR) + "/../test-artifacts/journal/dictionary");
    }
    void TearDown() override {
        program_.reset();
        x_.reset();
        server_.reset();
        DictionaryTest::TearDown();
    }
    void Start(const std::string& mode) {
        at_.Clear();
        rows_.clear();
        program_ = std::make_unique<testsupport::TChildProcess>(
            std::string(DRAVONA_TEST_PROGRAMS_DIR) + "/dictionary_windows",
            std::vector<std::string>{dist_, user_, mode}, server_->ProgramEnvironment());
    }
    // Reads lines up to and including one that starts with until (answered; "" when it never
    // came). Positions, rows, the page and its links on the way are kept.
    std::string ReadUntil(const std::string& until) {
        return program_->ReadUntil(until, [&](const std::string& line) {
            if (at_.Note(line)) return;
            std::istringstream in(line);
            std::string kind, name;
            in >> kind;
            if (kind == "row") {
                rows_.push_back(line.size() > 4 ? line.substr(4) : "");
            } else if (kind == "page") {
                page_ = line.size() > 5 ? line.substr(5) : "";
                links_.clear();
            } else if (kind == "link") {
                int x = 0, y = 0;
                in >> name >> x >> y;
                links_.push_back(name);
                at_.Set("link:" + name, x, y);
            }
        });
    }
    void Save(const std::string& name) {
        server_->Screen().copy(0, 0, 800, 600).save(QString::fromStdString(x_->Artifacts() + name));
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
    std::unique_ptr<testsupport::TXDriver> x_;
    std::unique_ptr<testsupport::TChildProcess> program_;
    testsupport::TPlaces at_;
    std::vector<std::string> rows_, links_;
    std::string page_;
};

TEST_F(GuiDictionaryWindows, SearchMovesTheGridAndALinkShowsTheLinkedWord) {
    MakeUser();
    RememberTitle("Dravona, \"Dream Symbols\"");
    Start("browse");
    ASSERT_EQ(ReadUntil("ready"), "ready");
    ASSERT_FALSE(server_->FindWindow("^Browse Dictionary$", true).empty());
    x_->Click(at_, "SearchEdit");
    x_->Type("DO");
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
    x_->Click(at_, "link:" + link);
    // The word's page may come once more before the linked word's (each change of the grid's
    // row shows it).
    for (int i = 0; i < 10 && page_ == pageBefore; ++i) ASSERT_NE(ReadUntil("pageend"), "");
    EXPECT_NE(page_, pageBefore) << link;
    for (const std::string& r : rows_) EXPECT_EQ(r, row);  // the grid stays on its word
    Save("browse-link.png");
    x_->Click(at_, "CloseBtn");
    EXPECT_EQ(ReadUntil("closed"), "closed");
}

TEST_F(GuiDictionaryWindows, AddACustomTitleAndAWordToIt) {
    MakeUser();
    Start("titles");
    ASSERT_EQ(ReadUntil("ready"), "ready");
    ASSERT_FALSE(server_->FindWindow("^Dictionary Titles$", true).empty());
    const testsupport::TPlaces titlesWindow = at_;
    x_->Click(at_, "AddBtn");
    ASSERT_EQ(ReadUntil("modal"), "modal Custom Dictionary - Meta Data");
    ASSERT_EQ(ReadUntil("shown"), "shown");
    x_->Click(at_, "AuthorEdit");
    x_->Type("Ann");
    x_->Click(at_, "TitleEdit");
    x_->Type("Night Words");
    x_->Click(at_, "Memo1");
    x_->Type("Words of the night.");
    Save("titles-meta-data.png");
    x_->Click(at_, "OKBtn");
    const std::string listed = ReadUntil("titles");
    EXPECT_NE(listed.find("Ann/Night Words"), std::string::npos) << listed;
    Save("titles-added.png");
    x_->Click(titlesWindow, "OKBtn");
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
    const testsupport::TPlaces browseWindow = at_;
    x_->Click(at_, "AddBtn");
    ASSERT_EQ(ReadUntil("modal"), "modal Add Word To Custom Dictionary");
    ASSERT_EQ(ReadUntil("shown"), "shown");
    x_->Click(at_, "WordEdit");
    x_->Type("lantern");
    x_->Click(at_, "Memo1");
    x_->Type("A light carried at night.");
    Save("word-add.png");
    x_->Click(at_, "OKBtn");
    ASSERT_NE(ReadUntil("pageend"), "");
    EXPECT_EQ(platform::Trim(page_), "A light carried at night.");
    Save("word-added.png");
    x_->Click(browseWindow, "CloseBtn");
    ASSERT_EQ(ReadUntil("closed"), "closed");
    program_.reset();
    EXPECT_GT(EntryID("W_EN.dat", "LANTERN"), 1507);
}

}  // namespace
