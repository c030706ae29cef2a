// The import wizard's decisions without its window: pages, the Parts rows and their order, the
// "^p" rule, the test run's preview and the import into a user made from the shipped template.
#include "supervisor/import/WordWizard.h"

#include "platform/core/text/StringList.h"
#include "search/IndexModule.h"
#include "search/words/WordsTable.h"
#include "tests/supervisor/import/ImportSupport.h"

#include <gtest/gtest.h>

#include <set>

using namespace supervisor;
using importtest::TFreshUser;

namespace {

// The captions from top to bottom, which is enough to compare the order of the rows in one
// expectation.
std::vector<std::string> Captions(const TWordWizard& wizard) {
    std::vector<std::string> captions;
    for (int i = 0; i < TWordWizard::RowCount; ++i) captions.push_back(wizard.Row(i).Caption);
    return captions;
}

TEST(WordWizardPages, NavigationStopsAtBothEndsAndTheExampleButtonShowsFromTheSecondPage) {
    TWordWizard wizard;
    EXPECT_EQ(wizard.Page(), 0);
    EXPECT_FALSE(wizard.CanGoPrevious());
    EXPECT_FALSE(wizard.ExampleVisible());
    // Going back from the first page is allowed and does nothing, so a caller need not ask
    // CanGoPrevious() first.
    wizard.PreviousPage();
    EXPECT_EQ(wizard.Page(), 0);
    wizard.NextPage();
    EXPECT_TRUE(wizard.CanGoPrevious());
    EXPECT_TRUE(wizard.ExampleVisible());
    // Twenty steps are more than the pages there are, so the surplus ones must stop at page 9
    // without wrapping round or running past the end.
    for (int i = 0; i < 20; ++i) wizard.NextPage();
    EXPECT_EQ(wizard.Page(), 9);
    EXPECT_FALSE(wizard.CanGoNext());
    EXPECT_EQ(TWordWizard::PageText(0),
              "Welcome to the Word to Dravona wizard.<P>This wizard can help you if you have many dreams stored in a "
              "Word or WordPerfect document. However, you may need to make some minor changes to the document. This "
              "will enable this Wizard to tell one dream from another and to recognize the various parts of a dream.");
    EXPECT_EQ(TWordWizard::PageText(7), "Please select the language you wrote these dreams in.");
    // The pages are 0 to 9. A number past the end gives an empty text, not an error.
    EXPECT_EQ(TWordWizard::PageText(10), "");
}

TEST(WordWizardParts, RowsAsCreated) {
    TWordWizard wizard;
    const std::vector<TPartRow> expected = {{dpDate, "Date", true, false, "^p^p"},
                                            {dpTime, "Time", false, true, "^p"},
                                            {dpTitle, "Title", true, true, "^p^p"},
                                            {dpDescription, "Description", true, true, "^p^p^p"},
                                            {dpNotes, "Notes", false, true, ","}};
    // Whole rows are compared, with the part they stand for, so a caption on the wrong part fails
    // as well. The streamed i names the row in the failure.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(wizard.Row(i), expected[static_cast<std::size_t>(i)]) << i;
    EXPECT_FALSE(wizard.Row(1).TerminatorVisible());
    // The request is dropped without an error: the row simply stays checked. A caller that needs
    // to know has to read the row again.
    wizard.SetRowChecked(0, false);  // the date is required
    EXPECT_TRUE(wizard.Row(0).Checked);
    // Whether the terminator is visible follows from Checked, so checking Notes is enough to make
    // it appear.
    wizard.SetRowChecked(4, true);
    EXPECT_TRUE(wizard.Row(4).TerminatorVisible());
    EXPECT_EQ(wizard.DreamToken(), "[dream]^p");
    EXPECT_EQ(wizard.DateFormat(), "mm-dd-yy");
}

TEST(WordWizardParts, NotesMovedToTheTopTakeTheirStateAndTerminatorAlong) {
    TWordWizard wizard;
    wizard.SetRowChecked(4, true);
    wizard.SetRowTerminator(4, "##");
    // The reorder dialog moves Notes up four times.
    for (int from = 4; from > 0; --from) wizard.SwitchPartNames(from, from - 1);
    // The switches are followed by this call before the rows are read, as when the dialog closes:
    // from here on state and terminator stand beside their own caption again.
    wizard.ApplyOrder();
    EXPECT_EQ(Captions(wizard), (std::vector<std::string>{"Notes", "Date", "Time", "Title", "Description"}));
    EXPECT_EQ(wizard.Row(0), (TPartRow{dpNotes, "Notes", true, true, "##"}));
    // Date is still checked and still not changeable in row 1. That property belongs to the part
    // and not to the top row.
    EXPECT_EQ(wizard.Row(1), (TPartRow{dpDate, "Date", true, false, "^p^p"}));
    EXPECT_EQ(wizard.Row(4), (TPartRow{dpDescription, "Description", true, true, "^p^p^p"}));
}

TEST(WordWizardParts, ReorderWithoutMovingChangesNothing) {
    TWordWizard wizard;
    std::vector<TPartRow> before;
    for (int i = 0; i < 5; ++i) before.push_back(wizard.Row(i));
    // Without any switch before it the new order equals the old one, and applying it must leave
    // every field of the rows alone.
    wizard.ApplyOrder();
    for (int i = 0; i < 5; ++i) EXPECT_EQ(wizard.Row(i), before[static_cast<std::size_t>(i)]);
}

TEST(WordWizardLineBreaks, CaretPStandsForTheDocumentsLineBreak) {
    struct Case {
        const char* typed;
        const char* lineBreak;
        const char* expected;
    };
    // The p may be small or capital. In "^^pp" the first caret has no p after it and stays, the
    // second makes a break with the first p, and the last p stays: "^", break, "p". A lone caret
    // at the end is kept as text.
    const Case cases[] = {
        {"[dream]^p", "\r\n", "[dream]\r\n"},
        {"[dream]^P", "\n", "[dream]\n"},
        {"^p^P^p", "\r\n", "\r\n\r\n\r\n"},
        {"^^pp", "\n", "^\np"},
        {"no break", "\r\n", "no break"},
        {"^", "\r\n", "^"},
        {"", "\n", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(TWordWizImport::ConvertLineBreaks(c.typed, c.lineBreak), c.expected) << c.typed;
}

// Three dreams, the second with a date the format cannot read.
const char* const kThreeDreams =
    "Preamble\r\n"
    "[DREAM]\r\n09-02-25\r\n\r\nFirst <title>\r\n\r\nOne & two.\r\n\r\n\r\n"
    "[dream]\r\n09-31-25\r\n\r\nSecond\r\n\r\nSkipped.\r\n\r\n\r\n"
    "[dream]\r\n10-01-25\r\n\r\nThird\r\n\r\nLast dream\r\nto the end.";

// user is declared before wizard and so destroyed after it. Every test starts with a prepared
// wizard, a user of its own and the three dreams on disk, so imports cannot disturb one another.
struct WizardImportTest : ::testing::Test {
    TFreshUser user;
    TWordWizard wizard;
    std::string document;
    void SetUp() override {
        // Prepare() must come before any Finish(), which needs the user's tables; TestRun() would
        // do without it.
        wizard.Prepare(user.JournalFolder(), TFreshUser::CodesFolder());
        user.temp.Write("dreams.txt", kThreeDreams);
        document = user.temp.path + "dreams.txt";
    }
};

TEST_F(WizardImportTest, PrepareSelectsTheFirstLanguageAndChapter) {
    // Asserted because the writer exists once Prepare() has opened the journal, and the checks
    // below make no sense without it.
    ASSERT_NE(wizard.Writer(), nullptr);
    EXPECT_EQ(wizard.LanguageIndex(), 0);
    // A list position of 0 is a valid choice, while the ID behind it must not be 0. Index and ID
    // must not be mixed up.
    EXPECT_NE(wizard.Languages().at(0).ID, 0);
    EXPECT_EQ(wizard.ChapterIndex(), 0);
    EXPECT_EQ(wizard.AnalysisChapters().at(0).Text, "Interpretation");
    EXPECT_TRUE(wizard.CanFinish());
}

TEST_F(WizardImportTest, TestRunCountsTheDreamsAndThePreviewShowsTheStoredForm) {
    const TWizardResult result = wizard.TestRun(document);
    // DreamsFound carries a question and not a final message: the caller puts Message to the user
    // and shows the preview if the answer is yes.
    EXPECT_EQ(result.Outcome, TWizardOutcome::DreamsFound);
    EXPECT_EQ(result.DreamCount, 3);
    EXPECT_EQ(result.Message, TWordWizard::FoundDreamsQuestion(3));
    // The rows and the date format have to be handed on before PreviewHTML() is asked, as they
    // decide where a part ends and how its date is read.
    wizard.ApplySettings();
    // Index 0 is the first dream; the "Preamble" line before the first token is not counted. The
    // title is escaped for the preview, while the journal keeps it as typed.
    EXPECT_EQ(wizard.PreviewHTML(0),
              "<H2>Date</H2>09-02-25 (OK) <H2>Title</H2>First &lt;title&gt;<H2>Description</H2><P>One &amp; two.</P>");
    // September has 30 days, so 09-31-25 fails as a date although its shape fits the format. The
    // parts after it are still recognised.
    EXPECT_EQ(wizard.PreviewHTML(1), "<H2>Date</H2><B>Error: 09-31-25</B><H2>Title</H2>Second<H2>Description</H2><P>Skipped.</P>");
    EXPECT_EQ(wizard.PreviewHTML(2),
              "<H2>Date</H2>10-01-25 (OK) <H2>Title</H2>Third<H2>Description</H2><P>Last dream<BR>\r\nto the end.</P>");
}

// The label names each skipped dream by its place, its title and its date, in the right number.
TEST(SkippedDreams, TheLabelNamesEachDreamWithTheRightPlural) {
    // The dreams that were skipped and the whole label expected for them.
    struct TCase {
        std::vector<TSkippedDream> Skipped;
        std::string Label;
    };
    // One dream takes "dream was", three take "dreams were". An empty title leaves out the quotes,
    // and an empty date gives "without a date" instead of empty quotes. The lines are joined by
    // breaks, with none after the last.
    for (const TCase& c : std::vector<TCase>{
             {{{2, "Second", "09-31-25"}}, "Due to date format problems 1 dream was skipped:\nDream 2 \"Second\", dated \"09-31-25\""},
             {{{1, "", "13-01-25"}, {4, "Fire in the mountains", ""}, {7, "Late", "31/31/2025"}},
              "Due to date format problems 3 dreams were skipped:\nDream 1, dated \"13-01-25\"\nDream 4 \"Fire in the "
              "mountains\", without a date\nDream 7 \"Late\", dated \"31/31/2025\""},
         })
        EXPECT_EQ(TWordWizard::SkippedMessage(c.Skipped), c.Label);
}

TEST_F(WizardImportTest, ThreeDreamsOneWithABadDateWriteTwoAndTellTheSkippedOne) {
    std::vector<std::pair<int, int>> progress;
    wizard.OnProgress = [&](int position, int maximum) { progress.emplace_back(position, maximum); };
    const TWizardResult result = wizard.Finish(document);
    EXPECT_EQ(result.Outcome, TWizardOutcome::Imported);
    EXPECT_EQ(result.Message.rfind("Congratulations, the dreams have been transferred!", 0), 0u);
    EXPECT_NE(result.Message.find("Rebuild Search Index"), std::string::npos);
    EXPECT_TRUE(wizard.ErrorLabelVisible());
    EXPECT_EQ(wizard.ErrorLabel(), "Due to date format problems 1 dream was skipped:\nDream 2 \"Second\", dated \"09-31-25\"");
    // The maximum is the number of dreams found, not of those written. The skipped second dream
    // has its step as well, and the closing {0, 3} sets a progress bar back.
    EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{0, 3}, {1, 3}, {2, 3}, {3, 3}, {0, 3}}));
    const auto dreams = importtest::DreamRows(user.JournalFolder());
    ASSERT_EQ(dreams.size(), 2u);
    // The default format is mm-dd-yy, so 09-02-25 is the 2nd of September and not the 9th of
    // February. The two-digit year 25 is stored as 2025.
    EXPECT_EQ(dreams[0].Date, "2025-09-02");
    // The title is stored as plain text. The preview's "&lt;" is a matter of showing it and must
    // not find its way into the table.
    EXPECT_EQ(dreams[0].Title, "First <title>");
    EXPECT_EQ(dreams[1].Date, "2025-10-01");
    EXPECT_EQ(dreams[1].Title, "Third");
    // The wizard is free again after an import with skipped dreams, too.
    EXPECT_FALSE(wizard.Busy());
}

TEST_F(WizardImportTest, ASecondFinishDuringTheImportIsIgnored) {
    std::vector<TWizardOutcome> nested;
    // The callback is called from within Finish(), so these calls re-enter the wizard as a click
    // would while events are being handled. Being ignored, they report no progress themselves,
    // which keeps this from calling itself without end.
    wizard.OnProgress = [&](int, int) {
        EXPECT_TRUE(wizard.Busy());
        EXPECT_FALSE(wizard.CanFinish());
        nested.push_back(wizard.Finish(document).Outcome);
        nested.push_back(wizard.TestRun(document).Outcome);
    };
    EXPECT_EQ(wizard.Finish(document).Outcome, TWizardOutcome::Imported);
    // Without this the loop below would pass on an empty list, that is, if the callback had not
    // been called at all.
    ASSERT_FALSE(nested.empty());
    for (TWizardOutcome outcome : nested) EXPECT_EQ(outcome, TWizardOutcome::Ignored);
    // Two dreams and not four or more: no nested call has written anything.
    EXPECT_EQ(importtest::DreamRows(user.JournalFolder()).size(), 2u);
}

TEST_F(WizardImportTest, RefusalsAndDocumentsWithoutDreams) {
    wizard.SetDreamToken("");
    EXPECT_EQ(wizard.TestRun(document).Message, "Please set a token for indicating the start of a dream.");
    wizard.SetDreamToken("[nothing]");
    const TWizardResult none = wizard.Finish(document);
    // A document without the token has its own outcome, apart from Refused, so a caller can tell a
    // missing setting from an empty result.
    EXPECT_EQ(none.Outcome, TWizardOutcome::NoDreams);
    EXPECT_EQ(none.Message, "There seem to be no dreams in this document!");
    wizard.SetDreamToken("[dream]^p");
    wizard.SetRowChecked(4, true);
    wizard.SetChapterIndex(-1);
    // Notes are in use but have no chapter to go to. The import is refused as a whole and does not
    // drop the notes quietly.
    EXPECT_EQ(wizard.Finish(document).Outcome, TWizardOutcome::Refused);
    wizard.SetLanguageIndex(-1);
    EXPECT_FALSE(wizard.CanFinish());
    // The notes still lack their chapter here, yet the answer is Ignored and no longer Refused:
    // the missing language is looked at first.
    EXPECT_EQ(wizard.Finish(document).Outcome, TWizardOutcome::Ignored);
    EXPECT_TRUE(importtest::DreamRows(user.JournalFolder()).empty());
}

TEST(WordWizardExample, TheShippedExampleWithTheDefaultsGivesThreeDreams) {
    TFreshUser user;
    TWordWizard wizard;
    wizard.Prepare(user.JournalFolder(), TFreshUser::CodesFolder());
    // A copy: the import may clean the document it reads.
    user.temp.Write("Dreams.txt", importtest::ReadFile(datagen::BuildDistFolder() + "/Examples/Dreams.txt"));
    ASSERT_EQ(wizard.Finish(user.temp.path + "Dreams.txt").Outcome, TWizardOutcome::Imported);
    // All three dates could be read with the default format, so nothing was skipped and the label
    // stays hidden.
    EXPECT_FALSE(wizard.ErrorLabelVisible());
    const auto dreams = importtest::DreamRows(user.JournalFolder());
    ASSERT_EQ(dreams.size(), 3u);
    EXPECT_EQ(dreams[0].Date, "2025-09-02");
    EXPECT_EQ(dreams[0].Title, "The orchard under the snow");
    EXPECT_EQ(dreams[1].Date, "2025-09-05");
    EXPECT_EQ(dreams[1].Title, "Missing the ferry");
    EXPECT_EQ(dreams[2].Date, "2025-09-11");
    EXPECT_EQ(dreams[2].Title, "Library of tides");
    const auto texts = importtest::TextRows(user.JournalFolder());
    // The ID is asked of the writer, because the text table has rows of any chapter and only the
    // descriptions are wanted below.
    const std::int32_t description = wizard.Writer()->DescriptionChapterID();
    std::vector<std::string> descriptions;
    for (const auto& row : texts)
        if (row.ChapterID == description) descriptions.push_back(row.Text);
    ASSERT_EQ(descriptions.size(), 3u);
    // A blank line in the document starts a new paragraph, and a single line break inside one
    // becomes "<BR>" followed by the break itself.
    EXPECT_EQ(descriptions[0],
              "<P>I walked through an apple orchard in deep snow, yet every tree was<BR>\r\nin blossom. A fox followed "
              "me at a distance and stopped whenever I<BR>\r\nturned around.</P>\r\n\r\n<P>At the far gate my "
              "grandmother was selling lanterns made of paper.</P>");

    // The main program's "Rebuild Search Index" finds the dreams: a word index built over the
    // journal holds a word of each description.
    const std::string textIndex = user.folder + "Text index/";
    {
        search::TIndexModule index(nullptr);
        index.OpenTables(user.JournalFolder(), textIndex);
        ASSERT_TRUE(index.Built());
        // The tables are closed before the words table is opened by itself below.
        index.CloseTables();
    }
    std::set<std::string> words;
    auto table = importtest::OpenTable(textIndex, search::kWordsTableName);
    // The words go into a set, so a word that appears in several rows is found just once and
    // count() can be compared with 1.
    for (table->First(); !table->Eof(); table->Next()) words.insert(table->FieldByName("Word")->AsString());
    // One word for each dream, in the order of the dreams. The index holds them in capitals, so
    // they are looked up that way.
    for (const char* word : {"BLOSSOM", "SUITCASE", "CRABS"}) EXPECT_EQ(words.count(word), 1u) << word;
}

}  // namespace

namespace {

// The window's path through the same import: the lists as string lists with the IDs as objects,
// the rows as the window hands them over, the skipped count as the answer.
TEST(WordWizImportSteps, TheWindowsStepsImportAsTheWizardDoes) {
    TFreshUser user;
    TWordWizImport steps;
    platform::TStringList languages, chapters;
    steps.Prepare(user.JournalFolder(), TFreshUser::CodesFolder(), languages, chapters);
    ASSERT_GT(languages.Count(), 0);
    // The ID travels in the object slot of the string list, and IdFromObject() takes it out again.
    // An item added without its ID would show up as 0 here.
    EXPECT_NE(platform::IdFromObject(languages.Objects(0)), 0);
    ASSERT_EQ(chapters.Count(), 4);
    EXPECT_EQ(chapters.Strings(1), "Associations");
    user.temp.Write("dreams.txt", kThreeDreams);
    // An empty token is answered with false. The next line opens the same file with a real token,
    // so the failed attempt leaves the object usable.
    EXPECT_FALSE(steps.OpenDocument(user.temp.path + "dreams.txt", ""));
    ASSERT_TRUE(steps.OpenDocument(user.temp.path + "dreams.txt", "[dream]^p"));
    EXPECT_EQ(steps.DreamCount(), 3);
    // The rows are handed over in their order on the page, which is the order of the parts in a
    // dream. The unchecked ones come along with their terminators.
    steps.ApplySettings({{dpDate, true, "^p^p"}, {dpTime, false, "^p"}, {dpTitle, true, "^p^p"},
                         {dpDescription, true, "^p^p^p"}, {dpNotes, false, ","}},
                        "mm-dd-yy");
    // A title is only escaped. Notes, like a description, are also split at blank lines and
    // wrapped in paragraphs, as the next check shows.
    EXPECT_EQ(steps.PartToHTML(dpTitle, "a<b"), "a&lt;b");
    EXPECT_EQ(steps.PartToHTML(dpNotes, "x\r\n\r\ny"), "<P>x</P>\r\n\r\n<P>y</P>");
    std::vector<int> done;
    // The answer is the list of skipped dreams and not the number written. The callback gets 1, 2
    // and 3: it also counts the dream that was skipped.
    EXPECT_EQ(steps.ImportDreams(1, platform::IdFromObject(chapters.Objects(0)), [&](int n) { done.push_back(n); }),
              (std::vector<TSkippedDream>{{2, "Second", "09-31-25"}}));
    EXPECT_EQ(done, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(importtest::DreamRows(user.JournalFolder()).size(), 2u);
}

}  // namespace

#include "platform/core/files/WinFile.h"
#include "tests/support/ChildProcess.h"

namespace {

// Whether another program can take the whole-table lock of a table of journalFolder now.
bool AnotherProgramCanLock(const std::string& journalFolder, const std::string& table) {
    // The question is put by a separate process, as it is about what another program would meet
    // while this one holds its locks.
    testsupport::TChildProcess probe(std::string(DRAVONA_TEST_PROGRAMS_DIR) + "/engine_table_probe", {});
    // False also comes back when the probe does not start or cannot open the table. A false proves
    // a lock only together with a true for the same table at another time.
    if (probe.ReadLine() != "ready") return false;
    probe.WriteLine("open shared " + journalFolder + table);
    if (probe.ReadLine() != "ok") return false;
    probe.WriteLine("retries 0");
    // The answer is not needed, but it has to be read. Left unread, it would be taken for the
    // reply to "locktable".
    probe.ReadLine();
    probe.WriteLine("locktable");
    const bool locked = probe.ReadLine() == "ok";
    probe.WriteLine("quit");
    return locked;
}

TEST(WordWizardFailure, AWriteErrorMidImportReleasesBothTableLocksAndKeepsWhatWasWritten) {
    // The number of writes the whole import takes, counted on a user of its own.
    std::uint64_t writes = 0;
    {
        // This user is there for counting alone. The import that fails later runs on a fresh one,
        // so it starts from the same state and takes the same writes.
        TFreshUser user;
        TWordWizard wizard;
        wizard.Prepare(user.JournalFolder(), TFreshUser::CodesFolder());
        user.temp.Write("dreams.txt", kThreeDreams);
        // The counter runs on over everything written so far, preparation included, so the
        // import's share is the difference of two readings.
        const std::uint64_t before = platform::FileCounters().Writes;
        ASSERT_EQ(wizard.Finish(user.temp.path + "dreams.txt").Outcome, TWizardOutcome::Imported);
        writes = platform::FileCounters().Writes - before;
    }
    // With a single write there would be nothing stored before the failing one, and the check on
    // the first dream would have no ground.
    ASSERT_GT(writes, 1u);
    TFreshUser user;
    TWordWizard wizard;
    wizard.Prepare(user.JournalFolder(), TFreshUser::CodesFolder());
    user.temp.Write("dreams.txt", kThreeDreams);
    {
        // The last write of the import fails: the last dream is cut short.
        platform::TFileFaults faults;
        // Counted from where the scope begins: if the import takes 40 writes, the 40th fails. The
        // scope is opened after Prepare() and the document are done, so that their writes do not
        // shift the count.
        faults.FailWriteAt = writes;
        platform::TFileFaultScope scope(faults);
        EXPECT_THROW(wizard.Finish(user.temp.path + "dreams.txt"), std::exception);
    }
    // The scope has ended, so the probes and reads from here on run without the fault. An
    // exception must free the wizard as a normal end does.
    EXPECT_FALSE(wizard.Busy());
    EXPECT_TRUE(AnotherProgramCanLock(user.JournalFolder(), "Journal"));
    EXPECT_TRUE(AnotherProgramCanLock(user.JournalFolder(), "TextField"));
    const auto dreams = importtest::DreamRows(user.JournalFolder());
    // Only the first dream is checked. How much of the last one is present depends on which of its
    // writes failed, so the number of rows is left open.
    ASSERT_FALSE(dreams.empty());
    EXPECT_EQ(dreams[0].Title, "First <title>");
}

}  // namespace

namespace {

TEST(WordWizardLocks, BothTablesAreLockedWhileTheImportRunsAndFreeAfterwards) {
    TFreshUser user;
    TWordWizard wizard;
    wizard.Prepare(user.JournalFolder(), TFreshUser::CodesFolder());
    user.temp.Write("dreams.txt", kThreeDreams);
    std::vector<bool> lockable;
    wizard.OnProgress = [&](int position, int) {
        // Position 1 is reported once, after the first dream and with two more to come, so it lies
        // in the middle of the import. Position 0 would come twice, at the start and at the end.
        if (position != 1) return;
        lockable.push_back(AnotherProgramCanLock(user.JournalFolder(), "Journal"));
        lockable.push_back(AnotherProgramCanLock(user.JournalFolder(), "TextField"));
    };
    ASSERT_EQ(wizard.Finish(user.temp.path + "dreams.txt").Outcome, TWizardOutcome::Imported);
    // Two entries also prove that the callback reached position 1 exactly once. The checks after
    // it expect true from the same probe, so the false ones here come from the import's locks and
    // not from a probe that fails.
    EXPECT_EQ(lockable, (std::vector<bool>{false, false}));
    EXPECT_TRUE(AnotherProgramCanLock(user.JournalFolder(), "Journal"));
    EXPECT_TRUE(AnotherProgramCanLock(user.JournalFolder(), "TextField"));
}

}  // namespace
