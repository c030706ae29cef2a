// The main window's own answers on the test-driver link, after a real start-up in this process
// (offscreen) on a user made by the data generator: the rows the lists show with their search
// marks, the search state after word searches on both pages and a reset, and the symbol page.
// The answers are compared with the journal table as the engine reads it, and asking must leave
// the window's current entries where they were.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLocalServer>
#include <QPointer>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "controls/HintEdit.h"
#include "controls/tabs/TextureTabSet.h"
#include "engine/dataset/StrataTable.h"
#include "journal/DreamModule.h"
#include "journal/dictionary/SymbolModule.h"
#include "mainapp/window/DravonaApp.h"
#include "platform/db/Field.h"
#include "platform/ui/program/TestDriverLink.h"
#include "tests/mainapp/support/InProcessProgramTest.h"

namespace {

using mainapp::TDravonaApp;
using platform::ui::TTestDriverLink;

// The fields of an answer, empty ones (also the last) kept.
std::vector<std::string> Fields(const std::string& answer) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t tab = answer.find('\t'); tab != std::string::npos; tab = answer.find('\t', start)) {
        fields.push_back(answer.substr(start, tab - start));
        start = tab + 1;
    }
    fields.push_back(answer.substr(start));
    return fields;
}

class LinkAnswers : public mainapptest::TInProcessProgramTest {
protected:
    LinkAnswers() : TInProcessProgramTest("dravona-link") {}

    void SetUp() override {
        // "water" in one dream, one diary entry and nowhere else; "dog" in both too.
        MakeUser("@DREAM 2025-03-01 07:00\ntitle: Flying over water\n\nI was flying over the water with a dog.\n\n"
                 "@DREAM 2025-03-02 07:00\ntitle: Lost keys\n\nThe keys were gone.\n\n"
                 "@DIARY 2025-03-02 21:00\ntitle: Walk\n\nWalked the dog along the water.\n\n"
                 "@DIARY 2025-03-03 21:00\ntitle: Rain\n\nIt rained all day.\n\n");
        user_ = folder_.path + "Dreamers/Ann/";
    }

    // The window started, shown, and its link connected to a socket of this test.
    void Start() {
        ASSERT_TRUE(window_.Startup());
        window_.resize(900, 700);
        window_.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
        ASSERT_TRUE(server_.listen(QString::fromStdString(folder_.path + "TestDriver")));
        link_ = TTestDriverLink::Connect(folder_.path + "TestDriver", "1", &window_);
        ASSERT_FALSE(link_.isNull());
        window_.AddLinkAnswers(*link_);
    }
    std::vector<std::string> Ask(const std::string& question) { return Fields(link_->Answer(question)); }

    // "<JournalID>" or "<JournalID> marked" per entry of a type, in date order, as stored.
    std::vector<std::string> Stored(int journalType, bool markedOnly = false) const {
        engine::TStrataTable entries;
        entries.SetDatabaseName(user_ + "Journal/");
        entries.SetTableName("Journal.DAT");
        entries.SetReadOnly(true);
        entries.Open();
        std::vector<std::pair<std::string, std::string>> rows;  // date, answer
        for (entries.First(); !entries.Eof(); entries.Next()) {
            if (entries.FieldByName("JournalType")->AsInteger() != journalType) continue;
            std::string row = std::to_string(entries.FieldByName("JournalID")->AsInteger());
            const bool marked = entries.FieldByName("SearchResult")->AsInteger() != 0;
            if (markedOnly && !marked) continue;
            if (marked) row += " marked";
            rows.emplace_back(entries.FieldByName("Date")->AsString(), row);
        }
        std::sort(rows.begin(), rows.end());
        std::vector<std::string> answer{"shown"};
        for (const auto& [date, row] : rows) answer.push_back(row);
        return answer;
    }
    void SearchFor(const std::string& query, int tab) {
        window_.findChild<controls::TTextureTabSet*>("MainTabSet")->SetTabIndex(tab);
        auto* box = window_.findChild<controls::THintEdit*>("SearchEdit");
        box->SetText(query);
        QTest::keyClick(box, Qt::Key_Return);
    }
    std::int32_t Current(bool diary) {
        journal::TDreamModule& module = *window_.DreamModule();
        return (diary ? module.DiaryTable() : module.DreamTable()).FieldByName("JournalID")->AsInteger();
    }

    std::string user_;
    TDravonaApp window_;
    QLocalServer server_;
    QPointer<TTestDriverLink> link_;
};

TEST_F(LinkAnswers, TheListsRowsAndTheirMarksFollowTheSearchesOfEachPage) {
    Start();
    // Before any search: every entry, none marked, in the lists' date order.
    EXPECT_EQ(Ask("shown dreams"), Stored(1));
    EXPECT_EQ(Ask("shown diary"), Stored(2));
    EXPECT_EQ(Ask("shown dreams").size(), 3u);
    EXPECT_EQ(Ask("shown diary").size(), 3u);
    EXPECT_EQ(Ask("shown"), (std::vector<std::string>{"shown", "none"}));
    EXPECT_EQ(Ask("shown everything"), (std::vector<std::string>{"shown", "none"}));
    std::vector<std::string> search = Ask("search");
    ASSERT_EQ(search.size(), 7u) << link_->Answer("search");
    EXPECT_EQ(search[2], "Dream");
    EXPECT_EQ(search[3], "0");

    // On the Journal page a word search marks the diary entry and no dream.
    const std::int32_t dreamBefore = Current(false);
    SearchFor("water", 3);
    search = Ask("search");
    ASSERT_EQ(search.size(), 7u) << link_->Answer("search");
    EXPECT_EQ(search[1], "water");
    EXPECT_EQ(search[2], "Journal");
    EXPECT_EQ(search[3], "1");
    EXPECT_EQ(search[4], "");
    EXPECT_EQ(search[5], "Found one diary entry for the query \"water\" (50.0%)");
    EXPECT_EQ(search[6], "WATER");
    EXPECT_EQ(Ask("shown diary"), Stored(2, true));
    EXPECT_EQ(Ask("shown diary").size(), 2u);
    const std::vector<std::string> dreams = Ask("shown dreams");
    EXPECT_EQ(dreams, Stored(1));
    for (std::size_t i = 1; i < dreams.size(); ++i) EXPECT_EQ(dreams[i].find(" marked"), std::string::npos) << dreams[i];
    EXPECT_EQ(Current(false), dreamBefore);

    // Then on the Dream page: the dream is marked, the diary's result text stays.
    SearchFor("water", 0);
    search = Ask("search");
    ASSERT_EQ(search.size(), 7u) << link_->Answer("search");
    EXPECT_EQ(search[2], "Dream");
    EXPECT_EQ(search[4], "Found one dream for the query \"water\" (50.0%)");
    EXPECT_EQ(search[5], "Found one diary entry for the query \"water\" (50.0%)");
    EXPECT_EQ(Ask("shown dreams"), Stored(1, true));
    EXPECT_EQ(Ask("shown dreams").size(), 2u);

    // The reset shows every dream again; the marks stay in the table and in the answer.
    window_.findChild<QToolButton*>("ResetBtn")->click();
    EXPECT_EQ(Ask("search")[3], "0");
    EXPECT_EQ(Ask("shown dreams"), Stored(1));
    EXPECT_EQ(Ask("shown dreams").size(), 3u);
    EXPECT_EQ(messages_, std::vector<std::string>{});
}

TEST_F(LinkAnswers, TheTabsAnswerTheirPlaceOnTheScreenAndTheCurrentOne) {
    Start();
    auto* strip = window_.findChild<controls::TTextureTabSet*>("MainTabSet");
    for (int tab : {3, 2, 0}) {
        strip->SetTabIndex(tab);
        const std::vector<std::string> tabs = Ask("tabs");
        ASSERT_EQ(tabs.size(), 6u) << link_->Answer("tabs");
        EXPECT_EQ(tabs[1], strip->Tabs().GetItem(tab)->Caption);
        for (int i = 0; i < 4; ++i) {
            std::istringstream fields(tabs[2 + i]);
            std::string caption;
            int x = 0, y = 0, width = 0, height = 0;
            ASSERT_TRUE(fields >> caption >> x >> y >> width >> height) << tabs[2 + i];
            EXPECT_EQ(caption, (std::vector<std::string>{"Dream", "Analysis", "Symbol", "Journal"}[i]));
            EXPECT_GT(width, 0);
            EXPECT_GT(height, 0);
            // The middle of the rectangle answered is that tab.
            const QPoint middle = strip->mapFromGlobal(QPoint(x + width / 2, y + height / 2));
            EXPECT_TRUE(strip->TabRect(i).contains(middle)) << tabs[2 + i];
        }
    }
}

TEST_F(LinkAnswers, AskingLeavesTheCurrentEntryAndRowAlone) {
    Start();
    journal::TDreamModule& module = *window_.DreamModule();
    for (module.DreamTable().First(); !module.DreamTable().Eof(); module.DreamTable().Next()) {
        const std::int32_t current = Current(false);
        const std::string before = link_->Answer("shown dreams");
        EXPECT_EQ(Current(false), current);
        EXPECT_EQ(link_->Answer("shown dreams"), before);
    }
}

TEST_F(LinkAnswers, TheSymbolPageAnswersItsSymbolsBoldWordsAndTheShownSymbol) {
    Start();
    journal::TDreamModule& module = *window_.DreamModule();
    // The dream with the water and the dog, after a search for "water".
    SearchFor("water", 0);
    module.DreamTable().First();
    window_.findChild<controls::TTextureTabSet*>("MainTabSet")->SetTabIndex(2);
    std::vector<std::string> symbol = Ask("symbol");
    ASSERT_EQ(symbol.size(), 4u) << link_->Answer("symbol");
    EXPECT_EQ(symbol[1], "");  // no symbol shown yet
    const std::string symbols = " " + symbol[2] + " ";
    EXPECT_NE(symbols.find(" DOG "), std::string::npos) << symbol[2];
    EXPECT_NE(symbols.find(" WATER "), std::string::npos) << symbol[2];
    // The searched word is bold, the title's heading is not counted.
    EXPECT_EQ(symbol[3], "water");
    window_.SymbolModule()->ShowSymbol("DOG");
    symbol = Ask("symbol");
    ASSERT_EQ(symbol.size(), 4u) << link_->Answer("symbol");
    EXPECT_EQ(symbol[1], "DOG");
}

}  // namespace
