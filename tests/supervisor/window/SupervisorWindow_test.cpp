// The administration program's main window and new-user wizard, offscreen, on a program folder of
// the test's own: the users folder and the language table named by its Dravona.cfg, the new-user
// template made by the data generator.
#include "supervisor/import/dialogs/WordWizApp.h"
#include "supervisor/repair/dialogs/RepairDlg.h"
#include "supervisor/window/DravUserApp.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/FileSession.h"
#include "engine/dataset/StrataTable.h"
#include "journal/languages/InstallLangDlg.h"
#include "platform/core/settings/IniFile.h"
#include "platform/core/text/Paths.h"
#include "platform/db/Field.h"
#include "platform/ui/dialogs/MessageDialogs.h"
#include "platform/ui/QtText.h"
#include "supervisor/newuser/WelcomeDlg.h"
#include "tests/support/FolderNames.h"
#include "tests/support/TempFolder.h"
#include "tools/datagen/DataGen.h"

namespace {

namespace fs = std::filesystem;
using supervisor::TDravUserApp;
using supervisor::TWelcomeDlg;
using supervisor::TRepairDlg;
using supervisor::TWordWizApp;

// Answers every message with OK and keeps its text.
class TMessages {
public:
    // The lambda holds this object's address, so the object must stay where it is for as long as
    // messages can arrive. The presenter that was in place is kept so that the destructor can put
    // it back.
    TMessages() {
        previous_ = platform::ui::SetMessagePresenter([this](const platform::ui::TMessageRequest& r) {
            Texts.push_back(r.Text);
            return static_cast<int>(platform::ui::mrOk);
        });
    }
    // Presenters are restored like a stack: if two of these were alive at once, they would have to
    // end in reverse order of creation.
    ~TMessages() { platform::ui::SetMessagePresenter(previous_); }
    // In the order shown. A test that runs several rounds has to clear it between them.
    std::vector<std::string> Texts;

private:
    platform::ui::MessagePresenter previous_;
};

// The result is in the program's stored text form, Windows-1252 with one byte per character, so
// expected strings spell ë as \xEB and not as \xC3\xAB.
std::string Text(const QLabel* label) { return platform::ui::FromQString(label->text()); }

class SupervisorWindowTest : public ::testing::Test {
protected:
    // The template is generated once for the whole suite and reached by every test through a link,
    // so a test must not change anything below it.
    static void SetUpTestSuite() {
        templateDist_ = std::make_unique<testsupport::TTempFolder>("supervisor_template");
        datagen::MakeTemplate(templateDist_->path);
    }
    static void TearDownTestSuite() { templateDist_.reset(); }

    // Runs before the test body, so a TDravUserApp made there finds the program folder and its
    // configuration ready. The users folder itself is not created here; some tests check that it
    // stays absent.
    void SetUp() override {
        fs::create_directory_symlink(templateDist_->path + "Database template", program.path + "Database template");
        // Kept in a member so that a test can compare the file with it byte for byte afterwards.
        // The codes folder is derived from SystemFolder by appending Codes.
        config = "[SearchPath]\nDreamFolder=" + program.path + "Dreamers/\nSystemFolder=" + datagen::BuildDistFolder() +
                 "/Database/\n";
        program.Write("Dravona.cfg", config);
        platform::SetProgramFolder(program.path);
    }
    // The program folder is a setting of the whole process. It is cleared before the temporary
    // folder, a member of the fixture, goes away.
    void TearDown() override { platform::SetProgramFolder(""); }

    // Ends in a separator, so a user's name can be appended directly. The path is spelled out here
    // and not asked of the program, which makes it an independent expectation.
    std::string Users() const { return program.path + "Dreamers/"; }
    // The name is UTF-8, as the file system takes it. The journal file is empty: enough for the
    // user to be listed, but not a table the engine can open. Use datagen::CreateUser where the
    // tables are really read.
    void MakeUserFolder(const std::string& name, bool withJournal = true) {
        fs::create_directories(Users() + name + "/Journal");
        if (withJournal) program.Write("Dreamers/" + name + "/Journal/Journal.DAT", "");
    }
    // Top to bottom as displayed, so comparing the result checks the sort order as well as the
    // content.
    static std::vector<std::string> Rows(const TDravUserApp& app) {
        std::vector<std::string> rows;
        for (int i = 0; i < app.ListBox->count(); ++i) rows.push_back(platform::ui::FromQString(app.ListBox->item(i)->text()));
        return rows;
    }
    // Drives the wizard to its end as a user would with the keyboard's Next, typing name on the
    // name page; folder (when given) is typed on the first page. Answers the wizard's result.
    static int Finish(TWelcomeDlg& wizard, const std::string& name, const std::string& folder = {}) {
        // An empty folder leaves the field as the wizard filled it.
        if (!folder.empty()) wizard.FolderEdit->setText(platform::ui::ToQString(folder));
        wizard.NextBtnClick();
        wizard.NameEdit->setText(platform::ui::ToQString(name));
        // From the name page it takes three presses: to the language page, to the last page, and
        // Finish. The bound ends the loop if the wizard refuses to move on, for example over a
        // blank name; the result then tells the caller.
        for (int i = 0; i < 3 && wizard.result() != QDialog::Accepted; ++i) wizard.NextBtnClick();
        return wizard.result();
    }

    testsupport::TTempFolder program{"supervisor_program"};
    std::string config;
    static std::unique_ptr<testsupport::TTempFolder> templateDist_;
};
std::unique_ptr<testsupport::TTempFolder> SupervisorWindowTest::templateDist_;

TEST_F(SupervisorWindowTest, ListsTheUsersSortedSelectsTheFirstAndEmptiesForAMissingFolder) {
    // Created out of order and in mixed case, to make the sorting visible. Jo has a journal file
    // like the others, yet the expected rows leave it out.
    for (const char* name : {"bert", "Zo\xC3\xAB", "Anna", "Jo"}) MakeUserFolder(name);
    MakeUserFolder("Carl", false);  // no journal: no user
    TDravUserApp app;
    // The order ignores case: by byte value bert would come after Zoë, since lower-case letters
    // follow the capitals. The folder name's UTF-8 \xC3\xAB arrives in the list as the single byte
    // \xEB.
    EXPECT_EQ(Rows(app), (std::vector<std::string>{"Anna", "bert", "Zo\xEB"}));
    EXPECT_EQ(app.SelectedUser(), "Anna");
    EXPECT_EQ(app.DreamFolder(), Users());
    EXPECT_EQ(app.CodesFolder(), datagen::BuildDistFolder() + "/Database/Codes");
    EXPECT_EQ(app.GetJournalFolder(), Users() + "Anna/Journal/");

    // The folder does not exist, and it is written with a trailing backslash, which has to come
    // back as a slash.
    program.Write("Dravona.cfg", "[SearchPath]\nDreamFolder=" + program.path + "Nowhere\\\n");
    // Reading the configuration again also refills the list; rows and selection from the former
    // folder must not survive.
    app.ReadConfig();
    EXPECT_EQ(app.DreamFolder(), program.path + "Nowhere/");
    EXPECT_EQ(Rows(app), std::vector<std::string>{});
    EXPECT_EQ(app.SelectedUser(), "");

    // Without a configuration the folders lie in the program folder.
    fs::remove(program.path + "Dravona.cfg");
    app.ReadConfig();
    // The default happens to be the folder the users were made in, so the three rows return, while
    // the codes folder moves from the generated distribution to the program folder.
    EXPECT_EQ(app.DreamFolder(), Users());
    EXPECT_EQ(app.CodesFolder(), program.path + "Database/Codes");
    EXPECT_EQ(Rows(app).size(), 3u);
}

TEST_F(SupervisorWindowTest, ImportAndRepairOpenOnTheSelectedUser) {
    MakeUserFolder("Anna");  // a journal the engine cannot read
    datagen::CreateUser(Users(), "Bert");
    TDravUserApp app;
    TMessages messages;
    int shown = 0;
    // Stands in for showing the wizard, so the test does not block. The checks are made inside
    // because the wizard is handed over just for this call.
    app.TaskWindows.RunImport = [&](TWordWizApp& wizard) {
        ++shown;
        EXPECT_EQ(platform::ui::FromQString(wizard.windowTitle()), "Word to Dravona");
        EXPECT_NE(wizard.Wizard().Writer(), nullptr);
        EXPECT_GT(wizard.LanguagesListBox()->count(), 0);
        EXPECT_EQ(wizard.LanguagesListBox()->currentRow(), 0);
        EXPECT_GT(wizard.AnalysisListBox()->count(), 0);
        EXPECT_TRUE(wizard.FinishBtn()->isEnabled());
    };
    // The wizard is not shown when the user's tables cannot take dreams; the error reaches the
    // program's handler.
    EXPECT_ANY_THROW(app.ImportBtnClick());
    EXPECT_EQ(shown, 0);
    // Row 1 is Bert, whose tables come from the data generator and can be opened.
    app.ListBox->setCurrentRow(1);
    app.ImportBtnClick();
    EXPECT_EQ(shown, 1);
    // Also covers the failed attempt above: its error came out as an exception and not as a
    // message as well.
    EXPECT_TRUE(messages.Texts.empty());
    std::string folder;
    // The path is copied out, as the window need not outlive the call.
    app.TaskWindows.RunRepair = [&](TRepairDlg& window) { folder = window.Repair().UserFolder(); };
    app.RepairBtnClick();
    EXPECT_EQ(folder, Users() + "Bert/");
    EXPECT_TRUE(messages.Texts.empty());
}

TEST_F(SupervisorWindowTest, AddUserModeHidesTheFolderAndWritesNoConfiguration) {
    MakeUserFolder("Bert");
    TDravUserApp app;
    TMessages messages;
    bool shown = false;
    app.RunWizard = [&](TWelcomeDlg& wizard) {
        shown = true;
        EXPECT_TRUE(wizard.DirectoryEdit1->isHidden());
        EXPECT_EQ(Text(wizard.TitleLabel), "New user");
        EXPECT_EQ(Text(wizard.Label1), "This wizard will help to setup a new user");
        EXPECT_EQ(Text(wizard.Label2), "");
        EXPECT_EQ(Text(wizard.LastLabel), "Restart Dravona to have the new user log in.");
        EXPECT_EQ(wizard.GetFolder(), Users());
        // Even with the hidden field emptied, the configured folder is used.
        wizard.FolderEdit->clear();
        // The spaces around the name must be dropped: the folder and the list row checked below
        // are plain Anna.
        return Finish(wizard, "  Anna  ");
    };
    EXPECT_TRUE(app.AddUser(false));
    EXPECT_TRUE(shown);
    // A byte comparison, so even rewriting the file with the same settings in another layout would
    // fail.
    EXPECT_EQ(program.Read("Dravona.cfg"), config);
    EXPECT_EQ(Rows(app), (std::vector<std::string>{"Anna", "Bert"}));
    ASSERT_EQ(messages.Texts.size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // What follows the opening bracket is left unchecked.
    EXPECT_EQ(messages.Texts[0].rfind("The database for the new user is installed.\r\n(", 0), 0u);

    // The test now opens tables itself, and needs an engine session for that.
    engine::StartEngineSession();
    engine::TStrataTable journal;
    journal.SetDatabaseName(Users() + "Anna/Journal");
    journal.SetTableName("Journal.DAT");
    EXPECT_NO_THROW(journal.Open());
    journal.Close();
    engine::TStrataTable titles;
    titles.SetDatabaseName(Users() + "Anna/Dictionary");
    titles.SetTableName("Title.DAT");
    titles.Open();
    // All rows are counted instead of stopping at the first match, so a dictionary entered twice
    // fails just like a missing one.
    int own = 0;
    for (titles.First(); !titles.Eof(); titles.Next())
        if (titles.FieldByName("Title")->AsString() == "Anna's Dictionary") ++own;
    titles.Close();
    EXPECT_EQ(own, 1);
    EXPECT_EQ(platform::TIniFile(Users() + "Anna/Dravona.ini").ReadString("Language", "InstalledLanguages", ""), "ENGLISH,1;");
}

// A name typed in any script becomes stored text in its closest Windows-1252 form, composed first
// (ISO 9 for Cyrillic, ISO 843 for Greek): the field shows that form once Next took the name, and
// the user gets one folder, spelled by the file system in UTF-8 and the user's alone.
TEST_F(SupervisorWindowTest, ANameInAnyScriptGivesOneFolderInItsStoredForm) {
    struct TCase {
        const char* typed;   // UTF-8
        const char* stored;  // Windows-1252
        const char* system;  // the folder's name, UTF-8
    } const cases[] = {
        {"Zo\xC3\xAB Brandt", "Zo\xEB Brandt", "Zo\xC3\xAB Brandt"},
        {"Chloe\xCC\x88 Martin", "Chlo\xEB Martin", "Chlo\xC3\xAB Martin"},  // e + U+0308
        {"\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD \xD0\x9F\xD0\xB5\xD1\x82\xD1\x80\xD0\xBE\xD0\xB2", "Ivan Petrov",
         "Ivan Petrov"},  // Иван Петров
        {"\xCE\x9D\xCE\xAF\xCE\xBA\xCE\xBF\xCF\x82 \xCE\xA0\xCE\xB1\xCF\x80\xCF\x80\xCE\xAC\xCF\x82",
         "N\xEDkos Papp\xE1s", "N\xC3\xADkos Papp\xC3\xA1s"},  // Νίκος Παππάς
    };
    engine::StartEngineSession();
    TDravUserApp app;
    TMessages messages;
    std::vector<std::string> folders;
    for (const TCase& c : cases) {
        std::string shown;
        // Set anew in each round, because the lambda refers to the round's own case and to its
        // local string.
        app.RunWizard = [&](TWelcomeDlg& wizard) {
            wizard.NextBtnClick();
            // Not ToQString, which takes stored text: the typed names are UTF-8, and some have
            // characters that Windows-1252 lacks.
            wizard.NameEdit->setText(QString::fromUtf8(c.typed));
            wizard.NextBtnClick();
            // Read after the second Next, the one that takes the name; before it the field still
            // holds what was typed.
            shown = platform::ui::FromQString(wizard.NameEdit->text());
            for (int i = 0; i < 2; ++i) wizard.NextBtnClick();
            return wizard.result();
        };
        EXPECT_TRUE(app.AddUser(false)) << c.typed;
        EXPECT_EQ(shown, c.stored) << c.typed;
        folders.push_back(c.system);
        // A missing folder is not passed over: its name is already in the expected list, so the
        // comparison after the loop fails.
        if (!fs::exists(Users() + c.system)) continue;
        engine::TStrataTable titles;
        // The engine is given the stored spelling, while the file system check above uses the
        // UTF-8 one. For Chloë these are \xEB and \xC3\xAB, and both must lead to the same folder.
        titles.SetDatabaseName(Users() + c.stored + "/Dictionary");
        titles.SetTableName("Title.DAT");
        titles.Open();
        int own = 0;
        for (titles.First(); !titles.Eof(); titles.Next())
            if (titles.FieldByName("Title")->AsString() == std::string(c.stored) + "'s Dictionary") ++own;
        EXPECT_EQ(own, 1) << c.typed;
    }
    std::sort(folders.begin(), folders.end());
    // Comparing the whole listing also catches a second folder left under another spelling of the
    // same name.
    EXPECT_EQ(testsupport::SortedEntryNames(Users()), folders);
    EXPECT_EQ(testsupport::FoldersNotPrivate(Users()), std::vector<std::string>{});
    EXPECT_EQ(Rows(app).size(), std::size(cases));
}

TEST_F(SupervisorWindowTest, FirstRunRecordsTheTypedFolderWithATrailingSeparator) {
    TDravUserApp app;
    TMessages messages;
    // Deliberately without a separator at the end; the one expected below has to be added by the
    // program.
    const std::string typed = program.path + "My Dreams";
    app.RunWizard = [&](TWelcomeDlg& wizard) {
        EXPECT_FALSE(wizard.DirectoryEdit1->isHidden());
        EXPECT_EQ(Text(wizard.TitleLabel), "Welcome to Dravona!");
        EXPECT_EQ(wizard.GetFolder(), Users());
        return Finish(wizard, "Anna", typed);
    };
    EXPECT_TRUE(app.AddUser(true));
    EXPECT_EQ(platform::TIniFile(program.path + "Dravona.cfg").ReadString("SearchPath", "DreamFolder", ""), typed + "/");
    EXPECT_EQ(app.DreamFolder(), typed + "/");
    EXPECT_TRUE(fs::exists(typed + "/Anna/Journal/Journal.DAT"));
    EXPECT_EQ(Rows(app), std::vector<std::string>{"Anna"});
    // The folder offered at first was replaced by the typed one and must not be created along the
    // way.
    EXPECT_FALSE(fs::exists(Users()));
}

TEST_F(SupervisorWindowTest, CancelOrTooLittleRoomCreateNothing) {
    TDravUserApp app;
    TMessages messages;
    int shown = 0;
    app.RunWizard = [&](TWelcomeDlg& wizard) {
        ++shown;
        wizard.NextBtnClick();
        wizard.NameEdit->setText("Anna");
        wizard.NextBtnClick();
        // Cancelled from the language page, after the name was accepted, so the checks below show
        // that accepting a name writes nothing yet.
        wizard.CancelBtn->click();
        return wizard.result();
    };
    EXPECT_FALSE(app.AddUser(true));
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(program.Read("Dravona.cfg"), config);
    EXPECT_FALSE(fs::exists(Users()));
    EXPECT_TRUE(messages.Texts.empty());

    // The two sides of the limit: 2047 KB is 2096128 bytes and is refused with one message and no
    // wizard; 2048 KB is 2097152 bytes and opens the wizard without a message.
    for (const std::int64_t kb : {std::int64_t{2047}, std::int64_t{2048}}) {
        // Replaces the measurement of the disk, so the outcome does not depend on the machine. The
        // second argument is filled in as well, as the caller expects a place to go with the size.
        app.FreeSpace = [kb](const std::string&, std::string& at) {
            at = "/home";
            return kb * 1024;
        };
        shown = 0;
        messages.Texts.clear();
        // The cancelling wizard from above is still installed, so the round that gets this far
        // creates no user either.
        app.AddUser(false);
        EXPECT_EQ(shown, kb >= 2048 ? 1 : 0) << kb;
        EXPECT_EQ(messages.Texts.size(), kb >= 2048 ? 0u : 1u) << kb;
    }
}

TEST_F(SupervisorWindowTest, FirstRowOrCancelInTheLanguageListKeepsTheLanguage) {
    struct TCase {
        std::string User;
        std::vector<supervisor::TLanguagePick> Picks;  // one per press of "Select From List"
        std::string Label;                              // the language shown afterwards
        std::string Installed;                          // [Language] InstalledLanguages
        std::string Default;                            // [Language] DefaultLanguage
    };
    // Dora's row shows that a refused pick falls back to the last language chosen and not to the
    // initial one: GERMAN is taken, FRENCH is cancelled, the first row is confirmed, and GERMAN,3;
    // is recorded.
    const std::vector<TCase> cases = {
        {"Anna", {{false, 2, "DUTCH", 2}}, "ENGLISH", "ENGLISH,1;", "1"},
        {"Bert", {{true, 0, "(CHOOSE ONE)", 0}}, "ENGLISH", "ENGLISH,1;", "1"},
        {"Carl", {{true, 2, "DUTCH", 2}}, "DUTCH", "DUTCH,2;", "2"},
        {"Dora", {{true, 3, "GERMAN", 3}, {false, 4, "FRENCH", 4}, {true, 0, "(CHOOSE ONE)", 0}}, "GERMAN", "GERMAN,3;", "3"},
    };
    TMessages messages;
    TDravUserApp app;
    for (const TCase& c : cases) {
        // Counts the picks used up. It drives the loop of button presses below and must start at 0
        // for each user.
        std::size_t next = 0;
        app.RunWizard = [&](TWelcomeDlg& wizard) {
            wizard.LanguageChooser = [&](const std::string& codes, QWidget*) {
                EXPECT_EQ(codes, datagen::BuildDistFolder() + "/Database/Codes");
                return c.Picks[next++];
            };
            wizard.NextBtnClick();
            wizard.NameEdit->setText(platform::ui::ToQString(c.User));
            wizard.NextBtnClick();
            // The wizard starts from ENGLISH for each user, so a language chosen for the user
            // before does not carry over.
            EXPECT_EQ(Text(wizard.LanguageLabel), "ENGLISH");
            while (next < c.Picks.size()) wizard.LangListBtn->click();
            EXPECT_EQ(Text(wizard.LanguageLabel), c.Label) << c.User;
            wizard.NextBtnClick();
            wizard.NextBtnClick();
            return wizard.result();
        };
        ASSERT_TRUE(app.AddUser(false)) << c.User;
        platform::TIniFile ini(Users() + c.User + "/Dravona.ini");
        EXPECT_EQ(ini.ReadString("Language", "InstalledLanguages", ""), c.Installed) << c.User;
        EXPECT_EQ(ini.ReadString("Language", "DefaultLanguage", ""), c.Default) << c.User;
    }
    EXPECT_EQ(Rows(app), (std::vector<std::string>{"Anna", "Bert", "Carl", "Dora"}));
}

TEST_F(SupervisorWindowTest, LanguagesDialogFirstRowOrCancelKeepsAndALaterRowChooses) {
    struct TStep {
        std::string Row;    // the row selected in the list, "" for none
        bool Ok;            // OK, else Cancel
        std::string Label;  // the wizard's language afterwards
        int ID;
    };
    // One wizard goes through all the steps, so their order matters: ENGLISH holds until the third
    // step takes DUTCH, and the three after it (first row, no row, a cancelled GERMAN) must leave
    // DUTCH with ID 2.
    const std::vector<TStep> steps = {
        {"DUTCH", false, "ENGLISH", 1},      {"(CHOOSE ONE)", true, "ENGLISH", 1}, {"DUTCH", true, "DUTCH", 2},
        {"(CHOOSE ONE)", true, "DUTCH", 2},  {"", true, "DUTCH", 2},               {"GERMAN", false, "DUTCH", 2},
    };
    TWelcomeDlg wizard(program.path + "Dravona.cfg", datagen::BuildDistFolder() + "/Database/Codes");
    for (const TStep& step : steps) {
        // The dialog runs its own modal loop: the answer is given from inside it, once it shows.
        bool answered = false;
        // Declared after the flag, so it is destroyed first and cannot fire into a flag that is
        // gone.
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [&] {
            auto* dialog = dynamic_cast<journal::languages::TInstallLangDlg*>(QApplication::activeModalWidget());
            // The timer repeats: ticks before the dialog is up find no such modal widget, and
            // ticks after the answer must not press a button again.
            if (dialog == nullptr || answered) return;
            answered = true;
            QListWidget* list = dialog->ListBox1();
            EXPECT_EQ(platform::ui::FromQString(list->item(0)->text()), "(CHOOSE ONE)");
            // Any row the dialog preselected is dropped, so that an empty step.Row really means
            // confirming with nothing selected.
            list->clearSelection();
            const auto found = list->findItems(platform::ui::ToQString(step.Row), Qt::MatchExactly);
            if (!step.Row.empty()) {
                ASSERT_EQ(found.size(), 1) << step.Row;
                list->setCurrentItem(found.front());
            }
            (step.Ok ? dialog->OKBtn() : dialog->CancelBtn())->click();
        });
        // Must be started before the click below, which does not return until the dialog has
        // closed.
        answer.start(10);
        wizard.LangListBtn->click();
        // Without this check, a dialog that never opened would pass unnoticed in the steps that
        // expect no change.
        EXPECT_TRUE(answered);
        EXPECT_EQ(Text(wizard.LanguageLabel), step.Label) << step.Row << (step.Ok ? " OK" : " Cancel");
        EXPECT_EQ(wizard.LanguageID(), step.ID) << step.Row;
    }
}

TEST_F(SupervisorWindowTest, WizardButtonsFollowThePages) {
    // The empty codes folder leaves the wizard without a language table.
    TWelcomeDlg wizard(program.path + "Dravona.cfg", "");
    wizard.SetFolder("/home/anna/Dreamers/");
    EXPECT_EQ(wizard.Page(), 0);
    EXPECT_FALSE(wizard.PreviousBtn->isEnabled());
    EXPECT_TRUE(wizard.NextBtn->isDefault());
    wizard.NextBtnClick();
    EXPECT_EQ(wizard.Page(), 1);
    EXPECT_TRUE(wizard.PreviousBtn->isEnabled());
    // In place before the blank name is tried, so the complaint is recorded and answered instead
    // of waiting for a user.
    TMessages messages;
    wizard.NameEdit->setText("   ");
    wizard.NextBtnClick();
    EXPECT_EQ(wizard.Page(), 1);
    EXPECT_EQ(messages.Texts, std::vector<std::string>{"Please enter your name before continuing."});
    wizard.NameEdit->setText(" Anna  ");
    wizard.NextBtnClick();
    EXPECT_EQ(wizard.NameEdit->text(), "Anna");
    EXPECT_EQ(wizard.Page(), 2);
    wizard.LangListBtn->click();  // no language table: nothing to choose
    EXPECT_EQ(Text(wizard.LanguageLabel), "ENGLISH");
    wizard.NextBtnClick();
    // Page numbers are not consecutive: Next goes from 2 straight to 5, and Previous has to take
    // the same jump back.
    EXPECT_EQ(wizard.Page(), 5);
    EXPECT_EQ(wizard.NextBtn->text(), "Finish");
    wizard.PreviousBtnClick();
    EXPECT_EQ(wizard.Page(), 2);
    EXPECT_EQ(wizard.NextBtn->text(), "Next >>");
    wizard.PreviousBtnClick();
    wizard.PreviousBtnClick();
    EXPECT_EQ(wizard.Page(), 0);
    EXPECT_FALSE(wizard.PreviousBtn->isEnabled());
    // Moving back and forth, even by way of the last page, must not finish the dialog; 0 is also
    // the value of QDialog::Rejected.
    EXPECT_EQ(wizard.result(), 0);
    // Writing the folder without its separator records it with one.
    wizard.SetFolder(program.path + "Elsewhere");
    // Writes to the configuration file named in the constructor, without the wizard having been
    // finished.
    wizard.WriteDreamFolder();
    EXPECT_EQ(platform::TIniFile(program.path + "Dravona.cfg").ReadString("SearchPath", "DreamFolder", ""),
              program.path + "Elsewhere/");
}

}  // namespace
