// The languages dialogs over the build's language table (Codes.DAT) and a user's Dravona.ini:
// the add-language list never adds the table's first row, the shortlist keeps its order until a
// language is added and then sorts, and only SaveShortlist writes [Language].
#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <string>
#include <vector>

#include "engine/base/EngineError.h"
#include "journal/languages/InstallLangDlg.h"
#include "journal/languages/LanguageDlg.h"
#include "platform/core/settings/IniFile.h"
#include "platform/ui/html/HTMLView.h"
#include "platform/ui/QtText.h"
#include "tests/journal/support/ChartFixture.h"
#include "tests/support/TempFolder.h"
#include "tools/datagen/DataGen.h"

namespace {

using journal::languages::TInstallLangDlg;
using journal::languages::TLanguageDlg;
using TLines = std::vector<std::string>;

std::string CodesFolder() { return datagen::BuildDistFolder() + "/Database/Codes/"; }

// The row texts in display order, so that one comparison checks content, order and count together.
TLines Lines(const QListWidget& list) {
    TLines lines;
    for (int i = 0; i < list.count(); ++i) lines.push_back(platform::ui::FromQString(list.item(i)->text()));
    return lines;
}

// Answers the next modal dialog (the add-language list) once it shows: Choose gets it first.
void AnswerNextModal(std::function<void(TInstallLangDlg&)> choose) {
    // Call this before the click that opens the dialog. The timer only fires once an event loop
    // runs, which is the modal dialog's own loop inside Button1Click. Choose has to close the
    // dialog, or that call does not return.
    QTimer::singleShot(0, [choose = std::move(choose)] {
        auto* dialog = dynamic_cast<TInstallLangDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        choose(*dialog);
    });
}

// The dialogs are real widgets, shown offscreen under the suite's application object.
class InstallLangDlgTest : public ::testing::Test {
protected:
    // Qt needs an application object before the first widget is constructed, and each test
    // constructs its dialog in its body.
    void SetUp() override { charts_test::EnsureApplication(); }
};

void SelectRowAndOK(TInstallLangDlg& dialog, int row) {
    dialog.ListBox1()->setCurrentRow(row);
    dialog.OKBtn()->click();
}

TEST_F(InstallLangDlgTest, ListsTheTableInIndexOrderAndNeverOffersTheFirstRow) {
    TInstallLangDlg dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Languages"));
    dialog.LoadLanguages(CodesFolder());
    const TLines lines = Lines(*dialog.ListBox1());
    // A fatal check, because the lines below take the first four entries and the last one.
    ASSERT_EQ(lines.size(), 24u);
    EXPECT_EQ(TLines(lines.begin(), lines.begin() + 4), (TLines{"(CHOOSE ONE)", "AFRIKAANS", "ALBANIAN", "BASQUE"}));
    EXPECT_EQ(lines.back(), "SWEDISH");

    // Marker values: a refused call must leave the name as it was, which the check after the
    // placeholder row proves.
    std::string name = "unchanged";
    std::int32_t id = -1;
    EXPECT_FALSE(dialog.SelectedLanguage(name, id));  // nothing selected
    dialog.ListBox1()->setCurrentRow(0);
    EXPECT_FALSE(dialog.SelectedLanguage(name, id));  // the placeholder row
    EXPECT_EQ(name, "unchanged");
    dialog.ListBox1()->setCurrentRow(1);
    ASSERT_TRUE(dialog.SelectedLanguage(name, id));
    EXPECT_EQ(name, "AFRIKAANS");
    // The ID comes from the table and not from the position: AFRIKAANS stands in row 1 but has ID
    // 16.
    EXPECT_EQ(id, 16);
}

// The temporary folder is empty, so opening the table fails. The list must still be empty after
// the exception.
TEST_F(InstallLangDlgTest, AMissingTableRaisesTheEnginesErrorAndListsNothing) {
    testsupport::TTempFolder folder("langs");
    TInstallLangDlg dialog;
    EXPECT_THROW(dialog.LoadLanguages(folder.path), platform::EDatabaseError);
    EXPECT_EQ(dialog.ListBox1()->count(), 0);
}

class LanguageDlgTest : public ::testing::Test {
protected:
    void SetUp() override { charts_test::EnsureApplication(); }
    void WriteIni(const std::string& text) { folder_.Write("Dravona.ini", text); }
    std::string Ini() const { return folder_.path + "Dravona.ini"; }
    std::string Read(const char* key) { return platform::TIniFile(Ini()).ReadString("Language", key, "<none>"); }

    // The test framework builds a new fixture for each test, so no test sees another's
    // Dravona.ini.
    testsupport::TTempFolder folder_{"langs"};
};

TEST_F(LanguageDlgTest, ShowsTheStoredOrderWithTheDefaultSelected) {
    // Entries are NAME,ID pairs, each closed by a semicolon. DefaultLanguage holds an ID, not a
    // row: 2 is DUTCH, the second entry, hence row 1 below.
    WriteIni("[Language]\r\nDefaultLanguage=2\r\nInstalledLanguages=GERMAN,3;DUTCH,2;ENGLISH,1;\r\n");
    TLanguageDlg dialog;
    dialog.LoadShortlist(CodesFolder(), Ini());
    EXPECT_EQ(Lines(*dialog.ListBox1()), (TLines{"GERMAN", "DUTCH", "ENGLISH"}));
    EXPECT_EQ(dialog.ListBox1()->currentRow(), 1);
    EXPECT_FALSE(dialog.HTMLViewer1()->toPlainText().isEmpty());
}

TEST_F(LanguageDlgTest, TheFirstRowAddsNothingAndALanguageAddedTwiceIsListedTwice) {
    // GERMAN before DUTCH is deliberately out of alphabetical order, so a sort at the wrong moment
    // would show.
    WriteIni("[Language]\r\nDefaultLanguage=3\r\nInstalledLanguages=GERMAN,3;DUTCH,2;\r\n");
    TLanguageDlg dialog;
    dialog.LoadShortlist(CodesFolder(), Ini());

    AnswerNextModal([](TInstallLangDlg& list) { SelectRowAndOK(list, 0); });
    dialog.Button1Click();
    EXPECT_EQ(Lines(*dialog.ListBox1()), (TLines{"GERMAN", "DUTCH"}));  // unchanged, still unsorted

    // Row 2 of the add-language list, counted from the placeholder in row 0.
    AnswerNextModal([](TInstallLangDlg& list) { SelectRowAndOK(list, 2); });  // ALBANIAN
    dialog.Button1Click();
    EXPECT_EQ(Lines(*dialog.ListBox1()), (TLines{"ALBANIAN", "DUTCH", "GERMAN"}));
    // Sorting moved GERMAN from row 0 to row 2, so the selection has to follow the language and
    // not the row number.
    EXPECT_EQ(platform::ui::FromQString(dialog.ListBox1()->currentItem()->text()), "GERMAN");  // still the default

    AnswerNextModal([](TInstallLangDlg& list) { SelectRowAndOK(list, 2); });
    dialog.Button1Click();
    EXPECT_EQ(Lines(*dialog.ListBox1()), (TLines{"ALBANIAN", "ALBANIAN", "DUTCH", "GERMAN"}));

    // A real language is selected before Cancel, so the unchanged count is due to Cancel and not
    // to the placeholder row.
    AnswerNextModal([](TInstallLangDlg& list) {
        list.ListBox1()->setCurrentRow(1);
        list.CancelBtn()->click();
    });
    dialog.Button1Click();
    EXPECT_EQ(dialog.ListBox1()->count(), 4);

    // Nothing written before SaveShortlist.
    EXPECT_EQ(Read("InstalledLanguages"), "GERMAN,3;DUTCH,2;");
    // The two ALBANIAN rows come first, which puts DUTCH in row 2.
    dialog.ListBox1()->setCurrentRow(2);  // DUTCH becomes the default
    dialog.SaveShortlist(Ini());
    // The saved order is the sorted one on screen. Each name keeps its own ID through the sort,
    // and the duplicate is written twice.
    EXPECT_EQ(Read("InstalledLanguages"), "ALBANIAN,20;ALBANIAN,20;DUTCH,2;GERMAN,3;");
    EXPECT_EQ(Read("DefaultLanguage"), "2");
}

TEST_F(LanguageDlgTest, WithoutASelectionTheStoredDefaultStays) {
    // The default (7) is not in the list: nothing is selected, and OK keeps it.
    WriteIni("[Language]\r\nDefaultLanguage=7\r\nInstalledLanguages=ENGLISH,1;\r\n");
    TLanguageDlg dialog;
    dialog.LoadShortlist(CodesFolder(), Ini());
    EXPECT_EQ(dialog.ListBox1()->currentRow(), -1);
    // Adding a language sorts the list but must not select a row, otherwise saving would replace
    // the stored 7 with that row's ID.
    AnswerNextModal([](TInstallLangDlg& list) { SelectRowAndOK(list, 1); });
    dialog.Button1Click();
    dialog.SaveShortlist(Ini());
    EXPECT_EQ(Read("InstalledLanguages"), "AFRIKAANS,16;ENGLISH,1;");
    EXPECT_EQ(Read("DefaultLanguage"), "7");
}

// LoadShortlist is not called here, so the dialog has no folder to read the language table from.
// No answer is queued either, so a modal dialog would wait forever.
TEST_F(LanguageDlgTest, AddLanguageDoesNothingBeforeAFolderIsKnown) {
    TLanguageDlg dialog;
    dialog.Button1Click();  // no modal dialog: returning at all proves it
    EXPECT_EQ(dialog.ListBox1()->count(), 0);
}

}  // namespace
