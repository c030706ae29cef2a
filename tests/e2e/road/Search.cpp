// Step 7 of the journey: a word search covers the page shown, so "water" is searched on the
// Journal page and then on the Dream page; both results stay marked.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/dataset/StrataTable.h"
#include "tests/e2e/support/Road.h"

namespace e2etest {

namespace {

// The journal's entries, "<dream|diary> <title>", and whether each is marked as a search result.
std::map<std::string, bool> MarkedEntries(const std::string& journal) {
    engine::TStrataTable entries(nullptr);
    entries.SetDatabaseName(journal);
    entries.SetTableName("Journal.DAT");
    entries.SetReadOnly(true);
    entries.Open();
    std::map<std::string, bool> marked;
    for (entries.First(); !entries.Eof(); entries.Next())
        marked[(entries.FieldByName("JournalType")->AsInteger() == 1 ? "dream " : "diary ") +
               entries.FieldByName("Title")->AsString()] = entries.FieldByName("SearchResult")->AsInteger() != 0;
    entries.Close();
    return marked;
}

}  // namespace

void TRoad::Search() {
    Step(7, "search");
    // The Journal page searches the diary: its one entry holds "water".
    ASSERT_TRUE(ClickTab("Journal"));
    ASSERT_TRUE(SearchFor("water", "Found one diary entry for the query \"water\" (100.0%)"));
    Screenshot("-journal");
    const std::vector<std::string> diary = Fields(Ask("shown diary"));
    ASSERT_EQ(diary.size(), 2u) << Ask("shown diary");
    EXPECT_NE(diary[1].find(" marked"), std::string::npos) << diary[1];
    // The diary search marked no dream: the dream list still shows both, unmarked.
    const std::vector<std::string> dreams = Fields(Ask("shown dreams"));
    EXPECT_EQ(dreams.size(), 3u) << Ask("shown dreams");
    for (std::size_t i = 1; i < dreams.size(); ++i) EXPECT_EQ(dreams[i].find(" marked"), std::string::npos) << dreams[i];

    // The Dream page searches the dreams: one of the two holds "water".
    ASSERT_TRUE(ClickTab("Dream"));
    ASSERT_TRUE(SearchFor("water", "Found one dream for the query \"water\" (50.0%)"));
    Screenshot();
    const std::vector<std::string> found = Fields(Ask("shown dreams"));
    ASSERT_EQ(found.size(), 2u) << Ask("shown dreams");
    EXPECT_NE(found[1].find(" marked"), std::string::npos) << found[1];
    // Both results are kept: the diary's text and its mark too.
    const std::vector<std::string> search = Fields(Ask("search"));
    ASSERT_EQ(search.size(), 7u) << Ask("search");
    EXPECT_EQ(search[3], "1");
    EXPECT_EQ(search[4], "Found one dream for the query \"water\" (50.0%)");
    EXPECT_EQ(search[5], "Found one diary entry for the query \"water\" (100.0%)");
    EXPECT_EQ(search[6], "WATER");
    EXPECT_NE(Fields(Ask("shown diary")).at(1).find(" marked"), std::string::npos);

    // As the table holds them.
    const std::map<std::string, bool> marked = MarkedEntries(Users() + "Robin/Journal/");
    EXPECT_EQ(marked.size(), 3u);
    for (const auto& [entry, mark] : marked)
        EXPECT_EQ(mark, entry == "dream Flying over water" || entry.rfind("diary ", 0) == 0) << entry;
}

}  // namespace e2etest
