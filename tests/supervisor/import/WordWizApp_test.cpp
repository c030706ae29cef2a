// The import wizard's windows, offscreen, over the wizard on a user made from the shipped
// template: the ten pages and their buttons, the Parts page's rows and the reorder dialog, the
// choices reaching the wizard, the test run's preview, Finish with a skipped dream and its
// messages, clicks and the close box refused while the dreams are being imported, a failed import,
// the example window.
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
#include <QTest>

#include <string>
#include <vector>

#include "controls/lists/BaseListBox.h"
#include "platform/ui/html/HTMLView.h"
#include "platform/ui/dialogs/MessageDialogs.h"
#include "platform/ui/QtText.h"
#include "supervisor/import/WordWizImport.h"
#include "supervisor/import/dialogs/ExampleDlg.h"
#include "supervisor/import/dialogs/PreviewForm.h"
#include "supervisor/import/dialogs/ReorderDlg.h"
#include "supervisor/import/dialogs/WordWizApp.h"
#include "tests/supervisor/import/ImportSupport.h"
#include "tests/support/ChildProcess.h"

namespace {

using supervisor::TWordWizApp;
using supervisor::TWordWizard;

// Turns Qt text into std::string, so expectations compare with plain literals and a failing one
// prints readable text.
std::string Text(const QString& text) { return platform::ui::FromQString(text); }

// Three dreams for the defaults; the second one's date cannot be read.
constexpr const char* kThreeDreams =
    "Typed up in a word processor.\r\n"
    "[dream]\r\n09-02-25\r\n\r\nHearts\r\n\r\nI drew <3 & love\r\non the wall.\r\n\r\n\r\n"
    "[dream]\r\n02-30-25\r\n\r\nNo such day\r\n\r\nSkipped.\r\n\r\n\r\n"
    "[DREAM]\r\n10-01-25\r\n\r\nThird\r\n\r\nTo the end.";

// Answers every message box with answer and records its text and type.
class MessageScope {
public:
    // The presenter in force is kept and replaced by one that answers at once, so no box waits for
    // a user. The lambda holds this, so the scope object must stay where it is until its
    // destructor runs.
    explicit MessageScope(int answer = platform::ui::mrOk) {
        previous_ = platform::ui::SetMessagePresenter([this, answer](const platform::ui::TMessageRequest& request) {
            texts.push_back(request.Text);
            types.push_back(request.Type);
            return answer;
        });
    }
    // Puts the earlier presenter back, which also drops the lambda that points into this object.
    // Nested scopes must therefore end in the reverse order of their creation, as local variables
    // do.
    ~MessageScope() { platform::ui::SetMessagePresenter(std::move(previous_)); }
    // Both vectors grow by one entry per box, so the same index in texts and types belongs to the
    // same box.
    std::vector<std::string> texts;
    std::vector<platform::ui::TMsgDlgType> types;

private:
    platform::ui::MessagePresenter previous_;
};

// The expected state of one row. The tests fill it by position, so the order of the fields is part
// of its use: caption, checked, enabled, terminator, whether the edit is shown.
struct TRowState {
    std::string caption;
    bool checked;
    bool enabled;
    std::string terminator;
    bool editShown;
};

// The Parts page as shown, checked against the wizard's rows too.
void ExpectRows(const TWordWizApp& window, TWordWizard& wizard, const std::vector<TRowState>& expected) {
    // The size is checked before expected is indexed below. A failing ASSERT leaves only this
    // function, and the calling test goes on.
    ASSERT_EQ(expected.size(), static_cast<std::size_t>(TWordWizard::RowCount));
    for (int i = 0; i < TWordWizard::RowCount; ++i) {
        SCOPED_TRACE("row " + std::to_string(i));
        const TWordWizApp::TCheckEdit& row = window.CheckEdit(i);
        const TRowState& want = expected[static_cast<std::size_t>(i)];
        EXPECT_EQ(Text(row.CheckBox->text()), want.caption);
        EXPECT_EQ(row.CheckBox->isChecked(), want.checked);
        EXPECT_EQ(row.CheckBox->isEnabled(), want.enabled);
        EXPECT_EQ(Text(row.Edit->text()), want.terminator);
        // isHidden() tells whether the edit itself was hidden. isVisible() would not do here,
        // because it is false for every child of a window that has not been shown, and most of
        // these tests do not show it.
        EXPECT_EQ(!row.Edit->isHidden(), want.editShown);
        // The same three values are read from the wizard, so a control that changed without
        // telling the wizard, or the other way round, fails here.
        EXPECT_EQ(wizard.Row(i).Caption, want.caption);
        EXPECT_EQ(wizard.Row(i).Checked, want.checked);
        EXPECT_EQ(wizard.Row(i).Terminator, want.terminator);
    }
}

// Date is checked and its box disabled, as a dream needs a date. Time and Notes start unchecked:
// their edits are hidden, but they already hold the terminators "^p" and ",".
const std::vector<TRowState> kDefaultRows = {
    {"Date", true, false, "^p^p", true},          {"Time", false, true, "^p", false},
    {"Title", true, true, "^p^p", true},          {"Description", true, true, "^p^p^p", true},
    {"Notes", false, true, ",", false},
};

class WordWizApp : public ::testing::Test {
protected:
    // The hook takes the place of a file dialog. It reads document_ when it is called, not when it
    // is set. Prepare() is left to the tests, since some need the window before it knows a user.
    void SetUp() override {
        user_.temp.Write("dreams.txt", kThreeDreams);
        document_ = user_.temp.path + "dreams.txt";
        window_.ChooseDocument = [this] { return document_; };
    }
    // Gives the window the user's journal and the code tables. Without this call the Finish button
    // stays disabled and the language and chapter lists have nothing to choose from.
    void Prepare() { window_.Prepare(user_.JournalFolder(), importtest::TFreshUser::CodesFolder()); }

    // Declared before window_, so it is destroyed after it: the window is gone before the user it
    // worked on.
    importtest::TFreshUser user_;
    std::string document_;
    TWordWizApp window_;
};

TEST_F(WordWizApp, TenPagesWithTheirTextsAndButtons) {
    EXPECT_EQ(Text(window_.windowTitle()), "Word to Dravona");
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
    // The click comes at the end of the round, so round n checks page n as reached by n clicks.
    // The pieces are indexed by page and must stay as many as PageCount.
    for (int page = 0; page < TWordWizard::PageCount; ++page) {
        SCOPED_TRACE("page " + std::to_string(page));
        EXPECT_EQ(window_.Wizard().Page(), page);
        EXPECT_EQ(window_.Notebook1()->currentIndex(), page);
        EXPECT_NE(Text(window_.HTMLViewer1()->toPlainText()).find(pieces[static_cast<std::size_t>(page)]),
                  std::string::npos);
        EXPECT_EQ(window_.PreviousBtn()->isEnabled(), page > 0);
        EXPECT_EQ(window_.NextBtn()->isEnabled(), page < 9);
        EXPECT_EQ(window_.ExampleBtn()->isHidden(), page == 0);
        // On page 9 the button is disabled and click() on a disabled button does nothing. The
        // tenth click therefore leaves the page at 9, which is checked after the loop.
        window_.NextBtn()->click();
    }
    EXPECT_EQ(window_.Wizard().Page(), 9);
    window_.PreviousBtn()->click();
    EXPECT_EQ(window_.Wizard().Page(), 8);
    EXPECT_EQ(window_.Notebook1()->currentIndex(), 8);
}

// Works without Prepare(): the token, the rows and the date formats come from the wizard's own
// defaults, not from a user's tables.
TEST_F(WordWizApp, ThePagesControlsShowTheWizardAndTellItEveryChange) {
    EXPECT_EQ(Text(window_.DreamEdit()->text()), "[dream]^p");
    ExpectRows(window_, window_.Wizard(), kDefaultRows);
    std::vector<std::string> formats;
    for (int i = 0; i < window_.DateFormatListBox()->count(); ++i)
        formats.push_back(Text(window_.DateFormatListBox()->item(i)->text()));
    EXPECT_EQ(formats, (std::vector<std::string>{"mm-dd-yy", "mm-dd-yyyy", "mm/dd/yy", "mm/dd/yyyy", "dd-mm-yy",
                                                 "dd-mm-yyyy", "dd/mm/yy", "dd/mm/yyyy"}));
    EXPECT_EQ(window_.DateFormatListBox()->currentRow(), 0);
    EXPECT_TRUE(window_.ErrorLabel()->isHidden());
    EXPECT_EQ(Text(window_.ErrorLabel()->text()), "Errors");

    // Setting the text from code must reach the wizard just as typing does, so the wizard is asked
    // straight afterwards without any further step.
    window_.DreamEdit()->setText("##DREAM##");
    EXPECT_EQ(window_.Wizard().DreamToken(), "##DREAM##");
    // Rows count from 0, so row 6 is the seventh format of the list above, "dd/mm/yy".
    window_.DateFormatListBox()->setCurrentRow(6);
    EXPECT_EQ(window_.Wizard().DateFormat(), "dd/mm/yy");
    // Checking Time shows its terminator, unchecking Title hides it; the date stays required.
    window_.CheckEdit(1).CheckBox->click();
    window_.CheckEdit(2).CheckBox->click();
    // The date's box is disabled, so this click has no effect and row 0 is expected unchanged
    // below.
    window_.CheckEdit(0).CheckBox->click();
    // keyClicks() inserts at the cursor and leaves existing text alone. Without clearing first,
    // the "^p" already there would remain beside the typed "--".
    window_.CheckEdit(1).Edit->clear();
    QTest::keyClicks(window_.CheckEdit(1).Edit, "--");
    // Title is now unchecked and its edit hidden, yet its "^p^p" is still there, so checking it
    // again would bring the old terminator back.
    ExpectRows(window_, window_.Wizard(), {{"Date", true, false, "^p^p", true},
                                           {"Time", true, true, "--", true},
                                           {"Title", false, true, "^p^p", false},
                                           {"Description", true, true, "^p^p^p", true},
                                           {"Notes", false, true, ",", false}});
}

TEST_F(WordWizApp, PrepareFillsTheListsAndTheChoicesReachTheWizard) {
    EXPECT_FALSE(window_.FinishBtn()->isEnabled());  // no user's tables yet
    Prepare();
    const TWordWizard& wizard = window_.Wizard();
    // The counts are asserted, not just expected, because item(0) and Languages()[0] are used next
    // and must exist.
    ASSERT_EQ(window_.LanguagesListBox()->count(), static_cast<int>(wizard.Languages().size()));
    ASSERT_GT(window_.LanguagesListBox()->count(), 0);
    EXPECT_EQ(Text(window_.LanguagesListBox()->item(0)->text()), wizard.Languages()[0].Text);
    EXPECT_EQ(window_.LanguagesListBox()->currentRow(), 0);
    // More than one chapter is needed, as row 1 is selected further down to see the choice arrive
    // as ChapterIndex() 1.
    ASSERT_GT(window_.AnalysisListBox()->count(), 1);
    EXPECT_EQ(Text(window_.AnalysisListBox()->item(0)->text()), "Interpretation");
    EXPECT_EQ(window_.AnalysisListBox()->currentRow(), 0);
    EXPECT_TRUE(window_.FinishBtn()->isEnabled());
    window_.AnalysisListBox()->setCurrentRow(1);
    EXPECT_EQ(wizard.ChapterIndex(), 1);
    // No language, no Finish.
    window_.LanguagesListBox()->setCurrentRow(-1);
    // Row -1 is how a Qt list says that nothing is selected, and the wizard takes over the same
    // value for its index.
    EXPECT_EQ(wizard.LanguageIndex(), -1);
    EXPECT_FALSE(window_.FinishBtn()->isEnabled());
}

// Runs the reorder dialog with moves: each entry selects a row and presses Up (-1) or Down (+1).
std::function<int(QDialog&)> Reorder(std::vector<std::pair<int, int>> moves, bool* changed = nullptr) {
    // The moves are copied into the returned function, which runs after this call has ended.
    // changed is kept as a plain pointer, so the caller's variable must outlive the dialog's run.
    return [moves, changed](QDialog& dialog) {
        auto* reorder = dynamic_cast<supervisor::TReorderDlg*>(&dialog);
        // A dialog of another type is turned away before any of its controls are touched. The
        // int(...) gives this return the same type as the last one, which a lambda without a
        // stated return type needs.
        if (reorder == nullptr) return int(QDialog::Rejected);
        EXPECT_EQ(Text(reorder->windowTitle()), "Reorder Dream Elements");
        EXPECT_EQ(reorder->ListBox1()->ItemIndex(), 0);
        for (const auto& [row, direction] : moves) {
            // The row is a position at that moment, not a fixed element. To carry one element
            // further, the next entry must name the place it has just reached, as in {4, -1}, {3,
            // -1}.
            reorder->ListBox1()->SetItemIndex(row);
            (direction < 0 ? reorder->UpBtn() : reorder->DownBtn())->click();
        }
        if (changed != nullptr) *changed = reorder->Changed();
        reorder->CloseBtn()->click();
        // The Close button has set the dialog's result by now. It is handed back as the answer of
        // RunDialog, so no modal loop runs.
        return reorder->result();
    };
}

TEST_F(WordWizApp, NotesMovedToTheTopKeepsItsStateAndTerminator) {
    window_.CheckEdit(4).CheckBox->click();  // Notes in use
    window_.CheckEdit(4).Edit->clear();
    QTest::keyClicks(window_.CheckEdit(4).Edit, "##");
    std::vector<std::string> listed;
    // The captions are read before any move, so listed holds the order in which the dialog opened,
    // not the one it was left with.
    window_.RunDialog = [&listed](QDialog& dialog) {
        auto* reorder = dynamic_cast<supervisor::TReorderDlg*>(&dialog);
        for (int i = 0; i < reorder->ListBox1()->Count(); ++i) listed.push_back(reorder->ListBox1()->Item(i));
        return Reorder({{4, -1}, {3, -1}, {2, -1}, {1, -1}})(dialog);
    };
    window_.OrderChangeBtn()->click();
    EXPECT_EQ(listed, (std::vector<std::string>{"Date", "Time", "Title", "Description", "Notes"}));
    // The four moves take Notes from row 4 over 3, 2 and 1 to row 0, and the others each slide
    // down one place in their old order. State and "##" went along with Notes, and the disabled
    // box went along with Date.
    ExpectRows(window_, window_.Wizard(), {{"Notes", true, true, "##", true},
                                           {"Date", true, false, "^p^p", true},
                                           {"Time", false, true, "^p", false},
                                           {"Title", true, true, "^p^p", true},
                                           {"Description", true, true, "^p^p^p", true}});
    // The next time the dialog lists the new order.
    listed.clear();
    window_.RunDialog = [&listed](QDialog& dialog) {
        auto* reorder = dynamic_cast<supervisor::TReorderDlg*>(&dialog);
        for (int i = 0; i < reorder->ListBox1()->Count(); ++i) listed.push_back(reorder->ListBox1()->Item(i));
        return Reorder({})(dialog);
    };
    window_.OrderChangeBtn()->click();
    EXPECT_EQ(listed, (std::vector<std::string>{"Notes", "Date", "Time", "Title", "Description"}));
}

TEST_F(WordWizApp, ReorderWithoutMovingOrMovedBackLeavesTheRows) {
    // Starts as true, so that the false expected below also proves that the dialog ran and wrote
    // its answer.
    bool changed = true;
    window_.RunDialog = Reorder({}, &changed);
    window_.OrderChangeBtn()->click();
    EXPECT_FALSE(changed);
    ExpectRows(window_, window_.Wizard(), kDefaultRows);
    // Up on the first row and Down on the last move nothing.
    window_.RunDialog = Reorder({{0, -1}, {4, +1}}, &changed);
    window_.OrderChangeBtn()->click();
    EXPECT_FALSE(changed);
    ExpectRows(window_, window_.Wizard(), kDefaultRows);
    // Moved down and up again: changed, and still the same order.
    window_.RunDialog = Reorder({{1, +1}, {2, -1}}, &changed);
    // The first move takes Time from row 1 to row 2 and Title to row 1, the second brings Time
    // back to row 1. Changed() thus tells that something was moved, not that the order differs.
    window_.OrderChangeBtn()->click();
    EXPECT_TRUE(changed);
    ExpectRows(window_, window_.Wizard(), kDefaultRows);
}

// There is no Prepare() here: a test run reads the document alone and needs no user's tables.
TEST_F(WordWizApp, TestRunShowsThePreviewOfTheDreamsFound) {
    std::vector<std::string> pages;
    window_.RunDialog = [&pages](QDialog& dialog) {
        auto* preview = dynamic_cast<supervisor::TPreviewForm*>(&dialog);
        // The answer Rejected leaves pages empty, so a wrong dialog is caught by the size check
        // after the run.
        if (preview == nullptr) return int(QDialog::Rejected);
        EXPECT_EQ(Text(preview->windowTitle()), "Preview");
        struct Step {
            QPushButton* button;
            int current;
        };
        // Where each button leads from where the one before left, with the buttons' states there.
        const std::vector<Step> steps = {{nullptr, 0},           {preview->NextBtn(), 1},  {preview->NextBtn(), 2},
                                         {preview->NextBtn(), 2}, {preview->FirstBtn(), 0}, {preview->LastBtn(), 2},
                                         {preview->PreviousBtn(), 1}, {preview->PreviousBtn(), 0},
                                         {preview->PreviousBtn(), 0}};
        // The steps build on one another. Next at the last dream and Previous at the first are
        // pressed on disabled buttons, so the position is expected to stay at 2 and at 0.
        for (const Step& step : steps) {
            // The first step has no button: it checks the state in which the dialog opens.
            if (step.button != nullptr) step.button->click();
            SCOPED_TRACE("at " + std::to_string(step.current));
            EXPECT_EQ(preview->Current(), step.current);
            EXPECT_EQ(preview->FirstBtn()->isEnabled(), step.current > 0);
            EXPECT_EQ(preview->PreviousBtn()->isEnabled(), step.current > 0);
            EXPECT_EQ(preview->NextBtn()->isEnabled(), step.current < 2);
            EXPECT_EQ(preview->LastBtn()->isEnabled(), step.current < 2);
            // Keeps a dream's text the first time it is reached. The steps reach 0, 1 and 2 in
            // that order before going back, so pages[i] is the preview of dream i.
            if (pages.size() <= static_cast<std::size_t>(step.current)) pages.push_back(preview->Html());
        }
        // The view shows the texts as written, not as mark-up.
        preview->FirstBtn()->click();
        EXPECT_NE(Text(preview->HTMLViewer1()->toPlainText()).find("I drew <3 & love"), std::string::npos);
        preview->CloseBtn()->click();
        return preview->result();
    };
    // Yes is the answer that opens the preview; the test after this one answers No.
    MessageScope messages(platform::ui::mrYes);
    window_.TestRunBtn()->click();
    ASSERT_EQ(messages.texts.size(), 1u);
    EXPECT_EQ(messages.texts[0],
              "The Wizard found 3 dreams. Do you want to sample a few of them to check if the various parts of a "
              "dream are correctly recognised? (Recommended)");
    EXPECT_EQ(messages.types[0], platform::ui::TMsgDlgType::mtConfirmation);
    ASSERT_EQ(pages.size(), 3u);
    // The date and title ended at their "^p^p" and the description at "^p^p^p", so no blank lines
    // are left over. The single line break inside the description became "<BR>" and a line break.
    EXPECT_EQ(pages[0],
              "<H2>Date</H2>09-02-25 (OK) <H2>Title</H2>Hearts<H2>Description</H2><P>I drew &lt;3 &amp; love<BR>\r\n"
              "on the wall.</P>");
    // 02-30-25 is read as month 2, day 30, which does not exist. The preview still shows the
    // dream, with the error in place of the date; the 38 characters reach just into the next
    // heading.
    EXPECT_EQ(pages[1].substr(0, 38), "<H2>Date</H2><B>Error: 02-30-25</B><H2");
    EXPECT_EQ(pages[2].substr(0, 27), "<H2>Date</H2>10-01-25 (OK) ");
    // Nothing was stored.
    EXPECT_TRUE(importtest::DreamRows(user_.JournalFolder()).empty());
}

TEST_F(WordWizApp, TestRunAnsweredNoShowsNoPreview) {
    int dialogs = 0;
    // Counts the dialogs that are asked for. The comma makes the count go up first and then
    // returns the int that the hook must answer.
    window_.RunDialog = [&dialogs](QDialog&) { return ++dialogs, int(QDialog::Accepted); };
    MessageScope messages(platform::ui::mrNo);
    window_.TestRunBtnClick();
    // The question itself was asked once, so the missing preview comes from the answer and not
    // from an earlier stop.
    EXPECT_EQ(messages.texts.size(), 1u);
    EXPECT_EQ(dialogs, 0);
}

TEST_F(WordWizApp, DocumentRefusals) {
    Prepare();
    struct Case {
        const char* name;
        bool chosen;
        std::string token;
        std::string document;
        std::string message;
    };
    // The UTF-16 text is built with an explicit length because it contains zero bytes, at which a
    // plain literal would end: 2 bytes for the byte order mark and 7 characters of 2 bytes make
    // 16.
    const std::vector<Case> cases = {
        {"cancelled", false, "[dream]^p", kThreeDreams, ""},
        {"empty token", true, "", kThreeDreams, "Please set a token for indicating the start of a dream."},
        {"no dreams", true, "[dream]^p", "no start token here\r\n", "There seem to be no dreams in this document!"},
        {"token of another document", true, "[droom]^p", kThreeDreams, "There seem to be no dreams in this document!"},
        {"UTF-16", true, "[dream]^p", std::string("\xFF\xFE[\0d\0r\0e\0a\0m\0]\0", 16),
         supervisor::TWordWizImport::DocumentIsUtf16Message(document_)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The document is written anew in every round, since the cases differ in their text as
        // well as in their token.
        user_.temp.Write("dreams.txt", c.document);
        window_.ChooseDocument = [&] { return c.chosen ? document_ : std::string(); };
        window_.DreamEdit()->setText(platform::ui::ToQString(c.token));
        // Both ways into a document must refuse it alike. Prepare() ran before, so Finish is
        // enabled and its click really gets as far as the document.
        for (bool finish : {false, true}) {
            MessageScope messages(platform::ui::mrYes);
            if (finish)
                window_.FinishBtn()->click();
            else
                window_.TestRunBtn()->click();
            // Comparing the whole vector also fails on a second box. For the cancelled choice it
            // means that no box may appear at all.
            EXPECT_EQ(messages.texts, c.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.message});
            if (!c.message.empty()) {
                EXPECT_EQ(messages.types[0], platform::ui::TMsgDlgType::mtError);
            }
        }
    }
    // Half of the rounds went through Finish, so this shows that none of those refusals left a
    // dream behind.
    EXPECT_TRUE(importtest::DreamRows(user_.JournalFolder()).empty());
}

TEST_F(WordWizApp, AnUnreadableDocumentReachesTheProgramsHandlerByName) {
    Prepare();
    const std::string missing = user_.temp.path + "gone.txt";
    window_.ChooseDocument = [&] { return missing; };
    MessageScope messages;
    // The handlers are called directly and not through the buttons, because Qt does not support
    // exceptions passing through its signal and event delivery. Here they arrive in the test's own
    // catch.
    for (void (TWordWizApp::*click)() : {&TWordWizApp::TestRunBtnClick, &TWordWizApp::FinishBtnClick}) {
        std::string error;
        try {
            (window_.*click)();
        } catch (const std::exception& e) {
            error = e.what();
        }
        // The message must contain the path of the missing file. If nothing was thrown, error is
        // still empty and this fails too.
        EXPECT_NE(error.find(missing), std::string::npos) << error;
        // The exception must not leave the wizard busy, or the second handler of this loop and any
        // later import would be ignored.
        EXPECT_FALSE(window_.Wizard().Busy());
    }
    EXPECT_TRUE(messages.texts.empty());
}

TEST_F(WordWizApp, FinishImportsAndShowsTheSkippedDreams) {
    Prepare();
    std::vector<std::pair<int, int>> progress;
    // The window has its own handler here, which moves the progress bar. It is kept and called
    // first in the replacement, otherwise the bar would stand still and the values read from it
    // would say nothing.
    auto pump = window_.Wizard().OnProgress;
    window_.Wizard().OnProgress = [&](int position, int maximum) {
        pump(position, maximum);
        progress.emplace_back(window_.ProgressBar1()->value(), window_.ProgressBar1()->maximum());
    };
    MessageScope messages;
    window_.FinishBtn()->click();
    // One call at the start, one after each dream and one that sets the bar back to 0. The skipped
    // second dream counts as a step too, so the bar still reaches 3 of 3.
    EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{0, 3}, {1, 3}, {2, 3}, {3, 3}, {0, 3}}));
    ASSERT_EQ(messages.texts.size(), 1u);
    EXPECT_EQ(messages.texts[0].rfind("Congratulations, the dreams have been transferred!", 0), 0u);
    EXPECT_NE(messages.texts[0].find("Rebuild Search Index"), std::string::npos);
    EXPECT_EQ(messages.types[0], platform::ui::TMsgDlgType::mtInformation);
    EXPECT_FALSE(window_.ErrorLabel()->isHidden());
    // The number is the dream's place in the document counted from 1, so the second one is "Dream
    // 2" although it is the first to be skipped.
    EXPECT_EQ(Text(window_.ErrorLabel()->text()), "Due to date format problems 1 dream was skipped:\nDream 2 \"No such day\", dated \"02-30-25\"");
    // A title is the document's text, shown as it stands, never as markup.
    EXPECT_EQ(window_.ErrorLabel()->textFormat(), Qt::PlainText);
    const auto dreams = importtest::DreamRows(user_.JournalFolder());
    ASSERT_EQ(dreams.size(), 2u);
    EXPECT_EQ(dreams[0].Title, "Hearts");
    EXPECT_EQ(dreams[1].Title, "Third");
    // A clean import afterwards hides the count again.
    user_.temp.Write("dreams.txt", "[dream]\r\n11-05-25\r\n\r\nFourth\r\n\r\nText.");
    window_.FinishBtn()->click();
    EXPECT_TRUE(window_.ErrorLabel()->isHidden());
    // The two dreams of the first import and the new one: a further import adds to the journal and
    // does not replace it.
    EXPECT_EQ(importtest::DreamRows(user_.JournalFolder()).size(), 3u);
}

TEST_F(WordWizApp, NotesWithoutAChapterImportNothing) {
    Prepare();
    window_.CheckEdit(4).CheckBox->click();
    window_.AnalysisListBox()->setCurrentRow(-1);
    MessageScope messages;
    // Finish stays enabled without a chapter, unlike without a language. The refusal therefore has
    // to come as a message after the click.
    window_.FinishBtn()->click();
    ASSERT_EQ(messages.texts.size(), 1u);
    EXPECT_EQ(messages.texts[0], TWordWizard::NotesWithoutChapterMessage);
    EXPECT_EQ(messages.types[0], platform::ui::TMsgDlgType::mtError);
    EXPECT_TRUE(importtest::DreamRows(user_.JournalFolder()).empty());
}

TEST_F(WordWizApp, ClicksAndCloseDuringTheImportAreIgnored) {
    Prepare();
    // The window must really be shown here, or the checks on isVisible() below could not tell a
    // refused close from one that went through.
    window_.show();
    int attempts = 0;
    auto pump = window_.Wizard().OnProgress;
    // This runs inside the import, so whatever is pressed here arrives while Finish is still on
    // the stack. The window's own handler is called first, as in normal use.
    window_.Wizard().OnProgress = [&](int position, int maximum) {
        pump(position, maximum);
        ++attempts;
        EXPECT_TRUE(window_.Wizard().Busy());
        window_.FinishBtn()->click();
        window_.TestRunBtn()->click();
        window_.NextBtn()->click();
        window_.CloseBtn()->click();
        // reject() is the way a QDialog takes when Escape is pressed, so it has to be refused as
        // well as the button and the close box.
        window_.reject();
        QCloseEvent close;
        // sendEvent() delivers at once, so the answer can be read on the next line. A close event
        // starts out accepted; finding it not accepted means the window turned it down.
        QApplication::sendEvent(&window_, &close);
        EXPECT_FALSE(close.isAccepted());
        EXPECT_TRUE(window_.isVisible());
    };
    MessageScope messages;
    window_.FinishBtn()->click();
    // Three dreams give the positions 0, 1, 2, 3 and the final 0. A nested import that was let
    // through would raise this number.
    EXPECT_EQ(attempts, 5);
    EXPECT_EQ(messages.texts.size(), 1u);  // one import, one closing message
    EXPECT_EQ(importtest::DreamRows(user_.JournalFolder()).size(), 2u);
    // Next was clicked five times during the import and the page has not moved.
    EXPECT_EQ(window_.Wizard().Page(), 0);
    EXPECT_FALSE(window_.Wizard().Busy());
    EXPECT_TRUE(window_.isVisible());
    // The same button that was ignored during the import closes the window now, so the refusal
    // ended with the import.
    window_.CloseBtn()->click();
    EXPECT_FALSE(window_.isVisible());
}

TEST_F(WordWizApp, AnImportRefusedByAnotherProgramsLockReportsNoSuccess) {
    Prepare();
    // Another program holds the entry-text table as a whole.
    testsupport::TChildProcess probe(std::string(DRAVONA_TEST_PROGRAMS_DIR) + "/engine_table_probe", {});
    // The other program reports "ready" when it has started; the requests are sent after that.
    ASSERT_EQ(probe.ReadLine(), "ready");
    // Each request waits for its "ok" before the next is sent, so the lock is certainly held when
    // Finish is called below.
    for (const std::string& request : {"open shared " + user_.JournalFolder() + "TextField", std::string("retries 0"),
                                       std::string("locktable")}) {
        probe.WriteLine(request);
        ASSERT_EQ(probe.ReadLine(), "ok") << request;
    }
    {
        // The inner block ends this scope before the second MessageScope further down takes over,
        // so each attempt has its own list.
        MessageScope messages;
        // Called directly, as the exception has to reach the test and could not travel through a
        // button's click.
        EXPECT_ANY_THROW(window_.FinishBtnClick());
        EXPECT_TRUE(messages.texts.empty());  // no success reported
        EXPECT_FALSE(window_.Wizard().Busy());
        // The failed import must also leave the window as it was: the bar back at 0 and no label
        // about skipped dreams.
        EXPECT_EQ(window_.ProgressBar1()->value(), 0);
        EXPECT_TRUE(window_.ErrorLabel()->isHidden());
    }
    probe.WriteLine("unlocktable");
    EXPECT_EQ(probe.ReadLine(), "ok");
    probe.WriteLine("quit");
    // The journal's lock was given back: the import goes through now.
    MessageScope messages;
    window_.FinishBtnClick();
    // Exactly two, the readable dreams of the second attempt. Had the refused attempt stored any,
    // there would be more.
    EXPECT_EQ(importtest::DreamRows(user_.JournalFolder()).size(), 2u);
}

TEST(ExampleDlg, ShowsTheShippedExampleAndItsExplanation) {
    supervisor::TExampleDlg example;
    EXPECT_EQ(Text(example.windowTitle()), "Transfer Examples");
    example.ShowExample(std::string(DRAVONA_SOURCE_DIR) + "/data/examples/");
    const std::string document = Text(example.Memo1()->toPlainText());
    // The boxes hold line ends as plain "\n", so a carriage return left over from the file would
    // show up here.
    EXPECT_EQ(document.find('\r'), std::string::npos);
    EXPECT_NE(document.find("[dream]"), std::string::npos);
    EXPECT_FALSE(example.Memo2()->toPlainText().isEmpty());
    EXPECT_TRUE(example.Memo1()->isReadOnly());
    EXPECT_TRUE(example.Memo2()->isReadOnly());
    // A folder without the files leaves both boxes empty.
    testsupport::TTempFolder empty{"supervisor_example"};
    // The same dialog is used again on purpose: its boxes still hold the example from above, so
    // being empty afterwards means they were cleared and not just left unfilled.
    example.ShowExample(empty.path);
    EXPECT_TRUE(example.Memo1()->toPlainText().isEmpty());
    EXPECT_TRUE(example.Memo2()->toPlainText().isEmpty());
}

}  // namespace
