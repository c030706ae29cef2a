// The import wizard's windows, offscreen, over a recording fake of the import's steps (the reader
// is the real one, over a text in memory): the ten pages and their buttons, the Parts page's rows
// and the reorder dialog, the settings handed to the reader, the test run's preview, Finish with
// a skipped dream, the clicks refused while an import is going on, the example window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "mainapp/controls/BaseListBox.h"
#include "platform/core/Streams.h"
#include "platform/core/StringList.h"
#include "platform/ui/HTMLView.h"
#include "platform/ui/MessageDialogs.h"
#include "platform/ui/QtText.h"
#include "supervisor/ExampleDlg.h"
#include "supervisor/PreviewForm.h"
#include "supervisor/ReadModule.h"
#include "supervisor/ReorderDlg.h"
#include "supervisor/WordWizApp.h"
#include "tests/support/TempFolder.h"

namespace {

using supervisor::TWizardRow;
using supervisor::TWordWizApp;

std::string Text(const QString& text) { return platform::ui::FromQString(text); }

// Records what the window asks; the reader reads Document once a document is "opened".
class TFakeSteps : public supervisor::TWordWizSteps {
public:
    // Each list entry carries its id as the attached object, so the window has to get the id back
    // from the selected row; the ids 3, 7, 41 and 42 cannot be mistaken for row numbers.
    void Prepare(const std::string& JournalFolder, const std::string& CodesFolder, platform::TStrings& Languages,
                 platform::TStrings& Chapters) override {
        // Both folders go into one string with a bar between them, so a test checks them and their
        // order with a single comparison.
        prepared = JournalFolder + "|" + CodesFolder;
        for (const auto& [name, id] : languages) Languages.AddObject(name, platform::ObjectFromId(id));
        for (const auto& [name, id] : chapters) Chapters.AddObject(name, platform::ObjectFromId(id));
    }
    // The token is recorded exactly as the window passed it, while the search below uses its own
    // fixed token. Changing the token in the window therefore changes what is recorded here, not
    // what is found.
    bool OpenDocument(const std::string& FileName, const std::string& Token) override {
        opened.push_back(FileName + "|" + Token);
        reader.LoadText(std::make_unique<platform::TStringStream>(document));
        reader.FindDreams("[dream]\r\n");
        // The text is loaded and searched before this result is returned, so a false result still
        // leaves the reader with whatever dreams the text holds.
        return openResult;
    }
    int DreamCount() override { return reader.DreamCount(); }
    // Keeps a copy of what the window sent and sets up the reader from it. Parts are numbered from
    // 1 in row order, so row 0 becomes part 1. A checked row gets a blank line as its terminator
    // whatever its Terminator says, and an unchecked one gets an empty string.
    void ApplySettings(const std::vector<TWizardRow>& Rows, const std::string& DateFormat) override {
        rows = Rows;
        dateFormat = DateFormat;
        for (std::size_t i = 0; i < Rows.size(); ++i)
            reader.SetPart(static_cast<int>(i) + 1, Rows[i].ID, Rows[i].Checked ? "\r\n\r\n" : "");
        reader.SetDateFormat(DateFormat);
    }
    supervisor::TReadModule& Reader() override { return reader; }
    // Puts the part id in front of the text and escapes nothing, so an expected page shows which
    // id each piece was converted under: id 3 and "First" give "[3]First".
    std::string PartToHTML(std::uint8_t PartID, const std::string& Text) override {
        return "[" + std::to_string(PartID) + "]" + Text;
    }
    // Calls the hook before reporting the dream, so during dream i the window has heard of i - 1
    // finished dreams. The return value is the preset skipped count and does not depend on the
    // dates in the document.
    int ImportDreams(int LanguageID, int NotesChapterID, const std::function<void(int)>& Progress) override {
        imports.push_back({LanguageID, NotesChapterID});
        for (int i = 1; i <= reader.DreamCount(); ++i) {
            if (duringImport) duringImport();
            Progress(i);
        }
        return skipped;
    }

    std::vector<std::pair<std::string, int>> languages{{"English", 3}, {"Nederlands", 7}};
    std::vector<std::pair<std::string, int>> chapters{{"Associations", 41}, {"Interpretation", 42}};
    // Two dreams after some text that belongs to neither. The second start token is in capitals
    // and is still expected to be found. Under mm-dd-yy the first date is valid, while 13-40-03
    // has neither a valid month nor a valid day.
    std::string document = "preamble\r\n[dream]\r\n01-02-03\r\n\r\nFirst\r\n\r\nA <b> & c\r\n"
                           "[DREAM]\r\n13-40-03\r\n\r\nSecond\r\n\r\nText\r\n";
    bool openResult = true;
    int skipped = 0;
    // Stays empty unless a test sets it, which is why ImportDreams tests it before the call:
    // calling an empty std::function throws.
    std::function<void()> duringImport;
    supervisor::TReadModule reader;
    std::string prepared;
    std::vector<std::string> opened;
    std::vector<TWizardRow> rows;
    std::string dateFormat;
    std::vector<std::pair<int, int>> imports;
};

// Answers every message box with answer and records its text and type.
class MessageScope {
public:
    // The presenter captures this, so the object has to stay where it is while installed. The
    // presenter it replaces is kept for the destructor.
    explicit MessageScope(int answer = platform::ui::mrOk) {
        previous_ = platform::ui::SetMessagePresenter([this, answer](const platform::ui::TMessageRequest& request) {
            texts.push_back(request.Text);
            types.push_back(request.Type);
            return answer;
        });
    }
    // Puts back the presenter found at construction. Scopes that overlap must therefore end in
    // reverse order, or an ended one would be installed again.
    ~MessageScope() { platform::ui::SetMessagePresenter(std::move(previous_)); }
    std::vector<std::string> texts;
    std::vector<platform::ui::TMsgDlgType> types;

private:
    platform::ui::MessagePresenter previous_;
};

// What one row of the Parts page shows, copied into plain values so that a whole page can be
// written down as a table and compared.
struct TRowState {
    int id;
    std::string caption;
    bool checked;
    bool enabled;
    std::string terminator;
    bool editShown;
};

// Reads the five rows from top to bottom. The edit is asked isHidden rather than isVisible because
// most tests never show the window, and a child of an unshown window is not visible even when
// nothing has hidden it.
std::vector<TRowState> RowStates(const TWordWizApp& wizard) {
    std::vector<TRowState> rows;
    for (int i = 0; i < 5; ++i) {
        const TWordWizApp::TCheckEdit& row = wizard.CheckEdit(i);
        rows.push_back({row.ID, Text(row.CheckBox->text()), row.CheckBox->isChecked(), row.CheckBox->isEnabled(),
                        Text(row.Edit->text()), !row.Edit->isHidden()});
    }
    return rows;
}

// Compares field by field under a row trace, so a failure names the row and the field that differ.
void ExpectRows(const TWordWizApp& wizard, const std::vector<TRowState>& expected) {
    const std::vector<TRowState> rows = RowStates(wizard);
    // Guards the indexing below. A failed ASSERT leaves just this helper, and the calling test
    // carries on after it.
    ASSERT_EQ(rows.size(), expected.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE("row " + std::to_string(i));
        EXPECT_EQ(rows[i].id, expected[i].id);
        EXPECT_EQ(rows[i].caption, expected[i].caption);
        EXPECT_EQ(rows[i].checked, expected[i].checked);
        EXPECT_EQ(rows[i].enabled, expected[i].enabled);
        EXPECT_EQ(rows[i].terminator, expected[i].terminator);
        EXPECT_EQ(rows[i].editShown, expected[i].editShown);
    }
}

// The rows as the wizard creates them. Date is checked but disabled, so the user cannot drop it.
// In each row the terminator box is shown exactly when the row is checked, and a hidden box still
// holds its text.
const std::vector<TRowState> kDefaultRows = {
    {1, "Date", true, false, "^p^p", true},        {2, "Time", false, true, "^p", false},
    {3, "Title", true, true, "^p^p", true},        {4, "Description", true, true, "^p^p^p", true},
    {5, "Notes", false, true, ",", false},
};

class WordWizApp : public ::testing::Test {
protected:
    // Has to be declared before wizard_, which is constructed from it: members are built in this
    // order and destroyed in the reverse one, so the steps outlive the window.
    TFakeSteps steps_;
    TWordWizApp wizard_{steps_};
};

TEST_F(WordWizApp, TenPagesWithTheirTextsAndButtons) {
    EXPECT_EQ(Text(wizard_.windowTitle()), "Word to Dravona");
    EXPECT_EQ(wizard_.Page(), 0);
    EXPECT_FALSE(wizard_.PreviousBtn()->isEnabled());
    EXPECT_TRUE(wizard_.NextBtn()->isEnabled());
    EXPECT_TRUE(wizard_.ExampleBtn()->isHidden());
    // A distinctive piece of each page's explanation, as the view shows it.
    const std::vector<std::string> pieces = {
        "Welcome to the Word to Dravona wizard.",
        "This Wizard will explain step by step how to transfer dreams from Word or WordPerfect to Dravona.If you want",
        "Just enter ^p to represent a linebreak.",
        "Some date;;;The description;Some notes.",
        "You need to choose one format, then stick with it throughout the whole document.",
        "If you want you can close this program and continue later.",
        "the Wizard will ask you for the name and location of the flat text document containing your dreams.",
        "Please select the language you wrote these dreams in.",
        "Chose the one you like. If you don't have notes, skip to the following page.",
        "The Wizard will now actually import the document into the Dravona database.",
    };
    // Checks a page, then clicks Next to reach the following one. The tenth click falls on page 9,
    // where the button is disabled and click() does nothing, so the page stays at 9.
    for (int page = 0; page < TWordWizApp::PageCount; ++page) {
        SCOPED_TRACE("page " + std::to_string(page));
        EXPECT_EQ(wizard_.Page(), page);
        EXPECT_EQ(wizard_.Notebook1()->currentIndex(), page);
        // The comparison uses the viewer's plain text, where the tags are gone; the pieces must be
        // written without markup.
        EXPECT_NE(Text(wizard_.HTMLViewer1()->toPlainText()).find(pieces[static_cast<std::size_t>(page)]),
                  std::string::npos);
        EXPECT_EQ(wizard_.PreviousBtn()->isEnabled(), page > 0);
        EXPECT_EQ(wizard_.NextBtn()->isEnabled(), page < 9);
        EXPECT_EQ(wizard_.ExampleBtn()->isHidden(), page == 0);
        wizard_.NextBtn()->click();
    }
    EXPECT_EQ(wizard_.Page(), 9);  // Next at the last page stays
    wizard_.PreviousBtn()->click();
    EXPECT_EQ(wizard_.Page(), 8);
    // Numbers just outside 0 to 9 give an empty text instead of an error.
    EXPECT_EQ(TWordWizApp::PageText(10), "");
    EXPECT_EQ(TWordWizApp::PageText(-1), "");
    // The pieces are joined without anything between them.
    EXPECT_EQ(TWordWizApp::PageText(0).substr(0, 42), "Welcome to the Word to Dravona wizard.<P>T");
}

// Looks at the controls before Prepare has run, so these values come from the constructor alone.
TEST_F(WordWizApp, PageControlsAtCreation) {
    EXPECT_EQ(Text(wizard_.DreamEdit()->text()), "[dream]^p");
    ExpectRows(wizard_, kDefaultRows);
    std::vector<std::string> formats;
    for (int i = 0; i < wizard_.DateFormatListBox()->count(); ++i)
        formats.push_back(Text(wizard_.DateFormatListBox()->item(i)->text()));
    EXPECT_EQ(formats, (std::vector<std::string>{"mm-dd-yy", "mm-dd-yyyy", "mm/dd/yy", "mm/dd/yyyy", "dd-mm-yy",
                                                 "dd-mm-yyyy", "dd/mm/yy", "dd/mm/yyyy"}));
    EXPECT_EQ(wizard_.SelectedDateFormat(), "mm-dd-yy");
    // The label already has a text at this point, so being hidden is what tells the user that
    // nothing was skipped.
    EXPECT_TRUE(wizard_.ErrorLabel()->isHidden());
    EXPECT_EQ(Text(wizard_.ErrorLabel()->text()), "Errors");
    // Checking a row shows its terminator, unchecking hides it.
    wizard_.CheckEdit(1).CheckBox->click();
    // Row 1 is Time, which starts unchecked; row 2 is Title, which starts checked. One click on
    // each covers both directions.
    EXPECT_FALSE(wizard_.CheckEdit(1).Edit->isHidden());
    wizard_.CheckEdit(2).CheckBox->click();
    EXPECT_TRUE(wizard_.CheckEdit(2).Edit->isHidden());
}

// Finish depends on a selected language. Prepare fills the list and selects row 0, and that is
// what turns the button on.
TEST_F(WordWizApp, PrepareFillsTheListsAndSelectsTheFirstRows) {
    EXPECT_FALSE(wizard_.FinishBtn()->isEnabled());  // no language yet
    wizard_.Prepare("/u/Anna/Journal/", "/p/System/");
    EXPECT_EQ(steps_.prepared, "/u/Anna/Journal/|/p/System/");
    ASSERT_EQ(wizard_.LanguagesListBox()->count(), 2);
    EXPECT_EQ(wizard_.LanguagesListBox()->currentRow(), 0);
    EXPECT_EQ(wizard_.AnalysisListBox()->currentRow(), 0);
    EXPECT_TRUE(wizard_.FinishBtn()->isEnabled());
}

TEST_F(WordWizApp, PrepareWithEmptyListsSelectsNothingAndFinishStaysOff) {
    steps_.languages.clear();
    steps_.chapters.clear();
    wizard_.Prepare("/j/", "/c/");
    EXPECT_EQ(wizard_.LanguagesListBox()->currentRow(), -1);
    EXPECT_FALSE(wizard_.FinishBtn()->isEnabled());
    wizard_.ChooseDocument = [] { return std::string("/docs/Dreams.txt"); };
    // Calls the handler directly, because click() on the disabled button would do nothing. The
    // handler itself must also refuse to go on without a language, before a document is opened.
    wizard_.FinishBtnClick();
    EXPECT_TRUE(steps_.opened.empty());
    EXPECT_TRUE(steps_.imports.empty());
}

// Runs the reorder dialog with moves: each entry selects a row and presses Up (-1) or Down (+1).
std::function<int(QDialog&)> Reorder(std::vector<std::pair<int, int>> moves, bool* changed = nullptr) {
    // Captures the moves by value because the function runs later, when the wizard opens its
    // dialog. The flag is captured as a pointer and has to live until then.
    return [moves, changed](QDialog& dialog) {
        auto* reorder = dynamic_cast<supervisor::TReorderDlg*>(&dialog);
        // A dialog of another type is answered with Rejected, so the moves are never tried on the
        // wrong window.
        if (reorder == nullptr) return int(QDialog::Rejected);
        EXPECT_EQ(Text(reorder->windowTitle()), "Reorder Dream Elements");
        EXPECT_EQ(reorder->ListBox1()->ItemIndex(), 0);
        // The row is selected anew before each press, so an entry names the position an item has
        // at that moment. Moving one item several places takes one entry per step.
        for (const auto& [row, direction] : moves) {
            reorder->ListBox1()->SetItemIndex(row);
            (direction < 0 ? reorder->UpBtn() : reorder->DownBtn())->click();
        }
        // Read while the dialog is still open, before Close is pressed, and passed out through the
        // pointer for the test to check.
        if (changed != nullptr) *changed = reorder->Changed();
        reorder->CloseBtn()->click();
        return reorder->result();
    };
}

TEST_F(WordWizApp, NotesMovedToTheTopKeepsItsStateAndTerminator) {
    wizard_.CheckEdit(4).CheckBox->click();  // Notes in use
    wizard_.CheckEdit(4).Edit->setText("##");
    // Notes climbs one place per step: 1 2 3 4 5 becomes 1 2 3 5 4, then 1 2 5 3 4, then 1 5 2 3
    // 4, and at last 5 1 2 3 4.
    wizard_.RunDialog = Reorder({{4, -1}, {3, -1}, {2, -1}, {1, -1}});
    wizard_.OrderChangeBtn()->click();
    ExpectRows(wizard_, {{5, "Notes", true, true, "##", true},
                         {1, "Date", true, false, "^p^p", true},
                         {2, "Time", false, true, "^p", false},
                         {3, "Title", true, true, "^p^p", true},
                         {4, "Description", true, true, "^p^p^p", true}});
    std::vector<std::string> names;
    for (int i = 0; i < wizard_.PartNames().Count(); ++i) names.push_back(wizard_.PartNames().Strings(i));
    EXPECT_EQ(names, (std::vector<std::string>{"Notes", "Date", "Time", "Title", "Description"}));
    // The id travels with the name as its attached object. If the names moved alone, a row would
    // be given the wrong part id.
    EXPECT_EQ(platform::IdFromObject(wizard_.PartNames().Objects(0)), 5);
    // The reader gets the rows in that order.
    wizard_.ApplySettings();
    // Unchecked rows are sent too, with Checked false; leaving them out would shift the position
    // of the parts that follow.
    ASSERT_EQ(steps_.rows.size(), 5u);
    EXPECT_EQ(steps_.rows[0].ID, 5);
    EXPECT_TRUE(steps_.rows[0].Checked);
    EXPECT_EQ(steps_.rows[0].Terminator, "##");
    EXPECT_EQ(steps_.rows[2].ID, 2);
    EXPECT_FALSE(steps_.rows[2].Checked);
    EXPECT_EQ(steps_.dateFormat, "mm-dd-yy");
}

TEST_F(WordWizApp, ReorderWithoutMovingOrMovedBackLeavesTheRows) {
    // Starts as true, so the check for false below proves that the dialog ran and wrote the flag.
    bool changed = true;
    wizard_.RunDialog = Reorder({}, &changed);
    wizard_.OrderChangeBtn()->click();
    EXPECT_FALSE(changed);
    ExpectRows(wizard_, kDefaultRows);
    // Up on the first row and Down on the last move nothing.
    wizard_.RunDialog = Reorder({{0, -1}, {4, +1}}, &changed);
    wizard_.OrderChangeBtn()->click();
    EXPECT_FALSE(changed);
    ExpectRows(wizard_, kDefaultRows);
    // Moved down and up again: changed, and still the same order.
    wizard_.RunDialog = Reorder({{1, +1}, {2, -1}}, &changed);
    wizard_.OrderChangeBtn()->click();
    // Changed reports that a move took place, not that the order differs. Time goes from row 1 to
    // row 2 and back, so the flag is true although the rows end as they began.
    EXPECT_TRUE(changed);
    ExpectRows(wizard_, kDefaultRows);
}

TEST_F(WordWizApp, SwapRowsExchangesEverythingOfTheTwoRows) {
    // Swaps the first and last rows directly, without the dialog. The disabled check box goes with
    // Date to row 4, and the hidden terminator box goes with Notes to row 0.
    wizard_.SwapRows(0, 4);
    ExpectRows(wizard_, {{5, "Notes", false, true, ",", false},
                         {2, "Time", false, true, "^p", false},
                         {3, "Title", true, true, "^p^p", true},
                         {4, "Description", true, true, "^p^p^p", true},
                         {1, "Date", true, false, "^p^p", true}});
}

TEST_F(WordWizApp, TestRunShowsThePreviewOfTheDreamsFound) {
    wizard_.ChooseDocument = [] { return std::string("/docs/Dreams.txt"); };
    std::vector<std::string> pages;
    // Stands in for the user at the preview window: walks through the two dreams, collects both
    // pages, and tries the buttons at either end. Prepare has not been called, so a test run needs
    // no language.
    wizard_.RunDialog = [&pages](QDialog& dialog) {
        auto* preview = dynamic_cast<supervisor::TPreviewForm*>(&dialog);
        if (preview == nullptr) return int(QDialog::Rejected);
        EXPECT_EQ(Text(preview->windowTitle()), "Preview");
        EXPECT_FALSE(preview->FirstBtn()->isEnabled());
        EXPECT_FALSE(preview->PreviousBtn()->isEnabled());
        EXPECT_TRUE(preview->NextBtn()->isEnabled());
        EXPECT_TRUE(preview->LastBtn()->isEnabled());
        pages.push_back(preview->Html());
        // With two dreams one step reaches index 1, the last, so Next and Last go off while First
        // and Previous become useful.
        preview->NextBtn()->click();
        EXPECT_EQ(preview->Current(), 1);
        EXPECT_TRUE(preview->FirstBtn()->isEnabled());
        EXPECT_FALSE(preview->NextBtn()->isEnabled());
        EXPECT_FALSE(preview->LastBtn()->isEnabled());
        pages.push_back(preview->Html());
        preview->NextBtn()->click();  // at the last dream: stays
        EXPECT_EQ(preview->Current(), 1);
        preview->FirstBtn()->click();
        EXPECT_EQ(preview->Current(), 0);
        preview->LastBtn()->click();
        EXPECT_EQ(preview->Current(), 1);
        preview->PreviousBtn()->click();
        EXPECT_EQ(preview->Current(), 0);
        preview->CloseBtn()->click();
        return preview->result();
    };
    MessageScope messages(platform::ui::mrYes);
    wizard_.TestRunBtn()->click();
    // The token arrives as typed, with ^p still in it; turning it into a line break is left to the
    // steps.
    ASSERT_EQ(steps_.opened, (std::vector<std::string>{"/docs/Dreams.txt|[dream]^p"}));
    ASSERT_EQ(messages.texts.size(), 1u);
    EXPECT_EQ(messages.texts[0],
              "The Wizard found 2 dreams. Do you want to sample a few of them to check if the various parts of a "
              "dream are correctly recognised? (Recommended)");
    EXPECT_EQ(messages.types[0], platform::ui::TMsgDlgType::mtConfirmation);
    ASSERT_EQ(pages.size(), 2u);
    // The unchecked parts, Time and Notes, get no heading. The markup in the description comes
    // through untouched because the fake's PartToHTML does not escape it.
    EXPECT_EQ(pages[0], "<H2>Date</H2>[1]01-02-03 (OK) <H2>Title</H2>[3]First<H2>Description</H2>[4]A <b> & c\r\n");
    // Month 13 does not fit the selected mm-dd-yy, so the date is shown as an error, while the
    // dream's other parts are still read and shown.
    EXPECT_EQ(pages[1], "<H2>Date</H2><B>Error: [1]13-40-03</B><H2>Title</H2>[3]Second<H2>Description</H2>[4]Text\r\n");
    // The preview let go of the reader.
    EXPECT_FALSE(steps_.reader.OnDreamPartFound);
    EXPECT_FALSE(steps_.reader.OnDreamDateFound);
}

TEST_F(WordWizApp, TestRunAnsweredNoShowsNoPreview) {
    wizard_.ChooseDocument = [] { return std::string("/docs/Dreams.txt"); };
    int dialogs = 0;
    // The comma counts the call and then yields Accepted, so a dialog opened by mistake would show
    // up in the count.
    wizard_.RunDialog = [&dialogs](QDialog&) { return ++dialogs, int(QDialog::Accepted); };
    MessageScope messages(platform::ui::mrNo);
    wizard_.TestRunBtnClick();
    EXPECT_EQ(messages.texts.size(), 1u);
    EXPECT_EQ(dialogs, 0);
    EXPECT_TRUE(steps_.rows.empty());  // the settings are read only for a preview or an import
}

TEST_F(WordWizApp, DocumentRefusals) {
    // One way for a document to be turned down: what the user chose and typed, what the steps
    // answer, the messages expected, and how often OpenDocument is called in one attempt. An
    // unread document gives no message from the window itself.
    struct Case {
        const char* name;
        std::string chosen;
        std::string token;
        std::string document;
        bool openResult;
        std::vector<std::string> messages;
        std::size_t opened;
    };
    const std::vector<Case> cases = {
        {"cancelled", "", "[dream]^p", "", true, {}, 0},
        {"empty token", "/d.txt", "", "", true, {"Please set a token for indicating the start of a dream."}, 0},
        {"no dreams", "/d.txt", "[dream]^p", "no start token here", true, {"There seem to be no dreams in this document!"}, 1},
        {"not read", "/d.txt", "[dream]^p", "", false, {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own steps and wizard, so nothing from an earlier case, such as its
        // token or document, carries over.
        TFakeSteps steps;
        steps.document = c.document;
        steps.openResult = c.openResult;
        TWordWizApp wizard(steps);
        wizard.Prepare("/j/", "/c/");
        wizard.ChooseDocument = [&c] { return c.chosen; };
        wizard.DreamEdit()->setText(platform::ui::ToQString(c.token));
        // Test run and Finish must refuse in the same way, so both are tried with the same
        // expectations, the test run first.
        for (bool finish : {false, true}) {
            MessageScope messages(platform::ui::mrYes);
            // Cleared for each attempt; otherwise the second one would count the opening of the
            // first as well.
            steps.opened.clear();
            if (finish)
                wizard.FinishBtnClick();
            else
                wizard.TestRunBtnClick();
            EXPECT_EQ(messages.texts, c.messages);
            EXPECT_EQ(steps.opened.size(), c.opened);
            EXPECT_TRUE(steps.imports.empty());
        }
    }
}

TEST_F(WordWizApp, FinishImportsAndCountsTheSkippedDreams) {
    wizard_.Prepare("/j/", "/c/");
    // Row 1 is chosen in both lists so that the ids expected below, 7 and 42, differ from those of
    // the rows Prepare selects, 3 and 41.
    wizard_.LanguagesListBox()->setCurrentRow(1);
    wizard_.AnalysisListBox()->setCurrentRow(1);
    wizard_.ChooseDocument = [] { return std::string("/docs/Dreams.txt"); };
    steps_.skipped = 1;
    std::vector<int> progress;
    steps_.duringImport = [&] { progress.push_back(wizard_.ProgressBar1()->value()); };
    MessageScope messages;
    wizard_.FinishBtn()->click();
    EXPECT_EQ(steps_.imports, (std::vector<std::pair<int, int>>{{7, 42}}));
    // The hook runs before each report: the bar shows 0 during the first dream and 1 during the
    // second. The report of 2 comes after the last hook, and the bar is back at 0 once the import
    // is over.
    EXPECT_EQ(progress, (std::vector<int>{0, 1}));
    EXPECT_EQ(wizard_.ProgressBar1()->value(), 0);
    ASSERT_EQ(messages.texts.size(), 1u);
    EXPECT_EQ(messages.texts[0].substr(0, 50), "Congratulations, the dreams have been transferred!");
    EXPECT_NE(messages.texts[0].find("\"Rebuild Search Index\""), std::string::npos);
    EXPECT_EQ(messages.types[0], platform::ui::TMsgDlgType::mtInformation);
    EXPECT_FALSE(wizard_.ErrorLabel()->isHidden());
    // The number is what ImportDreams returned, here the preset 1.
    EXPECT_EQ(Text(wizard_.ErrorLabel()->text()), "Due to date format problems 1 dreams were skipped.");
    // A clean import afterwards hides the count again.
    steps_.skipped = 0;
    wizard_.FinishBtn()->click();
    EXPECT_TRUE(wizard_.ErrorLabel()->isHidden());
}

TEST_F(WordWizApp, NotesWithoutAChapterImportNothing) {
    steps_.chapters.clear();
    wizard_.Prepare("/j/", "/c/");
    wizard_.ChooseDocument = [] { return std::string("/docs/Dreams.txt"); };
    // Notes is the last row and starts unchecked, so this click puts it in use while there is no
    // chapter to receive it.
    wizard_.CheckEdit(4).CheckBox->click();
    {
        MessageScope messages;
        wizard_.FinishBtnClick();
        ASSERT_EQ(messages.texts.size(), 1u);
        EXPECT_EQ(messages.types[0], platform::ui::TMsgDlgType::mtError);
        // The missing chapter is noticed before the document is opened, so the user is not led
        // through a file choice in vain.
        EXPECT_TRUE(steps_.opened.empty());
        EXPECT_TRUE(steps_.imports.empty());
    }
    // Without notes there is no chapter to choose: the import goes ahead.
    wizard_.CheckEdit(4).CheckBox->click();
    MessageScope messages;
    wizard_.FinishBtnClick();
    // The language is the first row's id, 3, and -1 stands for no chapter selected.
    EXPECT_EQ(steps_.imports, (std::vector<std::pair<int, int>>{{3, -1}}));
}

TEST_F(WordWizApp, ClicksAndCloseDuringTheImportAreIgnored) {
    wizard_.Prepare("/j/", "/c/");
    wizard_.ChooseDocument = [] { return std::string("/docs/Dreams.txt"); };
    // The window has to be shown here, since the test is about whether it stays visible; an
    // unshown one would give false throughout.
    wizard_.show();
    int attempts = 0;
    // Runs inside the import, once per dream, and tries the ways to start something else or leave:
    // the buttons, reject and a close event.
    steps_.duringImport = [&] {
        ++attempts;
        EXPECT_TRUE(wizard_.Busy());
        wizard_.FinishBtn()->click();
        wizard_.TestRunBtn()->click();
        wizard_.NextBtn()->click();
        wizard_.CloseBtn()->click();
        wizard_.reject();
        QCloseEvent close;
        QApplication::sendEvent(&wizard_, &close);
        // A new QCloseEvent starts out accepted, so a false result means that the window refused
        // it.
        EXPECT_FALSE(close.isAccepted());
        EXPECT_TRUE(wizard_.isVisible());
    };
    MessageScope messages;
    wizard_.FinishBtn()->click();
    // One attempt per dream shows that the window still refuses after its first progress report,
    // not just at the start.
    EXPECT_EQ(attempts, 2);
    EXPECT_EQ(steps_.imports.size(), 1u);
    EXPECT_EQ(steps_.opened.size(), 1u);
    EXPECT_EQ(wizard_.Page(), 0);
    EXPECT_FALSE(wizard_.Busy());
    EXPECT_TRUE(wizard_.isVisible());
    // The same button works again after the import, so the refusal ends with it.
    wizard_.CloseBtn()->click();
    EXPECT_FALSE(wizard_.isVisible());
}

TEST_F(WordWizApp, AFailedImportLeavesTheWizardUsable) {
    wizard_.Prepare("/j/", "/c/");
    wizard_.ChooseDocument = [] { return std::string("/docs/Dreams.txt"); };
    steps_.duringImport = [] { throw platform::Exception("Write error"); };
    MessageScope messages;
    // The handler is called directly because an exception must not pass through Qt's signal
    // delivery, as it would with click(). The error reaches the caller, and the busy state still
    // has to be cleared on the way out, or the wizard would refuse clicks and closing from then
    // on.
    EXPECT_THROW(wizard_.FinishBtnClick(), platform::Exception);
    EXPECT_TRUE(messages.texts.empty());  // no success reported
    EXPECT_FALSE(wizard_.Busy());
    EXPECT_EQ(wizard_.ProgressBar1()->value(), 0);
}

TEST(ExampleDlg, ShowsTheShippedExampleAndItsExplanation) {
    supervisor::TExampleDlg example;
    EXPECT_EQ(Text(example.windowTitle()), "Transfer Examples");
    example.ShowExample(std::string(DRAVONA_SOURCE_DIR) + "/data/examples/");
    const std::string document = Text(example.Memo1()->toPlainText());
    // The edit box gives its lines back with plain line feeds, so no carriage return may be left
    // over.
    EXPECT_EQ(document.find('\r'), std::string::npos);
    EXPECT_NE(document.find("[dream]"), std::string::npos);
    EXPECT_FALSE(example.Memo2()->toPlainText().isEmpty());
    EXPECT_TRUE(example.Memo1()->isReadOnly());
    EXPECT_TRUE(example.Memo2()->isReadOnly());
    // A folder without the files leaves both boxes empty.
    testsupport::TTempFolder empty{"supervisor_example"};
    // Uses the dialog that has just shown the example, so the boxes must be cleared and not keep
    // the earlier text.
    example.ShowExample(empty.path);
    EXPECT_TRUE(example.Memo1()->toPlainText().isEmpty());
    EXPECT_TRUE(example.Memo2()->toPlainText().isEmpty());
}

}  // namespace
