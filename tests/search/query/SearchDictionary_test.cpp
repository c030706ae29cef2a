// The search dictionary's rules on small fixtures: smart mode, phrases and near, narrowing and
// widening, ranking, the match table and the refused settings.

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <set>

#include "engine/base/EngineError.h"
#include "engine/base/LittleEndian.h"
#include "engine/datafile/DataFile.h"
#include "engine/datafile/RecordReader.h"
#include "engine/dataset/StrataTable.h"
#include "engine/files/BlobFormat.h"
#include "tests/search/support/SearchTestSupport.h"

namespace search::testsupport {
namespace {

class SearchDictionaryTest : public SearchTest {
protected:
    std::int32_t Text(const std::string& words) { return AddText(1, ++chapter_, "<p>" + words + "</p>", own_); }
    int Code(const std::string& query) {
        return DictionaryCode([&] { dict_->Search(query); });
    }
    static std::string Filler(int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += " w" + std::to_string(10 + i);
        return s;
    }
};

TEST_F(SearchDictionaryTest, SmartModeFallsBackOnlyWithoutOperators) {
    const auto both = Text("water and boat");
    const auto all = Text("water boat and sky");
    const auto water = Text("water only");
    const auto ordered = Text("water boat sky");
    Build();
    EXPECT_EQ(Found("water boat"), (std::set<std::int32_t>{both, all, ordered}));
    EXPECT_EQ(Code("water and boat sky"), wiSyntaxError);
    EXPECT_TRUE(dict_->HadOperators());
    // An operator only after two plain words: all four words must occur, "and" among them.
    EXPECT_EQ(Found("water boat and sky"), (std::set<std::int32_t>{all}));
    // Quotes are delimiters there: no phrase check.
    EXPECT_EQ(Found("water \"sky boat\""), (std::set<std::int32_t>{all, ordered}));
    // A single word, and a single prefix.
    EXPECT_EQ(Found("water"), (std::set<std::int32_t>{both, all, water, ordered}));
    EXPECT_EQ(Found("wat*"), (std::set<std::int32_t>{both, all, water, ordered}));
    // Outside smart mode the compiler's error stands.
    dict_->SetSearchLogic(slExpression);
    EXPECT_EQ(Code("water boat"), wiSyntaxError);
    EXPECT_EQ(Code("(water"), wiMissingParenthesis);
}

TEST_F(SearchDictionaryTest, NearCountsTheWordsBetweenInBothOrders) {
    const auto six = Text("alpha" + Filler(6) + " omega");
    const auto seven = Text("alpha" + Filler(7) + " omega");
    const auto sixBack = Text("omega" + Filler(6) + " alpha");
    const auto sevenBack = Text("omega" + Filler(7) + " alpha");
    Text("dog" + Filler(2) + " dog");
    Build();
    (void)seven;
    (void)sevenBack;
    EXPECT_EQ(Found("alpha near omega"), (std::set<std::int32_t>{six, sixBack}));
    EXPECT_EQ(Found("dog near dog"), std::set<std::int32_t>{});
    dict_->SetNearWord(9);
    EXPECT_EQ(Found("alpha near omega").size(), 4u);
}

TEST_F(SearchDictionaryTest, PhrasesStandConsecutivelyInOneRow) {
    const auto barks = Text("the big dog barks");
    const auto twice = Text("the big big dog");
    const auto apart = Text("big brown dog");
    const auto endsBig = Text("a cat so big");
    const auto startsDog = Text("dog days");
    Build();
    EXPECT_EQ(Found("\"big dog\""), (std::set<std::int32_t>{barks, twice}));
    // One word in quotes behaves like the word.
    EXPECT_EQ(Found("'dog'"), (std::set<std::int32_t>{barks, twice, apart, startsDog}));
    EXPECT_EQ(Found("'big'"), Found("big"));
    // Never from the end of one row into the next.
    EXPECT_EQ(Found("'so big dog'"), std::set<std::int32_t>{});
    EXPECT_EQ(Found("'big d*'"), (std::set<std::int32_t>{barks, twice}));
    (void)endsBig;
}

// Enough texts holding both words of "big dog" for their phrase check to run beside the reading:
// the phrase in every third, at a place that moves through the text's blocks (so across a block's
// end in some); in two of each fifty it stands only through a numeric reference, once made by it
// and once not.
class ManyCandidatesTest : public SearchDictionaryTest {
protected:
    static constexpr int kTexts = 420;
    void MakeTexts() {
        for (int i = 0; i < kTexts; ++i) {
            std::string lead;
            while (lead.size() < static_cast<std::size_t>(i * 7 % 1100)) lead += " ab";
            std::string words = i % 3 == 0 ? " big dog" : " big cat dog";
            if (i % 50 == 1) words = " big &#100;og";
            if (i % 50 == 2) words = " big &#100;ot dog";
            const std::int32_t id = Text(lead + words + " end");
            all_.push_back(id);
            if (i % 50 == 1 || (i % 3 == 0 && i % 50 != 2)) phrase_.insert(id);
        }
        Build();
        ReadTextsThroughDictionary();
    }
    // Raises the abort once the handler has been handed count texts, as a search's owner does.
    void AbortAfter(int count) {
        auto handed = std::make_shared<int>(0);
        const TProcessTextEvent read = dict_->OnProcessText;
        dict_->OnProcessText = [this, read, handed, count](TAbstractDictionary* sender, const std::string& text, std::int32_t at) {
            read(sender, text, at);
            if (++*handed == count) dict_->AddStatus(stAbort);
        };
    }
    std::vector<std::int32_t> all_;
    std::set<std::int32_t> phrase_;
};

TEST_F(ManyCandidatesTest, PhraseAndNearOverManyTextsFindWhatTheWalkOfTheDataSetFinds) {
    MakeTexts();
    ASSERT_EQ(Found("\"big dog\""), phrase_);
    const std::set<std::int32_t> near = Found("cat near end");
    ReadTextsThroughField();
    EXPECT_EQ(Found("\"big dog\""), phrase_);
    EXPECT_EQ(Found("cat near end"), near);
    EXPECT_FALSE(near.empty());
}

TEST_F(ManyCandidatesTest, AnAbortedCheckDecidesTheTextsHandedOutAndLeavesTheRest) {
    MakeTexts();
    // Aborted at the 100th text, in the second batch: the texts before it decided, the rest left.
    AbortAfter(100);
    dict_->Search("\"big dog\"");
    dict_->RemoveStatus(stAbort);
    std::set<std::int32_t> expected(phrase_.begin(), phrase_.upper_bound(all_[99]));
    expected.insert(all_.begin() + 100, all_.end());
    EXPECT_EQ(Walk(), expected);
}

TEST_F(ManyCandidatesTest, ADamagedTextFailsTheSearch) {
    MakeTexts();
    // Text 300's chain of several blocks: its first block's link made to lead back to itself.
    std::uint32_t first = 0;
    {
        engine::TRecordReader reader(*own_->Handle());
        const std::uint8_t* record = reader.FindInteger(all_[300]);
        ASSERT_NE(record, nullptr);
        const int field = own_->FieldByName("Description")->FieldNo();
        first = static_cast<std::uint32_t>(
            engine::ReadI32(record + own_->Handle()->FieldDef(engine::kWorkingFieldDefs, field).Offset() + 1));
    }
    for (auto* table : {text_, own_, searchText_}) table->Close();
    {
        std::fstream blob(folder_ + "/TextField.BLB", std::ios::in | std::ios::out | std::ios::binary);
        std::uint8_t link[4];
        engine::WriteU32(link, first);
        blob.seekp(static_cast<std::streamoff>(first + engine::kBlockNext));
        blob.write(reinterpret_cast<const char*>(link), sizeof link);
    }
    for (auto* table : {text_, own_, searchText_}) table->Open();
    std::uint16_t code = 0;
    try {
        dict_->Search("\"big dog\"");
    } catch (const engine::EStrataEngineError& e) {
        code = e.Code();
    }
    EXPECT_EQ(code, engine::kErrBlobBuffersCorrupt);
}

TEST_F(SearchDictionaryTest, NarrowAndWidenCombineWithTheLastResult) {
    const auto a = Text("red car");
    const auto b = Text("red house");
    const auto c = Text("blue car");
    Build();
    dict_->SetSearchLogic(slAnd);
    EXPECT_EQ(Found("red"), (std::set<std::int32_t>{a, b}));
    dict_->SetSearchMode(smNarrow);
    dict_->SetSearchFor("car");
    dict_->Execute();
    EXPECT_EQ(Walk(), (std::set<std::int32_t>{a}));
    dict_->SetSearchMode(smWiden);
    dict_->SetSearchFor("blue");
    dict_->Execute();
    EXPECT_EQ(Walk(), (std::set<std::int32_t>{a, c}));
    dict_->SetSearchMode(smSearch);
    dict_->SetSearchLogic(slOr);
    EXPECT_EQ(Found("house zebra"), (std::set<std::int32_t>{b}));
    dict_->SetSearchLogic(slAnd);
    EXPECT_EQ(Found("house zebra"), std::set<std::int32_t>{});
}

TEST_F(SearchDictionaryTest, FoundWordsCarryTheirNumbers) {
    Text("red car");
    Text("rose");
    Build();
    dict_->Search("red and ro*");
    auto words = dict_->GetFoundWords();
    std::sort(words.begin(), words.end());
    EXPECT_EQ(words, (std::vector<std::pair<std::string, int>>{{"RED", 1}, {"ROSE", 2}}));
}

// Each search's found words are its own, whether the search before found few words or more
// than a wildcard's table of them held at first.
TEST_F(SearchDictionaryTest, FoundWordsAreTheLastSearchsAloneAfterFewOrManyBefore) {
    Text("red car" + Filler(40));
    Build();
    const std::vector<std::pair<std::string, std::size_t>> cases = {
        {"w*", 40}, {"red", 1}, {"car or red", 2}, {"w1*", 10}, {"car", 1}, {"w*", 40}, {"w*", 40}};
    for (const auto& [query, count] : cases) {
        dict_->Search(query);
        EXPECT_EQ(dict_->GetFoundWords().size(), count) << query;
    }
    dict_->Search("red");
    EXPECT_EQ(dict_->GetFoundWords(), (std::vector<std::pair<std::string, int>>{{"RED", 1}}));
}

TEST_F(SearchDictionaryTest, WordsAfterAnEmptyAndAreStillFound) {
    const auto redCar = Text("red car");
    Text("blue car");
    const auto redBlue = Text("red blue");
    Build();
    // "red and sky" finds nothing, so nothing its "not" joins can add a row; the words after it
    // still count among the found words with their numbers.
    const std::vector<std::pair<std::string, std::set<std::int32_t>>> cases = {
        {"red and sky and not car", {}},
        {"red and sky and (not ca*)", {}},
        {"(red and sky) or (red and not car)", {redBlue}},
        {"red and blue and not car", {redBlue}},
        {"red and not blue", {redCar}},
    };
    for (const auto& [query, rows] : cases) EXPECT_EQ(Found(query), rows) << query;
    dict_->Search("red and sky and not car");
    auto words = dict_->GetFoundWords();
    std::sort(words.begin(), words.end());
    EXPECT_EQ(words, (std::vector<std::pair<std::string, int>>{{"CAR", 3}, {"RED", 1}}));
}

TEST_F(SearchDictionaryTest, RankOrderIsByCountThenOrdinal) {
    const auto one = Text("moon");
    const auto three = Text("moon moon moon");
    const auto two = Text("moon sun moon");
    const auto alsoTwo = Text("moon moon");
    Build();
    dict_->SetRankMode(rmCount);
    dict_->Search("moon");
    std::vector<std::int32_t> order;
    for (bool more = dict_->FindFirst(); more; more = dict_->FindNext())
        order.push_back(searchText_->FieldByName("DescriptionID")->AsInteger());
    EXPECT_EQ(order, (std::vector<std::int32_t>{three, two, alsoTwo, one}));
    ASSERT_EQ(dict_->RankList().size(), 4u);
    EXPECT_EQ(dict_->RankList()[0].Percent, 100);
    EXPECT_EQ(dict_->RankList()[3].Percent, 33);
    dict_->SetRankMode(rmNone);
    order.clear();
    for (bool more = dict_->FindFirst(); more; more = dict_->FindNext())
        order.push_back(searchText_->FieldByName("DescriptionID")->AsInteger());
    EXPECT_EQ(order, (std::vector<std::int32_t>{one, three, two, alsoTwo}));
}

TEST_F(SearchDictionaryTest, TheWalkVisitsTheRowsFoundThatAreStillThereWhileAnotherTableChangesThem) {
    std::vector<std::int32_t> ids;
    for (int i = 0; i < 60; ++i) ids.push_back(Text(i % 3 == 2 ? "moon" : "star"));
    Build();
    dict_->Search("star");
    // Rows found and rows not found go through another table component between the steps,
    // the index left as it was: the walk visits the rows found that are still there, each once.
    const std::set<std::int32_t> gone = {ids[3], ids[4], ids[10], ids[30], ids[31], ids[32], ids[58]};
    std::vector<std::int32_t> visited;
    for (bool more = dict_->FindFirst(); more; more = dict_->FindNext()) {
        const std::int32_t id = searchText_->FieldByName("DescriptionID")->AsInteger();
        visited.push_back(id);
        for (std::int32_t row : gone)
            if (row > id && row - id <= 4 && own_->FindKey({platform::Variant(row)})) own_->Delete();
    }
    std::vector<std::int32_t> expected;
    for (int i = 0; i < 60; ++i)
        if (i % 3 != 2 && gone.count(ids[static_cast<std::size_t>(i)]) == 0) expected.push_back(ids[static_cast<std::size_t>(i)]);
    EXPECT_EQ(visited, expected);
}

// The walk finds its rows on the ordinal index whichever index the table stands on when the
// walk begins, and leaves the table on that index: what one walk learnt of the table's index
// does not hold for the next once the index changed.
TEST_F(SearchDictionaryTest, EachWalkFindsTheRowsFoundWhicheverIndexTheTableStandsOn) {
    std::set<std::int32_t> stars;
    for (int i = 0; i < 12; ++i) {
        const std::int32_t id = Text(i % 3 == 0 ? "moon" : "star");
        if (i % 3 != 0) stars.insert(id);
    }
    Build();
    dict_->Search("star");
    for (const char* index : {"ndxDescriptionID", "", "ndxDescriptionID", ""}) {
        searchText_->SetIndexName(index);
        EXPECT_EQ(Walk(), stars) << index;
        EXPECT_EQ(searchText_->IndexName(), index);
    }
}

TEST_F(SearchDictionaryTest, MatchTableTakesAtMostRecordLimitRows) {
    for (int i = 0; i < 26; ++i) Text(i == 25 ? "star extra" : "star");
    Build();
    auto* match = new engine::TStrataTable(module_.get());
    match->SetDatabaseName(folder_);
    match->SetTableName("Match.DAT");
    dict_->SetMatchTable(match);
    dict_->SetRecordLimit(25);
    dict_->Search("star");
    EXPECT_EQ(dict_->MatchCount(), 26);
    EXPECT_FALSE(match->Active());
    dict_->Search("star and not extra");
    ASSERT_TRUE(match->Active());
    EXPECT_EQ(match->RecordCount(), 25);
    EXPECT_NE(match->FindField("Description"), nullptr);
}

TEST_F(SearchDictionaryTest, RefusedSettingsKeepTheOldValue) {
    TSearchDictionary d(nullptr);
    d.SetAnyChar('?');
    EXPECT_EQ(d.AnyChar(), '*');
    d.SetOneChar('*');
    EXPECT_EQ(d.OneChar(), '?');
    d.SetNearWord(0);
    EXPECT_EQ(d.NearWord(), 8);
    d.SetNearWord(1);
    EXPECT_EQ(d.NearWord(), 1);
    EXPECT_EQ(d.RecordLimit(), 25);
}

TEST_F(SearchDictionaryTest, ShortAndLongWords) {
    const auto longWord = Text("abcdefghijklmnopqrstuvwxy z");
    Build();
    // A 25-character word finds its record, which was stored under 20 characters.
    EXPECT_EQ(Found("abcdefghijklmnopqrstuvwxy"), (std::set<std::int32_t>{longWord}));
    EXPECT_EQ(Found("z"), std::set<std::int32_t>{});
    dict_->SetSearchLogic(slAnd);
    EXPECT_EQ(Found("z q"), std::set<std::int32_t>{});
}

TEST_F(SearchDictionaryTest, ErrorsWithoutTablesAndWithBadNear) {
    Text("a b");
    Build();
    dict_->SetSearchLogic(slNear);
    EXPECT_EQ(Code("one two three"), 0);  // no candidate: nothing verified
    searchText_->Close();
    dict_->SetSearchLogic(slSmart);
    EXPECT_EQ(Code("x"), wiInactiveDataSet);
    TSearchDictionary lonely(nullptr);
    EXPECT_EQ(DictionaryCode([&] { lonely.Search("x"); }), wiInvalidWordsTable);
}

}  // namespace
}  // namespace search::testsupport
