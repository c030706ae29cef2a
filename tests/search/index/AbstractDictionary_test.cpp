// The dictionary base: its settings and their accepted ranges, the ordinal range and its
// boundaries, field-name pruning, default field processing, and the program's dictionaries on a
// template-shaped entry-text table.

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/search/support/WordIndexTestSupport.h"

namespace search::testsupport {
namespace {

// A dictionary that only records the words it is given.
class TRecordingDictionary : public TAbstractDictionary {
public:
    using TAbstractDictionary::TAbstractDictionary;
    // Left empty because the tests call BuildFieldSet, ProcessRecord or the parser themselves, so
    // no words table is needed.
    void Execute() override {}
    // Joins word and ordinal into one entry, such as "red@7", so that comparing a single vector
    // checks the words, their order and the ordinal passed along with them.
    void AddWord(const std::string& word, std::int32_t ordinal) override { Words.push_back(word + "@" + std::to_string(ordinal)); }
    using TAbstractDictionary::BuildFieldSet;
    // Grows with every AddWord and is not reset by the dictionary; a test that processes more than
    // once clears it in between.
    std::vector<std::string> Words;
};

class DictionaryBaseTest : public WordIndexTest {};

TEST_F(DictionaryBaseTest, OrdinalRangeAndItsMinOrdIndexBoundary) {
    TMakeDictionary* make = ProgramMake();
    // With MinOrdIndex 0 the lower bound comes from the table, so on a table without rows the
    // range and both bounds are 0.
    make->SetMinOrdIndex(0);
    EXPECT_EQ(make->OrdinalRange(), 0);
    EXPECT_EQ(make->Low(), 0);
    EXPECT_EQ(make->High(), 0);
    for (int i = 1; i <= 5; ++i) AddText(i, 1, "<p>t</p>");
    ASSERT_TRUE(text_->FindKey({platform::Variant(1)}));
    text_->Delete();
    ASSERT_TRUE(text_->FindKey({platform::Variant(2)}));
    text_->Delete();  // lowest ordinal now 3
    // The rows left have ordinals 3 to 5. A minimum of 0 takes the lowest ordinal found, 3; a
    // minimum of 1 lies below it and is kept as given; 3 is the last value accepted. 4 and 5 are
    // refused although rows with those ordinals exist, because row 3 would fall below the range.
    // The low of 0 in the refused cases is a filler that is not compared.
    const struct {
        std::int32_t minOrd;
        int code;
        std::int32_t low;
    } cases[] = {{0, 0, 3}, {1, 0, 1}, {3, 0, 3}, {4, wiInvalidMinOrdIndex, 0}, {5, wiInvalidMinOrdIndex, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.minOrd);
        make->SetMinOrdIndex(c.minOrd);
        EXPECT_EQ(DictionaryCode([&] { make->OrdinalRange(); }), c.code);
        if (c.code == 0) {
            EXPECT_EQ(make->Low(), c.low);
            EXPECT_EQ(make->High(), 5);
        }
    }
}

TEST_F(DictionaryBaseTest, SettersIgnoreValuesOutsideTheirRanges) {
    auto* make = new TMakeDictionary(module_.get());
    // The values of one setter run in order on the same object, so each starts from what the one
    // before left. BlobFieldSize shows why a range alone is not enough: 31 is refused, 32 and 1024
    // are taken, 1025 leaves 1024 standing, and 0 is valid although it lies below the minimum of
    // 32.
    const struct {
        const char* what;
        std::function<void(std::int32_t)> set;
        std::function<std::int32_t()> get;
        std::vector<std::pair<std::int32_t, bool>> values;  // value, accepted
    } cases[] = {
        {"MinWordLen", [&](std::int32_t v) { make->SetMinWordLen(v); }, [&] { return make->MinWordLen(); },
         {{0, false}, {1, true}, {10, true}, {11, false}}},
        {"WordFieldSize", [&](std::int32_t v) { make->SetWordFieldSize(v); }, [&] { return make->WordFieldSize(); },
         {{4, false}, {5, true}, {40, true}, {41, false}}},
        {"LikeFieldSize", [&](std::int32_t v) { make->SetLikeFieldSize(v); }, [&] { return make->LikeFieldSize(); },
         {{-1, false}, {0, true}, {40, true}, {41, false}}},
        {"BlobFieldSize", [&](std::int32_t v) { make->SetBlobFieldSize(v); }, [&] { return make->BlobFieldSize(); },
         {{31, false}, {32, true}, {1024, true}, {1025, false}, {0, true}}},
        {"MemoryLimit", [&](std::int32_t v) { make->SetMemoryLimit(v); }, [&] { return make->MemoryLimit(); },
         {{999999, false}, {1000000, true}}},
        {"RecordLimit", [&](std::int32_t v) { make->SetRecordLimit(v); }, [&] { return make->RecordLimit(); },
         {{-1, false}, {0, true}, {7, true}}},
        {"Transactions", [&](std::int32_t v) { make->SetTransactions(v); }, [&] { return make->Transactions(); },
         {{-1, false}, {3, true}}},
    };
    for (const auto& c : cases) {
        for (const auto& [value, accepted] : c.values) {
            SCOPED_TRACE(std::string(c.what) + " " + std::to_string(value));
            // Read before each call, since a refused value must leave the setting in force and not
            // a default: WordFieldSize 41 comes after 40 and has to leave 40.
            const std::int32_t before = c.get();
            c.set(value);
            EXPECT_EQ(c.get(), accepted ? value : before);
        }
    }
    make->SetBytesFieldSize(64);
    EXPECT_EQ(make->BytesFieldSize(), 64);
    EXPECT_EQ(make->BlobFieldSize(), 0);
    // Switching compression off also clears the size of 64 set before it, and the same size is
    // then ignored when set again.
    make->SetFileCompression(false);
    EXPECT_EQ(make->BytesFieldSize(), 0);
    make->SetBytesFieldSize(64);
    EXPECT_EQ(make->BytesFieldSize(), 0);  // only with compression
    // One word over the limit of 500. The refused list must not be stored in part, so OmitList
    // stays empty; after pop_back exactly 500 are accepted. The equal words all count, as the size
    // of 500 shows.
    std::vector<std::string> many(501, "w");
    EXPECT_EQ(DictionaryCode([&] { make->SetOmitList(many); }), wiTooManyOmitWords);
    EXPECT_TRUE(make->OmitList().empty());
    many.pop_back();
    make->SetOmitList(many);
    EXPECT_EQ(make->OmitList().size(), 500u);
}

TEST_F(DictionaryBaseTest, IndexModeValidationAndFieldNamePruning) {
    TMakeDictionary* make = ProgramMake();
    // The table has no field called "Nothing", so that name is dropped without an error and the
    // valid one stays.
    make->SetFieldNames({"Description", "Nothing"});
    EXPECT_EQ(make->FieldNames(), (std::vector<std::string>{"Description"}));
    // The refused mode raises and must leave the earlier mode in place, unlike the index names
    // below, where a refused name empties the setting.
    EXPECT_EQ(DictionaryCode([&] { make->SetIndexMode(imRecordNo); }), wiNotDBaseTable);
    EXPECT_EQ(make->IndexMode(), imOrdinalIndex);
    make->SetIndexMode(imSeqNo);
    EXPECT_EQ(make->IndexMode(), imSeqNo);
    make->SetIndexMode(imOrdinalIndex);
    // With StrictChecking, the index over the ordinal field must be unique.
    make->SetStrictChecking(true);
    EXPECT_TRUE(make->StrictChecking());
    EXPECT_EQ(make->IndexFieldName(), "DescriptionID");
    make->SetIndexFieldName("JournalID");  // no index of its own: refused
    EXPECT_EQ(make->IndexFieldName(), "");
    make->SetIndexFieldName("Nothing");
    EXPECT_EQ(make->IndexFieldName(), "");
}

TEST_F(DictionaryBaseTest, TheProgramsDictionariesEndInOrdinalModeOnTheTemplateTable) {
    AddText(1, 1, "<p>one</p>");
    // The table is closed while both dictionaries are set up and opened only afterwards, so their
    // index mode and index field must also come out right when the data set becomes active late.
    text_->Close();
    TMakeDictionary* make = ProgramMake();
    TUpdateDictionary* update = ProgramUpdate();
    text_->Open();
    EXPECT_EQ(make->IndexMode(), imOrdinalIndex);
    EXPECT_EQ(make->IndexFieldName(), "DescriptionID");
    // Has to run before ReadProperties: the build stores the Properties record from which the
    // update dictionary takes its settings.
    make->Execute();
    update->ReadProperties();
    EXPECT_EQ(update->IndexMode(), imOrdinalIndex);
    EXPECT_EQ(update->IndexFieldName(), "DescriptionID");
    EXPECT_EQ(update->MinOrdIndex(), 1);
}

TEST_F(DictionaryBaseTest, DefaultProcessingTakesStringsAndNumbersButNoMemo) {
    {
        // Lives in a block of its own, so that the table object that creates the file is gone
        // before another one opens it.
        engine::TStrataTable maker;
        maker.SetDatabaseName(folder_);
        maker.SetTableName("Mixed.DAT");
        maker.FieldDefs().Add("ID", platform::ftInteger, 0, true);
        maker.FieldDefs().Add("Name", platform::ftString, 40);
        maker.FieldDefs().Add("Amount", platform::ftFloat);
        maker.FieldDefs().Add("Notes", platform::ftMemo);
        maker.IndexDefs().Add("", "ID", platform::ixPrimary);
        maker.CreateTable();
    }
    auto* mixed = new engine::TStrataTable(module_.get());
    mixed->SetDatabaseName(folder_);
    mixed->SetTableName("Mixed.DAT");
    mixed->Open();
    mixed->Append();
    mixed->FieldByName("ID")->SetAsInteger(7);
    mixed->FieldByName("Name")->SetAsString("red, green;blue");
    mixed->FieldByName("Amount")->SetAsFloat(2.5);
    mixed->FieldByName("Notes")->SetAsString("memo words");
    mixed->Post();
    auto* source = new platform::TDataSource(module_.get());
    source->SetDataSet(mixed);
    auto* dictionary = new TRecordingDictionary(module_.get());
    dictionary->SetFieldNames({"Name", "Amount", "Notes"});
    dictionary->SetIndexFieldName("ID");
    dictionary->SetDataSource(source);
    // Called by hand, since Execute does nothing here; it comes after the field names and the data
    // source are set and before the first ProcessRecord.
    dictionary->BuildFieldSet();
    dictionary->ProcessRecord(7);
    // The comma, blank and semicolon all separate words. The number is compared with the field's
    // own text, so the test does not depend on how 2.5 is written. Notes gives nothing although it
    // is among the field names.
    EXPECT_EQ(dictionary->Words, (std::vector<std::string>{"red@7", "green@7", "blue@7", mixed->FieldByName("Amount")->AsString() + "@7"}));
    dictionary->Words.clear();
    // A handler replaces the default processing for every field: Name and Amount now give no words
    // because the handler passes them over, and the memo gives its two words only because the
    // handler hands them on.
    dictionary->OnProcessField = [&](TAbstractDictionary* d, platform::TField* f, std::int32_t loc) {
        if (f->FieldName() == "Notes") d->ProcessStrings({f->AsString()}, loc, true);
    };
    dictionary->ProcessRecord(7);
    EXPECT_EQ(dictionary->Words, (std::vector<std::string>{"memo@7", "words@7"}));
}

TEST(HTMLFieldParser, CountsTheWordsItGivesTheDictionary) {
    TRecordingDictionary dictionary(nullptr);
    THTMLFieldParser parser;
    EXPECT_EQ(parser.Count(), 0);
    // Numeric references are decoded to a single byte, so &#8364; becomes 0x80, the euro sign in
    // Windows-1252. Named ones stay as written: &amp; is a word of its own and &nbsp; does not
    // split "big&nbsp;house", whereas the raw byte 0xA0 does separate words.
    const struct {
        const char* text;
        std::vector<std::string> words;
    } cases[] = {
        {"a <b>bold</b> word", {"a", "bold", "word"}},
        {"<p>Ends in markup</p>", {"Ends", "in", "markup"}},
        {"Ends in a stop.", {"Ends", "in", "a", "stop"}},
        {"Line<br>\r\n", {"Line"}},
        {"<p></p>", {}},
        {"", {}},
        // The editor's HTML, as the parser's header describes it.
        {"<p>Caf\xE9 am Meer</p>", {"Caf\xE9", "am", "Meer"}},
        {"<p>na\xEFve &#8364; gift</p>", {"na\xEFve", "\x80", "gift"}},
        {"<p>big\xA0house</p>", {"big", "house"}},
        {"<p>big&nbsp;house</p>", {"big&nbsp;house"}},
        {"<p>Tom &amp; Jerry</p><p></p>", {"Tom", "&amp;", "Jerry"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        dictionary.Words.clear();
        parser.Process(dictionary, c.text, 4);
        std::vector<std::string> expected;
        for (const std::string& w : c.words) expected.push_back(w + "@4");
        EXPECT_EQ(dictionary.Words, expected);
        // One parser serves all cases, so this also shows that Count covers the last text alone
        // and returns to 0 for a text without words.
        EXPECT_EQ(parser.Count(), static_cast<int>(c.words.size()));
    }
}

TEST(HTMLFieldParser, LongTextsKeepEveryWordAndItsReferencesInOrder) {
    // The parser hands words over in runs: words with references (decoded into the parser's own
    // buffers) at the ends of runs, side by side and last of all must arrive intact and in order.
    TRecordingDictionary dictionary(nullptr);
    THTMLFieldParser parser;
    // Three rounds: no references at all; references at the first and last word and on both sides
    // of positions 32 and 64; and references only in the last two words.
    for (const std::vector<int>& referenced : {std::vector<int>{}, {0, 30, 31, 32, 33, 63, 64, 65, 99}, {98, 99}}) {
        std::string text = "<p>";
        std::vector<std::string> expected;
        for (int i = 0; i < 100; ++i) {
            const bool reference = std::find(referenced.begin(), referenced.end(), i) != referenced.end();
            // Every seventh word is followed by markup in place of a blank, so words with and
            // without references end in both ways. The number in each word makes a lost, doubled
            // or swapped one show up: word 30 is written "caf&#233;30" in the second round and
            // "w30" in the others.
            text += (reference ? "caf&#233;" : "w") + std::to_string(i) + (i % 7 == 6 ? "</p><p>" : " ");
            expected.push_back((reference ? "caf\xE9" : "w") + std::to_string(i) + "@9");
        }
        text += "</p>";
        SCOPED_TRACE(text);
        dictionary.Words.clear();
        parser.Process(dictionary, text, 9);
        EXPECT_EQ(dictionary.Words, expected);
        EXPECT_EQ(parser.Count(), 100);
    }
}

}  // namespace
}  // namespace search::testsupport
