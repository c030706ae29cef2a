// The spell check over hunspell on a real editor, offscreen: the dictionary of the entry's
// language, the user's own words in "default.udt", and changes the editor can undo and save.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTextDocument>

#include <fstream>
#include <sstream>

#include "mainapp/editor/DravRichText.h"
#include "mainapp/editor/SpellCheckDlg.h"
#include "mainapp/editor/SpellChecker.h"
#include "platform/ui/dialogs/MessageDialogs.h"
#include "tests/support/TempFolder.h"

namespace {

using mainapp::editor::TSpellChecker;

// Each test runs on its own fixture object, so Messages starts empty and words added to the user
// dictionary in one test aren't in the folder of another. Messages the editor code shows are
// recorded instead of displayed, which lets a test compare their text and keeps it from waiting
// for someone to press OK.
class SpellCheck : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = platform::ui::SetMessagePresenter([this](const platform::ui::TMessageRequest& r) {
            Messages.push_back(r.Text);
            return static_cast<int>(platform::ui::mrOk);
        });
    }
    // The installed presenter holds this fixture's address, so it must be taken out before the
    // fixture is destroyed; a later message would otherwise write into a dead Messages vector.
    void TearDown() override { platform::ui::SetMessagePresenter(previous_); }
    std::string UserDictionary() const { return folder_.path + "default.udt"; }

    testsupport::TTempFolder folder_{"spell"};
    platform::ui::MessagePresenter previous_;
    std::vector<std::string> Messages;
};

TEST_F(SpellCheck, LanguagesChooseTheirDictionary) {
    // The code's case doesn't matter ("nl" here, "NL" below), and a language without a dictionary
    // of its own, such as "FR", falls back to "en_US".
    EXPECT_EQ(mainapp::editor::DictionaryForLanguage("EN"), "en_US");
    EXPECT_EQ(mainapp::editor::DictionaryForLanguage("nl"), "nl");
    EXPECT_EQ(mainapp::editor::DictionaryForLanguage("DE"), "de_DE");
    EXPECT_EQ(mainapp::editor::DictionaryForLanguage("FR"), "en_US");
    struct TCase {
        const char* Code;
        const char* Right;
        const char* Wrong;
    };
    // Each wrong word is the right one with a single letter dropped or doubled. The three
    // dictionaries have to be installed on the machine, or the ASSERT on Open ends the test with
    // the checker's own error text.
    for (const TCase& c : {TCase{"EN", "flying", "flyng"}, TCase{"NL", "droom", "drooom"}, TCase{"DE", "Traum", "Trauum"}}) {
        SCOPED_TRACE(c.Code);
        TSpellChecker checker(mainapp::editor::DictionaryForLanguage(c.Code), UserDictionary());
        ASSERT_TRUE(checker.Open()) << checker.ErrorText().toStdString();
        EXPECT_TRUE(checker.Check(QString::fromUtf8(c.Right)));
        EXPECT_FALSE(checker.Check(QString::fromUtf8(c.Wrong)));
    }
    TSpellChecker german("de_DE", UserDictionary());
    ASSERT_TRUE(german.Open());
    EXPECT_TRUE(german.Check(QString::fromUtf8("Gr\u00fc\u00dfe")));  // UTF-8 dictionary, non-ASCII word
}

TEST_F(SpellCheck, MissingDictionaryIsNamed) {
    mainapp::editor::TDravRichText editor;
    editor.LoadFragment("<P>flyng</P>");
    // The last argument points the dictionary search at a folder that doesn't exist. The misspelt
    // "flyng" would otherwise be flagged, so the single message and the unmodified editor show
    // that the check stopped before reaching the text.
    mainapp::editor::SpellCheckEditor(editor, "EN", folder_.path, nullptr, folder_.path + "no-such-folder");
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_NE(Messages[0].find("\"en_US\" is not installed"), std::string::npos) << Messages[0];
    EXPECT_FALSE(editor.Modified());
}

TEST_F(SpellCheck, DialogFlagsOffersChangesAndAdds) {
    mainapp::editor::TDravRichText editor;
    // "flyng" stands here twice, once bold and once plain, so that Change All has a second place
    // to reach and the bold format has something to lose.
    editor.LoadFragment("<P>I was <B>flyng</B> over a zorbly tree, flyng high; qwertz.</P>");
    {
        TSpellChecker checker("en_US", UserDictionary());
        ASSERT_TRUE(checker.Open());
        mainapp::editor::TSpellCheckDlg dialog(editor, checker);
        // Start returns true when it has stopped at a word to ask about; with nothing to ask it
        // returns false, as the test of a clean text shows.
        ASSERT_TRUE(dialog.Start());
        EXPECT_EQ(dialog.WordLabel()->text(), "flyng");
        QStringList offered;
        for (int i = 0; i < dialog.Suggestions()->count(); ++i) offered << dialog.Suggestions()->item(i)->text();
        EXPECT_TRUE(offered.contains("flying")) << offered.join(",").toStdString();
        EXPECT_LE(offered.size(), 50);
        dialog.ChangeTo()->setText("flying");
        // Buttons are found by object name, and findChild gives null for a name that doesn't
        // exist, so renaming one in the dialog breaks these lines. click() runs the handler before
        // it returns, so the label can be read at once.
        dialog.findChild<QPushButton*>("ChangeAllBtn")->click();
        // The second "flyng" was changed on the way; next is "zorbly".
        EXPECT_EQ(dialog.WordLabel()->text(), "zorbly");
        dialog.findChild<QPushButton*>("AddBtn")->click();
        EXPECT_EQ(dialog.WordLabel()->text(), "qwertz");
        dialog.findChild<QPushButton*>("IgnoreAllBtn")->click();
        EXPECT_EQ(Messages, std::vector<std::string>{mainapp::editor::SSpellCheckDone});
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    EXPECT_TRUE(editor.Modified());
    EXPECT_EQ(editor.toPlainText(), "I was flying over a zorbly tree, flying high; qwertz.");
    // The change kept the word's format and can be undone.
    EXPECT_NE(editor.SaveFragment().find("<B>flying</B>"), std::string::npos) << editor.SaveFragment();
    // One undo takes back only the last replacement: the second "flyng" returns while the first
    // stays "flying". Change All is therefore undone word by word.
    editor.undo();
    EXPECT_EQ(editor.toPlainText(), "I was flying over a zorbly tree, flyng high; qwertz.");
    // The added word is in the user's file and passes in the next run.
    std::ifstream in(UserDictionary());
    std::stringstream content;
    content << in.rdbuf();
    // The exact comparison also shows that neither the ignored "qwertz" nor the replacement
    // "flying" was written.
    EXPECT_EQ(content.str(), "zorbly\n");
    TSpellChecker next("en_US", UserDictionary());
    ASSERT_TRUE(next.Open());
    EXPECT_TRUE(next.Check("zorbly"));
    EXPECT_FALSE(next.Check("qwertz"));  // Ignore All lasted one run
}

TEST_F(SpellCheck, TheDoneMessageStandsOverTheWindowWithoutTheDialog) {
    QWidget window;
    window.resize(400, 300);
    window.show();
    // The editor is a child of the window but lives on the stack, so it must be declared after it:
    // destroyed first, it leaves the window's child list before the window deletes its children.
    mainapp::editor::TDravRichText editor(&window);
    editor.LoadFragment("<P>A treee.</P>");
    TSpellChecker checker("en_US", UserDictionary());
    ASSERT_TRUE(checker.Open());
    mainapp::editor::TSpellCheckDlg dialog(editor, checker, &window);
    ASSERT_TRUE(dialog.Start());
    dialog.show();
    // Both values start out as the failing answer, so the checks below can't pass if the presenter
    // is never called.
    bool dialogShown = true;
    QWidget* over = nullptr;
    platform::ui::SetMessagePresenter([&](const platform::ui::TMessageRequest& r) {
        Messages.push_back(r.Text);
        // Visibility has to be read while the message is being presented; after the click the
        // dialog is closed in either order.
        dialogShown = dialog.isVisible();
        over = r.Parent;
        return static_cast<int>(platform::ui::mrOk);
    });
    // "treee" is the only unknown word, so ignoring it ends the check.
    dialog.findChild<QPushButton*>("IgnoreBtn")->click();
    EXPECT_EQ(Messages, std::vector<std::string>{mainapp::editor::SSpellCheckDone});
    EXPECT_FALSE(dialogShown);  // "Not in dictionary: treee" is gone before the message shows
    EXPECT_EQ(over, &window);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST_F(SpellCheck, CleanTextSaysDoneAtOnce) {
    mainapp::editor::TDravRichText editor;
    editor.LoadFragment("<P>A dream of 3 owls.</P>");
    TSpellChecker checker("en_US", UserDictionary());
    ASSERT_TRUE(checker.Open());
    mainapp::editor::TSpellCheckDlg dialog(editor, checker);
    // The done message comes from Start itself, without the dialog being shown, and the number 3
    // isn't taken for a misspelt word.
    EXPECT_FALSE(dialog.Start());
    EXPECT_EQ(Messages, std::vector<std::string>{mainapp::editor::SSpellCheckDone});
    EXPECT_FALSE(editor.Modified());
}

// A read-only text (a guest's) is checked, never changed: the two change buttons are off, and
// the session's changes leave it as it is.
TEST_F(SpellCheck, AReadOnlyTextIsOnlyChecked) {
    mainapp::editor::TDravRichText editor;
    editor.LoadFragment("<P>I was flyng, flyng.</P>");
    editor.setReadOnly(true);
    TSpellChecker checker("en_US", UserDictionary());
    ASSERT_TRUE(checker.Open());
    mainapp::editor::TSpellCheckDlg dialog(editor, checker);
    ASSERT_TRUE(dialog.Start());
    EXPECT_EQ(dialog.WordLabel()->text(), "flyng");
    EXPECT_FALSE(dialog.findChild<QPushButton*>("ChangeBtn")->isEnabled());
    EXPECT_FALSE(dialog.findChild<QPushButton*>("ChangeAllBtn")->isEnabled());
    // These calls go past the disabled buttons straight to the session, which must itself refuse
    // to alter a read-only text.
    dialog.Session().ChangeAll("flying");
    dialog.Session().Change("flying");
    // Start stands on the first "flyng" and the refused changes don't move on from it, so the
    // first Next finds the second one and the next finds nothing more.
    EXPECT_TRUE(dialog.Session().Next());
    EXPECT_FALSE(dialog.Session().Next());
    EXPECT_FALSE(editor.Modified());
    EXPECT_EQ(editor.toPlainText(), "I was flyng, flyng.");
}

}  // namespace
