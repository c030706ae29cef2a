// The full build against a reference worked out from the texts alone, on the program's settings
// and on the cases that stress a build: long words, accents raw and as references, empty rows,
// record limits, omitted words, memory reductions, cancels and failures.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>

#include "engine/datafile/DataFile.h"
#include "engine/files/IndexFormat.h"
#include "tests/search/support/WordIndexTestSupport.h"

namespace search::testsupport {
namespace {

class MakeDictionaryTest : public WordIndexTest {};

std::vector<std::string> SampleTexts() {
    return {
        "<p>Ich lief durch einen dunklen Wald.</p>",
        "Der Wald war still",  // a title row
        "<p>a <b>bold</b> word</p>",
        "<p>Supercalifragilisticexpialidocious</p>",   // 34 characters
        "<p>Supercalifragilisticexpi and more</p>",    // shares 20 characters
        "<p>x y z &amp; wald WALD Wald wald</p>",
        "<p>caf\xE9 au lait</p>",
        "<p>caf&#233; noir</p>",
        "",
        "<p></p>",
        "<p><br></p>\r\n",
        "<p>End with a stop.</p>",
        "Line break<br>\r\n",
        "<p>Na\xEFve 1 22 333 4444</p>",
    };
}

TEST_F(MakeDictionaryTest, BuildEqualsTheReferenceWithTheProgramsSettings) {
    std::vector<std::string> texts = SampleTexts();
    for (int i = 0; i < 30; ++i) texts.push_back("<p>Entry " + std::to_string(i) + " dream" + std::to_string(i % 7) + " common</p>");
    int journal = 1;
    for (const std::string& html : texts) {
        AddText(journal, (journal % 3 == 0) ? -10 : 1, html);
        ++journal;
    }
    TMakeDictionary* make = ProgramMake();
    make->Execute();
    EXPECT_EQ(make->Status(), 0);
    EXPECT_TRUE(words_->Active());
    EXPECT_FALSE(words_->Exclusive());
    EXPECT_TRUE(HasProperties(*words_));
    const auto stored = Stored(1);
    EXPECT_EQ(stored, AsStored(ReferenceIndex(Rows(), 2, 20)));
    EXPECT_EQ(stored.count("SUPERCALIFRAGILISTIC"), 1u);
    EXPECT_EQ(stored.at("SUPERCALIFRAGILISTIC").WordCount, 2);
    EXPECT_EQ(stored.at("WALD").WordCount, 3);
    EXPECT_EQ(stored.count("CAF\xC9"), 1u);
    EXPECT_EQ(stored.at("CAF\xC9").WordCount, 2);
    EXPECT_EQ(stored.count("X"), 0u);   // one character, MinWordLen 2
    EXPECT_EQ(stored.count(">"), 0u);
    // Likeness codes of the folded words.
    const auto withLikeness = ReadWordsTable(*words_, 1);
    EXPECT_EQ(withLikeness.at("WALD").Likeness, LikenessCode("WALD"));
}

TEST_F(MakeDictionaryTest, TextsHandedOverWholeGiveTheReferenceIndexOnEveryKindOfTable) {
    // The program's build hands each text to OnProcessText, and reads the texts straight from the
    // table where it can: in batches, over ordinals with gaps, and not where the data set filters
    // its rows or holds few rows over a wide span of ordinals (the walk of the data set then).
    const std::vector<std::string> samples = SampleTexts();
    for (int i = 0; i < 1500; ++i) {
        const std::string& sample = samples[static_cast<std::size_t>(i) % samples.size()];
        AddText(i + 1, 1, sample + "<p>row" + std::to_string(i % 600) + " dream" + std::to_string(i % 11) + "</p>");
    }
    auto removeRows = [this](const std::function<bool(std::int32_t)>& remove) {
        text_->First();
        while (!text_->Eof()) {
            if (remove(text_->FieldByName("DescriptionID")->AsInteger()))
                text_->Delete();
            else
                text_->Next();
        }
    };
    auto build = [this]() {
        TMakeDictionary* make = ProgramMake();
        make->OnProcessField = nullptr;
        make->OnProcessText = [this](TAbstractDictionary* sender, const std::string& text, std::int32_t location) {
            parser_.Process(*sender, text, location);
        };
        int readingEvents = 0;
        make->OnReading = [&readingEvents](TAbstractDictionary* d) { readingEvents += d->Status() == stReading ? 1 : 0; };
        make->Execute();
        EXPECT_EQ(make->RecordsRead(), readingEvents);
        EXPECT_EQ(text_->State(), platform::dsBrowse);
        return make->RecordsRead();
    };
    {
        SCOPED_TRACE("every row, 1,500 of them");
        EXPECT_EQ(build(), 1500);
        EXPECT_EQ(Stored(), AsStored(ReferenceIndex(Rows(), 2, 20)));
    }
    {
        SCOPED_TRACE("a table just opened: its records read many at a time, not one by one");
        text_->Close();
        text_->Open();
        text_->Handle()->ResetIoCounters();
        EXPECT_EQ(build(), 1500);
        EXPECT_LE(text_->Handle()->IoCounters().RecordReads, 1500u / 32);
        EXPECT_EQ(Stored(), AsStored(ReferenceIndex(Rows(), 2, 20)));
    }
    {
        SCOPED_TRACE("gaps in the ordinals");
        removeRows([](std::int32_t id) { return id % 7 == 3 || (id > 250 && id < 270) || id == 1; });
        const std::vector<TTextRow> rows = Rows();
        EXPECT_EQ(build(), static_cast<int>(rows.size()));
        EXPECT_EQ(Stored(), AsStored(ReferenceIndex(rows, 2, 20)));
    }
    {
        SCOPED_TRACE("a filtered data set");
        text_->SetOnFilterRecord([](platform::TDataSet* ds, bool& accept) {
            accept = ds->FieldByName("DescriptionID")->AsInteger() % 3 == 0;
        });
        text_->SetFiltered(true);
        const std::vector<TTextRow> rows = Rows();
        ASSERT_GT(rows.size(), 100u);
        EXPECT_EQ(build(), static_cast<int>(rows.size()));
        EXPECT_EQ(Stored(), AsStored(ReferenceIndex(rows, 2, 20)));
        text_->SetFiltered(false);
    }
    {
        SCOPED_TRACE("few rows over a wide span of ordinals");
        removeRows([](std::int32_t id) { return id > 5 && id < 1496; });
        const std::vector<TTextRow> rows = Rows();
        ASSERT_LT(rows.size(), 12u);
        EXPECT_EQ(build(), static_cast<int>(rows.size()));
        EXPECT_EQ(Stored(), AsStored(ReferenceIndex(rows, 2, 20)));
    }
}

TEST_F(MakeDictionaryTest, AWordIsOneRecordWhetherItsTextIsFoldedWholeOrTheWordIsDecoded) {
    // A text's words are folded with the whole text where they stand in it as written, and one
    // at a time where a reference in them was decoded: both must give the same word. Each word
    // below stands plain in one row and with its first character as a reference in the next;
    // the lengths cross the eight-byte steps of the folding and the 20-byte cut, and the
    // characters the edges of the folded letters.
    struct TCase {
        std::string word;      // as written
        std::string reference; // its first character as a reference
        std::string stored;    // the record's word
    };
    const std::string letters = "abcdefghijklmnopqrstuvwxyzABCDE";
    std::vector<TCase> cases;
    for (std::size_t n = 2; n <= 24; ++n) {
        const std::string word = letters.substr(0, n);
        std::string upper = "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDE";
        cases.push_back({word, "&#097;" + word.substr(1), upper.substr(0, std::min<std::size_t>(n, 20))});
    }
    cases.push_back({"Zz_az09", "&#090;z_az09", "ZZ_AZ09"});                 // "_" and digits stay
    cases.push_back({"na\xEFve", "&#110;a\xEFve", "NA\xCFVE"});               // a byte above 127
    cases.push_back({"\xE0\xE9\xEE\xF5\xFC\xFF" "abcdefgh\xE7", "&#224;\xE9\xEE\xF5\xFC\xFF" "abcdefgh\xE7",
                     "\xC0\xC9\xCE\xD5\xDC\x9F" "ABCDEFGH\xC7"});
    std::int32_t journal = 1;
    std::map<std::string, std::set<std::int32_t>> expected;
    for (const TCase& c : cases) {
        // A long row, so that the words fall at every place of the sixteen-byte steps.
        expected[c.stored].insert(AddText(journal++, 1, "<p>Padding " + c.word + " of the row " + c.word + "</p>"));
        expected[c.stored].insert(AddText(journal++, 1, "<p>" + c.reference + "</p>"));
    }
    TMakeDictionary* make = ProgramMake();
    make->Execute();
    const auto stored = Stored();
    for (const auto& [word, ordinals] : expected) {
        SCOPED_TRACE(word);
        ASSERT_EQ(stored.count(word), 1u);
        EXPECT_EQ(stored.at(word).Ordinals, ordinals);
    }
    EXPECT_EQ(stored.count("PADDING"), 1u);
    EXPECT_EQ(stored.size(), expected.size() + 4);  // PADDING, OF, THE, ROW
    EXPECT_EQ(stored, AsStored(ReferenceIndex(Rows(), 2, 20)));
}

TEST_F(MakeDictionaryTest, WordsGatheredAheadOfTheLookUpsGiveTheReferenceIndexAndStopWithTheBuild) {
    // Texts read straight from the table have their words gathered on a second thread (where the
    // process may use two processors) while the texts before them are looked up: the index is the
    // same as the texts' own, also for a text holding a 0 byte (its words folded one at a time),
    // references, long words, and over several batches of texts; a cancel or a failure in the
    // middle of a batch ends the build as before.
    const std::vector<std::string> kinds = {
        "<p>Plain words of a row, Wald und Meer</p>",
        std::string("<p>zero\0byte Wald inside</p>", 27),
        "<p>caf&#233; &amp; na\xEFve &#8364;uro</p>",
        "<p>Supercalifragilisticexpialidocious a b cd</p>",
        "",
    };
    for (int i = 0; i < 700; ++i)
        AddText(i + 1, 1, kinds[static_cast<std::size_t>(i) % kinds.size()] + "<p>row" + std::to_string(i) + " dream" + std::to_string(i % 13) + "</p>");
    auto directMake = [this](bool failing) {
        TMakeDictionary* make = ProgramMake();
        make->OnProcessField = nullptr;
        make->OnProcessText = [this, failing](TAbstractDictionary* sender, const std::string& text, std::int32_t location) {
            if (failing && location == 450) throw EDictionary(wiGeneralError);
            parser_.Process(*sender, text, location);
        };
        return make;
    };
    TMakeDictionary* make = directMake(false);
    make->Execute();
    EXPECT_EQ(make->RecordsRead(), 700);
    const auto stored = Stored();
    EXPECT_EQ(stored, AsStored(ReferenceIndex(Rows(), 2, 20)));
    ASSERT_EQ(stored.count("ZERO"), 1u);
    EXPECT_EQ(stored.at("ZERO").WordCount, 140);
    EXPECT_EQ(stored.at("CAF\xC9").WordCount, 140);
    EXPECT_EQ(stored.at("WALD").WordCount, 280);
    EXPECT_TRUE(HasProperties(*words_));

    const struct {
        const char* what;
        int code;
    } cases[] = {{"cancel in a batch", 0}, {"error in a batch", 30464}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const bool cancel = std::string(c.what) == "cancel in a batch";
        TMakeDictionary* failing = directMake(!cancel);
        if (cancel)
            failing->OnReading = [](TAbstractDictionary* d) {
                if (d->Status() == stReading && d->RecordsRead() == 300) d->AddStatus(stAbort);
            };
        EXPECT_EQ(DictionaryCode([&] { failing->Execute(); }), c.code);
        EXPECT_EQ(failing->Status(), stAbort);
        EXPECT_FALSE(HasProperties(*words_));
        EXPECT_TRUE(Stored().empty());
    }
}

TEST_F(MakeDictionaryTest, TheWordsLieInTheFileInTheOrderOfTheirKeys) {
    // The build writes its words in the order of their keys, so that each lands at the end of
    // the word index: the records lie in the data file in that order, the Properties record last.
    // Many words share their first byte, their first eight or sixteen bytes (the sort's quick
    // parts) or all of their twenty; some begin with a byte above 127.
    std::vector<std::string> words;
    for (int i = 0; i < 600; ++i) {
        std::string suffix;
        for (int n = i; n > 0 || suffix.empty(); n /= 26) suffix += static_cast<char>('a' + n % 26);
        words.push_back(std::string(1, "sdwSt"[i % 5]) + suffix);
        words.push_back("dreamwalker" + suffix);
        words.push_back("supercalifragilis" + suffix);
        if (i % 10 == 0) words.push_back("\xE9t\xE9" + suffix);
    }
    for (std::size_t at = 0; at < words.size(); at += 40) {
        std::string html = "<p>";
        for (std::size_t w = at; w < std::min(words.size(), at + 40); ++w) html += words[w] + " ";
        AddText(static_cast<std::int32_t>(at + 1), 1, html + "</p>");
    }
    ProgramMake()->Execute();
    std::unique_ptr<engine::TDataFile> file = words_->Handle()->CloneCursor();
    file->SetCurrentIndex(engine::kPhysicalOrder);
    std::vector<std::string> order;
    std::vector<std::uint8_t> record(file->GetRecordSize(), 0);
    std::vector<char> word(64, 0);
    file->First();
    while (file->GetNextRecord(record.data()) == 0) {
        std::fill(word.begin(), word.end(), '\0');
        file->GetField(engine::kWorkingFieldDefs, 1, record.data(), word.data());
        order.emplace_back(word.data());
    }
    ASSERT_EQ(order.size(), Stored().size() + 1);
    EXPECT_TRUE(IsPropertiesKey(order.back(), 20));
    order.pop_back();
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
    EXPECT_EQ(std::set<std::string>(order.begin(), order.end()).size(), order.size());
}

TEST_F(MakeDictionaryTest, AnEmptyTableHoldsOnlyTheProperties) {
    TMakeDictionary* make = ProgramMake();
    make->SetMinOrdIndex(0);
    make->Execute();
    EXPECT_EQ(make->OrdinalRange(), 0);
    EXPECT_EQ(make->DiskInserts(), 0);
    EXPECT_TRUE(HasProperties(*words_));
    EXPECT_EQ(words_->RecordCount(), 1);
    EXPECT_TRUE(Stored().empty());
}

TEST_F(MakeDictionaryTest, RecordLimitIndexesTheFirstRecordsInOrdinalOrder) {
    for (int i = 1; i <= 50; ++i) AddText(100 - i, 1, "<p>row" + std::to_string(i) + " all</p>");
    TMakeDictionary* make = ProgramMake();
    make->SetRecordLimit(10);
    make->Execute();
    EXPECT_EQ(make->RecordsRead(), 10);
    const auto stored = Stored();
    EXPECT_EQ(stored.at("ALL").WordCount, 10);
    EXPECT_EQ(*stored.at("ALL").Ordinals.rbegin(), 10);
    EXPECT_EQ(stored.count("ROW10"), 1u);
    EXPECT_EQ(stored.count("ROW11"), 0u);
}

TEST_F(MakeDictionaryTest, OmittedWordsGetNoRecord) {
    AddText(1, 1, "<p>the cat and the dog</p>");
    AddText(2, 1, "<p>The end</p>");
    TMakeDictionary* make = ProgramMake();
    make->SetOmitList({"the", "AND", "the"});
    make->Execute();
    const auto stored = Stored();
    EXPECT_EQ(stored, AsStored(ReferenceIndex(Rows(), 2, 20, {"the", "and"})));
    EXPECT_EQ(stored.count("THE"), 0u);
    EXPECT_EQ(make->DiskInserts(), 3);  // CAT, DOG, END
}

TEST_F(MakeDictionaryTest, StatusSequenceAsTheProgressWindowSeesIt) {
    for (int i = 0; i < 3; ++i) AddText(i + 1, 1, "<p>one two</p>");
    TMakeDictionary* make = ProgramMake();
    std::vector<TDictStatus> seen;
    make->OnReading = [&](TAbstractDictionary* d) { seen.push_back(d->Status()); };
    make->OnWriting = [&](TAbstractDictionary* d) { seen.push_back(d->Status()); };
    make->Execute();
    const std::vector<TDictStatus> expected = {
        stReading | stPhaseStart, stReading, stReading, stReading, stReading | stPhaseEnd,
        stWriting | stPhaseStart, stWriting, stWriting, stWriting | stPhaseEnd};
    EXPECT_EQ(seen, expected);
}

TEST_F(MakeDictionaryTest, MemoryReductionsBetweenOrdinalsFarApartKeepEveryBit) {
    // Rows whose ordinals lie two million apart, so a list's set bits lie far apart; with more
    // words than the smallest memory limit holds, reductions happen while the lists grow.
    // Auto-increment IDs cannot jump, so these rows sit in a table with a plain integer ID.
    std::vector<TTextRow> rows;
    auto* wide = new engine::TStrataTable(module_.get());
    {
        engine::TStrataTable maker;
        maker.SetDatabaseName(folder_);
        maker.SetTableName("Wide.DAT");
        maker.FieldDefs().Add("ID", platform::ftInteger, 0, true);
        maker.FieldDefs().Add("Description", platform::ftMemo);
        maker.IndexDefs().Add("", "ID", platform::ixPrimary);
        maker.CreateTable();
    }
    wide->SetDatabaseName(folder_);
    wide->SetTableName("Wide.DAT");
    wide->Open();
    const std::int32_t ids[] = {1, 2000001, 4000001, 6000001, 6000002};
    int n = 0;
    for (std::int32_t id : ids) {
        wide->Append();
        wide->FieldByName("ID")->SetAsInteger(id);
        std::string html = "<p>shared";
        for (int w = 0; w < 4800; ++w) html += " w" + std::to_string(n * 10000 + w);
        html += "</p>";
        wide->FieldByName("Description")->SetAsString(html);
        wide->Post();
        rows.push_back({id, html});
        ++n;
    }
    auto* wideSource = new platform::TDataSource(module_.get());
    wideSource->SetDataSet(wide);
    auto* make = new TMakeDictionary(module_.get());
    make->SetFieldNames({"Description"});
    make->SetIndexFieldName("ID");
    make->SetMinOrdIndex(1);
    make->SetMinWordLen(2);
    make->SetWordsTable(words_);
    make->OnProcessField = [this, wide](TAbstractDictionary* s, platform::TField*, std::int32_t loc) {
        parser_.Process(*s, wide->FieldByName("Description")->AsString(), loc);
    };
    make->SetDataSource(wideSource);
    make->SetMemoryLimit(1000000);
    int reductions = 0;
    make->OnReading = [&](TAbstractDictionary* d) {
        if (d->Status() == (stReading | stMemory | stPhaseStart)) ++reductions;
    };
    make->Execute();
    EXPECT_GT(reductions, 0);
    EXPECT_EQ(Stored(1), AsStored(ReferenceIndex(rows, 2, 20)));
}

TEST_F(MakeDictionaryTest, TheThreeChecksRaiseBeforeAnythingChanges) {
    auto* make = new TMakeDictionary(module_.get());
    EXPECT_EQ(DictionaryCode([&] { make->Execute(); }), wiInvalidWordsTable);
    make->SetWordsTable(words_);
    EXPECT_EQ(DictionaryCode([&] { make->Execute(); }), wiInactiveDataSet);
    make->SetDataSource(source_);
    EXPECT_EQ(DictionaryCode([&] { make->Execute(); }), wiNoFieldNames);
    EXPECT_FALSE(TableExists(*words_));
}

TEST_F(MakeDictionaryTest, CancelOrFailureRestoresTheDataSetAndLeavesNoProperties) {
    for (int i = 1; i <= 20; ++i) AddText(i, 1, "<p>word" + std::to_string(i) + " dream</p>");
    text_->First();
    text_->MoveBy(4);
    const std::int32_t before = text_->FieldByName("DescriptionID")->AsInteger();
    bool handlerCalled = false;
    source_->OnDataChange = [&](platform::TDataSource*, platform::TField*) { handlerCalled = true; };

    const struct {
        const char* what;
        int code;
    } cases[] = {{"cancel while reading", 0}, {"cancel while writing", 0}, {"error in OnProcessField", 30464}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TMakeDictionary* make = ProgramMake();
        const std::string what = c.what;
        if (what == "cancel while reading") {
            make->OnReading = [](TAbstractDictionary* d) {
                if (d->Status() == stReading && d->RecordsRead() == 5) d->AddStatus(stAbort);
            };
        } else if (what == "cancel while writing") {
            make->OnWriting = [](TAbstractDictionary* d) {
                if (d->Status() == stWriting && d->DiskInserts() == 3) d->AddStatus(stAbort);
            };
        } else {
            auto filter = make->OnProcessField;
            make->OnProcessField = [filter](TAbstractDictionary* s, platform::TField* f, std::int32_t loc) {
                if (loc == 7) throw EDictionary(wiGeneralError);
                filter(s, f, loc);
            };
        }
        EXPECT_EQ(DictionaryCode([&] { make->Execute(); }), c.code);
        EXPECT_EQ(make->Status(), stAbort);
        EXPECT_EQ(text_->FieldByName("DescriptionID")->AsInteger(), before);
        EXPECT_EQ(text_->IndexName(), "ndxDescriptionID");
        EXPECT_FALSE(text_->ControlsDisabled());
        EXPECT_TRUE(static_cast<bool>(source_->OnDataChange));
        EXPECT_TRUE(words_->Active());
        EXPECT_FALSE(words_->Exclusive());
        EXPECT_FALSE(words_->ControlsDisabled());
        EXPECT_FALSE(HasProperties(*words_));
        if (what != "cancel while writing") {
            EXPECT_TRUE(Stored().empty());
        }
        delete make;
    }
    EXPECT_FALSE(handlerCalled);
}

}  // namespace
}  // namespace search::testsupport
