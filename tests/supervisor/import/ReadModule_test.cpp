// The import reader's grammar: which events a marked-up document gives, dream by dream.
#include "supervisor/import/ReadModule.h"

#include "platform/core/time/DateTime.h"
#include "platform/core/files/Streams.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using namespace supervisor;

namespace {

// "D:<date text>" for a date read, "E:<date text>" for a rejected date, "<ID>:<text>" for a part.
std::vector<std::vector<std::string>> ReadAll(TReadModule& reader) {
    std::vector<std::vector<std::string>> dreams;
    std::vector<std::string>* current = nullptr;
    // The handlers capture locals of ReadAll by reference, so they are good only during this call.
    // To parse the same reader again, call ReadAll again, which connects new ones.
    reader.OnDreamPartFound = [&](std::uint8_t id, const std::string& text) {
        current->push_back(std::to_string(id) + ":" + text);
    };
    // The decoded date is dropped here; the date tests further down check its value.
    reader.OnDreamDateFound = [&](bool error, platform::TDateTime, const std::string& text) {
        current->push_back((error ? "E:" : "D:") + text);
    };
    for (int i = 0; i < reader.DreamCount(); ++i) {
        // The entry is added before the pointer is taken, because growing the vector may move its
        // elements. A dream that fires no event still leaves an empty list, so positions match
        // dream numbers.
        dreams.emplace_back();
        current = &dreams.back();
        reader.ParseDream(i);
    }
    return dreams;
}

// Replaces every "^p" in Text by Break.
std::string Breaks(std::string text, const std::string& lineBreak) {
    // The search goes on behind the inserted break. With CR LF, "a^pb" matches at 1, becomes four
    // characters, and the next search starts at 3.
    for (std::size_t at = text.find("^p"); at != std::string::npos; at = text.find("^p", at + lineBreak.size()))
        text.replace(at, 2, lineBreak);
    return text;
}

// The wizard's defaults: start "[dream]^p"; date "^p^p", time unused, title "^p^p",
// description "^p^p^p", notes ";".
void SetDefaults(TReadModule& reader, const std::string& lineBreak) {
    // SetPart takes the place in the order, the part and the text that ends it. Breaks is needed
    // because the reader gets real line breaks here, not "^p".
    reader.SetPart(1, dpDate, Breaks("^p^p", lineBreak));
    // An empty terminator takes the part out of the grammar, so the title follows the date
    // directly.
    reader.SetPart(2, dpTime, "");
    reader.SetPart(3, dpTitle, Breaks("^p^p", lineBreak));
    // Three breaks, so that one empty line, which is two breaks, can stand inside a description
    // without ending it.
    reader.SetPart(4, dpDescription, Breaks("^p^p^p", lineBreak));
    reader.SetPart(5, dpNotes, ";");
    reader.SetDateFormat("mm-dd-yy");
}

// The expected texts use "^p" as well and are converted together with the document, so one table
// serves both line breaks.
struct GrammarCase {
    const char* name;
    const char* document;  // "^p" is the line break
    std::vector<std::vector<std::string>> expected;
};

}  // namespace

TEST(ReadModule, GrammarWithTheWizardsDefaults) {
    // Each part takes the text up to its terminator. In the case with the empty title,
    // "01-05-03^p^p^p^pText" gives the date, then at once another "^p^p", so the title is empty
    // and "Text" goes to the description. With no terminator left, as in "Title and^pall the
    // rest", the part takes everything and later parts get nothing.
    const std::vector<GrammarCase> cases = {
        {"two dreams",
         "[dream]^p01-02-03^p^pFlying^p^pI flew^pover the sea.^p^p^p"
         "[dream]^p01-03-03^p^pFalling^p^pI fell.^p^p^p",
         {{"D:01-02-03", "3:Flying", "4:I flew^pover the sea."}, {"D:01-03-03", "3:Falling", "4:I fell."}}},
        {"preamble is ignored, the last dream runs to the end",
         "My dreams, typed up.^p^p[dream]^p01-02-03^p^pA^p^pdescription to the end",
         {{"D:01-02-03", "3:A", "4:description to the end"}}},
        {"missing title terminator: the title takes the rest, nothing after it",
         "[dream]^p01-02-03^p^pTitle and^pall the rest",
         {{"D:01-02-03", "3:Title and^pall the rest"}}},
        {"an empty part fires nothing, an empty date no date event",
         "[dream]^p^p^pTitle^p^pText^p^p^p[dream]^p01-05-03^p^p^p^pText^p^p^p",
         {{"3:Title", "4:Text"}, {"D:01-05-03", "4:Text"}}},
        {"the token in capitals is found",
         "[DREAM]^p01-02-03^p^pT^p^pD^p^p^p[Dream]^p01-03-03^p^pU^p^pE^p^p^p",
         {{"D:01-02-03", "3:T", "4:D"}, {"D:01-03-03", "3:U", "4:E"}}},
        {"notes follow the description up to their terminator, the remainder is ignored",
         "[dream]^p01-02-03^p^pT^p^pD^p^p^pmy notes;ignored",
         {{"D:01-02-03", "3:T", "4:D", "5:my notes"}}},
        {"a rejected date is reported with its text",
         "[dream]^p 02-30-03 ^p^pT^p^pD^p^p^p",
         {{"E:02-30-03", "3:T", "4:D"}}},
        {"no start token: no dreams", "01-02-03^p^pT^p^pD", {}},
    };
    for (const std::string lineBreak : {"\r\n", "\n"}) {
        for (const GrammarCase& c : cases) {
            TReadModule reader;
            SetDefaults(reader, lineBreak);
            reader.LoadText(std::make_unique<platform::TStringStream>(Breaks(c.document, lineBreak)));
            // True also for the case without a start token: FindDreams reports that the search
            // could be made, and DreamCount tells how many dreams it found. Only the empty token,
            // tested below, gives false.
            ASSERT_TRUE(reader.FindDreams(Breaks("[dream]^p", lineBreak)));
            std::vector<std::vector<std::string>> expected = c.expected;
            for (auto& dream : expected)
                for (auto& part : dream) part = Breaks(part, lineBreak);
            EXPECT_EQ(ReadAll(reader), expected) << c.name << (lineBreak == "\n" ? " (LF)" : " (CR LF)");
        }
    }
}

TEST(ReadModule, ATokenAcrossABlockEnd) {
    TReadModule reader;
    SetDefaults(reader, "\n");
    std::string document;
    // Dreams 0 to 9 are 8 + 10 + 9 + 7 = 34 bytes long, so against blocks of 16 each starts 2
    // bytes further on. Dream 5 starts at 170, and its 8-byte token crosses the block end at 176.
    for (int i = 0; i < 40; ++i) document += "[dream]\n01-02-03\n\nTitle " + std::to_string(i) + "\n\nText\n\n\n";
    reader.LoadText(std::make_unique<platform::TStringStream>(document));
    reader.Text().SetBufferSize(16);  // every token and terminator meets block ends somewhere
    ASSERT_TRUE(reader.FindDreams("[dream]\n"));
    // Must hold before the loop below, which indexes the list up to 39.
    ASSERT_EQ(reader.DreamCount(), 40);
    const auto dreams = ReadAll(reader);
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(dreams[static_cast<std::size_t>(i)],
                  (std::vector<std::string>{"D:01-02-03", "3:Title " + std::to_string(i), "4:Text"}));
}

TEST(ReadModule, OrderAndSkippedParts) {
    TReadModule reader;
    // Notes first, then date; time and title skipped by an empty terminator; description last.
    reader.SetPart(1, dpNotes, "|");
    reader.SetPart(2, dpDate, "|");
    // The two skipped places sit between date and description, so the text after the date's "|"
    // must go straight to the description.
    reader.SetPart(3, dpTime, "");
    reader.SetPart(4, dpTitle, "");
    reader.SetPart(5, dpDescription, "|");
    reader.SetDateFormat("dd/mm/yyyy");
    // In the first dream "rest" follows the last terminator and is dropped. In the second "x" is
    // no date and gives an error event, yet parsing goes on, and "d2" ends with the document
    // instead of a "|".
    reader.LoadText(std::make_unique<platform::TStringStream>("#n1|31/12/2001|d1|rest#n2|x|d2"));
    ASSERT_TRUE(reader.FindDreams("#"));
    EXPECT_EQ(ReadAll(reader), (std::vector<std::vector<std::string>>{{"5:n1", "D:31/12/2001", "4:d1"},
                                                                       {"5:n2", "E:x", "4:d2"}}));
    // A place with ID 0 ends the order.
    reader.SetPart(2, dpNone, "|");
    // The dreams are not searched again: ParseDream uses the parts as set at the time of the call.
    // Place 2 now ends the order, so only the notes in place 1 are read, although places 3 to 5
    // are still set.
    EXPECT_EQ(ReadAll(reader), (std::vector<std::vector<std::string>>{{"5:n1"}, {"5:n2"}}));
}

TEST(ReadModule, AnEmptyTokenFindsNothing) {
    TReadModule reader;
    reader.LoadText(std::make_unique<platform::TStringStream>("[dream]x"));
    // An empty token is refused with false and leaves no dreams, unlike a token that merely
    // doesn't occur.
    EXPECT_FALSE(reader.FindDreams(""));
    EXPECT_EQ(reader.DreamCount(), 0);
    EXPECT_STREQ(TReadModule::NoStartTokenMessage, "Please set a token for indicating the start of a dream.");
}

TEST(ReadModule, UnconnectedEventsAreAProgrammingError) {
    TReadModule reader;
    reader.LoadText(std::make_unique<platform::TStringStream>("#a;"));
    // Finding dreams needs no handlers; only parsing them does.
    ASSERT_TRUE(reader.FindDreams("#"));
    // Whoever calls ParseDream must connect the events first; a missing handler raises an
    // exception and is not passed over in silence.
    EXPECT_THROW(reader.ParseDream(0), platform::Exception);
}

TEST(ReadModule, DatesInTheEightFormats) {
    // A year of 0 marks a text that must be rejected; month and day then play no part.
    struct DateCase {
        const char* format;
        const char* text;
        int year, month, day;  // 0: rejected
    };
    // Two-digit years: 03 in the window of this year - 89 .. this year + 10.
    const std::vector<DateCase> cases = {
        {"mm-dd-yy", "12-31-03", 2003, 12, 31},   {"mm-dd-yyyy", "12-31-1999", 1999, 12, 31},
        {"mm/dd/yy", "02/01/03", 2003, 2, 1},     {"mm/dd/yyyy", "02/01/2003", 2003, 2, 1},
        {"dd-mm-yy", "31-12-03", 2003, 12, 31},   {"dd-mm-yyyy", "01-02-2003", 2003, 2, 1},
        {"dd/mm/yy", "01/02/03", 2003, 2, 1},     {"dd/mm/yyyy", "29/02/2004", 2004, 2, 29},
        {"mm-dd-yy", "12/31/03", 0, 0, 0},        // wrong separator
        {"mm-dd-yy", "02-30-03", 0, 0, 0},        {"dd/mm/yyyy", "29/02/2003", 0, 0, 0},
    };
    for (const DateCase& c : cases) {
        TReadModule reader;
        reader.SetPart(1, dpDate, ";");
        // The spaces around the format are deliberate: the next line expects them to be trimmed
        // away.
        reader.SetDateFormat(std::string(" ") + c.format + " ");
        EXPECT_EQ(reader.DateFormat(), c.format);
        reader.LoadText(std::make_unique<platform::TStringStream>(std::string("#") + c.text + ";"));
        ASSERT_TRUE(reader.FindDreams("#"));
        // The starting values make a missing event visible: without one, error stays false and
        // fails the rejected cases, and date stays 0 and fails the others.
        bool error = false;
        platform::TDateTime date = 0;
        // Does nothing, but is connected because parsing expects its events to have handlers.
        reader.OnDreamPartFound = [](std::uint8_t, const std::string&) {};
        reader.OnDreamDateFound = [&](bool e, platform::TDateTime d, const std::string&) { error = e, date = d; };
        reader.ParseDream(0);
        // For a rejected text only the error flag is checked, not the date that comes with it.
        if (c.year == 0) {
            EXPECT_TRUE(error) << c.format << " " << c.text;
        } else {
            EXPECT_FALSE(error) << c.format << " " << c.text;
            EXPECT_EQ(date, platform::EncodeDate(c.year, c.month, c.day))
                << c.format << " " << c.text;
        }
    }
}

TEST(ReadModule, TwoDigitYearsAtTheWindowsEdges) {
    int thisYear = 0, month = 0, day = 0;
    // The expected years are worked out from today's date, because the window moves along with the
    // current year.
    platform::DecodeDate(platform::Date(), thisYear, month, day);
    // Sends a two-digit year through a whole parse and returns the four-digit year the reader made
    // of it.
    auto read = [](int twoDigits) {
        TReadModule reader;
        reader.SetPart(1, dpDate, ";");
        reader.SetDateFormat("dd-mm-yy");
        char text[16];
        // The leading zero matters: year 5 must be written "05" to fit the "yy" of the format.
        std::snprintf(text, sizeof text, "#01-06-%02d;", twoDigits);
        reader.LoadText(std::make_unique<platform::TStringStream>(text));
        reader.FindDreams("#");
        platform::TDateTime date = -1;
        reader.OnDreamPartFound = [](std::uint8_t, const std::string&) {};
        reader.OnDreamDateFound = [&](bool, platform::TDateTime d, const std::string&) { date = d; };
        reader.ParseDream(0);
        int y = 0, m = 0, d = 0;
        platform::DecodeDate(date, y, m, d);
        return y;
    };
    // From 89 years before this year to 10 years after it.
    EXPECT_EQ(read((thisYear + 10) % 100), thisYear + 10);
    // In 2025, for example, "35" is read as 2035, but "36" would lie 11 years ahead and becomes
    // 1936. The window is 89 + 1 + 10 = 100 years wide, so each two-digit year has exactly one
    // meaning.
    EXPECT_EQ(read((thisYear + 11) % 100), thisYear - 89);
}

TEST(ReadModule, TheShippedExampleWithTheWizardsDefaults) {
    TReadModule reader;
    SetDefaults(reader, "\r\n");
    // Opened for reading only and without denying others access, so the shipped file stays
    // untouched.
    reader.LoadText(std::make_unique<platform::TFileStream>(std::string(DRAVONA_DIST_DIR) + "/Examples/Dreams.txt",
                                                            platform::fmOpenRead | platform::fmShareDenyNone));
    // The token and the defaults above both use CR LF; the example is found only if its line
    // breaks are the same.
    ASSERT_TRUE(reader.FindDreams("[dream]\r\n"));
    const auto dreams = ReadAll(reader);
    ASSERT_EQ(dreams.size(), 3u);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"D:09-02-25", "3:The orchard under the snow"},
        {"D:09-05-25", "3:Missing the ferry"},
        {"D:09-11-25", "3:Library of tides"}};
    for (std::size_t i = 0; i < 3; ++i) {
        // Date, title and description, with no notes. Being an ASSERT, it protects the indexing
        // below.
        ASSERT_EQ(dreams[i].size(), 3u) << i;
        EXPECT_EQ(dreams[i][0], expected[i].first);
        EXPECT_EQ(dreams[i][1], expected[i].second);
        // rfind from position 0 can match only at the start, so this asks whether the event is the
        // description.
        EXPECT_EQ(dreams[i][2].rfind("4:", 0), 0u);
        // Three breaks in a row are the description's terminator, so they must not turn up inside
        // its text.
        EXPECT_EQ(dreams[i][2].find("\r\n\r\n\r\n"), std::string::npos);
    }
    // The first description keeps its one empty line.
    EXPECT_NE(dreams[0][2].find("turned around.\r\n\r\nAt the far gate"), std::string::npos);
}

TEST(ReadModule, ASearchStatusHandlerCannotCutTheDreamsShort) {
    TReadModule reader;
    std::string document;
    for (int i = 0; i < 3000; ++i) document += "#d;";
    reader.LoadText(std::make_unique<platform::TStringStream>(document + "x"));
    int reports = 0;
    // Asks to cancel at every report. FindDreams must still return all dreams, since a search
    // stopped halfway would import only part of a document without a word.
    reader.Text().OnSearchStatus = [&](int, bool& cancelled) { ++reports, cancelled = true; };
    ASSERT_TRUE(reader.FindDreams("#"));
    EXPECT_EQ(reader.DreamCount(), 3000);
    // FindText takes the start position in this variable and returns the place of the match in it.
    int pos = 0;
    EXPECT_TRUE(reader.Text().FindText(pos, "x", journal::frDown));
    // 3000 times the three characters "#d;" come before the "x".
    EXPECT_EQ(pos, 9000);
    // Proves that the handler was really called; without reports the checks above would say
    // nothing about cancelling.
    EXPECT_GT(reports, 1);
}
