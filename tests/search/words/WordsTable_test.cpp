// The words table: the settings stream byte for byte (the stored example, the program's form with
// MinOrdIndex 1), every truncation and bad value refused with 30488; the check of an opened
// words table; the Properties key's place among the words; word records appended straight to
// the data file against those a data set posts; the table helpers.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include <fstream>
#include <iterator>

#include "engine/dataset/StrataDatabase.h"
#include "engine/files/DataFileFormat.h"
#include "platform/core/files/ValueStream.h"
#include "platform/db/FieldDefs.h"
#include "supervisor/repair/TableCheck.h"
#include "tests/search/support/WordIndexTestSupport.h"

namespace search::testsupport {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The list is of int rather than of bytes so that a variable such as minOrdIndex can stand in it
// without a narrowing error; each value is then cut to its low eight bits.
void Append(Bytes& out, std::initializer_list<int> bytes) {
    for (int b : bytes) out.push_back(static_cast<std::uint8_t>(b));
}
void AppendText(Bytes& out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }

// The stream of the program's index, written from its description alone.
Bytes ProgramStream(int minOrdIndex) {
    // Later tests patch this stream by offset, so its layout has to stay put. The pieces add up as
    // 8 + 11 + 5 + 13 + 15 + 40 + 50 + 10 = 152 bytes: the field name's text starts at 8, the
    // index field's at 24, the delimiters' at 52, the five reserved strings at 92 and the five
    // closing integers at 142.
    Bytes b;
    Append(b, {0x03, 0x8D, 0x00, 0x02, 0x20, 0x01, 0x06, 0x0B});
    AppendText(b, "Description");
    Append(b, {0x00, 0x09, 0x08, 0x06, 0x0D});
    AppendText(b, "DescriptionID");
    // The first byte here lands at offset 37, which puts minOrdIndex at 40 and the minimum word
    // length at 42. minOrdIndex gets a single byte, so this form only holds for small values. The
    // last byte, 0x28, is the length of the 40 characters of delimiters that follow.
    Append(b, {0x02, 0x00, 0x02, minOrdIndex, 0x02, 0x02, 0x01, 0x00, 0x04, 0xFF, 0xFF, 0xFF, 0x7F, 0x06, 0x28});
    AppendText(b, " ,.;:?![]{}()<>/+-*=\\|_&#%$@^^~`\"'^M^J^I");
    for (int i = 0; i < 5; ++i) {
        Append(b, {0x06, 0x08});
        AppendText(b, "Reserved");
    }
    for (int i = 0; i < 5; ++i) Append(b, {0x02, 0x00});
    return b;
}

// OmitList and BitLimit are left at their defaults, so the byte comparisons also pin what a new
// TDictionarySettings holds for them. A changed default would break those tests even though the
// stream code stayed the same.
TDictionarySettings ProgramSettings(int minOrdIndex) {
    TDictionarySettings s;
    s.FieldNames = {"Description"};
    s.FileCompression = true;
    s.StrictChecking = false;
    s.IndexFieldName = "DescriptionID";
    s.IndexMode = imOrdinalIndex;
    s.MinOrdIndex = minOrdIndex;
    s.MinWordLen = 2;
    s.WordDelims = std::string(kDefaultWordDelims);
    return s;
}

// Writing and reading are each held against the handmade bytes rather than against each other,
// because a mistake made alike in both directions would still survive a round trip.
TEST(SettingsStream, TheProgramsIndexByteForByte) {
    const Bytes example = ProgramStream(0);
    ASSERT_EQ(example.size(), 152u);
    EXPECT_EQ(WriteSettingsStream(ProgramSettings(0)), example);
    EXPECT_EQ(ReadSettingsStream(example.data(), example.size()), ProgramSettings(0));
    const Bytes program = ProgramStream(1);
    EXPECT_EQ(WriteSettingsStream(ProgramSettings(1)), program);
    // Offset 39 holds the tag of the integer and 40 its value, the only byte in which the two
    // forms of the stream differ.
    EXPECT_EQ(program[39], 0x02);
    EXPECT_EQ(program[40], 0x01);
    EXPECT_EQ(ReadSettingsStream(program.data(), program.size()).MinOrdIndex, 1);
}

// Here a round trip is enough, as the aim is values that the program's own stream lacks: an empty
// field list, an omit list out of alphabetical order, 70000, which does not fit in 16 bits, and a
// text of 300 characters, whose length does not fit in one byte. BitLimit 2 and MinWordLen 10 are
// the last values the reader accepts, as the next test shows.
TEST(SettingsStream, ListsAndLargeValuesReadBack) {
    TDictionarySettings s = ProgramSettings(70000);
    s.FieldNames = {};
    s.OmitList = {"the", "and", std::string(300, 'a')};
    s.BitLimit = 2;
    s.IndexMode = imNone;
    s.MinWordLen = 10;
    const Bytes bytes = WriteSettingsStream(s);
    EXPECT_EQ(ReadSettingsStream(bytes.data(), bytes.size()), s);
}

TEST(SettingsStream, EveryTruncationAndEveryBadValueIsAnInvalidProperty) {
    const Bytes example = ProgramStream(1);
    // The loop stops one short of the full size, since the whole stream is valid. Length 0, an
    // empty stream, is refused with the same code as one that breaks off inside a value.
    for (std::size_t n = 0; n < example.size(); ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(DictionaryCode([&] { ReadSettingsStream(example.data(), n); }), wiInvalidProperty);
    }
    // A tag of another kind at each value: the two leading integers, the list, the Booleans...
    const std::size_t valueStarts[] = {0, 3, 5, 20, 21, 22, 37, 39, 41, 43, 45, 50, 92, 142};
    // The offsets are places where a value begins, so the damage hits a tag and not the content of
    // a value: 5 is the start of the field list, 22 the index field name, 50 the delimiters, 92
    // the first reserved string and 142 the first closing integer. They must be worked out again
    // if ProgramStream changes.
    for (std::size_t at : valueStarts) {
        SCOPED_TRACE(at);
        Bytes bad = example;
        bad[at] = 0x07;  // no value of the stream has this tag
        EXPECT_EQ(DictionaryCode([&] { ReadSettingsStream(bad.data(), bad.size()); }), wiInvalidProperty);
    }
    // Values no setter accepts, on both sides of each boundary.
    const struct {
        std::size_t at;
        int value;
        bool valid;
    } values[] = {{38, 3, true}, {38, 4, false}, {38, -1, false}, {42, 10, true}, {42, 11, false}, {42, 0, false}, {42, 1, true}};
    // Offset 38 takes 0 to 3 and offset 42, the minimum word length, 1 to 10. The -1 is stored as
    // the byte 0xFF and has to be refused as well. A DictionaryCode of 0 means that the call
    // raised no dictionary error.
    for (const auto& v : values) {
        SCOPED_TRACE(v.at);
        SCOPED_TRACE(v.value);
        Bytes bytes = example;
        bytes[v.at] = static_cast<std::uint8_t>(v.value);
        EXPECT_EQ(DictionaryCode([&] { ReadSettingsStream(bytes.data(), bytes.size()); }), v.valid ? 0 : wiInvalidProperty);
    }
    // BitLimit is varied through the writer and not by patching a byte, as it fills four bytes in
    // the example. The writer is called outside DictionaryCode: it has to write 1, 0 and -5
    // without complaint, and the refusal is the reader's alone.
    for (const auto& [limit, valid] : std::vector<std::pair<int, bool>>{{2, true}, {1, false}, {0, false}, {-5, false}}) {
        TDictionarySettings s = ProgramSettings(1);
        s.BitLimit = limit;
        const Bytes bytes = WriteSettingsStream(s);
        EXPECT_EQ(DictionaryCode([&] { ReadSettingsStream(bytes.data(), bytes.size()); }), valid ? 0 : wiInvalidProperty);
    }
}

// Adds handmade words tables to the shared fixture, so that tests can offer the dictionary layouts
// that a build would not produce. The tables go into folder_ under the name kWordsTableName, where
// words_ finds them.
class WordsTableTest : public WordIndexTest {
protected:
    // A words table made by hand with the fields given, in that order.
    void MakeWordsTable(const std::vector<std::pair<std::string, platform::TFieldType>>& fields) {
        engine::TStrataTable maker;
        maker.SetDatabaseName(folder_);
        maker.SetTableName(kWordsTableName);
        // Each string field is given 20 characters, whatever its name. A likeness field added by a
        // test therefore has size 20, the figure the test of repeated checks expects.
        for (const auto& [name, type] : fields) maker.FieldDefs().Add(name, type, type == platform::ftString ? 20 : 0);
        // Only a second field named exactly WordSeg makes the primary key two fields wide;
        // otherwise the key is the first field alone. The list of fields must not be empty, as its
        // front is taken.
        const bool segmented = fields.size() > 1 && fields[1].first == "WordSeg";
        maker.IndexDefs().Add("", segmented ? "Word;WordSeg" : fields.front().first, platform::ixPrimary);
        maker.CreateTable();
    }
};

// The order of the fields counts and the case of their names does not: WORDCOUNT in its place
// passes, while WordCount and BlobSize changed round fail although both are there. An optional
// WordSeg may come second and moves the rest up by one.
TEST_F(WordsTableTest, CheckWordsTableAcceptsTheFieldsInTheirPlacesOnly) {
    using platform::ftBlob;
    using platform::ftInteger;
    using platform::ftString;
    const struct {
        const char* what;
        std::vector<std::pair<std::string, platform::TFieldType>> fields;
        bool valid;
        int wordCountPos;
    } cases[] = {
        {"plain", {{"Word", ftString}, {"WordCount", ftInteger}, {"BlobSize", ftInteger}, {"BlobData", ftBlob}}, true, 1},
        {"other case", {{"Word", ftString}, {"WORDCOUNT", ftInteger}, {"BlobSize", ftInteger}, {"BlobData", ftBlob}}, true, 1},
        {"with WordSeg",
         {{"Word", ftString}, {"WordSeg", ftInteger}, {"WordCount", ftInteger}, {"BlobSize", ftInteger}, {"BlobData", ftBlob}},
         true, 2},
        {"other order", {{"Word", ftString}, {"BlobSize", ftInteger}, {"WordCount", ftInteger}, {"BlobData", ftBlob}}, false, 0},
        {"missing BlobData", {{"Word", ftString}, {"WordCount", ftInteger}, {"BlobSize", ftInteger}}, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        words_->Close();
        ResetTable(*words_, true);
        MakeWordsTable(c.fields);
        // A new dictionary for each case keeps anything found of one table from helping the next
        // case; the test after this one uses a single dictionary to look at just that.
        auto* update = new TUpdateDictionary(module_.get());
        update->SetWordsTable(words_);
        EXPECT_EQ(DictionaryCode([&] { update->CheckWordsTable(); }), c.valid ? 0 : wiInvalidWordsTable);
        if (c.valid) {
            // None of the valid layouts has a likeness or a bytes field, and an absent field is
            // reported as size 0.
            EXPECT_EQ(update->LikeFieldSize(), 0);
            EXPECT_EQ(update->BytesFieldSize(), 0);
        }
        delete update;
        words_->Close();
    }
    auto* update = new TUpdateDictionary(module_.get());
    // With no words table assigned at all the check gives the same error as for a bad layout, and
    // so it does below for a table that has no file.
    EXPECT_EQ(DictionaryCode([&] { update->CheckWordsTable(); }), wiInvalidWordsTable);
    update->SetWordsTable(words_);
    ResetTable(*words_, true);
    EXPECT_EQ(DictionaryCode([&] { update->CheckWordsTable(); }), wiInvalidWordsTable);  // no file
}

TEST_F(WordsTableTest, CheckWordsTableLooksAgainAfterTheTableWasMadeAnew) {
    using platform::ftBlob;
    using platform::ftInteger;
    using platform::ftString;
    const std::vector<std::pair<std::string, platform::TFieldType>> plain = {
        {"Word", ftString}, {"WordCount", ftInteger}, {"BlobSize", ftInteger}, {"BlobData", ftBlob}};
    auto withLikeness = plain;
    withLikeness.emplace_back("Likeness", ftString);
    const struct {
        const char* what;
        std::vector<std::pair<std::string, platform::TFieldType>> fields;
        bool valid;
        int likeSize;
    } steps[] = {
        {"plain", plain, true, 0},
        {"with a likeness field", withLikeness, true, 20},
        {"missing BlobData", {{"Word", ftString}, {"WordCount", ftInteger}, {"BlobSize", ftInteger}}, false, 0},
        {"plain again", plain, true, 0},
    };
    // One dictionary throughout: what it found of the last table must not stand for the next.
    auto* update = new TUpdateDictionary(module_.get());
    update->SetWordsTable(words_);
    // The order of the steps matters. The likeness size has to go from 0 to 20 and back to 0, and
    // the refused table stands between two valid ones, so neither an earlier success nor an
    // earlier failure may show through.
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        words_->Close();
        ResetTable(*words_, true);
        MakeWordsTable(step.fields);
        // The second round checks the same table without a change in between: a repeated call must
        // give the same answer as the first, for a refused table too.
        for (int again = 0; again < 2; ++again) {
            EXPECT_EQ(DictionaryCode([&] { update->CheckWordsTable(); }), step.valid ? 0 : wiInvalidWordsTable);
            if (step.valid) {
                EXPECT_EQ(update->LikeFieldSize(), step.likeSize);
            }
        }
    }
    delete update;
    words_->Close();
}

// The build stores words in upper case, \xE9 becoming \xC9, and splits at the tilde, so ~tilde is
// filed as TILDE. The Properties record thus lies in the middle of the key order and not at an
// end, and code that walks the words has to expect it there.
TEST_F(WordsTableTest, ThePropertiesKeySortsBetweenAsciiWordsAndHighBytesAndIsNoWord) {
    AddText(1, 1, "<p>zebra \xE9t\xE9 apple ~tilde</p>");
    TMakeDictionary* make = ProgramMake();
    make->Execute();
    std::vector<std::string> order;
    words_->First();
    while (!words_->Eof()) {
        order.push_back(words_->FieldByName("Word")->AsString());
        words_->Next();
    }
    const std::vector<std::string> expected = {"APPLE", "TILDE", "ZEBRA", std::string(kPropertiesKey), "\xC9T\xC9"};
    EXPECT_EQ(order, expected);
    auto* update = ProgramUpdate();
    update->ReadProperties();
    // The record exists under this key, as the walk above showed, yet the lookup must not report
    // it as a word. ZEBRAS checks that a lookup wants the whole key and does not settle for the
    // nearest one, ZEBRA.
    EXPECT_FALSE(update->LookupWord(std::string(kPropertiesKey)));
    EXPECT_TRUE(update->LookupWord("ZEBRA"));
    EXPECT_TRUE(update->LookupWord("\xC9T\xC9"));
    EXPECT_FALSE(update->LookupWord("ZEBRAS"));
}

TEST_F(WordsTableTest, PropertiesReadBackWhatTheBuildWrote) {
    AddText(1, 1, "<p>one</p>");
    TMakeDictionary* make = ProgramMake();
    make->SetOmitList({"and", "the"});
    make->Execute();
    auto* update = ProgramUpdate();
    // Before the properties are read, either state will do: the dictionary knows that its
    // properties are stale, or it already has the index field. After ReadProperties the stale
    // status has to be gone.
    EXPECT_TRUE(update->HasStatus(stStaleProperties) || update->IndexFieldName() == "DescriptionID");
    update->ReadProperties();
    EXPECT_FALSE(update->HasStatus(stStaleProperties));
    // This compares the settings as a whole, including the omit list given to the build just
    // before it ran, so a setting that the build failed to store would show here.
    EXPECT_EQ(update->Settings(), make->Settings());
    EXPECT_EQ(update->MinWordLen(), 2);
    EXPECT_EQ(update->Low(), 1);

    // A Properties record without a stream, then none at all.
    ASSERT_TRUE(words_->FindKey({platform::Variant(std::string(kPropertiesKey))}));
    words_->Edit();
    words_->FieldByName("BlobData")->SetAsString("");
    words_->Post();
    // The record is still there, but without a stream it counts as no properties; ReadProperties
    // gives the same error for it as for a record that is gone.
    EXPECT_FALSE(HasProperties(*words_));
    EXPECT_EQ(DictionaryCode([&] { update->ReadProperties(); }), wiPropertiesNotFound);
    // Delete removes the current record, so the table is first placed on the Properties record
    // again.
    ASSERT_TRUE(words_->FindKey({platform::Variant(std::string(kPropertiesKey))}));
    words_->Delete();
    EXPECT_EQ(DictionaryCode([&] { update->ReadProperties(); }), wiPropertiesNotFound);
    // A damaged stream.
    words_->Append();
    words_->FieldByName("Word")->SetAsString(std::string(kPropertiesKey));
    // These are the first two bytes of a valid stream, which begins 03 8D 00, so the first integer
    // breaks off in its middle.
    words_->FieldByName("BlobData")->SetAsString("\x03\x8D");
    words_->Post();
    // HasProperties answers false for a damaged stream as for a missing one. Only ReadProperties
    // tells the two apart, with wiInvalidProperty here and wiPropertiesNotFound above.
    EXPECT_FALSE(HasProperties(*words_));
    EXPECT_EQ(DictionaryCode([&] { update->ReadProperties(); }), wiInvalidProperty);
}

// With Rank and Ranking taken, the first call adds Score and not yet Scoring. The second call
// still finds a free name, the third finds none and returns false without adding anything, which
// leaves 2 + 2 = 4 fields.
TEST(TableHelpers, AddRankFieldTakesTheFirstFreeName) {
    platform::TFieldDefs defs(nullptr);
    defs.Add("Rank", platform::ftInteger);
    defs.Add("Ranking", platform::ftInteger);
    EXPECT_TRUE(AddRankField(defs));
    EXPECT_GE(defs.IndexOf("Score"), 0);
    EXPECT_LT(defs.IndexOf("Scoring"), 0);
    EXPECT_TRUE(AddRankField(defs));
    EXPECT_FALSE(AddRankField(defs));
    EXPECT_EQ(defs.Count(), 4);
}

// The records and values are the data set's to the byte; the indexes hold the same keys in the
// same order, in full pages (the words come in key order: the data set's inserts leave half of
// each page empty), and the table checks out.
TEST_F(WordsTableTest, AppendedWordsAreStoredAsTheDataSetPostsThem) {
    // Lists empty, shorter and longer than BytesData, of one and of many blob blocks.
    auto listOf = [](int i) {
        // The length runs through 0, 37, 74 and so on, starting over below 700: word 18 has 666
        // bytes and word 19 has 3. Words 0, 1 and 19 therefore stay under the 48 bytes of
        // BytesData, and most go well beyond.
        std::string list(static_cast<std::size_t>(i * 37 % 700), '\0');
        // As 7 and 256 share no factor, a list of 256 bytes or more contains each byte value, zero
        // included, so storage that stopped at a zero byte would be noticed.
        for (std::size_t k = 0; k < list.size(); ++k) list[k] = static_cast<char>((i * 31 + k * 7) % 256);
        return list;
    };
    // The numbers run from 10000 to 11020 and so keep five digits, which makes the order of the
    // texts the order of i. The words reach the appender in rising key order only because of this.
    auto wordOf = [](int i) { return "W" + std::to_string(10000 + i * 3); };
    auto fileBytes = [](const std::string& name) {
        std::ifstream in(name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    for (const int bytesSize : {0, 48}) {
        SCOPED_TRACE(bytesSize);
        const std::string tag = std::to_string(bytesSize);
        std::vector<engine::TStrataTable*> tables;
        for (const char* name : {"Appended", "Posted"}) {
            engine::TStrataTable maker;
            maker.SetDatabaseName(folder_);
            maker.SetTableName(name + tag + ".DAT");
            maker.FieldDefs().Add("Word", platform::ftString, 20, true);
            maker.FieldDefs().Add("WordCount", platform::ftInteger);
            maker.FieldDefs().Add("BlobSize", platform::ftInteger);
            maker.FieldDefs().Add("BlobData", platform::ftBlob);
            if (bytesSize > 0) maker.FieldDefs().Add("BytesData", platform::ftBytes, bytesSize);
            maker.FieldDefs().Add("Likeness", platform::ftString, 5);
            maker.IndexDefs().Add("", "Word", platform::ixPrimary | platform::ixUnique);
            maker.IndexDefs().Add("Likeness", "Likeness", 0);
            maker.CreateTable();
            auto* table = new engine::TStrataTable(module_.get());
            table->SetDatabaseName(folder_);
            table->SetTableName(name + tag + ".DAT");
            table->SetExclusive(true);
            table->Open();
            tables.push_back(table);
        }
        engine::TStrataTable& appended = *tables[0];
        engine::TStrataTable& posted = *tables[1];
        // The position -1 tells the appender that the table has no BytesData field; with the field
        // present, Likeness moves from 4 to 5.
        const int bytesPos = bytesSize > 0 ? 4 : -1;
        const int likenessPos = bytesSize > 0 ? 5 : 4;
        // Two transactions each, as a build writes its batches: the first ends on a full leaf of
        // the word index (170 keys of 20 bytes), the second one key past two.
        for (const auto& [from, to] : std::vector<std::pair<int, int>>{{0, 170}, {170, 341}}) {
            appended.Database()->StartTransaction();
            // Each transaction has an appender of its own, so the second must carry on from a
            // table that already holds 170 records and a full leaf. No closing call is made on it:
            // what it appended has to be complete when Commit runs, while the appender still
            // exists.
            TWordsAppender appender(appended, 0, 1, 2, 3, bytesPos, likenessPos);
            for (int i = from; i < to; ++i) {
                const std::string list = listOf(i);
                // The likeness is the first five characters of one of 40 words, W1000 to W1011, so
                // the 341 records share 12 values, and these start over every 40 records. Unlike
                // the word index, this one gets its keys out of order and with many duplicates.
                appender.Append(wordOf(i), i % 9, static_cast<std::int32_t>(list.size()), list, wordOf(i % 40).substr(0, 5));
            }
            appended.Database()->Commit();
            posted.Database()->StartTransaction();
            for (int i = from; i < to; ++i) {
                const std::string list = listOf(i);
                posted.Append();
                std::size_t blobStart = 0;
                // This spells out the split that the appender has to make by itself. The list's
                // first 48 bytes go into BytesData, padded with zeros, and the rest into the blob:
                // 74 bytes give 48 and 26, while 37 bytes give 37 with 11 zeros and an empty blob.
                if (bytesSize > 0) {
                    std::string bytes = list.substr(0, static_cast<std::size_t>(bytesSize));
                    bytes.resize(static_cast<std::size_t>(bytesSize), '\0');
                    posted.Fields()[bytesPos]->SetAsString(bytes);
                    // The smaller of the two keeps substr in range, as it throws when the start
                    // lies beyond the end of a short list.
                    blobStart = std::min(list.size(), static_cast<std::size_t>(bytesSize));
                }
                posted.Fields()[3]->SetAsString(list.substr(blobStart));
                posted.Fields()[0]->SetAsString(wordOf(i));
                posted.Fields()[1]->SetAsInteger(i % 9);
                // BlobSize holds the length of the whole list, not that of the blob, which is what
                // tells padding zeros in BytesData from real ones.
                posted.Fields()[2]->SetAsInteger(static_cast<std::int32_t>(list.size()));
                posted.Fields()[likenessPos]->SetAsString(wordOf(i % 40).substr(0, 5));
                posted.Post();
            }
            posted.Database()->Commit();
        }
        appended.First();
        EXPECT_EQ(appended.RecordCount(), 341);
        auto walk = [&](engine::TStrataTable& table, const std::string& index) {
            table.SetIndexName(index);
            std::vector<std::string> rows;
            // The word and the record number in each row tell records of equal likeness apart, so
            // both tables must also agree on the order among duplicates.
            for (table.First(); !table.Eof(); table.Next())
                rows.push_back(table.Fields()[0]->AsString() + "/" + table.Fields()[likenessPos]->AsString() + "/" +
                               std::to_string(table.RecNo()));
            return rows;
        };
        for (const char* index : {"", "Likeness"}) {
            SCOPED_TRACE(index);
            const std::vector<std::string> rows = walk(appended, index);
            EXPECT_EQ(rows.size(), 341u);
            EXPECT_EQ(rows, walk(posted, index));
        }
        // Both tables are closed before their files are read, so that the comparison sees the
        // final bytes.
        appended.Close();
        posted.Close();
        EXPECT_LT(fileBytes(folder_ + "/Appended" + tag + ".IDX").size(), fileBytes(folder_ + "/Posted" + tag + ".IDX").size());
        // The index file is left out here, since its pages are filled differently in the two
        // tables; the walks above compared its content instead.
        for (const char* extension : {".DAT", ".BLB"}) {
            SCOPED_TRACE(extension);
            std::string a = fileBytes(folder_ + "/Appended" + tag + extension);
            std::string b = fileBytes(folder_ + "/Posted" + tag + extension);
            // A file that cannot be opened reads as an empty string, so without this check two
            // missing files would pass as equal. It also comes before the replacements below,
            // which throw if their offset lies past the end.
            ASSERT_GT(a.size(), engine::HeaderLayout::Description);
            ASSERT_EQ(a.size(), b.size());
            if (std::string(extension) == ".DAT") {
                // The time of the last write is all the two may differ in.
                const std::size_t at = engine::HeaderLayout::LastWriteTime;
                a.replace(at, 8, 8, '\0');
                b.replace(at, 8, 8, '\0');
            }
            // Comparing inside EXPECT_TRUE keeps a failure from printing two whole binary files.
            EXPECT_TRUE(a == b);
        }
        EXPECT_EQ(supervisor::repair::CheckTableFile(folder_ + "/Appended" + tag + ".DAT"), "");
    }
}

// The build makes its words table in one step, with the blob block size given at creation; the
// files are those that creating the table and restructuring it to that block size made (but
// for the header's count of its own writes).
TEST_F(WordsTableTest, AWordsTableCreatedWithItsBlockSizeIsTheRestructuredOne) {
    auto fileBytes = [](const std::string& name) {
        std::ifstream in(name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    struct TShape {
        int bytesSize, likeSize;
        std::uint16_t blockSize;
    };
    for (const TShape& shape : {TShape{0, 5, 64}, TShape{48, 0, 128}, TShape{0, 0, 64}}) {
        const std::string tag = std::to_string(shape.bytesSize) + "_" + std::to_string(shape.likeSize);
        SCOPED_TRACE(tag);
        for (const bool restructure : {true, false}) {
            engine::TStrataTable t;
            t.SetDatabaseName(folder_);
            t.SetTableName((restructure ? "Restructured" : "Created") + tag + ".DAT");
            std::vector<std::pair<std::string, std::pair<platform::TFieldType, int>>> fields = {
                {"Word", {platform::ftString, 20}}, {"WordCount", {platform::ftInteger, 0}},
                {"BlobSize", {platform::ftInteger, 0}}, {"BlobData", {platform::ftBlob, 0}}};
            if (shape.bytesSize > 0) fields.push_back({"BytesData", {platform::ftBytes, shape.bytesSize}});
            if (shape.likeSize > 0) fields.push_back({"Likeness", {platform::ftString, shape.likeSize}});
            for (const auto& [name, type] : fields) t.FieldDefs().Add(name, type.first, type.second, name == "Word");
            // The table to be restructured starts with a named primary index on purpose unlike the
            // other's; the restructure below replaces it with the unnamed one, after which both
            // definitions agree.
            t.IndexDefs().Add(restructure ? "WordIndex" : "", "Word", platform::ixPrimary | platform::ixUnique);
            if (shape.likeSize > 0) t.IndexDefs().Add("Likeness", "Likeness", 0);
            if (!restructure) {
                t.CreateTable(shape.blockSize);
                continue;
            }
            t.CreateTable();
            engine::TRestructureFieldDefs& r = t.RestructureFieldDefs();
            r.Clear();
            int number = 1;
            for (const auto& [name, type] : fields)
                r.Add(name, type.first, static_cast<std::uint16_t>(type.second), name == "Word", "", "", "", "", number++);
            // Clearing drops the Likeness index as well, so it has to be defined again along with
            // the primary one.
            t.IndexDefs().Clear();
            t.IndexDefs().Add("", "Word", platform::ixPrimary | platform::ixUnique);
            if (shape.likeSize > 0) t.IndexDefs().Add("Likeness", "Likeness", 0);
            t.RestructureTable(0, 0, 1, 0, false, "", "", shape.blockSize);
        }
        // The index files can be compared byte for byte here, as no records were added and no
        // pages were filled in different ways.
        for (const char* extension : {".DAT", ".IDX", ".BLB"}) {
            SCOPED_TRACE(extension);
            std::string a = fileBytes(folder_ + "/Restructured" + tag + extension);
            std::string b = fileBytes(folder_ + "/Created" + tag + extension);
            ASSERT_GT(a.size(), 0u);
            ASSERT_EQ(a.size(), b.size());
            if (std::string(extension) == ".DAT") {
                // Besides the time of the last write, the header's change counter differs: it
                // counts header writes, and the restructure made one more.
                const std::size_t at = engine::HeaderLayout::LastWriteTime;
                a.replace(at, 8, 8, '\0');
                b.replace(at, 8, 8, '\0');
                std::uint32_t restructured = 0, created = 0;
                std::memcpy(&restructured, a.data() + engine::HeaderLayout::ChangeCounter, 4);
                std::memcpy(&created, b.data() + engine::HeaderLayout::ChangeCounter, 4);
                // The difference of one is checked before the counters are blanked, so they are
                // not merely ignored: a further header write on either side would fail here.
                EXPECT_EQ(restructured, created + 1);
                a.replace(engine::HeaderLayout::ChangeCounter, 4, 4, '\0');
                b.replace(engine::HeaderLayout::ChangeCounter, 4, 4, '\0');
            }
            EXPECT_TRUE(a == b);
        }
    }
    // A block size no table may have is refused before anything is made.
    engine::TStrataTable t;
    t.SetDatabaseName(folder_);
    t.SetTableName("Refused.DAT");
    t.FieldDefs().Add("Word", platform::ftString, 20, true);
    t.IndexDefs().Add("", "Word", platform::ixPrimary | platform::ixUnique);
    EXPECT_THROW(t.CreateTable(63), std::exception);
    // The refusal must come before the file is created, or a failed call would leave a broken
    // table behind.
    EXPECT_FALSE(std::filesystem::exists(folder_ + "/Refused.DAT"));
}

// An unknown field and a null table both give -1, the value that also stands for an absent field
// in the appender's positions. TableExists is false because this test never builds the words
// table.
TEST_F(WordsTableTest, FieldNumberAndTableExists) {
    EXPECT_EQ(FieldNumber(text_, "Description"), 2);
    EXPECT_EQ(FieldNumber(text_, "Nothing"), -1);
    EXPECT_EQ(FieldNumber(nullptr, "Description"), -1);
    EXPECT_FALSE(TableExists(*words_));
    EXPECT_TRUE(CurrentIndexUnique(*text_));
}

}  // namespace
}  // namespace search::testsupport
