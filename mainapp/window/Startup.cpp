// The main window's start-up: the runner's services filled with the real registry, folders,
// dialogs and processes, and the state restore that builds the run-time objects once the user is
// known. Steps whose modules are not part of the program yet are marked as such; each becomes a
// call here when its module exists.
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QScreen>
#include <QTextEdit>

#include <memory>

#include "controls/DreamList.h"
#include "controls/ViewGridPanel.h"
#include "engine/dataset/StrataTable.h"
#include "journal/CategoryModule.h"
#include "journal/DreamModule.h"
#include "journal/LabelModule.h"
#include "journal/PondLog.h"
#include "journal/Utilities.h"
#include "journal/analysis/TypeModule.h"
#include "journal/dialogs/ChapterListAdapter.h"
#include "journal/dialogs/HallWizard.h"
#include "journal/dictionary/SymbolModule.h"
#include "journal/dictionary/TitleModule.h"
#include "journal/shared/Folders.h"
#include "journal/shared/Mediators.h"
#include "mainapp/editor/DravRichText.h"
#include "mainapp/editor/NavMediator.h"
#include "mainapp/menus/MainMenus.h"
#include "mainapp/startup/AppState.h"
#include "mainapp/startup/ChapterUpgrade.h"
#include "mainapp/startup/Dialogs.h"
#include "mainapp/startup/DravonaRun.h"
#include "mainapp/startup/PasswordChecker.h"
#include "mainapp/startup/TimerAdapter.h"
#include "mainapp/window/DravonaApp.h"
#include "mainapp/window/WindowContexts.h"
#include "platform/core/FileSystem.h"
#include "platform/core/Paths.h"
#include "platform/core/RegionalSettings.h"
#include "platform/core/Registry.h"
#include "platform/instance/SingleInstance.h"
#include "platform/ui/MessageDialogs.h"
#include "platform/ui/QtText.h"
#include "platform/ui/Resources.h"
#include "platform/ui/TestDriverLink.h"
#include "search/SearchMediators.h"
#include "search/ui/MakeProgress.h"

namespace mainapp {

namespace {

constexpr const char* kRegistryKey = "Software\\Quilmore\\Dravona\\3.1";

// The program's folder (tests point it at a program folder of their own).
std::string ProgramFolder() { return platform::IncludeTrailingPathDelimiter(platform::ProgramFolder()); }

}  // namespace

bool TDravonaApp::Startup() {
    std::unique_ptr<TSplashForm> splash;
    TRunServices s;
    s.ProgramFolder = ProgramFolder();
    s.Files = commandLineFiles_;
    s.SetStartingUp = [this](bool on) { startingUp_ = on; };
    s.WriteLocation = [folder = s.ProgramFolder] {
        platform::TRegistry registry;
        if (registry.OpenKey(kRegistryKey, true)) registry.WriteString("Location", folder);
    };
    s.ReadSearchPaths = [this] { modules_.GlobalFolder->ReadSearchPaths(); };
    s.ListUsers = [this](platform::TStrings& users) { modules_.GlobalFolder->ListUsers(users); };
    s.FindProgramFile = [folder = s.ProgramFolder](const std::string& name) {
        return platform::FileExists(folder + name) ? folder + name : std::string();
    };
    s.LaunchAndWait = [](const std::string& program, const std::vector<std::string>& args) {
        journal::WinExecAndWait(program, args);
    };
    s.ReadDreamFolder = [this] { modules_.GlobalFolder->ReadDreamFolder(); };
    s.PickUser = [](const platform::TStrings& users) { return PickUser(users); };
    s.ShowError = [](const std::string& text) {
        platform::ui::MessageDlg(text, platform::ui::TMsgDlgType::mtError, platform::ui::mbOK);
    };
    s.ShowSplash = [&splash, folder = s.ProgramFolder] {
        const std::string file = FindSplashPicture(folder);
        if (file.empty()) return;
        splash = std::make_unique<TSplashForm>(QImage(platform::ui::ToQString(file)));
        splash->show();
        splash->repaint();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    s.FreeSplash = [&splash] { splash.reset(); };
    s.SetUser = [this](const std::string& user) {
        modules_.GlobalFolder->SetUserName(user);
        modules_.LocalFolder->SetRootFolder(modules_.GlobalFolder->Local());
    };
    s.RestoreState = [this] { return RestoreState(); };
    s.SetUpMenuContexts = [this] { contexts_->SetUpMenuContexts(); };
    // The tour runs as if chosen from the Help menu.
    s.ShowTourAtStartup = [this] { return showTourAtStartup_; };
    s.ShowTour = [this] { RunCommand("Demos1"); };
    // The test driver is told once the window shows (NotifyShown, from the program block), so a
    // test that waits for the notice finds the window on the screen.
    TDravonaRun run(std::move(s));
    return run.Run();
}

// Tells a test driver listening on "<runtime folder>/TestDriver" the main window's id, and keeps
// the link open for its questions (platform/ui/TestDriverLink.h), with the main program's own
// (LinkAnswers.cpp).
void TDravonaApp::NotifyShown() {
    platform::ui::TTestDriverLink::Mark("shown");
    std::string folder;
    try {
        folder = InstanceRuntimeFolder();
    } catch (const std::exception&) {
        return;
    }
    auto* link = platform::ui::TTestDriverLink::Connect(folder + "TestDriver", std::to_string(winId()), this);
    if (link != nullptr) AddLinkAnswers(*link);
}

bool TDravonaApp::RestoreState() {
    // the date format with a four-digit year
    platform::TFormatSettings format = platform::FormatSettings();
    format.ShortDateFormat = FourDigitYear(format.ShortDateFormat, format.LongDateFormat);
    platform::SetFormatSettings(format);
    form_.LoadTextures();
    // The icons of the window's image list; a missing one is reported and the restore goes on.
    for (const char* name : {"ZDREAMICON", "ZSTATSICON"}) {
        const QImage icon = platform::ui::LoadResourceImage(name);
        if (icon.isNull()) {
            platform::ui::MessageDlg(std::string("Error: no ") + name, platform::ui::TMsgDlgType::mtError, platform::ui::mbOK);
            continue;
        }
        imageList_.push_back(QIcon(QPixmap::fromImage(icon.scaled(32, 32))));
    }
    if (!imageList_.empty()) setWindowIcon(imageList_.front());
    RestoreFonts();
    // The analysis list's fixed chapters.
    for (const char* chapter : {"Characters:", "Own emotions:", "Witnessed emotions:", "Objects (locations):",
                                "Social interactions:"})
        form_.DreamList->AddChapter(chapter);
    form_.DreamList->RebuildItems();
    SetPictureFolder();

    // The journal's view of the window.
    modules_.DreamListAdapter = std::make_unique<journal::TChapterListAdapter>(form_.DreamList->ChapterModel());
    modules_.PasswordChecker = std::make_unique<TPasswordChecker>(modules_.LocalFolder->MainIniFile());
    journal::TJournalServices& services = journal::Services();
    services.MainWindow = this;
    services.PondLog = modules_.PondLog.get();
    services.DreamList = modules_.DreamListAdapter.get();
    services.LabelHolder = &modules_.LabelHolder;
    services.PasswordChecker = modules_.PasswordChecker.get();
    services.PasswordQuery = [](const std::string& caption, const std::string& prompt, std::string& value) {
        return PasswordQuery(caption, prompt, value);
    };
    menus_->Publish();

    // The data modules.
    UpgradeChapterTable(modules_.LocalFolder->Journal());
    modules_.TitleModule = std::make_unique<journal::TTitleModule>(*modules_.GlobalFolder, *modules_.LocalFolder);
    modules_.TitleModule->OpenTables(modules_.LocalFolder->Dictionary(), modules_.GlobalFolder->Codes(), modules_.GlobalFolder->Members());
    modules_.TitleModule->InstallWordLists();
    modules_.TitleModule->ReadDefaultLanguage(modules_.LocalFolder->MainIniFile());
    modules_.SymbolModule = std::make_unique<journal::TSymbolModule>(*modules_.TitleModule);
    modules_.SymbolModule->OpenTables(modules_.LocalFolder->Dictionary(), modules_.GlobalFolder->Symbols(), modules_.TitleModule->DefaultLanguage());
    modules_.SymbolModule->OnDreamPage = [this](journal::TSymbolModule&) { ShowDreamPage(); };
    modules_.SymbolModule->OnDictionaryPage = [this](journal::TSymbolModule&) { ShowDictionaryPage(); };
    services.BuildDreamPage = [this](const std::string& title, std::int32_t languageID,
                                     std::unique_ptr<platform::TStream> text, const platform::TStrings* found) {
        platform::ui::TTestDriverLink::Mark("symbol page start");
        if (modules_.SymbolModule) modules_.SymbolModule->BuildDreamPage(title, languageID, std::move(text), found);
        platform::ui::TTestDriverLink::Mark("symbol page");
    };
    modules_.TypeModule = std::make_unique<journal::TTypeModule>();
    modules_.TypeModule->OpenTables(modules_.LocalFolder->Hall());
    journal::BindTypeModule(*modules_.TypeModule);
    modules_.LabelModule = std::make_unique<journal::TLabelModule>();
    modules_.LabelModule->OpenTables(modules_.LocalFolder->Labels());
    modules_.LabelModule->InstallLabelHook();
    modules_.DreamTimer = std::make_unique<TTimerAdapter>("side views");
    modules_.DreamModule = std::make_unique<journal::TDreamModule>(nullptr, modules_.LocalFolder->MainIniFile(), modules_.DreamTimer.get());
    if (!modules_.DreamModule->OpenTables(modules_.LocalFolder->Journal(), modules_.LocalFolder->Labels(), modules_.GlobalFolder->Codes())) {
        modules_.DreamModule.reset();
        return false;
    }
    platform::ui::TTestDriverLink::Mark("journal open");
    modules_.DreamModule->ReadLanguage(modules_.LocalFolder->MainIniFile());
    form_.DreamGrid->SetDataSource(&modules_.DreamModule->DreamSource());
    form_.DiaryGrid->SetDataSource(&modules_.DreamModule->DiarySource());
    modules_.CharacterWizard = std::make_unique<journal::TCharacterWizard>(this);
    modules_.CharacterWizard->OpenTables(modules_.LocalFolder->Hall());
    modules_.EmotionWizard = std::make_unique<journal::TEmotionWizard>(this);
    modules_.EmotionWizard->OpenTables(modules_.LocalFolder->Hall());
    modules_.ObjectWizard = std::make_unique<journal::TObjectWizard>(this);
    modules_.ObjectWizard->OpenTables(modules_.LocalFolder->Hall());
    modules_.SocialWizard = std::make_unique<journal::TSocialWizard>(this);
    modules_.SocialWizard->OpenTables(modules_.LocalFolder->Hall());

    // The user's question page.
    const std::string questions = modules_.LocalFolder->RootFolder() + "Questions.html";
    const std::string templatePage = platform::IncludeTrailingPathDelimiter(modules_.GlobalFolder->DBTemplate()) + "Questions.html";
    if (!platform::FileExists(questions) && platform::FileExists(templatePage))
        QFile::copy(platform::ui::ToQString(templatePage), platform::ui::ToQString(questions));

    ConnectEditors();
    // The word index and the search take the description chapter from the description editor:
    // the first item of its serial control.
    const std::int32_t descriptionID = form_.DBMemo1a->NavMediator().DetailID();
    search::TJournalModuleHooks hooks;
    hooks.CloseDreamTable = [this] {
        // A close asks no editor to store its text: it is stored first.
        modules_.DreamModule->SaveAll();
        modules_.DreamModule->DreamTable().Close();
    };
    hooks.OpenDreamTable = [this] {
        modules_.DreamModule->DreamTable().Open();
        modules_.DreamModule->ApplyListFilter(false, false);
    };
    hooks.TextTableEmpty = [this] { return modules_.DreamModule->TextTable().IsEmpty(); };
    hooks.ApplyListFilter = [this](bool searchResults, bool diary) { modules_.DreamModule->ApplyListFilter(searchResults, diary); };
    modules_.MakeProgress = std::make_unique<search::ui::TMakeProgress>(nullptr);
    modules_.IndexMediator = std::make_unique<search::TDravIndexMed>(nullptr);
    modules_.IndexMediator->JournalHooks = hooks;
    modules_.IndexMediator->IndexModule().SetMakeProgress([this](search::TMakeDictionary* maker) { modules_.MakeProgress->SetMaker(maker); });
    // The index's progress messages leave the status bar as it is.
    modules_.IndexMediator->OnProcessed = [](search::TDravIndexMed*, const std::string&) {};
    journal::SetIndexMediator(modules_.IndexMediator.get());
    // A first start builds the word index here.
    platform::ui::TTestDriverLink::Mark("index start");
    modules_.IndexMediator->Open(modules_.LocalFolder->Journal(), modules_.LocalFolder->TextIndex(), descriptionID);
    platform::ui::TTestDriverLink::Mark("index");
    modules_.SearchMediator = std::make_unique<search::TDravSearchMed>(nullptr);
    modules_.SearchMediator->JournalHooks = hooks;
    journal::SetSearchMediator(modules_.SearchMediator.get());
    modules_.SearchMediator->Open(modules_.LocalFolder->Journal(), modules_.LocalFolder->Labels(), modules_.LocalFolder->TextIndex(), descriptionID);
    modules_.DreamModule->BindMediators();
    commands_->ConnectSearchBox(modules_.DreamModule.get(), modules_.SearchMediator.get());
    commands_->Labels().LoadCategoryMenus();
    UpdateSpellCheckItem();
    RestoreWindowSettings();
    return true;
}

}  // namespace mainapp
