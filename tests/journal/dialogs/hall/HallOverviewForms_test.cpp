// The register overviews' and the rebuild's forms offscreen: the Coding column drawn for the row
// painted while the list scrolls, and the rebuild's Close button while it runs and after a
// failure.
#include <gtest/gtest.h>

#include <QProgressBar>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <string>
#include <vector>

#include "controls/grid/ViewGridPanel.h"
#include "engine/dataset/StrataTable.h"
#include "journal/analysis/HallTypes.h"
#include "journal/dialogs/hall/HallWizard.h"
#include "journal/dialogs/hall/RebuildHallDlg.h"
#include "journal/dialogs/hall/ScalesDlg.h"
#include "journal/shared/UiHooks.h"
#include "platform/db/Field.h"
#include "platform/ui/dialogs/MessageDialogs.h"
#include "tests/journal/support/ChartFixture.h"
#include "tests/journal/support/HallFixture.h"
#include "tests/support/TempFolder.h"

using namespace journal;

namespace {

// Runs the characters overview and the rebuild dialog against a user made in a temporary folder. A
// test first puts coded names into user_, then opens a dialog on user_.Hall and works it through
// its table, its buttons or its click methods. Results are read from the controls or from the
// stored names that user_.Names() returns. The hooks for pumping messages and for showing message
// boxes are global, so a test that replaces one sets it again before it ends.
class GuiHallOverviewForms : public ::testing::Test {
protected:
    void SetUp() override { charts_test::EnsureApplication(); }

    // Must stay ahead of user_, whose constructor takes temp_.path. Members are destroyed in
    // reverse order, so the folder also outlives the user.
    testsupport::TTempFolder temp_{"dravona-overviewforms"};
    hall_test::THallUser user_{temp_.path, "Hanna"};
};

TEST_F(GuiHallOverviewForms, FiveHundredNamesScrolledEachCellShowsItsOwnRow) {
    platform::TStringList relations;
    FillRelationTypes(relations);
    // Name i is coded with relation i % 15 and gender i % 4, so its coding follows from its name.
    auto expected = [&relations](int i) {
        // For i = 499 this picks relation 4 and gender 3. As 15 and 4 share no factor, a pair of
        // indices comes back only after 60 names, and neighbouring rows never have the same pair.
        return "Individual, " + relations.Strings(i % 15) + " (" + GenderNames[i % 4] + ")";
    };
    for (int i = 0; i < 500; ++i) {
        char name[16];
        // Padding to three digits makes alphabetical order equal to numeric order; without it N10
        // would sort before N2.
        std::snprintf(name, sizeof name, "N%03d", i);
        user_.AddName(name, {{kHallCharacter, 0, i % 15, i % 4}});
    }
    TScalesDlg dlg;
    dlg.OpenTables(user_.Hall);
    dlg.ShowOverview(kHallCharacter);
    EXPECT_EQ(dlg.windowTitle().toStdString(), "Characters Overview - 500 Items");
    auto& table = dlg.Overview().NameTable();
    int cells = 0, wrong = 0;
    // The dialog's own handler is copied before it is replaced, because calling the member from
    // inside the new lambda would recurse without end.
    auto draw = dlg.Grid()->OnDrawCell;
    dlg.Grid()->OnDrawCell = [&](QObject* sender, platform::TField* field, const QRect& rect, const std::string& text,
                                 bool& handled) {
        draw(sender, field, rect, text, handled);
        if (field == nullptr || field->FieldName() != "Coding") return;
        EXPECT_TRUE(handled);
        ++cells;
        const std::string name = table.FieldByName("Name")->AsString();
        const std::string shown = dlg.Overview().CodingText(table.FieldByName("NameID")->AsInteger());
        // Dropping the N turns "N047" into 47, which expects relation 2 and gender 3. The
        // comparison uses CodingText for the table's current record, not the text argument of the
        // handler.
        if (shown != expected(std::stoi(name.substr(1)))) ++wrong;
    };
    dlg.resize(440, 360);
    dlg.show();
    auto current = [&table] { return table.FieldByName("Name")->AsString(); };
    // In name order these stop at N000, N120, N499, N249, N246 and N000, mixing long jumps with
    // one short step.
    const std::vector<std::function<void()>> moves = {
        [&] { table.First(); }, [&] { table.MoveBy(120); }, [&] { table.Last(); },
        [&] { table.MoveBy(-250); }, [&] { table.MoveBy(-3); }, [&] { table.First(); }};
    for (const auto& move : moves) {
        move();
        const std::string before = current();
        // Reset for each stop so that every position has to paint its own Coding cells, while
        // wrong adds up over all stops.
        cells = 0;
        dlg.grab();
        EXPECT_GT(cells, 5);
        EXPECT_EQ(current(), before);  // painting never moves the current record
    }
    EXPECT_EQ(wrong, 0);
    table.Last();
    EXPECT_EQ(current(), "N499");
}

TEST_F(GuiHallOverviewForms, RebuildKeepsCloseDisabledWhileRunningAndAfterAFailureEnablesIt) {
    // The stored flags {1, 0, 0, 0} deliberately disagree with the emotion coding, so the {0, 1,
    // 0, 0} found later can only come from the rebuild.
    for (int i = 0; i < 5; ++i) user_.AddName("N" + std::to_string(i), {{kHallEmotion, 1}}, {1, 0, 0, 0});
    TRebuildHallDlg dlg;
    dlg.OpenTables(user_.Hall);
    dlg.show();
    int pumped = 0;
    // Called from within the click on Go, once for each of the five names. The lambda refers to
    // locals of this test, so it is replaced right after the run.
    UiHooks().ProcessMessages = [&](bool) {
        ++pumped;
        EXPECT_FALSE(dlg.CloseBtn()->isEnabled());
        dlg.reject();  // the close box and Escape do nothing meanwhile
        EXPECT_TRUE(dlg.isVisible());
    };
    dlg.GoBtn()->click();
    UiHooks().ProcessMessages = [](bool) {};
    EXPECT_EQ(pumped, 5);
    EXPECT_TRUE(dlg.CloseBtn()->isEnabled());
    EXPECT_EQ(dlg.ProgressBar1()->value(), 5);
    EXPECT_EQ(dlg.ProgressBar1()->maximum(), 5);
    EXPECT_EQ(dlg.windowTitle().toStdString().rfind("Rebuild Main Hall Table - 5/", 0), 0u);
    for (const auto& n : user_.Names()) EXPECT_EQ(std::vector<int>(n.Flags, n.Flags + 4), (std::vector<int>{0, 1, 0, 0}));

    // Another component holds Name.DAT: the error is shown, Close is enabled again.
    auto other = hall_test::OpenTable(user_.Hall, "Name.DAT");
    other->LockTable();
    std::vector<std::string> shown;
    // Answers in place of a modal box, which would otherwise wait for a user, and keeps the text
    // for the checks below.
    const auto previous = platform::ui::SetMessagePresenter([&](const platform::ui::TMessageRequest& r) {
        shown.push_back(r.Text);
        return static_cast<int>(platform::ui::mrOk);
    });
    dlg.GoBtn()->click();
    platform::ui::SetMessagePresenter(previous);
    other->UnlockTable();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find("Strata Engine Error"), std::string::npos) << shown[0];
    EXPECT_TRUE(dlg.CloseBtn()->isEnabled());
    dlg.CloseBtn()->click();
    EXPECT_FALSE(dlg.isVisible());
}

TEST_F(GuiHallOverviewForms, EditRunsTheWizardOnTheSelectedNameAndNewAddsOne) {
    user_.AddName("Sister", {{kHallCharacter, 0, 3, 1}});
    TCharacterWizard wizard;
    wizard.OpenTables(user_.Hall);
    TScalesDlg dlg;
    dlg.SetWizards(&wizard, nullptr, nullptr);
    dlg.OpenTables(user_.Hall);
    dlg.ShowOverview(kHallCharacter);
    dlg.Overview().NameTable().First();
    // The wizard runs modally: its buttons are pressed once it is shown.
    auto finish = [&wizard](const char* name) {
        // The zero timer fires only when an event loop runs, here the wizard's modal one, so
        // finish must be called before EditClick or NewClick.
        QTimer::singleShot(0, [&wizard, name] {
            if (*name != '\0') wizard.NameEdit()->setText(name);
            // Two presses reach the last page and the third finishes; the visibility test stops
            // the loop once the wizard has closed.
            for (int i = 0; i < 3 && wizard.isVisible(); ++i) wizard.NextBtn()->click();
        });
    };
    finish("");
    dlg.EditClick();
    EXPECT_EQ(wizard.result(), QDialog::Accepted);
    EXPECT_TRUE(wizard.FamilyCheckBox()->isChecked());
    EXPECT_EQ(wizard.FamilyCombo()->currentText().toStdString(), "Sister");
    finish("Uncle");
    dlg.NewClick();
    const auto names = user_.Names();
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0].Codings, (std::vector<hall_test::TCoding>{{kHallCharacter, 0, 3, 1}}));  // kept as stored
    EXPECT_EQ(names[1].Name, "Uncle");
    EXPECT_EQ(names[1].Codings, (std::vector<hall_test::TCoding>{{kHallCharacter, 0, 3, 1}}));  // the controls kept
}

}  // namespace
