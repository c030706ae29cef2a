// The register wizards' forms offscreen: the page each button leads to, with the Next button's
// caption and Previous, and a listed name taken instead of a new one.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>

#include <memory>
#include <string>

#include "journal/analysis/HallTypes.h"
#include "journal/dialogs/hall/HallWizard.h"
#include "engine/dataset/StrataTable.h"
#include "platform/db/base/DBTypes.h"
#include "platform/ui/dialogs/MessageDialogs.h"
#include "platform/ui/QtText.h"
#include "tests/journal/support/ChartFixture.h"
#include "tests/journal/support/HallFixture.h"
#include "tests/support/TempFolder.h"

using namespace journal;

namespace {

// Checks the four register wizards by pressing their buttons and reading back pages, captions,
// dialog results and stored names. The page flow is table-driven: a row names a wizard, an
// optional choice and a string of presses, and gives the state expected at the end. The other
// tests take single wizards through choosing a listed name, saving, being destroyed and failing to
// save. Before use a wizard needs OpenTables and then Reset, and they all work on a user made
// afresh for the test.
enum TWizardKind { Character, Emotion, Object, Social };

// One row of the page flow table. Choice is clicked first, then Buttons from left to right; the
// remaining fields describe the wizard after the last press, not after each one.
struct TFlowCase {
    TWizardKind Wizard;
    const char* Choice;   // a check box or radio button to click first ("" none)
    const char* Buttons;  // N Next, P Previous
    const char* Page;     // the outer page shown
    const char* Inner;    // the inner page shown ("" none)
    const char* Next;     // the Next button's caption
    bool Previous;        // Previous enabled
};

// A null widget gives "", which lets a wizard without inner pages match an empty Inner field.
std::string Name(QWidget* w) { return w == nullptr ? "" : w->objectName().toStdString(); }

class GuiHallWizardPages : public ::testing::Test {
protected:
    void SetUp() override { charts_test::EnsureApplication(); }

    // Built before user_, which needs its path, and destroyed after it.
    testsupport::TTempFolder temp_{"dravona-wizardforms"};
    hall_test::THallUser user_{temp_.path, "Hanna"};
};

TEST_F(GuiHallWizardPages, EachButtonLeadsToItsPage) {
    // Going back to the first outer page leaves the inner page where it was: Character with "NP"
    // ends on Intro while the inner notebook still shows Relationship. AnimalBox skips
    // Relationship, so a single N already reaches Name and sex and its Finish caption. No row
    // presses Finish itself.
    const TFlowCase cases[] = {
        {Character, "", "N", "List", "Relationship", "&Next >>", true},
        {Character, "", "NN", "List", "Name and sex", "&Finish", true},
        {Character, "", "NNP", "List", "Relationship", "&Next >>", true},
        {Character, "", "NP", "Intro", "Relationship", "&Next >>", false},
        {Character, "GroupBox", "NN", "List", "Name and sex", "&Finish", true},
        {Character, "AnimalBox", "N", "List", "Name and sex", "&Finish", true},
        {Character, "AnimalBox", "NP", "Intro", "Name and sex", "&Next >>", false},
        {Emotion, "", "N", "Category", "", "&Finish", true},
        {Emotion, "", "NP", "Opening", "", "&Next >>", false},
        {Object, "", "N", "Category", "Main", "&Next >>", true},
        {Object, "", "NN", "Category", "Architecture", "&Finish", true},
        {Object, "", "NNP", "Category", "Main", "&Next >>", true},
        {Object, "", "NP", "Opening", "Main", "&Next >>", false},
        {Object, "TravelRadio", "N", "Category", "Main", "&Finish", true},
        {Object, "NatureRadio", "N", "Category", "Main", "&Finish", true},
        {Social, "", "N", "Category", "Agression", "&Finish", true},
        {Social, "FriendlyRadio", "N", "Category", "Friendliness", "&Finish", true},
        {Social, "SexRadio", "N", "Category", "Sex", "&Finish", true},
        {Social, "SexRadio", "NP", "Opening", "Sex", "&Next >>", false},
    };
    for (const TFlowCase& c : cases) {
        SCOPED_TRACE(std::string("wizard ") + std::to_string(c.Wizard) + " " + c.Choice + " " + c.Buttons);
        // Held through the base class, so the inner notebook has to be fetched from the concrete
        // type before the pointer is handed over.
        std::unique_ptr<THallWizard> wizard;
        QStackedWidget* inner = nullptr;
        switch (c.Wizard) {
            case Character: {
                auto* w = new TCharacterWizard;
                inner = w->InnerNotebook();
                wizard.reset(w);
                break;
            }
            // This wizard has no inner notebook, so inner stays null.
            case Emotion: wizard.reset(new TEmotionWizard); break;
            case Object: {
                auto* w = new TObjectWizard;
                inner = w->InnerNotebook();
                wizard.reset(w);
                break;
            }
            case Social: {
                auto* w = new TSocialWizard;
                inner = w->InnerNotebook();
                wizard.reset(w);
                break;
            }
        }
        wizard->OpenTables(user_.Hall);
        wizard->SetMode(kWizardNew);
        wizard->Reset();
        EXPECT_EQ(wizard->NextBtn()->text().toStdString(), "&Next >>");
        if (*c.Choice != '\0') {
            // Looked up by object name, so Choice must match it exactly. A null result ends the
            // whole test, not just this row.
            auto* button = wizard->findChild<QAbstractButton*>(c.Choice);
            ASSERT_NE(button, nullptr);
            button->click();
        }
        // For "NNP" this clicks Next, Next, Previous; any character other than N counts as
        // Previous.
        for (const char* b = c.Buttons; *b != '\0'; ++b)
            (*b == 'N' ? wizard->NextBtn() : wizard->PreviousBtn())->click();
        EXPECT_EQ(Name(wizard->Notebook()->currentWidget()), c.Page);
        EXPECT_EQ(Name(inner == nullptr ? nullptr : inner->currentWidget()), c.Inner);
        EXPECT_EQ(wizard->NextBtn()->text().toStdString(), c.Next);
        EXPECT_EQ(wizard->PreviousBtn()->isEnabled(), c.Previous);
        // QDialog starts with result 0, which is Rejected, so this holds as long as nothing has
        // accepted the wizard.
        EXPECT_EQ(wizard->result(), QDialog::Rejected);  // no name typed: nothing saved, still open
    }
}

TEST_F(GuiHallWizardPages, AListedNameAnsweredYesIsTheResult) {
    const int anna = user_.AddName("Anna", {{kHallCharacter, 0, 9}});
    TCharacterWizard wizard;
    wizard.OpenTables(user_.Hall);
    wizard.Reset();
    // "Ann" is only the start of the stored "Anna", yet the next page is expected to list that
    // name.
    wizard.StartNew("Ann");
    wizard.NextBtn()->click();
    ASSERT_EQ(wizard.ListBox()->count(), 1);
    std::vector<std::string> asked;
    // Captured by reference, so the same presenter answers No to the first click and Yes to the
    // second.
    int answer = platform::ui::mrNo;
    const auto previous = platform::ui::SetMessagePresenter([&](const platform::ui::TMessageRequest& r) {
        asked.push_back(r.Text);
        return answer;
    });
    // Emitting the signal directly reaches the wizard's handler without a mouse event or a visible
    // window. After No the wizard must stay unaccepted.
    emit wizard.ListBox()->itemClicked(wizard.ListBox()->item(0));
    EXPECT_EQ(wizard.result(), QDialog::Rejected);
    answer = platform::ui::mrYes;
    emit wizard.ListBox()->itemClicked(wizard.ListBox()->item(0));
    platform::ui::SetMessagePresenter(previous);
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0], "Do you want to cancel the entry and return the doubleclicked name instead?");
    EXPECT_EQ(wizard.result(), QDialog::Accepted);
    // The result is the ID of the existing name, and the count of one below shows that "Ann" was
    // not stored as well.
    EXPECT_EQ(wizard.SavedNameID(), anna);
    EXPECT_EQ(user_.Names().size(), 1u);
}

TEST_F(GuiHallWizardPages, TheFocusedEntryCountsAndTheSocialRadiosReadAsStored) {
    TSocialWizard wizard;
    wizard.OpenTables(user_.Hall);
    wizard.Reset();
    wizard.NameEdit()->setText("Helping");
    // Kind 1 selects the Friendliness page, so one Next leads to its levels and the second Next
    // finishes.
    wizard.KindRadio(1)->click();
    wizard.NextBtn()->click();
    wizard.LevelRadio(1, 3)->click();
    EXPECT_EQ(wizard.LevelRadio(1, 3)->text().toStdString(),
              "Friendliness expressed through extending assistance to a character or offering to do so.");
    EXPECT_EQ(wizard.LevelRadio(0, 2)->text().toStdString(),
              "3. One character attemting to reject, exploit, control, or verbally coerce another character");
    wizard.NextBtn()->click();
    EXPECT_EQ(wizard.result(), QDialog::Accepted);
    const auto names = user_.Names();
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0].Name, "Helping");
    // The coding holds the same indices as the radios: kind 1 and level 3, counted from zero.
    EXPECT_EQ(names[0].Codings, (std::vector<hall_test::TCoding>{{kHallInteraction, 1, 3, 0}}));
    // The radios keep their state for the next run.
    wizard.Reset();
    EXPECT_TRUE(wizard.KindRadio(1)->isChecked());
    EXPECT_TRUE(wizard.LevelRadio(1, 3)->isChecked());
}

// Every widget a wizard makes goes with it: the social wizard lists no names, and its list was
// left behind as a window of its own.
TEST_F(GuiHallWizardPages, AClosedWizardLeavesNoWidgetBehind) {
    // A widget without a parent counts as top-level, so one that a wizard fails to delete would
    // raise this number. The braces below destroy each wizard before the next is made.
    const auto before = QApplication::topLevelWidgets().size();
    { TCharacterWizard wizard; }
    { TEmotionWizard wizard; }
    { TObjectWizard wizard; }
    { TSocialWizard wizard; }
    EXPECT_EQ(QApplication::topLevelWidgets().size(), before);
}

TEST_F(GuiHallWizardPages, AFailedSaveShowsTheErrorKeepsTheWizardOpenAndClosingLeavesNothing) {
    TCharacterWizard wizard;
    wizard.OpenTables(user_.Hall);
    wizard.Reset();
    wizard.StartNew("Ben");
    wizard.NextBtn()->click();
    wizard.NextBtn()->click();
    // Only the table of codings is locked, not Name.DAT. The check for no stored names therefore
    // shows that a name is not left behind without its coding.
    auto other = hall_test::OpenTable(user_.Hall, "Name2Type.DAT");
    other->LockTable();
    std::vector<std::string> shown;
    const auto previous = platform::ui::SetMessagePresenter([&](const platform::ui::TMessageRequest& r) {
        shown.push_back(r.Text);
        return static_cast<int>(platform::ui::mrOk);
    });
    // Shown first because the test that the wizard stays open after the error relies on isVisible.
    wizard.show();
    wizard.NextBtn()->click();
    platform::ui::SetMessagePresenter(previous);
    other->UnlockTable();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find("Strata Engine Error"), std::string::npos) << shown[0];
    EXPECT_TRUE(wizard.isVisible());
    EXPECT_EQ(wizard.NextBtn()->text().toStdString(), "&Finish");
    EXPECT_TRUE(user_.Names().empty());
    wizard.CancelBtn()->click();
    EXPECT_FALSE(wizard.isVisible());
    // Browse state in both tables means that no half-made insert or edit is left pending after
    // Cancel.
    EXPECT_EQ(wizard.logic.Register().NameTable().State(), platform::dsBrowse);
    EXPECT_EQ(wizard.logic.Register().Name2TypeTable().State(), platform::dsBrowse);
    // The same entry saves once the table is free.
    wizard.show();
    // Without a Reset the wizard is still on its last page with "Ben" entered, so a single press
    // saves.
    wizard.NextBtn()->click();
    EXPECT_EQ(wizard.result(), QDialog::Accepted);
    ASSERT_EQ(user_.Names().size(), 1u);
    // No control was changed, so relation 9 and gender 0 are the wizard's starting choices.
    EXPECT_EQ(user_.Names()[0].Codings, (std::vector<hall_test::TCoding>{{kHallCharacter, 0, 9, 0}}));
}

}  // namespace
