// The chapter configuration dialog on real widgets, offscreen, over a datagen-made user's
// Chapter.DAT: the list rules, the check marks that are and are not the user's, the OK rule and
// a failing write.
#include "journal/dialogs/ChapterConfigDlg.h"

#include <gtest/gtest.h>

#include <QListWidget>
#include <QPushButton>
#include <functional>
#include <optional>

#include "journal/ChapterModule.h"
#include "journal/CustomSerialDBControl.h"
#include "tests/journal/support/ChartFixture.h"
#include "tests/journal/support/LabelFixture.h"

namespace {

using journal::TChapterModule;
using journal::TCustomSerialDBControl;
using TLines = std::vector<std::string>;

// Drives the chapter configuration dialog through its own buttons and compares three things: the
// lines it shows, its changed flag, and the diary rows in Chapter.DAT. SetUp opens the module,
// fills the diary control from it and loads the dialog from that control. Name prompts and Yes/No
// questions go to hooks that record what was asked and reply from Answers and YesToQuestions, so a
// test queues its replies before clicking. Edits stay in the dialog until OK, which is why Shown()
// and Stored() can differ.
class GuiChapterConfigDlg : public journal_test::LabelUserTest {
public:  // the case table's steps drive the fixture
    void SetUp() override {
        // Qt widgets need an application object, so this comes before the dialog is created.
        charts_test::EnsureApplication();
        LabelUserTest::SetUp();
        // Cleared by hand because the case table calls SetUp repeatedly on one fixture object,
        // where members keep their values.
        Answers.clear();
        Queries.clear();
        Questions.clear();
        YesToQuestions = false;
        journal::UiHooks().InputQuery = [this](const std::string& caption, const std::string&, std::string& value) {
            Queries.push_back(caption + "|" + value);
            // An empty queue or an empty optional stands for Cancel. The empty optional is still
            // used up, so the next prompt gets the next reply.
            if (Answers.empty() || !Answers.front()) {
                if (!Answers.empty()) Answers.erase(Answers.begin());
                return false;
            }
            value = *Answers.front();
            Answers.erase(Answers.begin());
            return true;
        };
        journal::UiHooks().AskYesNo = [this](const std::string& text) {
            Questions.push_back(text);
            return YesToQuestions;
        };
        module_.OpenTables(user_.Journal);
        module_.FillSerialControl(diary_, 1, 1);
        dialog_ = std::make_unique<journal::TChapterConfigDlg>(module_);
        dialog_->LoadItems(diary_.ItemList(), 1, 1);
    }
    void TearDown() override {
        dialog_.reset();
        // The hooks capture this fixture and are global, so they must not outlive it.
        journal::UiHooks().InputQuery = nullptr;
        journal::UiHooks().AskYesNo = nullptr;
        LabelUserTest::TearDown();
    }
    // The dialog's lines: caption, "+" when checked.
    TLines Shown() const {
        TLines lines;
        QListWidget* list = dialog_->ListBox();
        for (int i = 0; i < list->count(); ++i)
            lines.push_back(list->item(i)->text().toStdString() + (list->item(i)->checkState() == Qt::Checked ? "+" : ""));
        return lines;
    }
    // Chapter.DAT's diary rows in primary order: Member:Index:AlwaysShow.
    TLines Stored() {
        TLines rows;
        auto table = OpenTable(user_.Journal, "Chapter.DAT");
        for (table->First(); !table->Eof(); table->Next()) {
            // Other sections share the table; the loop's own step still moves on to the next row.
            if (table->FieldByName("SectionID")->AsInteger() != 1) continue;
            rows.push_back(table->FieldByName("Member")->AsString() + ":" + table->FieldByName("Index")->AsString() + ":" +
                           table->FieldByName("AlwaysShow")->AsString());
        }
        return rows;
    }
    void Select(int row) { dialog_->ListBox()->setCurrentRow(row); }
    void Check(int row, bool checked) {
        // Qt reports a state set from code just as it reports a click, so this counts as the
        // user's own mark.
        dialog_->ListBox()->item(row)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    }
    // Clicks OK; true when the dialog closed with OK.
    bool ClickOK() {
        // The result outlasts a click. Without the reset, an OK that is refused could still read
        // as accepted from an earlier one.
        dialog_->setResult(QDialog::Rejected);
        dialog_->OKBtn()->click();
        return dialog_->result() == QDialog::Accepted;
    }

    TChapterModule module_;
    TCustomSerialDBControl diary_;
    std::unique_ptr<journal::TChapterConfigDlg> dialog_;
    std::vector<std::optional<std::string>> Answers;
    std::vector<std::string> Queries, Questions;
    bool YesToQuestions = false;
};

const TLines kStoredDiary{"Today:0:1", "Gratitude:1:0", "Plans:2:0"};

TEST_F(GuiChapterConfigDlg, LoadsTheItemsWithTheirMarksWithoutAChange) {
    EXPECT_EQ(dialog_->windowTitle().toStdString(), "Chapter Configuration");
    EXPECT_EQ(Shown(), (TLines{"Today+", "Gratitude", "Plans"}));
    EXPECT_EQ(dialog_->ListBox()->currentRow(), 0);
    // Filling the list sets check marks too, and those must not count as edits.
    EXPECT_FALSE(dialog_->Config().Changed());
    for (const char* name : {"MainPanel", "Label1", "ListBox", "ButtonPanel", "BottomPanel", "NewBtn", "RenameBtn",
                             "UpBtn", "DownBtn", "DeleteBtn", "OKBtn", "CancelBtn"})
        EXPECT_NE(dialog_->findChild<QWidget*>(name), nullptr) << name;
}

// The dialog's edge cases, each from a fresh dialog on the template's diary list.
struct TCase {
    const char* name;
    std::function<void(GuiChapterConfigDlg&)> steps;
    TLines shown;         // the list afterwards
    bool changed;         // the changed flag afterwards
    TLines stored;        // Chapter.DAT's diary rows after OK (empty: OK not pressed)
    int questions;        // Yes/No questions asked
};

class GuiChapterConfigCases : public GuiChapterConfigDlg {
public:
    void Run(const TCase& c) {
        SCOPED_TRACE(c.name);
        c.steps(*this);
        EXPECT_EQ(Shown(), c.shown);
        EXPECT_EQ(dialog_->Config().Changed(), c.changed);
        // An empty list means the case did not press OK, so the file is not compared.
        if (!c.stored.empty()) {
            EXPECT_EQ(Stored(), c.stored);
        }
        EXPECT_EQ(static_cast<int>(Questions.size()), c.questions);
        EXPECT_TRUE(Messages.empty());
    }
};

TEST_F(GuiChapterConfigCases, TheSevenEdgeCases) {
    const std::vector<TCase> cases{
        {"New with an existing name in other letters adds nothing",
         [](GuiChapterConfigDlg& t) {
             // Trimmed and compared without letter case, this equals "Gratitude".
             t.Answers = {std::string("  gRATITUDE ")};
             t.dialog_->NewBtn()->click();
         },
         {"Today+", "Gratitude", "Plans"}, false, {}, 0},
        {"New and Rename with only spaces change nothing",
         [](GuiChapterConfigDlg& t) {
             t.Answers = {std::string("   "), std::string("  ")};
             t.dialog_->NewBtn()->click();
             t.Select(1);
             t.dialog_->RenameBtn()->click();
         },
         {"Today+", "Gratitude", "Plans"}, false, {}, 0},
        {"Up on the first and Down on the last change nothing",
         [](GuiChapterConfigDlg& t) {
             t.Select(0);
             t.dialog_->UpBtn()->click();
             t.Select(2);
             t.dialog_->DownBtn()->click();
         },
         {"Today+", "Gratitude", "Plans"}, false, {}, 0},
        {"A new item deleted goes to the deleted list with ID 0 and deletes nothing",
         [](GuiChapterConfigDlg& t) {
             t.Answers = {std::string("Dreams")};
             t.dialog_->NewBtn()->click();
             t.dialog_->DeleteBtn()->click();
             // A failed ASSERT returns only from this lambda; Run still makes its own checks
             // afterwards.
             ASSERT_EQ(t.dialog_->Config().Deleted().size(), 1u);
             EXPECT_EQ(t.dialog_->Config().Deleted()[0].Data.ID, 0);
             EXPECT_EQ(t.dialog_->ListBox()->currentRow(), 2);
             EXPECT_TRUE(t.ClickOK());
         },
         {"Today+", "Gratitude", "Plans"}, true, kStoredDiary, 0},
        {"OK with no change applies nothing, even with nothing checked",
         [](GuiChapterConfigDlg& t) {
             // The dialog now holds one unchecked item while the file has three rows. As nothing
             // changed, OK neither asks about the missing mark nor writes, and all three rows
             // stay.
             TCustomSerialDBControl none;
             none.Add("Gratitude", journal::TDetailData{false, 99, true, 0});
             t.dialog_->LoadItems(none.ItemList(), 1, 1);
             EXPECT_TRUE(t.ClickOK());
         },
         {"Gratitude"}, false, kStoredDiary, 0},
        {"Every mark cleared: No keeps the dialog open with the edits, Yes closes unchanged",
         [](GuiChapterConfigDlg& t) {
             // Today carried the only mark, so each OK now asks. Even after Yes the file keeps
             // Today:0:1, and the two clicks account for the two questions.
             t.Check(0, false);
             EXPECT_FALSE(t.ClickOK());
             EXPECT_EQ(t.Stored(), kStoredDiary);
             t.YesToQuestions = true;
             EXPECT_TRUE(t.ClickOK());
         },
         {"Today", "Gratitude", "Plans"}, true, kStoredDiary, 2},
        {"Marks set by LoadItems and New are not the user's",
         [](GuiChapterConfigDlg& t) {
             t.dialog_->LoadItems(t.diary_.ItemList(), 1, 1);
             EXPECT_FALSE(t.dialog_->Config().Changed());
             t.Answers = {std::string("Dreams")};
             t.dialog_->NewBtn()->click();
             EXPECT_TRUE(t.dialog_->Config().Items().back().Data.AlwaysShow);
             // Only the user's mark counts: unticking the new item reaches its flag.
             t.Check(3, false);
             EXPECT_FALSE(t.dialog_->Config().Items().back().Data.AlwaysShow);
         },
         {"Today+", "Gratitude", "Plans", "Dreams"}, true, {}, 0},
    };
    for (const TCase& c : cases) {
        // The framework has already run SetUp, so each round first closes the open fixture. The
        // last round's SetUp is matched by the framework's TearDown.
        TearDown();
        SetUp();
        Run(c);
    }
}

TEST_F(GuiChapterConfigDlg, NewUncheckedUpAndOKWritesEveryRowAtItsPosition) {
    Answers = {std::string(" Water ")};
    dialog_->NewBtn()->click();
    Check(3, false);
    // New leaves its item selected, so Up moves Water from row 3 to row 2 and Plans down to 3.
    dialog_->UpBtn()->click();
    EXPECT_EQ(Shown(), (TLines{"Today+", "Gratitude", "Water", "Plans"}));
    EXPECT_EQ(Queries, (TLines{"Add new textfield|"}));
    EXPECT_TRUE(ClickOK());
    // Index follows the position in the list: Plans was stored at 2 and is now at 3.
    EXPECT_EQ(Stored(), (TLines{"Today:0:1", "Gratitude:1:0", "Water:2:0", "Plans:3:0"}));
}

TEST_F(GuiChapterConfigDlg, RenameAndDeleteOfAFieldInUse) {
    Select(1);
    Answers = {std::string(" Thanks ")};
    dialog_->RenameBtn()->click();
    EXPECT_EQ(Queries, (TLines{"Rename textfield|Gratitude"}));
    const std::int32_t plans = diary_.Items(2).Data.ID;
    {
        auto text = OpenTable(user_.Journal, "TextField.DAT");
        // A text row carrying the ID of Plans is what makes that field count as in use.
        text->AppendRecord({platform::Variant(1), platform::Variant(plans), platform::Variant("<P>x</P>")});
    }
    Select(2);
    dialog_->DeleteBtn()->click();
    EXPECT_EQ(Messages, (TLines{"This chapter can not be deleted as you are using it in one or more of your entries."}));
    Select(0);
    dialog_->DeleteBtn()->click();
    EXPECT_EQ(Shown(), (TLines{"Thanks", "Plans"}));
    EXPECT_EQ(dialog_->ListBox()->currentRow(), 0);
    // Deleting Today removed the only mark. Ticking Plans lets OK pass without a question, which
    // would be answered No here.
    Check(1, true);
    EXPECT_TRUE(ClickOK());
    // Positions close up after the delete: Thanks goes from 1 to 0 and Plans from 2 to 1.
    EXPECT_EQ(Stored(), (TLines{"Thanks:0:0", "Plans:1:1"}));
}

TEST_F(GuiChapterConfigDlg, AWriteFailingOnTheThirdRowShowsTheErrorAndClosesWithOK) {
    Answers = {std::string("Water")};
    dialog_->NewBtn()->click();
    // Another handle edits the third row and so holds its record lock.
    auto holder = OpenTable(user_.Journal, "Chapter.DAT");
    ASSERT_TRUE(holder->Locate("Member", platform::Variant("Plans"), 0));
    holder->Edit();
    // With no retries the write to the locked row fails at once.
    module_.ChapterTable().SetLockRetryCount(0);
    Select(1);
    dialog_->UpBtn()->click();  // Gratitude first: every row is rewritten
    // Rows are written in list order: Gratitude and Today succeed, Plans fails, and Water after it
    // is not reached. The dialog still closes with OK.
    EXPECT_TRUE(ClickOK());
    ASSERT_EQ(Messages.size(), 1u);
    // Drops the edit without saving, so Plans keeps its stored values.
    holder->Cancel();
    // The rows before the failure stay written; the new field never was.
    EXPECT_EQ(Stored(), (TLines{"Gratitude:0:0", "Today:1:1", "Plans:2:0"}));
    EXPECT_EQ(module_.ChapterTable().IndexName(), "");
}

}  // namespace
