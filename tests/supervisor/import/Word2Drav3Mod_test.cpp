// The import writer on a user made from the shipped template: the rows a dream becomes, their
// stored form, the word count and the two choice lists.
#include "supervisor/import/Word2Drav3Mod.h"

#include "journal/shared/html/HTMLEntities.h"
#include "platform/core/time/DateTime.h"
#include "search/index/AbstractDictionary.h"
#include "search/index/HTMLFieldParser.h"
#include "tests/supervisor/import/ImportSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace supervisor;
using importtest::TFreshUser;
using importtest::TTextRow;

namespace {

// A dictionary that takes the words it is given and does nothing else.
class TWordsOnly : public search::TAbstractDictionary {
public:
    using search::TAbstractDictionary::TAbstractDictionary;
    void Execute() override {}
    // The words can be dropped because the test asks the parser for its count, not the dictionary.
    void AddWord(const std::string&, std::int32_t) override {}
};

// Each test gets a new fixture and so a journal without rows from other tests. The writer is
// declared after the user and is therefore destroyed first, while the user object still exists.
struct WriterTest : ::testing::Test {
    TFreshUser user;
    TWord2Drav3Mod writer;
    const platform::TDateTime date = platform::EncodeDate(2025, 9, 2);
    // The tables must be open before a dream is written or the chapters are listed.
    void SetUp() override { writer.OpenTables(user.JournalFolder()); }
};

TEST_F(WriterTest, ChoiceListsHoldTheLanguagesWithoutThePlaceholderAndTheAnalysisChapters) {
    std::vector<TChoiceItem> languages;
    // The languages come from the codes folder, which is passed in; the chapters below come from
    // the journal already opened.
    writer.FillLanguages(TFreshUser::CodesFolder(), languages);
    ASSERT_FALSE(languages.empty());
    for (const TChoiceItem& item : languages) EXPECT_NE(item.ID, 0) << item.Text;
    // Compares text and ID together, so English must keep the ID 1 that the tests below expect in
    // LanguageID.
    EXPECT_NE(std::find(languages.begin(), languages.end(), TChoiceItem{"ENGLISH", 1}), languages.end());
    std::vector<TChoiceItem> chapters;
    writer.FillAnalysisChapters(chapters);
    std::vector<std::string> names;
    for (const TChoiceItem& item : chapters) names.push_back(item.Text);
    // The order counts as well: the notes test picks "Feelings" by its position in this list.
    EXPECT_EQ(names, (std::vector<std::string>{"Interpretation", "Associations", "Feelings", "Waking life"}));
    // The range is gone afterwards: the description chapter is still found.
    EXPECT_GT(writer.DescriptionChapterID(), 0);
    EXPECT_NE(chapters.front().ID, writer.DescriptionChapterID());
}

TEST_F(WriterTest, DateAndDescriptionOnlyGiveOneJournalRowAndOneDescriptionRowWithItsWordCount) {
    // After the first argument come time, date, title, description, notes and the chapter for the
    // notes. The result is the JournalID of the new row, which the text rows carry too.
    const std::int32_t id = writer.WriteDream(1, "", date, "", "A fox in the snow.", "", 0);
    const auto dreams = importtest::DreamRows(user.JournalFolder());
    ASSERT_EQ(dreams.size(), 1u);
    EXPECT_EQ(dreams[0].JournalID, id);
    EXPECT_EQ(dreams[0].JournalType, 1);
    EXPECT_EQ(dreams[0].LanguageID, 1);
    EXPECT_EQ(dreams[0].Date, "2025-09-02");
    EXPECT_EQ(dreams[0].Title, "");
    ASSERT_FALSE(dreams[0].WordCountNull);
    // "A", "fox", "in", "the", "snow" (the closing ">" is no word).
    EXPECT_EQ(dreams[0].WordCount, 5);
    // An empty title gets no text row, and neither do empty notes.
    EXPECT_EQ(importtest::TextRows(user.JournalFolder()),
              (std::vector<TTextRow>{{id, writer.DescriptionChapterID(), "<P>A fox in the snow.</P>"}}));
}

TEST_F(WriterTest, NoDescriptionLeavesTheWordCountEmpty) {
    // Nothing, only line breaks, and only lines of spaces all count as no description.
    for (const char* description : {"", "\r\n\r\n", "  \n \n"}) {
        // Each round needs its own user and writer, as the check below expects exactly one journal
        // row.
        TFreshUser other;
        TWord2Drav3Mod w;
        w.OpenTables(other.JournalFolder());
        const std::int32_t id = w.WriteDream(1, "07:15", date, "Only a title", description, "", 0);
        const auto dreams = importtest::DreamRows(other.JournalFolder());
        ASSERT_EQ(dreams.size(), 1u);
        // The field is null, not 0, so a missing description can be told from one without words.
        EXPECT_TRUE(dreams[0].WordCountNull) << description;
        EXPECT_EQ(dreams[0].Time, "07:15");
        // The title row has the fixed chapter ID -10 and holds plain text without a "<P>".
        EXPECT_EQ(importtest::TextRows(other.JournalFolder()), (std::vector<TTextRow>{{id, -10, "Only a title"}}));
    }
}

TEST_F(WriterTest, NotesGoIntoTheChosenAnalysisChapter) {
    std::vector<TChoiceItem> chapters;
    writer.FillAnalysisChapters(chapters);
    // Index 2 is "Feelings" in the chapter list checked above.
    const std::int32_t feelings = chapters.at(2).ID;
    const std::int32_t id = writer.WriteDream(1, "", date, "Title", "Text", "Felt calm", feelings);
    // The rows come as title, description, notes, and the notes are stored as paragraphs just like
    // the description.
    EXPECT_EQ(importtest::TextRows(user.JournalFolder()),
              (std::vector<TTextRow>{{id, -10, "Title"},
                                     {id, writer.DescriptionChapterID(), "<P>Text</P>"},
                                     {id, feelings, "<P>Felt calm</P>"}}));
}

TEST_F(WriterTest, TitleIsCutTo80CharactersAndTimeTo15) {
    const std::string title80(80, 't');
    // 83 characters lose the "XYZ", and of the 18 characters of the time the first 15 stay. The
    // second dream has exactly 80 and must come through whole.
    writer.WriteDream(1, "very early morning", date, title80 + "XYZ", "Text", "", 0);
    writer.WriteDream(1, "", date, title80, "Text", "", 0);
    const auto dreams = importtest::DreamRows(user.JournalFolder());
    ASSERT_EQ(dreams.size(), 2u);
    EXPECT_EQ(dreams[0].Title, title80);
    EXPECT_EQ(dreams[0].Time, "very early morn");
    EXPECT_EQ(dreams[1].Title, title80);
    const auto texts = importtest::TextRows(user.JournalFolder());
    EXPECT_EQ(texts.at(0).Text, title80);  // the title row holds the same title
}

TEST_F(WriterTest, DescriptionIsStoredAsEscapedParagraphsAndCountedAsTheIndexCounts) {
    // One break gives a "<BR>" inside the paragraph; the run of three, which is two empty lines,
    // gives a single paragraph break and no empty paragraph.
    const std::string description = "<3 & love\r\nfor ever\r\n\r\n\r\nand a day >";
    const std::int32_t id = writer.WriteDream(1, "", date, "", description, "", 0);
    const std::string stored = "<P>&lt;3 &amp; love<BR>\r\nfor ever</P>\r\n\r\n<P>and a day &gt;</P>";
    EXPECT_EQ(importtest::TextRows(user.JournalFolder()),
              (std::vector<TTextRow>{{id, writer.DescriptionChapterID(), stored}}));
    const auto dreams = importtest::DreamRows(user.JournalFolder());
    // 3, &amp;, love, for, ever, and, a, day, &gt;
    EXPECT_EQ(dreams.at(0).WordCount, 9);
    // The word index's field parser counts the stored text alike.
    TWordsOnly dictionary(nullptr);
    search::THTMLFieldParser parser;
    parser.Process(dictionary, stored, 1);
    // Ties the two ways of counting together: if one changes its idea of a word, the other must
    // follow.
    EXPECT_EQ(dreams.at(0).WordCount, parser.Count());
}

TEST_F(WriterTest, Utf8TextsAreConvertedWhenStored) {
    // Must be set before WriteDream, as the texts are converted when they are stored.
    writer.SetUtf8Source(true);
    const std::int32_t id =
        writer.WriteDream(1, "", date, "Caf\xC3\xA9 \xE2\x86\x92 home", "Left \xE2\x86\x92 right, caf\xC3\xA9", "", 0);
    const auto texts = importtest::TextRows(user.JournalFolder());
    ASSERT_EQ(texts.size(), 2u);
    // The title is plain Windows-1252: the accented letter as its byte, the arrow in its closest form.
    EXPECT_EQ(texts[0].Text.substr(0, 5), "Caf\xE9 ");
    // E2 is the first byte of the arrow in UTF-8, so finding none shows that no raw sequence was
    // left in the title.
    EXPECT_EQ(texts[0].Text.find("\xE2"), std::string::npos);
    // The description is HTML and can keep the arrow as a reference; the plain title can't.
    EXPECT_EQ(texts[1], (TTextRow{id, writer.DescriptionChapterID(), "<P>Left &#8594; right, caf\xE9</P>"}));
}

// Doesn't use the fixture, whose SetUp would open the tables before the chapter is removed.
TEST(WriterOpen, MissingDescriptionChapterIsReportedWhenTheTablesOpen) {
    TFreshUser user;
    {
        engine::TStrataTable chapters(nullptr);
        chapters.SetDatabaseName(user.JournalFolder());
        chapters.SetTableName("Chapter.DAT");
        chapters.Open();
        // The header has no step, because after Delete the cursor already stands on the following
        // row; a Next there would skip one.
        for (chapters.First(); !chapters.Eof();) {
            if (chapters.FieldByName("SectionID")->AsInteger() == 2 && chapters.FieldByName("ChapterID")->AsInteger() == 1)
                chapters.Delete();
            else
                chapters.Next();
        }
        // The table is closed before the writer opens the same journal.
        chapters.Close();
    }
    TWord2Drav3Mod writer;
    try {
        writer.OpenTables(user.JournalFolder());
        FAIL() << "opened without a description chapter";
    } catch (const platform::Exception& e) {
        // The missing chapter must come up in OpenTables, before any dream has been written.
        EXPECT_EQ(e.Message(), "Missing default value for Dream Description chapter");
    }
}

}  // namespace
