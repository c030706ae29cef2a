// The "Dictionary Titles" window offscreen on a generator-made user: the language box and the
// tabs limiting the list, Add storing the box's language, the restored index on close, export
// (bare name, replacing, a failed write), the import's extension check and deletion; the word
// dialogs' title switching, links and the browse window's word dialog.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/dataset/StrataTable.h"
#include "journal/dialogs/dictionary/AuthorDlg.h"
#include "journal/dialogs/dictionary/DictBrowseDlg.h"
#include "journal/dialogs/dictionary/WordEditDlg.h"
#include "journal/dictionary/DictBrowseModule.h"
#include "journal/dictionary/DictRecords.h"
#include "platform/core/files/WinFile.h"
#include "platform/db/DataSource.h"
#include "platform/ui/DBControls.h"
#include "platform/ui/html/HTMLView.h"
#include "platform/ui/QtText.h"
#include "tests/journal/dictionary/DictionaryFixture.h"
#include "tests/journal/support/ChartFixture.h"
#include "tests/support/NextModal.h"
#include "tests/support/ReadFile.h"

using namespace journal;
using journaltest::DictionaryTest;
namespace fs = std::filesystem;

namespace {

using testsupport::ReadFile;

// Binary mode writes the bytes as given, so an export's "\r\n" survives when the import test
// copies it. A file already there is replaced.
void WriteFile(const std::string& name, const std::string& text) { std::ofstream(name, std::ios::binary) << text; }

using testsupport::OnNextModal;

// Drives the titles dialog by calling its handlers directly. Each modal step (the yes/no question,
// the edit form, the file choosers) goes to a hook that answers from a field the test set
// beforehand and records what it was shown. A test therefore prepares the user, calls Show(), sets
// nextMeta_, nextFile_ or answer_, calls a handler, and then checks Listed() and the recorded
// texts.
class GuiAuthorDlg : public DictionaryTest {
protected:
    void SetUp() override {
        DictionaryTest::SetUp();
        // Qt needs a QApplication before the first widget is constructed.
        charts_test::EnsureApplication();
        UiHooks().AskYesNo = [this](const std::string& text) {
            questions_.push_back(text);
            return answer_;
        };
    }
    // The dialog goes first because it works on Titles(), which belongs to the base fixture. The
    // hooks outlive a test while their lambdas capture this or, for InputQuery, locals of a test
    // body, so both are cleared even when a test set only one.
    void TearDown() override {
        dialog_.reset();
        UiHooks().AskYesNo = nullptr;
        UiHooks().InputQuery = nullptr;
        DictionaryTest::TearDown();
    }
    // Anna with English and Dutch, English the default.
    void MakeBilingualUser() {
        MakeUser();
        // The last argument is the LanguageID of the default language. With 1 the box opens on
        // ENGLISH, so a title stored with 2 can only have got it from the choice in the box.
        SetLanguages({{"ENGLISH", 1}, {"DUTCH", 2}}, 1);
    }
    // Call it after the user and the languages are set up, since it opens the tables. The fixture
    // owns the dialog; the reference is good until TearDown or another Show().
    TAuthorDlg& Show() {
        Open();
        dialog_ = std::make_unique<TAuthorDlg>(Titles(), user_ + "Dictionary/", dist_ + "Database/Codes",
                                               user_ + "Dravona.ini", users_);
        // The meta-data form answers with the next texts, or is cancelled when none are set.
        dialog_->RunEditForm = [this](TAuthorEditDlg& form) {
            // Recorded before anything is overwritten, so these are the texts the dialog itself
            // put in the form, even when the form is then cancelled.
            shownMeta_ = {platform::ui::FromQString(form.AuthorEdit()->text()),
                          platform::ui::FromQString(form.TitleEdit()->text())};
            // Empty means Cancel. Otherwise nextMeta_ must hold three texts, in the order author,
            // title, memo, because all three are indexed below.
            if (nextMeta_.empty()) return int(QDialog::Rejected);
            form.AuthorEdit()->setText(QString::fromLatin1(nextMeta_[0].c_str()));
            form.TitleEdit()->setText(QString::fromLatin1(nextMeta_[1].c_str()));
            form.Memo1()->setPlainText(QString::fromLatin1(nextMeta_[2].c_str()));
            // An answer serves one form only: a second Add or Edit without new texts is a
            // cancelled one.
            nextMeta_.clear();
            return int(QDialog::Accepted);
        };
        // An empty nextFile_ stands for a cancelled chooser. Unlike nextMeta_ it is not cleared,
        // so it also answers later exports and imports until the test changes it.
        dialog_->RunSaveDialog = [this](const std::string& start, std::string& fileName) {
            proposed_ = start;
            fileName = nextFile_;
            return !nextFile_.empty();
        };
        dialog_->RunOpenDialog = [this](std::string& fileName) {
            fileName = nextFile_;
            return !nextFile_.empty();
        };
        dialog_->Prepare();
        return *dialog_;
    }
    // Author / Title of every row the title table shows now.
    std::vector<std::string> Listed() {
        // Walks the very table the dialog works on, so the dialog's language and tab limits apply
        // to the result. The walk also moves that table's cursor: tests that read a field straight
        // afterwards have a single row listed, and the export test goes back with First().
        std::vector<std::string> rows;
        engine::TStrataTable& table = Titles().TitleTable();
        for (table.First(); !table.Eof(); table.Next())
            rows.push_back(table.FieldByName("Author")->AsString() + "/" + table.FieldByName("Title")->AsString());
        return rows;
    }
    // Adds Word with Description to the English title TitleID.
    void AddTitleWord(int titleID, const std::string& word, const std::string& description) {
        // EntryID gives 0 for a word not yet in the file; a known word keeps its ID, so it is not
        // stored twice. The link row and the description below both refer to this ID.
        int wordID = EntryID("W_EN.dat", word);
        if (wordID == 0) wordID = AppendWord("W_EN.dat", word);
        auto links = Table(user_ + "Dictionary/", "LTW.dat");
        links->Append();
        links->FieldByName("LanguageID")->SetAsInteger(1);
        links->FieldByName("DictTitleID")->SetAsInteger(titleID);
        links->FieldByName("Name")->SetAsString(word);
        links->FieldByName("NameID")->SetAsInteger(wordID);
        links->Post();
        AddCustom(1, wordID, titleID, description, "");
    }
    void ChooseLanguage(const std::string& name) {
        const int index = dialog_->LanguageCombo()->findText(QString::fromStdString(name));
        // In a helper ASSERT leaves only the helper: with an unknown name the test goes on with
        // the old language.
        ASSERT_GE(index, 0) << name;
        dialog_->LanguageCombo()->setCurrentIndex(index);
        // setCurrentIndex does not emit activated, the signal of a user's own choice, so the
        // handler is called by hand.
        dialog_->LanguageComboChange();
    }

    std::unique_ptr<TAuthorDlg> dialog_;
    // nextMeta_ is input; the other two are records. shownMeta_ holds only the author and title of
    // the latest form, while questions_ grows through the whole test.
    std::vector<std::string> nextMeta_, shownMeta_, questions_;
    std::string nextFile_, proposed_;
    bool answer_ = true;
};

TEST_F(GuiAuthorDlg, AddWithDutchChosenStoresDutchAndTheWordDialogOffersTheTitle) {
    MakeBilingualUser();
    TAuthorDlg& dialog = Show();
    // isHidden() reports an explicit hide, so it also works while the window is not on the screen,
    // where isVisible() would be false whatever the panel's state.
    EXPECT_FALSE(dialog.TopPanel()->isHidden());
    EXPECT_EQ(dialog.LanguageCombo()->currentText(), "ENGLISH");  // the default language
    const std::vector<std::string> english = Listed();
    ASSERT_EQ(english.size(), 1u);  // the title the generator gives a new user

    ChooseLanguage("DUTCH");
    EXPECT_TRUE(Listed().empty());
    // The blanks around "Bo" are there to be trimmed: the list is expected to show "Bo/Droomboek".
    nextMeta_ = {"  Bo ", "Droomboek", "Mijn eigen woorden"};
    dialog.AddBtnClick();
    EXPECT_EQ(shownMeta_, (std::vector<std::string>{"", ""}));  // Add starts from empty texts
    EXPECT_EQ(Listed(), (std::vector<std::string>{"Bo/Droomboek"}));
    EXPECT_EQ(Titles().TitleTable().FieldByName("LanguageID")->AsInteger(), 2);
    EXPECT_EQ(Titles().TitleTable().FieldByName("KindID")->AsInteger(), 1);
    EXPECT_EQ(platform::ui::FromQString(dialog.DBMemo1()->toPlainText()), "Mijn eigen woorden");
    EXPECT_TRUE(dialog.DBMemo1()->isReadOnly());

    ChooseLanguage("ENGLISH");
    EXPECT_EQ(Listed(), english);
    dialog.TabControl()->setCurrentIndex(1);  // third-party titles: none yet
    EXPECT_TRUE(Listed().empty());
    EXPECT_TRUE(dialog.AddBtn()->isHidden());
    EXPECT_TRUE(dialog.ExportBtn()->isHidden());
    EXPECT_FALSE(dialog.ImportBtn()->isHidden());

    // Closing gives the rest of the program every title again, in the primary index.
    dialog.accept();
    EXPECT_EQ(Titles().TitleTable().IndexName(), "");
    // Two rows are the generator's English title and the new Dutch one, so neither the language
    // nor the tab limits the table any longer.
    EXPECT_EQ(Listed().size(), 2u);

    // The Dutch word dialog offers the new title.
    ASSERT_TRUE(Titles().SetCustomLanguage(2));
    TWordEditDlg1 words;
    Titles().CustomDesc().Word = "MAAN";
    words.Prepare(Titles().CustomDesc(), true);
    // Only the Dutch title counts here. The English one is in the same table but belongs to
    // language 1.
    ASSERT_EQ(words.ComboBox1()->count(), 1);
    EXPECT_EQ(words.ComboBox1()->itemText(0), "Droomboek");
    EXPECT_FALSE(words.ComboBox1()->isEnabled());  // one title: nothing to choose
}

// The default is 2 here, so a title stored with a fixed 1 would show up.
TEST_F(GuiAuthorDlg, OneLanguageHidesTheBoxAndAddUsesTheDefault) {
    MakeUser("DUTCH");
    SetLanguages({{"DUTCH", 2}}, 2);
    TAuthorDlg& dialog = Show();
    EXPECT_TRUE(dialog.TopPanel()->isHidden());
    EXPECT_EQ(dialog.SelectedLanguage(), 2);
    nextMeta_ = {"Bo", "Woorden", ""};
    dialog.AddBtnClick();
    EXPECT_EQ(Titles().TitleTable().FieldByName("LanguageID")->AsInteger(), 2);
    // Cancelling the form changes nothing.
    const std::size_t before = Listed().size();
    // The first Add used up nextMeta_, so this form is rejected.
    dialog.AddBtnClick();
    EXPECT_EQ(Listed().size(), before);
}

// The default language is 1 and the edit form passes no language, so a 2 after the edit must be
// the row's own. One listed row also shows that the edit changed the title in place instead of
// adding another.
TEST_F(GuiAuthorDlg, EditKeepsTheRowsLanguage) {
    MakeBilingualUser();
    TAuthorDlg& dialog = Show();
    ChooseLanguage("DUTCH");
    nextMeta_ = {"Bo", "Droomboek", ""};
    dialog.AddBtnClick();
    nextMeta_ = {"Bo", "Nachtboek", "anders"};
    dialog.EditBtnClick();
    EXPECT_EQ(shownMeta_, (std::vector<std::string>{"Bo", "Droomboek"}));
    EXPECT_EQ(Listed(), (std::vector<std::string>{"Bo/Nachtboek"}));
    EXPECT_EQ(Titles().TitleTable().FieldByName("LanguageID")->AsInteger(), 2);
}

TEST_F(GuiAuthorDlg, ExportAddsHtmlToABareNameReplacesAndKeepsTheOldFileOnFailure) {
    MakeUser();
    TAuthorDlg& dialog = Show();
    ASSERT_EQ(Listed().size(), 1u);
    Titles().TitleTable().First();
    const std::string title = Titles().TitleTable().FieldByName("Title")->AsString();

    nextFile_ = users_ + "words";
    // With an older words.html in place, the bare name "words" has to gain its extension before
    // the file to replace is found.
    WriteFile(users_ + "words.html", "an older export");
    dialog.ExportBtnClick();
    EXPECT_EQ(proposed_, users_ + title);  // the documents folder and the title
    const std::string written = ReadFile(users_ + "words.html");
    // rfind with position 0 matches only at the very start, which makes this a prefix test. It
    // also shows that the older text is gone.
    EXPECT_EQ(written.rfind("<HTML>\r\n", 0), 0u) << written.substr(0, 60);
    EXPECT_FALSE(fs::exists(users_ + "words"));
    ASSERT_FALSE(messages_.empty());
    EXPECT_NE(messages_.back().find("was succesfully exported"), std::string::npos);

    // Another extension is kept.
    nextFile_ = users_ + "words.txt";
    dialog.ExportBtnClick();
    EXPECT_TRUE(fs::exists(users_ + "words.txt"));
    EXPECT_FALSE(fs::exists(users_ + "words.txt.html"));

    WriteFile(users_ + "words.html", "an older export");
    nextFile_ = users_ + "words.html";
    messages_.clear();
    {
        platform::TFileFaults full;
        full.DiskFull = true;
        // The block limits the full disk to this one export; the file is read back after it ends.
        platform::TFileFaultScope faults(full);
        EXPECT_THROW(dialog.ExportBtnClick(), platform::EFileError);
    }
    // The old text can only survive if the export does not empty the target before the new
    // contents are written.
    EXPECT_EQ(ReadFile(users_ + "words.html"), "an older export");
    EXPECT_TRUE(messages_.empty());  // no success shown
}

TEST_F(GuiAuthorDlg, ImportTakesOnlyHtmlFilesAndDeleteAsksFirst) {
    MakeUser();
    TAuthorDlg& dialog = Show();
    Titles().TitleTable().First();
    AddTitleWord(Titles().TitleTable().FieldByName("TitleID")->AsInteger(), "MOON", "Light at night.");
    nextFile_ = users_ + "words.html";
    dialog.ExportBtnClick();
    const std::string file = ReadFile(users_ + "words.html");
    // Both copies have the same contents, so only the extension can decide: ".txt" is refused and
    // ".HTML" is accepted despite its capitals.
    WriteFile(users_ + "words.txt", file);
    WriteFile(users_ + "WORDS.HTML", file);
    // Chosen before importing, because Listed() follows the tab and an imported title appears
    // under this one.
    dialog.TabControl()->setCurrentIndex(1);
    messages_.clear();

    nextFile_ = users_ + "words.txt";
    dialog.ImportBtnClick();
    EXPECT_TRUE(messages_.empty());  // passed over without a word
    EXPECT_TRUE(Listed().empty());

    nextFile_ = users_ + "WORDS.HTML";
    dialog.ImportBtnClick();
    ASSERT_EQ(Listed().size(), 1u);  // the third-party tab shows the imported title
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0], "The dictionary has been imported.");

    // Deleting asks first; No keeps the title.
    const std::string title = Titles().TitleTable().FieldByName("Title")->AsString();
    answer_ = false;
    dialog.DeleteBtnClick();
    ASSERT_EQ(questions_.size(), 1u);
    EXPECT_EQ(questions_[0], "You are about to delete the dictionary title \"" + title + "\". Continue?");
    EXPECT_EQ(Listed().size(), 1u);
    answer_ = true;
    messages_.clear();
    dialog.DeleteBtnClick();
    EXPECT_TRUE(Listed().empty());
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0], "The title \"" + title + "\" has been deleted.");
}

// ---- the word dialogs ----

class GuiWordEditDlg : public GuiAuthorDlg {};

// The lists in desc run in parallel, one entry per title: index 0 is Kitchen, index 1 Garden. The
// dialog writes its edits back into this desc, so desc is declared first and outlives it.
TEST_F(GuiWordEditDlg, SwitchingTitlesKeepsEachTitlesTexts) {
    TCustomDesc desc;
    for (const char* title : {"Kitchen", "Garden"}) {
        desc.Authors.Add("Ann");
        desc.Titles.Add(title);
        desc.Descriptions.Add("");
        desc.Links.Add("");
    }
    desc.Word = "EGG";
    desc.SetTexts(0, "", "");
    desc.Descriptions.SetString(0, "An egg.");
    desc.Links.SetString(0, "HEN,SHELL");
    TWordEditDlg1 dialog;
    dialog.Prepare(desc, false);
    EXPECT_EQ(dialog.windowTitle(), "Edit Word From Custom Dictionary");
    EXPECT_FALSE(dialog.WordEdit()->isEnabled());
    EXPECT_EQ(dialog.WordEdit()->text(), "EGG");
    EXPECT_TRUE(dialog.ComboBox1()->isEnabled());
    EXPECT_EQ(dialog.Memo1()->toPlainText(), "An egg.");
    EXPECT_EQ(dialog.LinkCaptions(), "HEN,SHELL");

    dialog.Memo1()->setPlainText("A hen's egg.");
    dialog.ComboBox1()->setCurrentIndex(1);
    // The box already shows index 1 when the handler runs, so the text on screen has to be stored
    // under the title shown before, index 0, before Garden's empty texts replace it.
    dialog.ComboBox1Change();
    EXPECT_EQ(desc.Descriptions.Strings(0), "A hen's egg.");
    EXPECT_EQ(desc.Links.Strings(0), "HEN,SHELL");
    EXPECT_EQ(dialog.Memo1()->toPlainText(), "");
    EXPECT_EQ(dialog.ListView1()->count(), 0);
    dialog.Memo1()->setPlainText("Eggplant.");
    dialog.OKBtn()->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // OK stores the text on screen under the current title only; the next check shows Kitchen's
    // text was not overwritten.
    EXPECT_EQ(desc.Descriptions.Strings(1), "Eggplant.");
    EXPECT_EQ(desc.Descriptions.Strings(0), "A hen's egg.");
}

TEST_F(GuiWordEditDlg, LinksAreCapitalsTrimmedAndListedOnce) {
    TWordEditDlg2 dialog;
    EXPECT_EQ(dialog.ComboBox1(), nullptr);  // one title: no title box
    EXPECT_EQ(dialog.findChild<QComboBox*>("ComboBox1"), nullptr);
    dialog.Prepare("");
    EXPECT_EQ(dialog.windowTitle(), "Add Word To Custom Dictionary");
    EXPECT_TRUE(dialog.WordEdit()->isEnabled());
    // In Latin-1 \xE9 is a small e acute and \xC9 its capital. Trimmed and capitalised, the first
    // two answers are the same link, "dog" becomes DOG and the blanks leave nothing, so four
    // answers give two links.
    std::vector<std::string> answers = {" caf\xE9 ", "CAF\xC9", "dog", "   "};
    std::size_t next = 0;
    UiHooks().InputQuery = [&](const std::string& caption, const std::string& prompt, std::string& value) {
        EXPECT_EQ(caption, "Hyperlink to another symbol");
        EXPECT_EQ(prompt, "Name of the symbol to be linked:");
        // Each AddLink1Click must ask exactly once, as the answers are taken in turn and there is
        // none after the fourth.
        value = answers[next++];
        return true;
    };
    for (std::size_t i = 0; i < answers.size(); ++i) dialog.AddLink1Click();
    EXPECT_EQ(dialog.GetLinks(), "CAF\xC9,DOG");  // sorted, once, in capitals

    // The Delete key: without a selection a message, with one a question.
    dialog.ListView1()->clearSelection();
    // Clearing the selection leaves the current item in place, so that is reset as well.
    dialog.ListView1()->setCurrentItem(nullptr);
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    // sendEvent delivers the key before it returns and does not take ownership, so the checks can
    // follow at once and the same event on the stack serves all three presses.
    QApplication::sendEvent(dialog.ListView1(), &del);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0], "There is no (selected) link to remove.");
    // The list is sorted, so row 1 is DOG.
    dialog.ListView1()->setCurrentRow(1);
    answer_ = false;
    QApplication::sendEvent(dialog.ListView1(), &del);
    EXPECT_EQ(dialog.GetLinks(), "CAF\xC9,DOG");
    answer_ = true;
    QApplication::sendEvent(dialog.ListView1(), &del);
    EXPECT_EQ(dialog.GetLinks(), "CAF\xC9");
    // Two, not three: the press without a selection gave a message and asked nothing.
    ASSERT_EQ(questions_.size(), 2u);
    EXPECT_EQ(questions_[0], "You are about to remove the link to \"DOG\". Continue?");
}

TEST_F(GuiWordEditDlg, TheBrowseWindowsAddStoresTheTypedWord) {
    MakeUser();
    Open();
    TDictBrowseModule browse(Titles());
    browse.OpenTables(user_ + "Dictionary/", dist_ + "Database/Symbols", Titles().DefaultLanguage());
    browse.WordSource().SetEnabled(true);
    // The word dialog's question viewer is expected to show this page, so it is written before the
    // dialog opens.
    WriteFile(user_ + "Questions.html", "<p>What did the word mean to you?</p>");
    TDictBrowseDlg window(browse, Titles(), user_ + "Dravona.ini");
    window.TitleComboChange();
    ASSERT_TRUE(window.AddBtn()->isEnabled());
    // Must be registered before the click on Add, which does not return until the modal word
    // dialog closes. The callback works inside that dialog and has to end it, here with OK.
    OnNextModal<TWordEditDlg2>([](TWordEditDlg2& dialog) {
        EXPECT_EQ(WordEditDlg2(), &dialog);
        EXPECT_NE(dialog.QuestionViewer()->toPlainText().indexOf("What did the word mean"), -1);
        EXPECT_FALSE(dialog.QuestionViewer()->LoadImages());
        // Typed as UTF-8 with a leading blank; the tables are expected to hold it trimmed, in
        // capitals and in Latin-1, where the last letter is the single byte \xC9.
        dialog.WordEdit()->setText(QString::fromUtf8(" caf\xC3\xA9"));
        dialog.Memo1()->setPlainText("A place for coffee.");
        dialog.SetLinks("DOG");
        dialog.OKBtn()->click();
    });
    window.AddBtn()->click();
    // The pointer is set only while the dialog is open; the callback saw it point to the dialog.
    EXPECT_EQ(WordEditDlg2(), nullptr);
    // No search is made here: adding the word must leave the browse table on its row, and the
    // viewer showing its description.
    EXPECT_EQ(browse.AWTable().FieldByName("Name")->AsString(), "CAF\xC9");
    EXPECT_NE(platform::ui::FromQString(window.MorveViewer()->toPlainText()).find("A place for coffee."),
              std::string::npos);
    EXPECT_NE(EntryID("W_EN.dat", "CAF\xC9"), 0);
}

}  // namespace
