// Every rule of the shipped data's sources stops the generator with the file, the line and the
// rule: one broken fixture per rule.

#include "tests/data/DataTestSupport.h"
#include "tools/datagen/sources/DataGenError.h"
#include "tools/datagen/sources/Dictionary.h"
#include "tools/datagen/Entries.h"
#include "tools/datagen/sources/Norms.h"
#include "tools/datagen/sources/Schema.h"

namespace {

using namespace datatest;

// Feeds broken source files to the generator's readers and checks that each is refused with the
// right file, line and rule. Most cases are rows of one table: a row's source selects the reader,
// and a single loop compares the error thrown with the row. Rules that concern a whole dictionary
// folder have tests of their own, and the limit on entries is tried on a file written by the test.
// In each case reading without an error is itself a failure.
enum class Source { English, Dutch, German, Norms, Schema, Entries };

struct TBadSource {
    const char* file;  // below fixtures/bad
    Source source;
    // Counted from 1. A rule about an entry as a whole, such as its number of sentences, is
    // reported at the entry's headword line, not where the text ends.
    int line;
    const char* rule;  // a part of the message that names the rule
};

const TBadSource kBadSources[] = {
    {"headword-lowercase.txt", Source::English, 3, "\"Dog\" must be one word in capitals (no digits, blanks or hyphens)"},
    {"headword-digit.txt", Source::English, 1, "\"DOG2\" must be one word in capitals"},
    {"headword-hyphen.txt", Source::English, 1, "\"SEA-SHELL\" must be one word in capitals"},
    {"headword-blank.txt", Source::English, 1, "\"DOG HOUSE\" must be one word in capitals"},
    {"headword-long.txt", Source::English, 1, "is longer than 25 characters"},
    {"headword-twice.txt", Source::English, 7, "\"DOG\" appears twice in the file"},
    {"stop-word.txt", Source::English, 1, "\"THE\" is a stop word or function word"},
    {"function-word-nl.txt", Source::Dutch, 1, "\"HET\" is a stop word or function word"},
    {"function-word-de.txt", Source::German, 1, "\"DER\" is a stop word or function word"},
    {"outside-cp1252.txt", Source::English, 2, "character U+2192 (\"\xE2\x86\x92\") is not in Windows-1252"},
    {"invalid-utf8.txt", Source::English, 2, "the text is not valid UTF-8"},
    {"one-sentence.txt", Source::English, 1, "has 1 sentences: 2 to 5, or one with a \"see:\" line"},
    {"six-sentences.txt", Source::English, 1, "has 6 sentences"},
    {"three-paragraphs.txt", Source::English, 1, "has more than two paragraphs"},
    {"no-explanation.txt", Source::English, 1, "\"DOG\" has no explanation"},
    {"two-empty-lines.txt", Source::English, 5, "paragraphs are separated by exactly one empty line"},
    {"no-empty-line-before-entry.txt", Source::English, 3, "an empty line must end the entry"},
    {"text-before-entry.txt", Source::English, 2, "an entry must begin with a \"@HEADWORD\" line"},
    {"comment-inside.txt", Source::English, 4, "comments stand only at the top of the file"},
    {"see-late.txt", Source::English, 3, "the \"see:\" line comes right after the headword"},
    {"see-malformed.txt", Source::English, 2, "\"sea shell\" must be one word in capitals"},
    {"norms-header.csv", Source::Norms, 1, "the first line must be \"block,item,category,male,female\""},
    {"norms-missing-key.csv", Source::Norms, 14, "the charts' 41 keys in order: expected 3,331, found 3,332"},
    {"norms-short.csv", Source::Norms, 41, "the file ends after 40"},
    {"norms-extra.csv", Source::Norms, 43, "expected the end of the file, found 8,801"},
    {"norms-negative.csv", Source::Norms, 19, "the male and female counts must be whole numbers from 0"},
    {"norms-long-category.csv", Source::Norms, 6, "a category has 1 to 20 characters"},
    {"norms-four-values.csv", Source::Norms, 33, "a norm line has five values"},
    {"schema-unknown-type.txt", Source::Schema, 2, "unknown field type \"decimal\""},
    {"schema-index-field.txt", Source::Schema, 3, "the index names no field of the table: \"B\""},
    {"schema-string-size.txt", Source::Schema, 2, "a string field needs a size from 1 to 250"},
    {"schema-no-primary.txt", Source::Schema, 3, "the primary index comes first, and only once"},
    {"schema-row-field.txt", Source::Schema, 4, "the table has no field \"B\""},
    {"entries-date.txt", Source::Entries, 1, "the date is no day of the calendar"},
    {"entries-time.txt", Source::Entries, 1, "the time is no time of day"},
    {"entries-kind.txt", Source::Entries, 1, "an entry begins with \"@DREAM YYYY-MM-DD [HH:MM]\""},
    {"entries-lucid.txt", Source::Entries, 2, "\"lucid\" takes a number from 0 to 4"},
    {"entries-setting.txt", Source::Entries, 2, "unknown setting \"mood\""},
    {"entries-title.txt", Source::Entries, 2, "a title has at most 80 characters"},
    {"entries-empty.txt", Source::Entries, 1, "the entry has no text"},
};

// The results are dropped, as only the error matters to the caller. The numbers 1, 2 and 3 are the
// language IDs of English, Dutch and German; they must fit the fixture, because the function words
// in the table belong to a language.
void Read(const std::string& file, Source source) {
    switch (source) {
        case Source::English: datagen::ReadDictionary(file, 1); break;
        case Source::Dutch: datagen::ReadDictionary(file, 2); break;
        case Source::German: datagen::ReadDictionary(file, 3); break;
        case Source::Norms: datagen::ReadNorms(file); break;
        case Source::Schema: datagen::ReadSchemaFile(file); break;
        case Source::Entries: datagen::ReadEntries(file); break;
    }
}

TEST(BadSources, EachBrokenRuleNamesFileLineAndRule) {
    for (const TBadSource& bad : kBadSources) {
        const std::string file = Fixtures() + "/bad/" + bad.file;
        SCOPED_TRACE(bad.file);
        try {
            Read(file, bad.source);
            // Reached only when the reader threw nothing. It records the failure and lets the loop
            // go on to the next row, whereas an exception of another type would leave the loop and
            // skip the remaining rows.
            ADD_FAILURE() << "accepted";
        } catch (const datagen::EDataGenError& e) {
            EXPECT_EQ(e.File(), file);
            EXPECT_EQ(e.Line(), bad.line);
            const std::string message = e.what();
            // rfind with start position 0 can match only at the beginning, so this asks whether
            // the message starts with the path, the line and a colon, as in "stop-word.txt:1: "
            // after its folder.
            EXPECT_EQ(message.rfind(file + ":" + std::to_string(bad.line) + ": ", 0), 0u) << message;
            // A search for a part, so a row may quote just enough of the message to tell its rule
            // from the others.
            EXPECT_NE(message.find(bad.rule), std::string::npos) << message;
        }
    }
}

// The link is in the Dutch file but its target must be in the English one, so the case needs a
// folder with both and goes through ReadDictionaries instead of the table.
TEST(BadSources, SeeWordsMustBeEnglishHeadwords) {
    try {
        datagen::ReadDictionaries(Fixtures() + "/bad/see-unknown");
        ADD_FAILURE() << "accepted";
    } catch (const datagen::EDataGenError& e) {
        EXPECT_EQ(e.Line(), 2);
        EXPECT_NE(std::string(e.what()).find("nl.txt:2: the \"see:\" word \"WOLF\" is no English headword"),
                  std::string::npos)
            << e.what();
    }
}

TEST(BadSources, EveryLanguageNeedsItsFile) {
    try {
        // This folder holds the single broken fixtures and must never get an en.txt of its own, or
        // the expected error would not come. The message has no line number, since no line was
        // read.
        datagen::ReadDictionaries(Fixtures() + "/bad");
        ADD_FAILURE() << "accepted";
    } catch (const datagen::EDataGenError& e) {
        EXPECT_NE(std::string(e.what()).find("bad/en.txt: the file cannot be read"), std::string::npos) << e.what();
    }
}

// A suite of its own, because GoogleTest does not allow TEST and TEST_F under one suite name; the
// base class supplies the temporary folder.
class BadDictionarySize : public DataTest {};

// The limit matches the ID blocks: English starts at 1 and Dutch at 501, so entry 501 of the
// English file would take the first Dutch ID.
TEST_F(BadDictionarySize, FiveHundredEntriesAreTheMostALanguageHolds) {
    const auto write = [&](int entries) {
        std::string text;
        for (int i = 0; i < entries; ++i) {
            std::string word = "W";
            // Writes i in base 26 with the lowest digit first, in letters only because headwords
            // may hold no digits. The size test makes the loop run once for 0: 0 gives "WA", 25
            // "WZ", 26 "WAB" and 499 "WFT". No two numbers give the same word, so the rule against
            // duplicates is not hit first.
            for (int k = i; k > 0 || word.size() == 1; k /= 26) word += static_cast<char>('A' + k % 26);
            // Two sentences, since one alone would need a "see:" line, and an empty line to end
            // the entry: three lines per entry.
            text += "@" + word + "\nOne sentence. Another one.\n\n";
        }
        WriteText(Path("en.txt"), text);
    };
    write(500);
    EXPECT_EQ(datagen::ReadDictionary(Path("en.txt"), 1).Entries.size(), 500u);
    write(501);
    try {
        datagen::ReadDictionary(Path("en.txt"), 1);
        ADD_FAILURE() << "accepted";
    } catch (const datagen::EDataGenError& e) {
        EXPECT_EQ(e.Line(), 1 + 500 * 3);
        EXPECT_NE(std::string(e.what()).find("more than 500 entries"), std::string::npos);
    }
}

}  // namespace
