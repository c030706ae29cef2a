// The "Browse Dictionary" window offscreen on a generator-made user: the remembered title, the
// buttons of a built-in title, the search box moving the grid and the page shown, a followed link.

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QTextDocumentFragment>
#include <QPixmap>

#include <filesystem>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include "engine/dataset/StrataTable.h"
#include "journal/dialogs/dictionary/DictBrowseDlg.h"
#include "journal/dictionary/DictBrowseModule.h"
#include "journal/shared/UiHooks.h"
#include "platform/core/settings/IniFile.h"
#include "platform/db/DataSource.h"
#include "platform/ui/html/HTMLView.h"
#include "tests/journal/dictionary/DictionaryFixture.h"
#include "tests/journal/support/ChartFixture.h"

using namespace journal;
using journaltest::DictionaryTest;

namespace {

class GuiDictBrowseDlg : public DictionaryTest {
protected:
    void TearDown() override {
        dialog_.reset();
        browse_.reset();
        DictionaryTest::TearDown();
    }
    TDictBrowseDlg& Show() {
        charts_test::EnsureApplication();
        Open();
        browse_ = std::make_unique<TDictBrowseModule>(Titles());
        browse_->OpenTables(user_ + "Dictionary/", dist_ + "Database/Symbols", Titles().DefaultLanguage());
        browse_->WordSource().SetEnabled(true);
        dialog_ = std::make_unique<TDictBrowseDlg>(*browse_, Titles(), user_ + "Dravona.ini");
        dialog_->TitleComboChange();
        return *dialog_;
    }
    std::string Current() { return browse_->AWTable().FieldByName("Name")->AsString(); }

    std::unique_ptr<TDictBrowseModule> browse_;
    std::unique_ptr<TDictBrowseDlg> dialog_;
};

TEST_F(GuiDictBrowseDlg, AStoredIndexBeyondTheListSelectsTheFirstTitle) {
    MakeUser();
    platform::TIniFile(user_ + "Dravona.ini").WriteInteger("Dictionary", "Index Active Title", 99);
    TDictBrowseDlg& dialog = Show();
    EXPECT_EQ(dialog.TitleCombo()->currentIndex(), 0);
    dialog.TitleCombo()->setCurrentIndex(dialog.TitleCombo()->count() - 1);
    dialog.accept();
    EXPECT_EQ(platform::TIniFile(user_ + "Dravona.ini").ReadInteger("Dictionary", "Index Active Title", -5),
              dialog.TitleCombo()->count() - 1);
}

TEST_F(GuiDictBrowseDlg, BuiltInTitleDisablesEditingAndSearchShowsTheWord) {
    MakeUser();
    TDictBrowseDlg& dialog = Show();
    // The user's own title first, the built-in English dictionary last.
    ASSERT_GE(dialog.TitleCombo()->count(), 2);
    EXPECT_TRUE(dialog.AddBtn()->isEnabled());
    dialog.TitleCombo()->setCurrentIndex(dialog.TitleCombo()->count() - 1);
    dialog.TitleComboChange();
    EXPECT_FALSE(dialog.AddBtn()->isEnabled());
    EXPECT_FALSE(dialog.EditBtn()->isEnabled());
    EXPECT_FALSE(dialog.DeleteBtn()->isEnabled());

    dialog.SearchEdit()->setText("DO");
    dialog.SearchEditChange();
    EXPECT_EQ(Current().substr(0, 2), "DO");
    const QString shown = dialog.MorveViewer()->toPlainText();
    EXPECT_FALSE(shown.isEmpty());
    EXPECT_FALSE(dialog.MorveViewer()->LoadImages());

    // The window as drawn offscreen, for a look (build/test-artifacts/journal/dictionary).
    const std::string artifacts = std::string(DRAVONA_DIST_DIR) + "/../test-artifacts/journal/dictionary";
    std::filesystem::create_directories(artifacts);
    dialog.show();
    QApplication::processEvents();
    EXPECT_TRUE(dialog.grab().save(QString::fromStdString(artifacts + "/browse-dictionary.png")));
    dialog.hide();

    // A link shows the linked word; the grid stays.
    const std::string before = Current();
    dialog.MorveViewerHotSpotClick("ACCIDENT");
    EXPECT_NE(dialog.MorveViewer()->toPlainText(), shown);
    EXPECT_EQ(Current(), before);
}

// Edit and Delete act on the shown word: on the user's own title while it is empty they are off,
// a word added turns them on, and deleting the last word turns them off again.
TEST_F(GuiDictBrowseDlg, EditAndDeleteNeedAWordOfTheUsersTitle) {
    MakeUser();
    TDictBrowseDlg& dialog = Show();
    ASSERT_EQ(dialog.TitleCombo()->currentIndex(), 0);  // the user's own title, still empty
    ASSERT_TRUE(browse_->AWTable().IsEmpty());
    const auto buttons = [&] {
        return std::vector<bool>{dialog.AddBtn()->isEnabled(), dialog.EditBtn()->isEnabled(),
                                 dialog.DeleteBtn()->isEnabled()};
    };
    EXPECT_EQ(buttons(), (std::vector<bool>{true, false, false}));

    browse_->OnTitleWordDialog = [](std::string& word, std::string& description, std::string&, bool) {
        word = "LANTERN";
        description = "A light carried in the dark.";
        return true;
    };
    dialog.AddBtn()->click();
    ASSERT_EQ(Current(), "LANTERN");
    EXPECT_EQ(buttons(), (std::vector<bool>{true, true, true}));

    UiHooks().AskYesNo = [](const std::string&) { return true; };
    dialog.DeleteBtn()->click();
    UiHooks().AskYesNo = nullptr;
    EXPECT_TRUE(browse_->AWTable().IsEmpty());
    EXPECT_EQ(buttons(), (std::vector<bool>{true, false, false}));
}

// In the viewer a plain C copies what is selected, as Ctrl+C does.
TEST_F(GuiDictBrowseDlg, TheCKeyCopiesTheSelectionOfTheViewer) {
    MakeUser();
    TDictBrowseDlg& dialog = Show();
    dialog.TitleCombo()->setCurrentIndex(dialog.TitleCombo()->count() - 1);  // the built-in dictionary
    dialog.TitleComboChange();
    dialog.SearchEdit()->setText("DO");
    dialog.SearchEditChange();
    platform::ui::THTMLView* viewer = dialog.MorveViewer();
    ASSERT_FALSE(viewer->toPlainText().isEmpty());
    dialog.show();
    dialog.activateWindow();
    viewer->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(viewer->hasFocus());
    viewer->selectAll();
    const QString selected = viewer->textCursor().selection().toPlainText();
    for (const Qt::KeyboardModifiers modifiers : {Qt::KeyboardModifiers(Qt::NoModifier), Qt::KeyboardModifiers(Qt::ShiftModifier)}) {
        QApplication::clipboard()->setText("before");
        QKeyEvent press(QEvent::KeyPress, Qt::Key_C, modifiers, modifiers == Qt::NoModifier ? "c" : "C");
        QApplication::sendEvent(viewer, &press);
        EXPECT_EQ(QApplication::clipboard()->text().toStdString(), selected.toStdString());
    }
    dialog.hide();
}

}  // namespace

