// The label configuration's list rules and its one write pass, over a datagen-made user's
// Category.DAT and Labels.DAT; and the dialog over them, offscreen.
#include <gtest/gtest.h>

#include <QListWidget>
#include <QPushButton>
#include <algorithm>
#include <optional>

#include "journal/CategoryModule.h"
#include "journal/LabelConfig.h"
#include "journal/LabelModule.h"
#include "journal/dialogs/LabelConfigDlg.h"
#include "tests/journal/support/ChartFixture.h"
#include "tests/journal/support/LabelFixture.h"
#include "tests/support/ChildProcess.h"

namespace {

using journal::TLabelConfig;
using TLines = std::vector<std::string>;

// The modules work on real table files, while the input box is scripted through Answers and
// recorded in Queries. Comparing Names, the list being edited, with Stored, the table read afresh,
// shows what has been changed but not yet written.
class LabelConfigTest : public journal_test::LabelUserTest {
protected:
    void SetUp() override {
        LabelUserTest::SetUp();
        // An empty script and an empty optional both act as Cancel: the result is false and the
        // value stays untouched. The prompt is recorded before that, so cancelled queries are
        // counted too.
        journal::UiHooks().InputQuery = [this](const std::string& caption, const std::string&, std::string& value) {
            Queries.push_back(caption + "|" + value);
            if (Answers.empty()) return false;
            // The answer is copied, since erasing the front element would leave a reference to it
            // invalid.
            const std::optional<std::string> answer = Answers.front();
            Answers.erase(Answers.begin());
            if (!answer) return false;
            value = *answer;
            return true;
        };
        categories_.OpenTables(user_.Labels);
        labels_.OpenTables(user_.Labels);
        categories_.LoadCategories(holder_);
        // The checks ask the tables at the moment of deletion, not the list loaded earlier, so a
        // row that has gone in the meantime is noticed.
        checks_.CategoryExists = [this](std::int32_t id) { return categories_.CategoryExists(id); };
        checks_.CategoryIsEmpty = [this](std::int32_t id) { return labels_.CategoryIsEmpty(id); };
    }
    void TearDown() override {
        // The hook holds a pointer to this fixture and must not outlive it.
        journal::UiHooks().InputQuery = nullptr;
        LabelUserTest::TearDown();
    }
    // Shows the ID beside the name, so a renamed category can be told from a new one. A category
    // not yet written has the ID 0.
    static TLines Names(const TLabelConfig& config) {
        TLines names;
        for (const auto& item : config.Items()) names.push_back(item.Name + "=" + std::to_string(item.LabelID));
        return names;
    }
    TLines Stored() {
        platform::TStringList list;
        categories_.LoadCategories(list);
        TLines names;
        for (int i = 0; i < list.Count(); ++i)
            names.push_back(list.Strings(i) + "=" + std::to_string(platform::IdFromObject(list.Objects(i))));
        return names;
    }

    journal::TCategoryModule categories_;
    journal::TLabelModule labels_;
    TLabelConfig::TDeleteChecks checks_;
    std::vector<std::optional<std::string>> Answers;
    std::vector<std::string> Queries;
};

const TLines kTemplate{"Dream signs=1", "Mood=2", "Setting=3"};

TEST_F(LabelConfigTest, ANewCategoryDeletedBeforeOKLeavesNoTrace) {
    TLabelConfig config;
    config.LoadCategories(holder_);
    Answers = {std::string("  People "), std::string("mood")};
    EXPECT_TRUE(config.New());
    EXPECT_FALSE(config.New());  // the same name in other letters
    EXPECT_EQ(Queries, (TLines{"Add new label category|", "Add new label category|"}));
    EXPECT_EQ(config.ItemIndex(), 3);
    // The new category has no row in the table, so it is simply dropped from the list. Putting it
    // among the deleted would make the write pass look for a row that never existed.
    EXPECT_TRUE(config.Delete(checks_));
    EXPECT_TRUE(config.Deleted().empty());
    EXPECT_EQ(config.ItemIndex(), 2);  // the last one went: the previous is selected
    config.ApplyChanges(categories_);
    EXPECT_EQ(Stored(), kTemplate);
}

TEST_F(LabelConfigTest, ACategoryWithValuesStaysAndAnEmptyOneGoesOnOK) {
    AddLabel(2, "Cheerful");
    TLabelConfig config;
    config.LoadCategories(holder_);
    // Index 1 is "Mood", ID 2, which has just been given a label and so must be refused.
    config.SetItemIndex(1);
    EXPECT_FALSE(config.Delete(checks_));
    EXPECT_EQ(Messages, (TLines{"This label category can not be deleted because it has values.\r\nTo see the values "
                                "for this category, go to the Options | Label Values menu."}));
    EXPECT_FALSE(config.Changed());
    config.SetItemIndex(0);
    EXPECT_TRUE(config.Delete(checks_));
    EXPECT_EQ(config.ItemIndex(), 0);  // the item now at the same place
    // Only the ID is noted here; the row itself is removed by ApplyChanges.
    EXPECT_EQ(config.Deleted(), (std::vector<std::int32_t>{1}));
    // The list is now "Mood", "Setting". The selection moves down together with "Mood", so the
    // rename hits the same category, which keeps ID 2 as "Place".
    EXPECT_TRUE(config.Down());
    Answers = {std::string("Place")};
    EXPECT_TRUE(config.Rename());
    EXPECT_EQ(Names(config), (TLines{"Setting=3", "Place=2"}));
    config.ApplyChanges(categories_);
    EXPECT_EQ(Stored(), (TLines{"Setting=3", "Place=2"}));
}

TEST_F(LabelConfigTest, CommandsThatCannotActChangeNothing) {
    TLabelConfig config;
    config.LoadCategories(holder_);
    EXPECT_FALSE(config.Up());
    config.SetItemIndex(2);
    EXPECT_FALSE(config.Down());
    // With nothing selected, Rename must return before it opens the input box, as the empty
    // Queries shows.
    config.SetItemIndex(-1);
    EXPECT_FALSE(config.Down());
    EXPECT_FALSE(config.Rename());
    EXPECT_FALSE(config.Delete(checks_));
    EXPECT_TRUE(Queries.empty());
    // A stored ID whose row is gone leaves the list as it is.
    categories_.DeleteCategory(3);
    // "Setting", ID 3, is still in the list but its row has just been deleted, so CategoryExists
    // refuses the deletion.
    config.SetItemIndex(2);
    EXPECT_FALSE(config.Delete(checks_));
    EXPECT_EQ(Names(config), kTemplate);
    EXPECT_FALSE(config.Changed());
    TLabelConfig empty;
    platform::TStringList none;
    empty.LoadCategories(none);
    EXPECT_EQ(empty.ItemIndex(), -1);
    EXPECT_FALSE(empty.Delete(checks_));
}

TEST_F(LabelConfigTest, GuiDialogShowsTheListAndWritesOnOK) {
    // Qt needs an application object before the first widget is made.
    charts_test::EnsureApplication();
    journal::TLabelConfigDlg dialog(categories_, &labels_);
    dialog.LoadCategories(holder_);
    EXPECT_EQ(dialog.windowTitle().toStdString(), "Label Configuration");
    ASSERT_EQ(dialog.ListBox()->count(), 3);
    EXPECT_EQ(dialog.ListBox()->currentRow(), 0);
    for (const char* name : {"MainPanel", "Label1", "ListBox", "BottomPanel", "NewBtn", "RenameBtn", "UpBtn", "DownBtn",
                             "DeleteBtn", "OKBtn", "CancelBtn"})
        EXPECT_NE(dialog.findChild<QWidget*>(name), nullptr) << name;
    Answers = {std::string("People")};
    dialog.NewBtn()->click();
    // "People" is added at the end and moves up to stand before "Setting". Once "Dream signs" in
    // row 0 is deleted, it is in row 1.
    dialog.UpBtn()->click();
    dialog.ListBox()->setCurrentRow(0);
    dialog.DeleteBtn()->click();
    EXPECT_EQ(dialog.ListBox()->item(1)->text().toStdString(), "People");
    EXPECT_EQ(Stored(), kTemplate);  // nothing before OK
    dialog.OKBtn()->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // The new category gets the ID 4 only when it is written, the next one after the template's 1
    // to 3.
    EXPECT_EQ(Stored(), (TLines{"Mood=2", "People=4", "Setting=3"}));
}

// Another program holds the row of "Setting" while OK writes: the new category before it is
// appended, then the update of "Setting" fails. The error is shown and the dialog closes, so the
// new category is written once; a dialog left open would append it again on the next OK.
TEST_F(LabelConfigTest, GuiAWriteFailingPartWayShowsTheErrorAndClosesTheDialog) {
    charts_test::EnsureApplication();
    // A single try makes the update of the locked row fail soon instead of waiting for the other
    // program.
    categories_.CatTable().SetLockRetryCount(1);
    journal::TLabelConfigDlg dialog(categories_, &labels_);
    dialog.LoadCategories(holder_);
    Answers = {std::string("People")};
    dialog.NewBtn()->click();
    dialog.UpBtn()->click();
    // "People" still has ID 0 and stands before "Setting", so the pass appends it first and meets
    // the locked row afterwards.
    ASSERT_EQ(Names(dialog.Config()), (TLines{"Dream signs=1", "Mood=2", "People=0", "Setting=3"}));
    auto peer = std::make_unique<testsupport::TChildProcess>(std::string(DRAVONA_TEST_PROGRAMS_DIR) + "/table_lock_peer",
                                                             std::vector<std::string>{user_.Labels, "Category.DAT", "record",
                                                                                      "Label", "Setting"});
    // The click on OK must wait for this line; before it the other process may not hold the row
    // yet, and the write could succeed.
    ASSERT_EQ(peer->ReadLine(20000), "locked");
    bool raised = false;
    try {
        dialog.OKBtn()->click();
    } catch (const std::exception&) {
        // An exception is noted instead of ending the test here, so that the other process is
        // still released and waited for.
        raised = true;
    }
    EXPECT_FALSE(raised);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(Messages.size(), 1u);
    for (const std::string& message : Messages)
        EXPECT_NE(message.find("Strata Engine Error # 10258"), std::string::npos) << message;
    peer->WriteLine("release");
    ASSERT_EQ(peer->ReadLine(20000), "released");
    EXPECT_EQ(peer->Wait(), 0);
    // The user's next OK, where the dialog stayed open.
    if (dialog.result() != QDialog::Accepted) {
        try {
            dialog.OKBtn()->click();
        } catch (const std::exception&) {
        }
    }
    TLines stored = Stored();
    // The order is left out of the comparison, as the pass stopped part way; what counts is that
    // "People" is there exactly once and no row is lost.
    std::sort(stored.begin(), stored.end());
    EXPECT_EQ(stored, (TLines{"Dream signs=1", "Mood=2", "People=4", "Setting=3"}));
}

}  // namespace
