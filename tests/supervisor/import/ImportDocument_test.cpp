// The document as the import finds it: its encoding and line break, the tidying of lines of
// spaces, and the same dreams stored from a CR LF, an LF and a UTF-8 copy.
#include "supervisor/import/DocumentEncoding.h"
#include "supervisor/import/ReadModule.h"
#include "supervisor/import/WordWizard.h"

#include "platform/core/files/Streams.h"
#include "tests/supervisor/import/ImportSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

using namespace supervisor;
using importtest::TFreshUser;

namespace {

// Checks how a document's bytes are classified, tidied and imported. The first tests feed tables
// of byte strings to ExamineDocument and to CleanLineBreaks, the latter on real files in a
// temporary folder, so that the saved text and its backup can be read back. The later ones mostly
// run the wizard: each makes a fresh user, calls Prepare with the journal and codes folders,
// writes dreams.txt, then calls Finish and reads the stored rows through the engine. Prepare comes
// first, before a token is set or a run is started.
TEST(DocumentFacts, EncodingAndLineBreakOfADocument) {
    struct Case {
        const char* name;
        std::string bytes;
        TDocumentEncoding encoding;
        bool crlf;
    };
    // 1 << 20 is 1048576 bytes. The cases use substr(1) to drop one, so the next byte lands at
    // offset 1048575, the last of the first megabyte, and the rest of the arrow or the LF falls
    // into the second.
    const std::string megabyte(1 << 20, 'a');
    // Plain ASCII counts as Windows-1252, and a single invalid sequence makes the whole document
    // Windows-1252. The UTF-16 strings carry an explicit length because they hold NUL bytes, at
    // which a plain literal would end. Their CR and LF bytes are not neighbours (0D 00 0A 00), so
    // no CR LF is expected.
    const Case cases[] = {
        {"empty", "", TDocumentEncoding::Windows1252, false},
        {"ASCII, CR LF", "a\r\nb\r\n", TDocumentEncoding::Windows1252, true},
        {"ASCII, LF", "a\nb\n", TDocumentEncoding::Windows1252, false},
        {"a lone CR is no CR LF", "a\rb\n", TDocumentEncoding::Windows1252, false},
        {"Windows-1252 accent", "caf\xE9\r\n", TDocumentEncoding::Windows1252, true},
        {"UTF-8 accent", "caf\xC3\xA9\n", TDocumentEncoding::Utf8, false},
        {"UTF-8 mark only", "\xEF\xBB\xBFplain", TDocumentEncoding::Utf8, false},
        {"UTF-8 cut short at the end", "caf\xC3", TDocumentEncoding::Windows1252, false},
        {"UTF-8 sequence across the first megabyte", megabyte.substr(1) + "\xE2\x86\x92\r\n", TDocumentEncoding::Utf8, true},
        {"CR LF across the first megabyte", megabyte.substr(1) + "\r\nx", TDocumentEncoding::Windows1252, true},
        {"invalid UTF-8 in the second megabyte", megabyte + "caf\xC3\xA9 \xE9", TDocumentEncoding::Windows1252, false},
        {"UTF-16 little endian with mark", std::string("\xFF\xFE" "a\0\r\0\n\0", 8), TDocumentEncoding::Utf16, false},
        {"UTF-16 big endian with mark", std::string("\xFE\xFF\0a\0b", 6), TDocumentEncoding::Utf16, false},
        {"UTF-16 without mark", std::string("[\0d\0r\0e\0a\0m\0]\0\r\0\n\0", 18), TDocumentEncoding::Utf16, false},
    };
    for (const Case& c : cases) {
        platform::TStringStream stream(c.bytes);
        const TDocumentFacts facts = ExamineDocument(stream);
        EXPECT_EQ(facts.Encoding, c.encoding) << c.name;
        EXPECT_EQ(facts.HasCrLf, c.crlf) << c.name;
        // The line break follows HasCrLf alone, so a document without any break, such as the empty
        // one, reports "\n".
        EXPECT_EQ(facts.LineBreak(), c.crlf ? "\r\n" : "\n") << c.name;
    }
}

// The test derives two more expectations from before and after: the return value of
// CleanLineBreaks and whether a backup exists.
struct CleanCase {
    const char* name;
    std::string before;
    std::string after;  // equal to before: nothing changes and no ".bak" is made
};

TEST(CleanLineBreaks, LinesOfSpacesBecomeEmptyAndOnlyAChangedDocumentIsSaved) {
    // Only the spaces go, never the line break after them: five breaks between "a" and "b" are
    // still five afterwards. One other character, even a tab, keeps the line as it is, and a last
    // line of spaces needs no break after it to be emptied.
    const CleanCase cases[] = {
        {"a line of spaces between paragraphs", "one\r\n   \r\ntwo", "one\r\n\r\ntwo"},
        {"a space-led text line stays", "one\r\n  indented\r\ntwo", "one\r\n  indented\r\ntwo"},
        {"several lines of spaces", "a\r\n \r\n  \r\n\r\n   \r\nb", "a\r\n\r\n\r\n\r\n\r\nb"},
        {"LF document", "one\n   \ntwo\n indented\n", "one\n\ntwo\n indented\n"},
        {"a last line of spaces", "end\r\n   ", "end\r\n"},
        {"spaces before text on the first line stay", "   first\r\n", "   first\r\n"},
        {"a tab is no space", "a\r\n \t\r\nb", "a\r\n \t\r\nb"},
        {"nothing to do", "[dream]\r\n09-02-25\r\n", "[dream]\r\n09-02-25\r\n"},
        {"empty", "", ""},
    };
    for (const CleanCase& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TTempFolder temp("supervisor_clean");
        temp.Write("doc.txt", c.before);
        TReadModule reader;
        const bool changed = reader.CleanLineBreaks(temp.path + "doc.txt");
        EXPECT_EQ(changed, c.before != c.after);
        EXPECT_EQ(temp.Read("doc.txt"), c.after);
        // The backup replaces the extension, doc.bak and not doc.txt.bak, and must be absent when
        // nothing changed.
        EXPECT_EQ(temp.Exists("doc.bak"), changed);
        if (changed) {
            // The backup holds the bytes from before the tidying, so the user can get the old
            // document back.
            EXPECT_EQ(temp.Read("doc.bak"), c.before);
        }
        // The reader holds the cleaned text afterwards.
        EXPECT_EQ(reader.Text().GetString(0, reader.Text().Size()), c.after);
    }
}

TEST(CleanLineBreaks, AUtf16DocumentIsLeftAlone) {
    testsupport::TTempFolder temp("supervisor_clean");
    // Mark, "a", LF, two spaces, LF: 2 + 5 * 2 = 12 bytes. The line of spaces is there on purpose:
    // in a one-byte encoding it would be emptied, so an unchanged file shows that the encoding
    // decided.
    const std::string utf16("\xFF\xFE" "a\0\n\0 \0 \0\n\0", 12);
    temp.Write("doc.txt", utf16);
    TReadModule reader;
    EXPECT_FALSE(reader.CleanLineBreaks(temp.path + "doc.txt"));
    // The facts are available after CleanLineBreaks even when it returned false.
    EXPECT_EQ(reader.Facts().Encoding, TDocumentEncoding::Utf16);
    EXPECT_EQ(temp.Read("doc.txt"), utf16);
    EXPECT_FALSE(temp.Exists("doc.bak"));
}

TEST(ImportDocument, AMissingDocumentNamesItsPath) {
    testsupport::TTempFolder temp("supervisor_doc");
    TReadModule reader;
    try {
        reader.FindDreams(temp.path + "gone.txt", "[dream]");
        // FAIL returns from the test when no exception came. An exception of another type is not
        // caught here and fails the test as well.
        FAIL();
    } catch (const platform::EFOpenError& e) {
        EXPECT_NE(e.Message().find(temp.path + "gone.txt"), std::string::npos) << e.Message();
    }
}

// One document written three ways; "^p" is the line break, "é" the accented letter.
std::string Document(const std::string& lineBreak, bool utf8) {
    std::string text =
        "Written in my notebook^p^p"
        "[dream]^p01-02-03^p^pCaf^e by the sea^p^pThe waiter spoke in riddles <really>^p"
        "and the sea was made of tea & milk.^p  ^pThen I woke.^p^p^p"
        "[dream]^p12-31-99^p^pNo title^p^p   ^pA line of spaces above, "
        "and \xA7 a sign.";
    std::string out;
    // A single pass over the template, so a line break just inserted is never scanned again. At
    // the last character compare looks at that one character only and can't run past the end.
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, 2, "^p") == 0) {
            out += lineBreak;
            // The mark has two characters; this skips the second, the loop header the first.
            ++i;
        } else if (text.compare(i, 2, "^e") == 0) {
            out += utf8 ? "\xC3\xA9" : "\xE9";
            ++i;
        } else if (utf8 && text[i] == '\xA7') {
            // The section sign is the one byte A7 in Windows-1252 and the two bytes C2 A7 in
            // UTF-8.
            out += "\xC2\xA7";
        } else {
            out += text[i];
        }
    }
    return out;
}

TEST(ImportDocument, CrLfLfAndUtf8CopiesStoreTheSameDreams) {
    struct Copy {
        const char* name;
        std::string bytes;
    };
    const Copy copies[] = {
        {"CR LF, Windows-1252", Document("\r\n", false)},
        {"LF, Windows-1252", Document("\n", false)},
        {"CR LF, UTF-8", Document("\r\n", true)},
        {"LF, UTF-8", Document("\n", true)},
    };
    // One list per copy: the journal rows first, then the text rows, each flattened to a string so
    // that whole imports compare with one EXPECT_EQ.
    std::vector<std::vector<std::string>> stored;
    for (const Copy& copy : copies) {
        SCOPED_TRACE(copy.name);
        // A new user for each copy, so no rows pile up and the JournalIDs of the copies can be
        // compared too.
        TFreshUser user;
        TWordWizard wizard;
        wizard.Prepare(user.JournalFolder(), TFreshUser::CodesFolder());
        user.temp.Write("dreams.txt", copy.bytes);
        const TWizardResult result = wizard.Finish(user.temp.path + "dreams.txt");
        // Leaves the test at the first copy that fails, with the wizard's message as the reason.
        ASSERT_EQ(result.Outcome, TWizardOutcome::Imported) << result.Message;
        std::vector<std::string> rows;
        for (const auto& dream : importtest::DreamRows(user.JournalFolder()))
            rows.push_back(dream.Date + "|" + dream.Title + "|" + std::to_string(dream.WordCount));
        for (const auto& text : importtest::TextRows(user.JournalFolder()))
            rows.push_back(std::to_string(text.JournalID) + "|" + std::to_string(text.ChapterID) + "|" + text.Text);
        stored.push_back(rows);
    }
    ASSERT_EQ(stored.size(), 4u);
    ASSERT_FALSE(stored[0].empty());
    // In date order; the counts are the words of the stored descriptions: 18 ("&lt;really&gt;" and
    // "&amp;" count as words, the "<BR>" does not) and 8 (the section sign is no word).
    EXPECT_EQ(stored[0].at(0), "1999-12-31|No title|8");
    // 01-02-03 is read month first, giving 2 January 2003, while 12-31-99 falls in 1999 and so
    // comes first.
    EXPECT_EQ(stored[0].at(1), "2003-01-02|Caf\xE9 by the sea|18");
    // The copies must agree byte for byte, so the UTF-8 ones end up with the Windows-1252 accent
    // and the LF ones with the same breaks in the stored text.
    for (std::size_t i = 1; i < stored.size(); ++i) EXPECT_EQ(stored[i], stored[0]) << copies[i].name;
    // The description as stored: escaped, the blank line kept as a paragraph break.
    bool found = false;
    // Searches from the second "|" on, so the test needs no knowledge of the IDs in front. The
    // single break became "<BR>" with CR LF, the line of two spaces a new paragraph.
    for (const std::string& row : stored[0])
        found = found || row.find("|<P>The waiter spoke in riddles &lt;really&gt;<BR>\r\nand the sea was made of tea "
                                  "&amp; milk.</P>\r\n\r\n<P>Then I woke.</P>") != std::string::npos;
    EXPECT_TRUE(found);
}

TEST(ImportDocument, AStartTokenWithASignIsFoundInAUtf8Document) {
    TFreshUser user;
    TWordWizard wizard;
    wizard.Prepare(user.JournalFolder(), TFreshUser::CodesFolder());
    wizard.SetDreamToken("\xA7\xA7^p");  // typed in the wizard: Windows-1252
    // The document holds C2 A7 twice where the token holds A7 twice, so the bytes match only once
    // both are in one encoding; "^p" must stand for LF here. The description has no terminator and
    // runs to the end.
    user.temp.Write("dreams.txt", "x\n\xC2\xA7\xC2\xA7\n01-02-03\n\nT\n\nD \xE2\x86\x92 e");
    ASSERT_EQ(wizard.Finish(user.temp.path + "dreams.txt").Outcome, TWizardOutcome::Imported);
    const auto texts = importtest::TextRows(user.JournalFolder());
    // The title row comes first and the description second. The arrow is not in Windows-1252, so
    // it is stored as the reference 8594, which is hexadecimal 2192.
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[1].Text, "<P>D &#8594; e</P>");
}

TEST(ImportDocument, AUtf16DocumentIsRefusedWithAMessageSayingSo) {
    TFreshUser user;
    TWordWizard wizard;
    wizard.Prepare(user.JournalFolder(), TFreshUser::CodesFolder());
    user.temp.Write("dreams.txt", std::string("\xFF\xFE[\0d\0]\0\r\0\n\0", 12));
    // Both runs go through one pointer to member, which needs them to have the same signature. The
    // same wizard is used twice, so a refused test run must not change how Finish answers.
    for (auto run : {&TWordWizard::TestRun, &TWordWizard::Finish}) {
        const TWizardResult result = (wizard.*run)(user.temp.path + "dreams.txt");
        EXPECT_EQ(result.Outcome, TWizardOutcome::Refused);
        EXPECT_NE(result.Message.find("UTF-16"), std::string::npos) << result.Message;
        EXPECT_NE(result.Message.find(user.temp.path + "dreams.txt"), std::string::npos) << result.Message;
    }
    // Read after both runs: a refusal leaves the journal without any dream.
    EXPECT_TRUE(importtest::DreamRows(user.JournalFolder()).empty());
}

}  // namespace
