/*
 * Shows the users of the configured folder and starts tasks on the selected one. ReadConfig is the
 * centre: it sets the folders and fills the list from disk, and it runs at construction, after the
 * wizard has closed and after a restore, so that the members and the rows describe the same
 * folder. The selection is kept only in the list; Dispatch reads it afresh for each click and
 * packs it with the folders into a short-lived TTaskDispatch. Adding a user bypasses the dispatch:
 * the wizard gathers the answers and CreateUser installs the user.
 */
#include "supervisor/window/DravUserApp.h"

#include <QFont>
#include <QHBoxLayout>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "journal/shared/Folders.h"
#include "platform/core/text/Paths.h"
#include "platform/core/text/StringList.h"
#include "platform/ui/program/Application.h"
#include "platform/ui/dialogs/MessageDialogs.h"
#include "platform/ui/QtText.h"
#include "supervisor/archive/UserArchive.h"
#include "supervisor/archive/dialogs/UnZipDlg.h"
#include "supervisor/newuser/WelcomeDlg.h"

namespace supervisor {

namespace {

// The list's font and rows: Arial, 15 pixels high, rows 17 pixels.
constexpr int kListFontPixels = 15;
constexpr int kListRowPixels = 17;

}  // namespace

TDravUserApp::TDravUserApp(QWidget* parent) : QWidget(parent) {
    setObjectName("DravUserApp");
    setWindowTitle("Supervisor");

    UserBtn = new QPushButton("&Add User", this);
    ImportBtn = new QPushButton("Import", this);
    ImportBtn->setObjectName("ImportBtn");
    BackupBtn = new QPushButton("&Backup", this);
    RestoreBtn = new QPushButton("&Restore", this);
    RepairBtn = new QPushButton("Re&pair", this);
    ExitBtn = new QPushButton("E&xit", this);
    ListBox = new QListWidget(this);
    // The names a driving test finds them by.
    UserBtn->setObjectName("UserBtn");
    BackupBtn->setObjectName("BackupBtn");
    RestoreBtn->setObjectName("RestoreBtn");
    RepairBtn->setObjectName("RepairBtn");
    ExitBtn->setObjectName("ExitBtn");
    ListBox->setObjectName("ListBox");
    QFont listFont("Arial");
    listFont.setPixelSize(kListFontPixels);
    ListBox->setFont(listFont);
    // Lets Qt measure one row and use its size for the rest, which holds because ReadConfig gives
    // each row the same height.
    ListBox->setUniformItemSizes(true);
    ListBox->setMinimumSize(220, 200);
    ProgressBar = new QProgressBar(this);
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(0);
    ProgressBar->setTextVisible(false);

    auto* buttons = new QVBoxLayout;
    for (QPushButton* b : {UserBtn, ImportBtn, BackupBtn, RestoreBtn, RepairBtn, ExitBtn}) buttons->addWidget(b);
    buttons->addStretch();
    auto* top = new QHBoxLayout;
    top->addLayout(buttons);
    top->addWidget(ListBox, 1);
    auto* main = new QVBoxLayout(this);
    main->addLayout(top, 1);
    main->addWidget(ProgressBar);
    // Each call puts the second widget right behind the first, so the pairs must run in this order
    // to form one chain, down the buttons and on to the list.
    setTabOrder(UserBtn, ImportBtn);
    setTabOrder(ImportBtn, BackupBtn);
    setTabOrder(BackupBtn, RestoreBtn);
    setTabOrder(RestoreBtn, RepairBtn);
    setTabOrder(RepairBtn, ExitBtn);
    setTabOrder(ExitBtn, ListBox);

    using platform::ui::Guarded;
    connect(UserBtn, &QPushButton::clicked, this, Guarded([this] { UserBtnClick(); }));
    connect(ImportBtn, &QPushButton::clicked, this, Guarded([this] { ImportBtnClick(); }));
    connect(BackupBtn, &QPushButton::clicked, this, Guarded([this] { BackupBtnClick(); }));
    connect(RestoreBtn, &QPushButton::clicked, this, Guarded([this] { RestoreBtnClick(); }));
    connect(RepairBtn, &QPushButton::clicked, this, Guarded([this] { RepairBtnClick(); }));
    connect(ExitBtn, &QPushButton::clicked, this, Guarded([this] { ExitBtnClick(); }));

    configFile_ = platform::ProgramFolder() + "Dravona.cfg";
    // Last, because it fills ListBox. UsersListed is still empty here, so this first filling is
    // not announced; LinkToTestDriver calls the notice itself.
    ReadConfig();
}

void TDravUserApp::ReadConfig() {
    journal::TGlobalFolder folders;
    folders.ReadSearchPaths();
    // Later paths are made by plain joining, so the delimiter must be there: "/dreams/" + "Ann" +
    // "/Journal/" gives "/dreams/Ann/Journal/".
    dreamFolder_ = platform::IncludeTrailingPathDelimiter(folders.DreamFolder());
    codesFolder_ = folders.Codes();
    templateFolder_ = folders.DBTemplate();
    // A restore that ended before it was done (the program killed) is completed or undone before
    // the users are listed; one that cannot be completed is kept whole, and the user told where.
    if (const std::string unfinished = FinishInterruptedRestores(dreamFolder_); !unfinished.empty())
        platform::ui::MessageDlg(unfinished, platform::ui::TMsgDlgType::mtError, platform::ui::mbOK, TaskWindows.Owner());

    // Cleared also when the users folder is missing: the rows must name users of this folder.
    platform::TStringList users;
    users.SetSorted(true);
    journal::ListUserFolders(users, dreamFolder_);
    ListBox->clear();
    for (int i = 0; i < users.Count(); ++i) {
        // The list given as parent appends the item and owns it; clear() deletes it at the next
        // reading.
        auto* item = new QListWidgetItem(platform::ui::ToQString(users.Strings(i)), ListBox);
        item->setSizeHint(QSize(0, kListRowPixels));
    }
    // An earlier selection is not kept: after each reading the first user is selected again.
    if (ListBox->count() > 0) ListBox->setCurrentRow(0);
    if (UsersListed) UsersListed();
}

std::vector<std::string> TDravUserApp::Users() const {
    std::vector<std::string> names;
    for (int i = 0; i < ListBox->count(); ++i) names.push_back(platform::ui::FromQString(ListBox->item(i)->text()));
    return names;
}

std::string TDravUserApp::SelectedUser() const {
    const QListWidgetItem* item = ListBox->currentItem();
    // Qt can keep a current item that the user has deselected with Ctrl+click, so both are asked;
    // otherwise a task would run on a row that is not highlighted.
    return item != nullptr && item->isSelected() ? platform::ui::FromQString(item->text()) : std::string();
}

TTaskDispatch TDravUserApp::Dispatch() {
    // The folders and the selection are copied, while TaskWindows goes by reference, being a
    // member that outlives the temporary dispatch.
    return TTaskDispatch(TaskWindows, {dreamFolder_, codesFolder_, templateFolder_, SelectedUser()});
}

std::string TDravUserApp::GetJournalFolder() const { return dreamFolder_ + SelectedUser() + "/Journal/"; }

bool TDravUserApp::MainProgramClosed() { return Dispatch().MainProgramClosed(); }

bool TDravUserApp::AddUser(bool firstRun) {
    // Tested before the wizard, so that nobody answers its questions in vain; nothing has changed
    // yet, so the list is not read again.
    if (!EnoughRoomForNewUser(dreamFolder_, FreeSpace)) return false;
    bool result = false;
    {
        TWelcomeDlg wizard(configFile_, codesFolder_, TaskWindows.Owner());
        wizard.SetFolder(dreamFolder_);
        if (!firstRun) wizard.SetAddUserMode();
        const int answer = RunWizard ? RunWizard(wizard) : wizard.exec();
        if (answer == QDialog::Accepted) {
            if (firstRun) {
                wizard.WriteDreamFolder();
                // CreateUser below needs the folder just chosen, while dreamFolder_ still holds
                // the one from the last reading.
                dreamFolder_ = FirstRunFolder(wizard.GetFolder());
            }
            const TTemplateInstaller installer = [this](const std::string& templateFolder, const std::string& userFolder) {
                TUnZipDlg window(TaskWindows.Owner());
                return window.InstallTemplate(templateFolder, userFolder);
            };
            result = CreateUser(templateFolder_, dreamFolder_, wizard.UserName(), wizard.LanguageName(),
                                wizard.LanguageID(), installer);
        }
    }
    // Runs after a cancelled wizard too, and sets dreamFolder_ from the configuration again.
    ReadConfig();
    return result;
}

void TDravUserApp::UserBtnClick() { AddUser(false); }
void TDravUserApp::ImportBtnClick() { Dispatch().ImportBtnClick(); }
void TDravUserApp::BackupBtnClick() { Dispatch().BackupBtnClick(); }

void TDravUserApp::RestoreBtnClick() {
    if (Dispatch().RestoreBtnClick()) ReadConfig();  // a restored user may be new
}

void TDravUserApp::RepairBtnClick() { Dispatch().RepairBtnClick(); }
void TDravUserApp::ExitBtnClick() { close(); }

}  // namespace supervisor
