// The dictionary exchange file: the writer's layout byte for byte, the classification of markers,
// reading entries back, and files that were not written by the writer.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "journal/dictionary/HTMLExporter.h"
#include "journal/dictionary/HTMLImporter.h"
#include "journal/shared/UiHooks.h"
#include "tests/journal/dictionary/ExchangeGolden.h"
#include "tests/support/Watchdog.h"
#include "platform/core/files/FileError.h"
#include "platform/core/files/WinFile.h"

using namespace journal;
namespace fs = std::filesystem;

using journaltest::kGolden;

namespace {

// Gives each test a folder of its own, named after the process and the test, so that test programs
// running side by side do not touch each other's files. Write and Path hand out full names in it,
// which the tests pass on to the writer or the reader.
class ExchangeFormatTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() /
                  ("dravona-exchange-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an earlier run with the same process number may have left behind; a folder
        // that does not exist is no error here.
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    std::string Path(const std::string& name) const { return (folder_ / name).string(); }
    // Binary mode keeps every byte as given, which matters for the "\r\n" and the non-ASCII bytes
    // in the tests. The temporary stream is closed at the end of its statement, so the file is
    // complete when its name is returned.
    std::string Write(const std::string& name, const std::string& content) const {
        std::ofstream(folder_ / name, std::ios::binary) << content;
        return Path(name);
    }
    // Reads in binary so that line ends are compared as they stand in the file. A file that cannot
    // be opened reads as an empty string.
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }

    fs::path folder_;
};

// What a reader delivers for one entry and language.
struct TDelivered {
    std::string Word;
    std::vector<std::pair<std::string, std::string>> Descriptions;  // sub-title, text
    std::vector<std::pair<std::string, std::string>> Analyses;
};

// Collects what the reader reports through its events. The handlers refer to this call's local
// result, so they are set anew for every entry, and the result is complete once ReadEntry returns.
// OnList is left alone: a test that wants lists sets it before calling this.
TDelivered ReadOne(THTMLImporter& reader, int index, const std::string& lang) {
    TDelivered delivered;
    reader.OnEntry = [&](TJournalChapter&) { delivered.Word = reader.EntryWord(); };
    reader.OnDescriptionText = [&](TJournalChapter&, const std::string& sub, const std::string& text) {
        delivered.Descriptions.emplace_back(sub, text);
    };
    reader.OnAnalysisText = [&](TJournalChapter&, const std::string& sub, const std::string& text) {
        delivered.Analyses.emplace_back(sub, text);
    };
    reader.ReadEntry(index, lang);
    return delivered;
}

// The names come back in the order the reader lists them, and an index out of range gives an empty
// result.
std::vector<std::string> Languages(THTMLImporter& reader, int index) {
    platform::TStringList list;
    reader.GetLanguages(index, list);
    std::vector<std::string> result;
    for (int i = 0; i < list.Count(); ++i) result.push_back(list.Strings(i));
    return result;
}

// Writes one entry in the order the writer needs: heading, opened section with its first text,
// links, end. An empty link list leaves no Links sub-section, as reading EGG back shows.
void WriteSymbol(TSymbolHTMLExporter& writer, const std::string& word, const std::string& text,
                 std::initializer_list<std::string_view> links) {
    writer.WriteSymbolHeading(word);
    writer.BeginSymbol(writer.SubSectionHeader("Description") + "\r\n" + text, "EN");
    platform::TStringList list;
    list.AddStrings(links);
    writer.WriteLinks(&list);
    writer.EndSymbol();
}

// Writes the three entries behind kGolden and answers the file's name. Several tests build on
// these exact words, texts and links, so a change here must be matched in kGolden and in the
// reader's expectations.
std::string WriteGolden(const std::string& path) {
    TSymbolHTMLExporter writer;
    writer.SetFileName(path);
    EXPECT_TRUE(writer.Open("Kitchen Words", "Dravona Suite 3.0", "Ann", "", ""));
    // The markup and the bare "&" are in the text to show that it comes back from the reader
    // unchanged.
    WriteSymbol(writer, "CAF\xC9", "Less <b>than</b> & more", {"DOG"});
    WriteSymbol(writer, "DOG", "A dog.", {"CAF\xC9", "EGG"});
    WriteSymbol(writer, "EGG", "Line one\r\nline two", {});
    writer.Close();
    return path;
}

TEST_F(ExchangeFormatTest, WriterLaysOutTheFileByteForByte) {
    const std::string path = WriteGolden(Path("kitchen.html"));
    EXPECT_EQ(Read(path), kGolden);
}

TEST_F(ExchangeFormatTest, WriterReplacesAnExistingFileAndRefusesAnEmptyName) {
    // The old content is long, 100,000 bytes, so that a writer that only wrote over the start of
    // the file would leave x's behind the new text.
    Write("kitchen.html", std::string(100000, 'x'));
    EXPECT_EQ(Read(WriteGolden(Path("kitchen.html"))), kGolden);

    TSymbolHTMLExporter writer;
    // SetFileName was not called, so Open answers false instead of raising, and the calls after it
    // must do nothing.
    EXPECT_FALSE(writer.Open("T", "G", "A", "", ""));
    writer.WriteSymbolHeading("X");  // nothing open: nothing happens
    writer.Close();
    EXPECT_FALSE(writer.IsOpen());
}

TEST_F(ExchangeFormatTest, WriterRaisesAFailedWriteAndReleasesTheFile) {
    TSymbolHTMLExporter writer;
    writer.SetFileName(Path("full.html"));
    ASSERT_TRUE(writer.Open("T", "G", "A", "", ""));
    platform::TFileFaults full;
    full.DiskFull = true;
    // The disk becomes full only after Open has succeeded, so the failure falls into Close, which
    // has to write what is still waiting.
    platform::TFileFaultScope faults(full);
    EXPECT_THROW(writer.Close(), platform::EFileError);
    // Close raises the error and still lets go of the file, so a caller who catches it has nothing
    // left to close.
    EXPECT_FALSE(writer.IsOpen());
}

TEST_F(ExchangeFormatTest, ReaderGetsBackWhatTheWriterWrote) {
    THTMLImporter reader;
    // The mode has to be set before the file name, because SetFileName already loads and scans the
    // file. With true the reader looks for the Symbol markers, without it for the Diary ones.
    reader.SetMode(true);
    reader.SetFileName(WriteGolden(Path("kitchen.html")));
    EXPECT_EQ(reader.Author(), "Ann");
    EXPECT_EQ(reader.Title(), "Kitchen Words");
    ASSERT_EQ(reader.ChapterCount(), 3);

    EXPECT_EQ(Languages(reader, 0), std::vector<std::string>{"EN"});
    TDelivered cafe = ReadOne(reader, 0, "EN");
    EXPECT_EQ(cafe.Word, "CAF\xC9");
    // Links are delivered as one more description under the sub-title "Links", after the real
    // text, so a caller must tell the two apart by the sub-title.
    ASSERT_EQ(cafe.Descriptions.size(), 2u);
    EXPECT_EQ(cafe.Descriptions[0], (std::pair<std::string, std::string>{"Description", "Less <b>than</b> & more"}));
    EXPECT_EQ(cafe.Descriptions[1], (std::pair<std::string, std::string>{"Links", "See also: <A href=\"#DOG\">DOG</A>"}));
    EXPECT_TRUE(cafe.Analyses.empty());

    TDelivered egg = ReadOne(reader, 2, "EN");
    EXPECT_EQ(egg.Word, "EGG");
    // EGG was written without links, so only its text arrives, with the line break inside it kept.
    ASSERT_EQ(egg.Descriptions.size(), 1u);
    EXPECT_EQ(egg.Descriptions[0].second, "Line one\r\nline two");

    // Another language: the entry is named, but nothing is delivered.
    TDelivered other = ReadOne(reader, 1, "NL");
    EXPECT_EQ(other.Word, "DOG");
    EXPECT_TRUE(other.Descriptions.empty());

    // The entries are numbered 0 to 2; an index on either side of that range is answered with
    // false, not with an exception.
    EXPECT_FALSE(reader.ReadEntry(3, "EN"));
    EXPECT_FALSE(reader.ReadEntry(-1, "EN"));
    platform::TStringList list;
    EXPECT_FALSE(reader.GetLanguages(3, list));
}

// One comment as it stands in a file (up to, not including, its ">") and what the Symbol family
// makes of it.
struct TMarkerCase {
    const char* Text;
    // 1 starts an entry, 2 a section, 3 names a sub-section, 4 starts its text, 5 is a list, 6
    // ends an entry; 0 is a comment that is no marker of the family.
    int Kind;
    // In upper case for a section, as written for a sub-section, and the whole SymbolID="..." part
    // for an entry.
    const char* Key;
    // The language in upper case; empty when there is none or its closing quote is missing.
    const char* Value;
};

TEST(ExchangeMarkers, SymbolFamilyClassification) {
    // The blank before the closing dashes counts. Without it an entry loses its last quote
    // (SymbolID="X) and SymbolEnd or SubSectionGo is no marker at all. Quotes count too: in
    // SectionStart=Description Lang="en" the key runs on to the first quote and becomes
    // DESCRIPTION LANG=, with no language left. Upper and lower case make no difference to the
    // kind.
    const TMarkerCase cases[] = {
        {"<!-- Symbol: SymbolID=\"CAT\" --", 1, "SymbolID=\"CAT\"", ""},
        {"<!-- Symbol: SymbolID=\"X\"--", 1, "SymbolID=\"X", ""},
        {"<!-- Symbol: SectionStart=\"Description\" Lang=\"en\" --", 2, "DESCRIPTION", "EN"},
        {"<!-- Symbol: SectionStart=\"Description\" Lang=\"en --", 2, "DESCRIPTION", ""},
        {"<!-- Symbol: SectionStart=\"Description --", 2, "", ""},
        {"<!-- Symbol: SectionStart=Description Lang=\"en\" --", 2, "DESCRIPTION LANG=", ""},
        {"<!-- Symbol: SubSectionStart=\"Links\" --", 3, "Links", ""},
        {"<!-- Symbol: SubSectionGo --", 4, "", ""},
        {"<!-- symbol: subsectiongo --", 4, "", ""},
        {"<!--Symbol:SubSectionGo Lang=\"nl\" --", 4, "", "NL"},
        {"<!-- Symbol: SymbolEnd --", 6, "", ""},
        {"<!-- Symbol: SymbolEnd--", 0, "", ""},
        {"<!-- Symbol: SubSectionGo--", 0, "", ""},
        {"<!-- Symbol: SubSectionGo ", 4, "", ""},  // ended by the "<" of a following comment
        {"<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\"", 0, "", ""},
        {"<!-- This is an automatically generated document. Leave all comments\r\n"
         "     starting with \"Diary:\" or \"Symbol:\" where they are. --", 0, "", ""},
        {"<!-- Diary: SectionStart=\"Description\" Lang=\"en\" --", 0, "", ""},
        {"<!-- Symbol: =", 0, "", ""},
        {"<!-- Symbol:", 0, "", ""},
        {"<!", 0, "", ""},
    };
    TChapterList list;
    list.SetSymbol(true);
    for (const TMarkerCase& c : cases) {
        // A fresh marker for every case, so that no key or value of the case before can pass for a
        // result.
        TJournalComment marker;
        list.ParseComment(marker, c.Text);
        EXPECT_EQ(marker.Kind, c.Kind) << c.Text;
        EXPECT_EQ(marker.Key, c.Key) << c.Text;
        EXPECT_EQ(marker.Value, c.Value) << c.Text;
    }
}

// Where each comment of a text starts: a comment ends at the first ">" or "<" after its "<!", so
// several comments may end before one ">", and one without either ends the scan.
TEST(ExchangeMarkers, CommentsEndAtTheNextCloseOrOpen) {
    // In the first case the comment at 0 is ended by the "<" at 3, the one at 3 by the ">" at 6,
    // and the one at 8 by the last ">". That "<" also opens the next comment, so it must not be
    // skipped. "<!>" counts although it is empty, while "< !" does not open a comment, since the
    // two characters must stand together.
    const struct {
        const char* Text;
        std::vector<int> Offsets;
    } cases[] = {
        {"<!a<!b>c<!d>", {0, 3, 8}},
        {"<!a<!b<!c>", {0, 3, 6}},  // three comments before one ">"
        {"x>y<!a>b<!c<d>", {3, 8}},  // a ">" before the first comment ends none
        {"<!a>x<!b", {0}},           // the last one has no end
        {"<!a<!b", {0}},
        {"<!>", {0}},
        {"<!", {}},
        {"< !a> <a!>", {}},
    };
    for (const auto& c : cases) {
        TChapterList list;
        list.SetSymbol(true);
        std::vector<int> offsets;
        const std::string text = c.Text;
        // The callback gets the position of the "<" that opens each comment, whether or not the
        // comment is a marker.
        list.Scan(text, [&](int offset) { offsets.push_back(offset); });
        EXPECT_EQ(offsets, c.Offsets) << c.Text;
    }
}

// A file of 10 MB of "<!x", each comment ended by the next one's "<" and none by a ">", is read
// in one pass: the scan does not search the rest of the file for a ">" again at every comment
// (which took minutes on such a file). The watchdog turns a scan that runs away into a failure.
TEST(ExchangeMarkers, TenMegabytesOfCommentsWithoutCloseAreScannedOnce) {
    std::string text;
    text.reserve(10000002);
    while (text.size() < 10000000) text += "<!x";
    // The text grows by 3 characters until it reaches 10,000,000, which 3 does not divide, so it
    // stops at 3,333,334 comments and 10,000,002 characters.
    ASSERT_EQ(text.size(), 10000002u);
    TChapterList list;
    list.SetSymbol(true);
    int found = 0;
    {
        // The inner block limits the watchdog's life to the scan, so building the text does not
        // count against the 60 seconds.
        testsupport::TWatchdog watchdog(std::chrono::seconds(60), "the scan of 10 MB of \"<!x\"");
        list.Scan(text, [&](int) { ++found; });
    }
    EXPECT_EQ(found, 3333333);  // all but the last, which has no end
    // "<!x" is a comment but no marker, so none of the millions found becomes an entry.
    EXPECT_EQ(list.Count(), 0);
}

TEST(ExchangeMarkers, DiaryFamilyClassificationAndLists) {
    TChapterList list;  // the Diary family at first
    // The prefix is kept in upper case, yet it matches "Diary:" as the files write it.
    EXPECT_EQ(list.Prefix(), "DIARY:");
    TJournalComment marker;
    // JournalEntryEnd begins like the JournalEntry of an entry's start and must still come out as
    // an end, 6 and not 1.
    list.ParseComment(marker, "<!-- Diary: JournalEntryEnd --");
    EXPECT_EQ(marker.Kind, 6);
    list.ParseComment(marker, "<!-- Diary: JournalEntry=\"1\" --");
    EXPECT_EQ(marker.Kind, 1);
    list.ParseComment(marker, "<!-- Diary: SubSectionStart=\"Mood\" --");
    EXPECT_EQ(marker.Kind, 3);
    list.ParseComment(marker, "<!-- Diary: SubSectionGo --");
    EXPECT_EQ(marker.Kind, 4);
    list.ParseComment(marker, "<!-- Diary: SectionStart=\"Analysis\" Lang=\"en\" --");
    EXPECT_EQ(marker.Kind, 2);
    EXPECT_EQ(marker.Key, "ANALYSIS");
    // The word after the key on the first line is already an item. Each line is trimmed and blank
    // ones are dropped, so "  Bob " becomes "Bob" and the empty line before Cid leaves no gap.
    list.ParseComment(marker, "<!-- Diary: List=\"People\" Ann\r\n  Bob \r\n\r\nCid\r\n --");
    EXPECT_EQ(marker.Kind, 5);
    EXPECT_EQ(marker.Key, "People");
    ASSERT_TRUE(marker.Lines);
    EXPECT_EQ(marker.Lines->Text(), "Ann\r\nBob\r\nCid\r\n");
    list.ParseComment(marker, "<!-- Symbol: SymbolID=\"CAT\" --");
    // The same marker has been used throughout, so this also shows that a comment of the other
    // family resets the kind 5 left by the list.
    EXPECT_EQ(marker.Kind, 0);
}

TEST_F(ExchangeFormatTest, EntryEdgeCases) {
    const std::string file =
        "<!-- Symbol: SectionStart=\"Description\" Lang=\"en\" -->"  // before any entry: dropped
        "<!-- Symbol: SymbolID=\"X\"-->"                               // no blank before "--": no word
        "<!-- Symbol: SectionStart=\"Description\" Lang=\"en\" -->"
        "<!-- Symbol: SectionStart=\"Description\" Lang=\"EN\" -->"
        "<!-- Symbol: SubSectionStart=\"Description\" -->"
        "<!-- Symbol: SymbolEnd -->"                                  // directly before the last: nothing
        "<!-- Symbol: SymbolEnd -->"
        "<!-- Symbol: SymbolID=\"NOLANG\" -->"
        "<!-- Symbol: SubSectionStart=\"Description\" --><!-- Symbol: SubSectionGo -->text"
        "<!-- Symbol: SymbolEnd -->"
        "<!-- symbol: symbolid=\"lower\" -->"                          // word only after a capital S
        "<!-- Symbol: SectionStart=\"Description\" Lang=\"EN\" -->"
        "<!-- Symbol: SubSectionStart=\"Description\" --><!-- symbol: subsectiongo -->lower text"
        "<!-- Symbol: SymbolEnd -->"
        "<!-- Symbol: SymbolID=\"GLUED\" -->"                          // kind 4 ending at "<"
        "<!-- Symbol: SectionStart=\"Description\" Lang=\"EN\" -->"
        "<!-- Symbol: SubSectionStart=\"Description\" --><!-- Symbol: SubSectionGo <!-- Symbol: SymbolEnd -->"
        "<!-- Symbol: SymbolEnd -->"
        "<!-- Symbol: SymbolID=\"ONE\" --><!";
    THTMLImporter reader;
    reader.SetMode(true);
    reader.SetFileName(Write("edge.html", file));
    // The entries are X, NOLANG, lower, GLUED and ONE, read below as 0 to 4. The section before
    // the first of them belongs to no entry and makes none.
    ASSERT_EQ(reader.ChapterCount(), 5);

    EXPECT_EQ(Languages(reader, 0), std::vector<std::string>{"EN"});  // twice, listed once
    TDelivered x = ReadOne(reader, 0, "EN");
    EXPECT_EQ(x.Word, "");
    // Entry X names a sub-section, but no SubSectionGo starts its text, so nothing is delivered.
    EXPECT_TRUE(x.Descriptions.empty());

    // NOLANG has a text but no section around it, so it offers no language and its text is never
    // delivered.
    EXPECT_TRUE(Languages(reader, 1).empty());
    EXPECT_TRUE(ReadOne(reader, 1, "").Descriptions.empty());

    TDelivered lower = ReadOne(reader, 2, "EN");
    // Markers are recognised in lower case, so this is an entry and its text arrives; only the
    // word is lost.
    EXPECT_EQ(lower.Word, "");
    ASSERT_EQ(lower.Descriptions.size(), 1u);
    EXPECT_EQ(lower.Descriptions[0].second, "lower text");

    TDelivered glued = ReadOne(reader, 3, "EN");
    EXPECT_EQ(glued.Word, "GLUED");
    // The "<" of SymbolEnd ends the SubSectionGo comment, so no characters lie between the two.
    // The sub-section is still delivered, with an empty text, unlike that of entry X.
    ASSERT_EQ(glued.Descriptions.size(), 1u);
    EXPECT_EQ(glued.Descriptions[0].second, "");

    TDelivered one = ReadOne(reader, 4, "EN");  // a one-marker entry, the "<!" at the end ignored
    EXPECT_EQ(one.Word, "ONE");
    EXPECT_TRUE(one.Descriptions.empty());
}

TEST_F(ExchangeFormatTest, DiaryEntriesDeliverAnalysesAndLists) {
    const std::string file =
        "<!-- Diary: JournalID=\"12\" Title=\"Sea\" Date=\"2024\" Mood=\"K\" -->"
        "<!-- Diary: SectionStart=\"Analysis\" Lang=\"en\" -->"
        "<!-- Diary: SubSectionStart=\"Mood\" --><!-- Diary: SubSectionGo -->\r\n calm \r\n"
        "<!-- Diary: List=\"People\" Ann\r\nBob\r\n -->"
        "<!-- Diary: JournalEntryEnd -->";
    // SetMode is not called: a new reader looks for Diary markers.
    THTMLImporter reader;
    reader.SetFileName(Write("diary.html", file));
    ASSERT_EQ(reader.ChapterCount(), 1);
    std::vector<std::string> lists;
    reader.OnList = [&](TJournalChapter&, const std::string& key, const platform::TStrings& lines) {
        lists.push_back(key + ":" + lines.CommaText());
    };
    TDelivered entry = ReadOne(reader, 0, "EN");
    // The four values of the entry's marker come out in file order: JournalID, Title, Date, Mood.
    EXPECT_EQ(reader.EntryWord(), "12");
    EXPECT_EQ(reader.EntryWordCopy(), "Sea");
    EXPECT_EQ(reader.EntryText1(), "2024");
    EXPECT_EQ(reader.EntryText2(), "K");
    ASSERT_EQ(entry.Analyses.size(), 1u);
    // The text stood as "\r\n calm \r\n" in the file, so the blanks and line breaks around it are
    // cut off. It arrives as an analysis, not a description, because of the section's name.
    EXPECT_EQ(entry.Analyses[0], (std::pair<std::string, std::string>{"Mood", "calm"}));
    EXPECT_EQ(lists, std::vector<std::string>{"People:Ann,Bob"});
}

TEST_F(ExchangeFormatTest, MissingEmptyAndBinaryFilesReadAsNothing) {
    // One reader takes all the files in turn, so each SetFileName has to replace what the last
    // file gave.
    THTMLImporter reader;
    reader.SetMode(true);
    reader.SetFileName(Path("absent.html"));
    EXPECT_EQ(reader.ChapterCount(), 0);
    EXPECT_EQ(reader.Author(), "");
    reader.SetFileName(Write("empty.html", ""));
    EXPECT_EQ(reader.ChapterCount(), 0);
    std::string binary;
    // 37 is odd, so the 2048 bytes run through all 256 values eight times, zero bytes included. A
    // "<" (60) is followed by 97, not by "!", so this noise holds no comment and the marker after
    // it is the only one. It is found only if a zero byte does not end the reading.
    for (int i = 0; i < 2048; ++i) binary += static_cast<char>((i * 37) & 0xFF);
    binary += "<!-- Symbol: SymbolID=\"\x01\x02\" -->";
    reader.SetFileName(Write("binary.html", binary));
    EXPECT_EQ(reader.ChapterCount(), 1);
    EXPECT_TRUE(reader.ReadEntry(0, "EN"));
}

TEST_F(ExchangeFormatTest, Utf8FileIsReadAsWindows1252) {
    // The file starts with the UTF-8 byte order mark and writes accented letters as two bytes. The
    // reader must turn each pair into one: C3 89 into C9, C3 A9 into E9, C3 A8 into E8, in the
    // author, title, word and text alike.
    const std::string file =
        "\xEF\xBB\xBF<HTML><HEAD><TITLE>Caf\xC3\xA9 words</TITLE>"
        "<META NAME=\"Author\" CONTENT=\"\xC3\x89mile\"></HEAD><BODY>"
        "<!-- Symbol: SymbolID=\"CAF\xC3\x89\" -->"
        "<!-- Symbol: SectionStart=\"Description\" Lang=\"fr\" -->"
        "<!-- Symbol: SubSectionStart=\"Description\" --><!-- Symbol: SubSectionGo -->Cr\xC3\xA8me"
        "<!-- Symbol: SymbolEnd -->";
    THTMLImporter reader;
    reader.SetMode(true);
    reader.SetFileName(Write("utf8.html", file));
    EXPECT_EQ(reader.Author(), "\xC9mile");
    EXPECT_EQ(reader.Title(), "Caf\xE9 words");
    ASSERT_EQ(reader.ChapterCount(), 1);
    TDelivered entry = ReadOne(reader, 0, "FR");
    EXPECT_EQ(entry.Word, "CAF\xC9");
    ASSERT_EQ(entry.Descriptions.size(), 1u);
    EXPECT_EQ(entry.Descriptions[0].second, "Cr\xE8me");
}

TEST_F(ExchangeFormatTest, TenThousandEntriesKeepTheWindowAlive) {
    std::string file;
    for (int i = 0; i < 10000; ++i)
        file += "<!-- Symbol: SymbolID=\"W" + std::to_string(i) +
                "\" --><!-- Symbol: SectionStart=\"Description\" Lang=\"en\" --><!-- Symbol: SymbolEnd -->\r\n";
    int turns = 0;
    // The hook is shared by the whole program, so it is put back before the first assertion can
    // leave the test.
    auto saved = journal::UiHooks().ProcessMessages;
    journal::UiHooks().ProcessMessages = [&](bool) { ++turns; };
    THTMLImporter reader;
    reader.SetMode(true);
    reader.SetFileName(Write("big.html", file));
    journal::UiHooks().ProcessMessages = saved;
    ASSERT_EQ(reader.ChapterCount(), 10000);
    // From 1000 to 9800 in steps of 200 is 45 growths, and the window gets two turns at each, 90
    // in all. A change to the list's starting size or step changes this number.
    EXPECT_EQ(turns, 2 * 45);  // growth at 1000, 1200, ..., 9800 entries
    // Reading the last entry shows that the growths lost none and kept their order.
    EXPECT_EQ(ReadOne(reader, 9999, "EN").Word, "W9999");
}

TEST_F(ExchangeFormatTest, TraceNamesEveryStep) {
    THTMLImporter reader;
    reader.SetMode(true);
    // Has to come before SetFileName, since the steps are written while the file is loaded.
    reader.SetTraceFileName(Path("trace.txt"));
    reader.SetFileName(Write("t.html", "<!-- Symbol: SymbolID=\"A\" -->"));
    // "Closing File" comes first even on a new reader, because SetFileName closes before it opens.
    // The trace is read while the reader still exists, so its lines must already be in the file by
    // then.
    EXPECT_EQ(Read(Path("trace.txt")),
              "Closing File\r\nOpening File\r\nLoading File\r\nFile Loaded\r\n"
              "Finished Reading Document Properties\r\n  Found Comment At 0\r\n");
}

}  // namespace
