/*
 * Joins the main window's widgets, menus, command groups and journal modules, and runs their start
 * and close. The constructor creates the parts in the order they need each other, Startup passes
 * the start steps as callbacks to TDravonaRun, and RestoreState opens the modules and ties grids,
 * editors and search to them. closeEvent saves the entries first and the window's look after them,
 * with startingUp_ and restored_ deciding whether anything may be written. The many short methods
 * at the end let the command groups reach widgets and the journal module without holding either;
 * some of them test for a missing module and the others rely on the caller.
 */
#include "mainapp/window/DravonaApp.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QScreen>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStackedWidget>
#include <QTextEdit>
#include <QToolButton>

#include <exception>

#include "controls/HintEdit.h"
#include "controls/grid/ViewGridPanel.h"
#include "controls/lists/DreamList.h"
#include "controls/lists/IntelliList.h"
#include "controls/tabs/TextureTabSet.h"
#include "engine/dataset/StrataTable.h"
#include "journal/ChapterModule.h"
#include "journal/CustomSerialDBControl.h"
#include "journal/DreamModule.h"
#include "journal/MethodFolders.h"
#include "journal/PondLog.h"
#include "journal/ProgramStart.h"
#include "journal/dialogs/ChapterListAdapter.h"
#include "journal/dialogs/EntryDlgs.h"
#include "journal/dictionary/SymbolModule.h"
#include "journal/shared/DefLang.h"
#include "journal/shared/Folders.h"
#include "mainapp/editor/DravNavMediator.h"
#include "mainapp/editor/DravRichText.h"
#include "mainapp/menus/MainMenus.h"
#include "mainapp/startup/AppState.h"
#include "mainapp/startup/ChapterUpgrade.h"
#include "mainapp/startup/DravonaRun.h"
#include "mainapp/startup/PasswordChecker.h"
#include "mainapp/startup/PasswordQuery.h"
#include "mainapp/startup/SplashForm.h"
#include "mainapp/startup/UserDlg.h"
#include "mainapp/window/EntryIcons.h"
#include "mainapp/window/LinkAnswers.h"
#include "mainapp/window/WindowContexts.h"
#include "mainapp/window/WindowEditCommands.h"
#include "platform/core/files/FileSystem.h"
#include "platform/core/files/FolderReplacement.h"
#include "platform/core/settings/Registry.h"
#include "platform/core/text/Paths.h"
#include "platform/core/text/SysUtils.h"
#include "platform/core/time/RegionalSettings.h"
#include "platform/db/Field.h"
#include "platform/instance/SingleInstance.h"
#include "platform/ui/QtText.h"
#include "platform/ui/Resources.h"
#include "platform/ui/dialogs/MessageDialogs.h"
#include "platform/ui/html/HTMLView.h"
#include "platform/ui/program/Application.h"
#include "platform/ui/program/TestDriverLink.h"

namespace mainapp {

using platform::ui::Guarded;
using platform::ui::ToQString;

namespace {

// WriteLocation stores the program's folder under this key at start-up.
constexpr const char* kRegistryKey = "Software\\Quilmore\\Dravona\\3.1";

// The position in this array is the style: WireControls numbers the buttons from it, and
// ShowStyleButtons keeps its states in the same order.
const char* const kStyleButtons[] = {"NormalBtn", "BoldBtn", "ItalicBtn", "UnderlineBtn"};

// The program's folder (tests point it at a program folder of their own).
std::string ProgramFolder() { return platform::IncludeTrailingPathDelimiter(platform::ProgramFolder()); }

// An entry dialog of the journal, freed with its wrapper.
template <class Dialog>
class TJournalEntryDialog : public IEntryDialog {
public:
    TJournalEntryDialog(journal::TDreamModule& module, QWidget* parent) : dialog_(new Dialog(module, parent)) {}
    // The dialog is also a child of the window and may already have been freed with it. The
    // guarded pointer is null then, and deleting null does nothing.
    ~TJournalEntryDialog() override { delete dialog_.data(); }
    void Prepare() override { dialog_->Prepare(); }
    bool RunModal() override { return dialog_->exec() == QDialog::Accepted; }

private:
    QPointer<Dialog> dialog_;
};

}  // namespace

TDravonaApp::TDravonaApp(std::vector<std::string> commandLineFiles) : commandLineFiles_(std::move(commandLineFiles)) {
    setObjectName("DravonaApp");
    setWindowTitle("Dravona");
    form_.Build(*this);
    // The menus come before commands_, although their callbacks use it. That works because the
    // callbacks read the member only when an item is chosen.
    menus_ = std::make_unique<TMainMenus>(
        *this, [this](const std::string& name) { commands_->Run(name); },
        [this](journal::TMenuClick click, std::int32_t tag, const std::string& caption) {
            commands_->JournalItemClick(click, tag, caption);
        });
    form_.DreamGrid->setContextMenuPolicy(Qt::DefaultContextMenu);
    // Looks its popup up by name, so the menus have to exist by now.
    SetDreamListPopup(false);
    // Must stand before WireControls, which keeps a reference to the commands. The log is
    // dereferenced here, so modules_ has to bring it along from the beginning.
    commands_ = std::make_unique<TMainCommands>(*this, *modules_.PondLog);
    WireControls();
    // Hidden until UpdateSpellCheckItem finds English among the journal's languages.
    Action("SpellCheck1")->setVisible(false);
    Action("Password1")->setVisible(false);
    contexts_ = std::make_unique<TWindowContexts>(*this, *menus_);
    // Takes a function instead of a pointer, because the dream module is opened later, in
    // RestoreState.
    editCommands_ = std::make_unique<TWindowEditCommands>(*this, *menus_, [this] { return modules_.DreamModule.get(); });
    layout_ = std::make_unique<TWindowLayout>(*this, *this, *modules_.PondLog);
    // The page commands switch the Context menu.
    commands_->Pages().ContextSwitchPage = [this](int fromIndex, int toIndex) { contexts_->SwitchPage(fromIndex, toIndex); };
    entryIcons_ = std::make_unique<TEntryIcons>(form_, [this] { return modules_.DreamModule.get(); });
}

// Cuts the ties from the outside inwards: application signals and global services first, then the
// command groups and editors, and the modules last. A module released earlier could still be
// reached through one of these ties.
TDravonaApp::~TDravonaApp() {
    // The application object outlives the window, and the widgets lose the focus while they are
    // destroyed. A connection left in place would call the page commands during that time.
    QObject::disconnect(qApp, &QApplication::focusChanged, this, nullptr);
    // The services are global and hold plain pointers to this window and its modules, so they are
    // emptied before those go.
    journal::Services() = journal::TJournalServices{};
    commands_->DisconnectSearchBox();
    // The callback uses contexts_, which goes away with the window.
    commands_->Pages().ContextSwitchPage = nullptr;
    // Qt frees the editors with the window, after the journal module: they forget its serial
    // controls first.
    form_.DisconnectEditors();
    modules_.Release();
}

void TDravonaApp::WireControls() {
    // A click on a tool button leaves the focus where it was (the editor it acts on).
    for (QToolButton* button : form_.Toolbar->findChildren<QToolButton*>()) button->setFocusPolicy(Qt::NoFocus);
    // Finds the button by its object name, so each name used below must match a button built by
    // the form.
    const auto click = [this](const char* name, std::function<void()> handler) {
        QObject::connect(findChild<QAbstractButton*>(name), &QAbstractButton::clicked, this, Guarded(std::move(handler)));
    };
    // The handlers keep references to the command object, which therefore must not be replaced
    // while the controls are connected.
    TMainCommands& commands = *commands_;
    // Asks at the moment of the click which command the button stands for, as that can change
    // while the window is open.
    click("NewBtn", [&commands] { commands.Run(commands.Entries().NewButtonCommand()); });
    click("CutBtn", [&commands] { commands.Run("Cut1"); });
    click("CopyBtn", [&commands] { commands.Run("Copy1"); });
    click("PasteBtn", [&commands] { commands.Run("Paste1"); });
    for (int i = 0; i < 4; ++i) {
        auto* button = findChild<QAbstractButton*>(kStyleButtons[i]);
        // Styles count from 1 while the array counts from 0: BoldBtn has index 1 and style number
        // 2.
        button->setProperty("StyleNumber", i + 1);
        // Copied into the handler, because the loop variable is gone by the time of a click.
        const int style = i + 1;
        QObject::connect(button, &QAbstractButton::clicked, this,
                         Guarded([&commands, style](bool down) { commands.Entries().Format(style, down); }));
    }
    for (editor::TDravRichText* editor : {form_.DBMemo1a, form_.DBMemo2a, form_.DBMemo3})
        QObject::connect(editor, &QTextEdit::currentCharFormatChanged, this, [&commands, editor](const QTextCharFormat&) {
            // Loading text changes the format of editors in the background as well; only the one
            // with the focus may set the style buttons.
            if (editor->hasFocus()) commands.Entries().ShowStyleAtCaret(*editor);
        });
    click("FlipBtn1", [this] { FlipDescriptionLists(); });

    // The pages and the focus.
    TPageCommands& pages = commands.Pages();
    form_.MainTabSet->OnTabSwitch = [&pages](QObject*, int oldTab, int newTab) { pages.MainTabSetTabSwitch(oldTab, newTab); };
    // The year filter follows the chosen line, whether the mouse or a key chose it.
    QObject::connect(form_.YearsBox, &QListWidget::currentRowChanged, this, Guarded([&pages] { pages.YearsBoxClick(); }));
    QObject::connect(qApp, &QApplication::focusChanged, this, [&pages](QWidget*, QWidget* now) { pages.FocusChanged(now); });
    // The box can report changes before the journal is open, so the module is tested at each call.
    form_.SearchEdit->OnChange = [this](QObject*) {
        if (modules_.DreamModule) commands_->Pages().SearchEditChange();
    };
    // The selection can also change from code while the focus is elsewhere; such changes are
    // passed over.
    QObject::connect(form_.SearchEdit, &QLineEdit::selectionChanged, this, [this] {
        if (modules_.DreamModule && form_.SearchEdit->hasFocus()) commands_->Pages().SearchEditChange();
    });
    // Handled just before the menu opens, so its items can be brought up to date each time.
    QObject::connect(Menu("File1"), &QMenu::aboutToShow, this, [&pages] { pages.File1Click(); });
    QObject::connect(Menu("Edit1"), &QMenu::aboutToShow, this, [&pages] { pages.Edit1Click(); });

    // The grids: a right click on a row offers that entry's commands (Hide, Edit).
    form_.DreamGrid->SetPopupMenu(Menu("MetaDreamMenu"));
    form_.DiaryGrid->SetPopupMenu(Menu("MetaJournalMenu"));
    form_.DreamGrid->OnSelectionChange = [this](QObject*) {
        if (modules_.DreamModule) modules_.DreamModule->ShowDreamSelection(form_.DreamGrid->SelectedCount());
    };
    form_.DiaryGrid->OnSelectionChange = [this](QObject*) {
        if (modules_.DreamModule) modules_.DreamModule->ShowDiarySelection(form_.DiaryGrid->SelectedCount());
    };
    for (controls::TViewGridPanel* grid : {form_.DreamGrid, form_.DiaryGrid})
        grid->OnKeyDown = [](QObject*, int&, Qt::KeyboardModifiers) {};

    // The search box: its searches and its two buttons (the box itself is the commands').
    for (const char* prefix : kSearchPrefixes) form_.SearchEdit->Prefixes().Add(prefix);
    form_.SearchEdit->OnPrefixComplete = Guarded([&commands](QObject*, const std::string& prefix, const std::string& text,
                                                             std::string& addedText, bool& doComplete) {
        // The answer goes back through references: whether to complete in doComplete, and the text
        // to add in addedText.
        doComplete = commands.SearchBox().SearchEditPrefixComplete(prefix, text, addedText);
    });
    form_.SearchEdit->OnPrefixedSearch = Guarded([&commands](QObject*, const std::string& prefix, const std::string& mainText) {
        commands.SearchBox().SearchEditPrefixedSearch(prefix, mainText);
    });
    form_.SearchEdit->OnSearch = Guarded([&commands](QObject*) { commands.SearchBox().SearchEditSearch(); });
    auto* searchBtn = findChild<QAbstractButton*>("SearchBtn");
    QObject::connect(searchBtn, &QAbstractButton::clicked, this, Guarded([&commands, searchBtn] {
                         // The click latched the button; only a running search holds it down.
                         searchBtn->setChecked(false);
                         commands.SearchBox().SearchBtnClick();
                     }));
    QObject::connect(findChild<QAbstractButton*>("ResetBtn"), &QAbstractButton::clicked, this,
                     Guarded([&commands] { commands.SearchBox().ResetBtnClick(); }));
}

// ---- the start-up ----

bool TDravonaApp::Startup() {
    // The splash belongs to this call. Two callbacks hold a reference to it, which is sound
    // because the run that uses them ends before this method returns.
    std::unique_ptr<TSplashForm> splash;
    TRunServices s;
    s.ProgramFolder = ProgramFolder();
    s.Files = commandLineFiles_;
    // While this flag is set, closing the window saves neither entries nor window state.
    s.SetStartingUp = [this](bool on) { startingUp_ = on; };
    // The folder is copied into the callback, since s itself is moved into the run below.
    s.WriteLocation = [folder = s.ProgramFolder] {
        platform::TRegistry registry;
        // The key is created when it does not exist. If it cannot be opened, the location is left
        // unwritten and the start goes on.
        if (registry.OpenKey(kRegistryKey, true)) registry.WriteString("Location", folder);
    };
    s.ReadSearchPaths = [this] { modules_.GlobalFolder->ReadSearchPaths(); };
    s.FinishInterruptedRestores = [this] {
        std::string users;
        // Without a folder that can be resolved there is nothing to search, so the step ends
        // quietly.
        if (!platform::ResolveFileName(modules_.GlobalFolder->DreamFolder(), users).Ok()) return;
        // A restore that cannot be completed is kept whole; the user is told where.
        const std::string records = platform::ToSystemPath(platform::ReplacementRecordsFolder());
        // Each replacement left unfinished gets a message box of its own.
        for (const platform::TUnfinishedReplacement& left : platform::FinishFolderReplacements(users, records).Unfinished)
            platform::ui::MessageDlg(platform::UnfinishedReplacementText(left), platform::ui::TMsgDlgType::mtError,
                                     platform::ui::mbOK);
    };
    s.ListUsers = [this](platform::TStrings& users) { modules_.GlobalFolder->ListUsers(users); };
    // Gives the full path when the program folder has the file, and an empty string when it does
    // not.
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
        // Without a picture the start goes on with no splash, and FreeSplash then resets an empty
        // pointer.
        if (file.empty()) return;
        splash = std::make_unique<TSplashForm>(QImage(ToQString(file)));
        splash->show();
        // The start-up blocks the event loop, so the splash is painted by hand. Pending events are
        // handled once, but without user input, so that no click or key reaches a window that is
        // not ready.
        splash->repaint();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    s.FreeSplash = [&splash] { splash.reset(); };
    // The name is set before Local() is asked, and what that returns becomes the root of the local
    // folder. RestoreState reads its settings and tables from there, so it needs this step done.
    s.SetUser = [this](const std::string& user) {
        modules_.GlobalFolder->SetUserName(user);
        modules_.LocalFolder->SetRootFolder(modules_.GlobalFolder->Local());
    };
    s.RestoreState = [this] { return RestoreState(); };
    s.SetUpMenuContexts = [this] { contexts_->SetUpMenuContexts(); };
    // The tour runs as if chosen from the Help menu.
    s.ShowTourAtStartup = [this] { return showTourAtStartup_; };
    s.ShowTour = [this] { commands_->Run("Demos1"); };
    // The test driver is told once the window shows (NotifyShown, from the program block), so a
    // test that waits for the notice finds the window on the screen.
    TDravonaRun run(std::move(s));
    return run.Run();
}

// Tells a test driver listening on "<runtime folder>/TestDriver" the main window's id, and keeps
// the link open for its questions (platform/ui/program/TestDriverLink.h), with the main program's own.
void TDravonaApp::NotifyShown() {
    platform::ui::TTestDriverLink::Mark("shown");
    std::string folder;
    // Without a runtime folder there can be no driver to talk to, and the window carries on
    // without the link.
    try {
        folder = platform::instance::InstanceRuntimeFolder();
    } catch (const std::exception&) {
        return;
    }
    // The folder is expected to end with a separator, as the name is simply appended. A null link
    // means that no driver answered.
    auto* link = platform::ui::TTestDriverLink::Connect(folder + "TestDriver", std::to_string(winId()), this);
    if (link != nullptr) AddLinkAnswers(*link);
}

void TDravonaApp::AddLinkAnswers(platform::ui::TTestDriverLink& link) { mainapp::AddLinkAnswers(link, form_, modules_); }

// Brings the window from bare widgets to a working journal. False means the journal did not open:
// the grids, editors and search stay unconnected, and restored_ stays false, so a later close does
// not overwrite the stored window state.
bool TDravonaApp::RestoreState() {
    // the date format with a four-digit year
    platform::TFormatSettings format = platform::FormatSettings();
    // Works on a copy of the settings, which takes effect only when it is set back on the next
    // line.
    format.ShortDateFormat = FourDigitYear(format.ShortDateFormat, format.LongDateFormat);
    platform::SetFormatSettings(format);
    form_.LoadTextures();
    // The icons of the window's image list (the dream and statistics icons); a missing one is
    // reported and the restore goes on. The first is the window's icon.
    bool iconSet = false;
    for (const char* name : {"ZDREAMICON", "ZSTATSICON"}) {
        const QImage icon = platform::ui::LoadResourceImage(name);
        if (icon.isNull()) {
            platform::ui::MessageDlg(std::string("Error: no ") + name, platform::ui::TMsgDlgType::mtError, platform::ui::mbOK);
            continue;
        }
        // Taken from the first icon that loads: if ZDREAMICON is missing, ZSTATSICON becomes the
        // window's icon.
        if (!iconSet) setWindowIcon(QIcon(QPixmap::fromImage(icon.scaled(32, 32))));
        iconSet = true;
    }
    RestoreFonts();
    // The analysis list's fixed chapters.
    for (const char* chapter : {"Characters:", "Own emotions:", "Witnessed emotions:", "Objects (locations):",
                                "Social interactions:"})
        form_.DreamList->AddChapter(chapter);
    // Called once after the loop, when the five fixed chapters are in place.
    form_.DreamList->RebuildItems();
    form_.SetPictureFolder(modules_.LocalFolder->Pictures());

    // The journal's view of the window.
    modules_.DreamListAdapter = std::make_unique<journal::TChapterListAdapter>(form_.DreamList->ChapterModel());
    modules_.PasswordChecker = std::make_unique<TPasswordChecker>(modules_.LocalFolder->MainIniFile());
    // The global services receive plain pointers to objects owned by this window. They are filled
    // before the data modules open, and the destructor empties them again.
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
    // Has to come before the next line, which dereferences the symbol module. The chapter table is
    // upgraded above, before the journal and the chapter module read from that folder.
    modules_.OpenDictionaries();
    journal::TSymbolModule& symbols = *modules_.SymbolModule;
    symbols.OnDreamPage = [this](journal::TSymbolModule& module) {
        // The page is a memory stream without a closing zero, so the string is built from its
        // pointer and its size.
        platform::TMemoryStream& page = module.DreamPage();
        // The dream's pictures are files of the Pictures folder.
        form_.DreamViewer->LoadFromString(std::string(static_cast<const char*>(page.Memory()), page.Size()),
                                          modules_.LocalFolder->Pictures());
        if (QWidget* cut = findChild<QWidget*>("CutBtn")) cut->setEnabled(false);
    };
    symbols.OnDictionaryPage = [this](journal::TSymbolModule& module) {
        platform::TMemoryStream& page = module.DictionaryPage();
        form_.MorveViewer->LoadFromString(std::string(static_cast<const char*>(page.Memory()), page.Size()));
    };
    services.BuildDreamPage = [this](const std::string& title, std::int32_t languageID,
                                     std::unique_ptr<platform::TStream> text, const platform::TStrings* found) {
        platform::ui::TTestDriverLink::Mark("symbol page start");
        // Without the module no page is built, and the text is freed with its stream when the
        // callback returns.
        if (modules_.SymbolModule) modules_.SymbolModule->BuildDreamPage(title, languageID, std::move(text), found);
        platform::ui::TTestDriverLink::Mark("symbol page");
    };
    // From here on the dream module exists, which the reference on the next line relies on.
    if (!modules_.OpenJournal(this)) return false;
    journal::TDreamModule& journal = *modules_.DreamModule;
    form_.DreamGrid->SetDataSource(&journal.DreamSource());
    form_.DiaryGrid->SetDataSource(&journal.DiarySource());

    CopyQuestionPage(modules_.LocalFolder->RootFolder(), modules_.GlobalFolder->DBTemplate());

    // The three editors on the journal's serial controls, their chapters from Chapter.DAT, with
    // the add-field menus of the analysis and the diary.
    for (editor::TDravRichText* editor : {form_.DBMemo1a, form_.DBMemo2a, form_.DBMemo3}) editor->ClearText();
    {
        // Needed only to fill the serial controls and their menus, so the block ends its life
        // before the editors are connected.
        journal::TChapterModule chapters;
        chapters.OpenTables(modules_.LocalFolder->Journal());
        chapters.FillSerialControl(journal.DreamSerial(), 2, 1);
        chapters.FillSerialControl(journal.AnalysisSerial(), 2, 2);
        chapters.BuildAddChapterMenus(journal.AnalysisSerial(), 2);
        chapters.FillSerialControl(journal.DiarySerial(), 1, 1);
        chapters.BuildAddChapterMenus(journal.DiarySerial(), 1);
    }
    // Comes after the serial controls have their chapters, so the editors meet a complete list,
    // and before the search, which asks the description editor for its DetailID.
    form_.ConnectEditors(journal, *editCommands_);
    // The word index and the search take the description chapter from the description editor:
    // the first item of its serial control.
    modules_.OpenSearch(form_.DBMemo1a->NavMediator().DetailID());
    // The mediator is created by OpenSearch just above, so the search box cannot be connected any
    // earlier.
    commands_->ConnectSearchBox(&journal, modules_.SearchMediator.get());
    commands_->Labels().LoadCategoryMenus();
    UpdateSpellCheckItem();
    // Stands last because it sets restored_, which allows the window state to be saved from then
    // on.
    RestoreWindowSettings();
    return true;
}

void TDravonaApp::RestoreWindowSettings() {
    const std::string& ini = modules_.LocalFolder->MainIniFile();
    const QRect screen =
        QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry() : QRect(0, 0, 1024, 768);
    // The current ticks and the tour flag are handed in together with the screen size, which is
    // taken as 1024 by 768 when there is no primary screen.
    const TWindowSettings s = ReadWindowSettings(ini, screen.width(), screen.height(), showTourAtStartup_,
                                                 Action("AdvancedMode1")->isChecked(),
                                                 Action("ConfirmSymbolDropping1")->isChecked());
    // Position and size are set before the window is maximised or minimised, so that Qt has a
    // normal geometry to go back to.
    move(s.Left, s.Top);
    resize(s.Width, s.Height);
    // The stored number is 2 for maximised and 1 for minimised, as SaveApplicationState writes it;
    // other values leave the window normal.
    if (s.WindowState == 2)
        setWindowState(Qt::WindowMaximized);
    else if (s.WindowState == 1)
        setWindowState(Qt::WindowMinimized);
    layout_->RememberWindowState();
    // The settings can only hide the two panels here. A stored true leaves a panel as the form
    // built it.
    if (!s.DescriptionsLists) form_.DescriptionListsPanel->setVisible(false);
    if (!s.AnalysisLists) form_.NotesListPanel->setVisible(false);
    // The start-up run reads this member through its ShowTourAtStartup callback, so the value from
    // the settings counts only for a question asked after this point.
    showTourAtStartup_ = s.Demo;
    if (s.Advanced) {
        // Flips the tick as a click in the menu would, which turns an unticked item on. Setting
        // the tick from code does not trigger the action, so the handler is called by hand.
        Action("AdvancedMode1")->setChecked(!Action("AdvancedMode1")->isChecked());
        commands_->Settings().AdvancedMode1Click();
    }
    Action("ConfirmSymbolDropping1")->setChecked(s.ConfirmSymbolDrop);
    form_.DreamGrid->LoadLayout(ini);
    form_.DiaryGrid->LoadLayout(ini);
    // The exercises of the Analysis page.
    platform::TStringList exercises;
    // Gives the names in sorted lines together with an object value for each, which is stored with
    // the item below.
    journal::ListMethodFolders(exercises, modules_.GlobalFolder->DreamExercise());
    form_.MethodBox->clear();
    for (int i = 0; i < exercises.Count(); ++i) {
        // An item created with the list as its parent adds itself and is owned by the list, so
        // there is no addItem call, and clear() frees the old ones.
        auto* item = new QListWidgetItem(ToQString(exercises.Strings(i)), form_.MethodBox);
        // 1 when the exercise has a framework to drag into the analysis.
        item->setData(Qt::UserRole, platform::IdFromObject(exercises.Objects(i)));
    }
    form_.MainTabSet->SetTabIndex(0);
    // Set at the very end: if an earlier step throws, a close finds it false and leaves the stored
    // settings untouched.
    restored_ = true;
}

// ---- the close ----

void TDravonaApp::SaveApplicationState() {
    // Nothing is written before the state was restored: a close during start-up keeps the
    // stored state as it was.
    const std::string& ini = modules_.LocalFolder->MainIniFile();
    // An empty file name means that there is no settings file to write to.
    if (!restored_ || startingUp_ || ini.empty()) return;
    TWindowSettings s;
    const Qt::WindowStates state = windowState();
    // Maximised is tested first, so a maximised window that has been minimised is stored as 2 and
    // comes back maximised.
    s.WindowState = state & Qt::WindowMaximized ? 2 : state & Qt::WindowMinimized ? 1 : 0;
    // A maximised or minimised window has no useful position of its own, so the corner it would
    // return to is stored.
    const QRect bounds = s.WindowState == 0 ? frameGeometry() : normalGeometry();
    s.Left = bounds.left();
    s.Top = bounds.top();
    // For a normal window move() places the frame while resize() sets the size without it. Corner
    // and size are therefore read from different rectangles; with the frame's size stored, the
    // window would grow at each start.
    s.Width = geometry().width();
    s.Height = geometry().height();
    s.Advanced = Action("AdvancedMode1")->isChecked();
    s.ConfirmSymbolDrop = Action("ConfirmSymbolDropping1")->isChecked();
    // Asks whether the panel itself was hidden. isVisible() would also be false for a panel on a
    // notebook page that is not shown, and the panel would be lost at the next start.
    s.DescriptionsLists = !form_.DescriptionListsPanel->isHidden();
    s.AnalysisLists = !form_.NotesListPanel->isHidden();
    WriteWindowSettings(ini, s);
    form_.DreamGrid->SaveLayout(ini);
    form_.DiaryGrid->SaveLayout(ini);
}

void TDravonaApp::closeEvent(QCloseEvent* event) {
    try {
        // During start-up there are no edits to keep, and the journal may be only half open.
        if (modules_.DreamModule && !startingUp_) modules_.DreamModule->SaveAll();
    } catch (const std::exception& e) {
        // The edits could not be kept: the window stays open so that nothing is lost.
        platform::ui::TApplication::ShowException(e);
        // An ignored close event leaves the window open, and neither settings nor layout are
        // written.
        event->ignore();
        return;
    }
    // The window's state and layout only give the next start its look: when they cannot be
    // written (a read-only or full user folder), the first failure is shown and the window
    // closes all the same, or it could never be closed.
    std::exception_ptr failure;
    try {
        SaveApplicationState();
    } catch (const std::exception&) {
        failure = std::current_exception();
    }
    // Tried separately, so a failure to write the settings does not keep the layout from being
    // saved.
    try {
        if (restored_ && !startingUp_) layout_->SaveLayout();
    } catch (const std::exception&) {
        // Keeps the first failure; a second one most likely has the same cause and would only
        // replace its text.
        if (!failure) failure = std::current_exception();
    }
    if (failure) {
        try {
            // An exception_ptr does not give access to its message, so the exception is thrown
            // once more and caught right here to read it.
            std::rethrow_exception(failure);
        } catch (const std::exception& e) {
            platform::ui::MessageDlg(platform::Format(SStateNotSaved, {std::string(e.what())}),
                                     platform::ui::TMsgDlgType::mtError, platform::ui::mbOK, this);
        }
    }
    event->accept();
}

// ---- the menus ----

QAction* TDravonaApp::Action(const std::string& name) const { return menus_->Action(name); }

QMenu* TDravonaApp::Menu(const std::string& name) const { return menus_->Menu(name); }

// Chooses between the two popups and connects the chosen one. It is called again after each drag
// and so has to work when repeated.
void TDravonaApp::SetDreamListPopup(bool advanced) {
    QMenu* popup = Menu(advanced ? "AdvancedDreamListPopup" : "SimpleDreamListPopup");
    // Makes the list emit a signal instead of opening a menu itself, and also lifts the
    // NoContextMenu policy set during a description drag.
    form_.DreamList->setContextMenuPolicy(Qt::CustomContextMenu);
    // The earlier connection has to go first. Otherwise a second call would leave two handlers,
    // and one right click would open a popup twice or open both kinds.
    QObject::disconnect(form_.DreamList, &QWidget::customContextMenuRequested, nullptr, nullptr);
    QObject::connect(form_.DreamList, &QWidget::customContextMenuRequested, this,
                     [this, popup](const QPoint& p) { popup->popup(form_.DreamList->mapToGlobal(p)); });
    form_.DreamList->setProperty("PopupMenu", popup->objectName());
}

void TDravonaApp::ContextUpdate() {
    // Can be called while the constructor is still at work, before contexts_ exists; such a call
    // does nothing.
    if (contexts_) contexts_->ContextUpdate();
}

void TDravonaApp::UpdateSpellCheckItem() {
    platform::TStringList languages;
    int defaultLanguage = 0;
    journal::TDefLang::ReadLanguages(modules_.LocalFolder->MainIniFile(), languages, defaultLanguage);
    bool english = false;
    // Stops at the first match. The name must be exactly "ENGLISH" in capitals.
    for (int i = 0; i < languages.Count() && !english; ++i) english = languages.Strings(i) == "ENGLISH";
    Action("SpellCheck1")->setEnabled(english);
    Action("SpellCheck1")->setVisible(english);
}

// ---- journal::IMainWindowServices ----

void TDravonaApp::EnableDreamEditors(bool enable) {
    form_.DBMemo1a->setEnabled(enable);
    form_.DBMemo2a->setEnabled(enable);
}

void TDravonaApp::EnableDiaryEditor(bool enable) { form_.DBMemo3->setEnabled(enable); }

void TDravonaApp::SetHelpPanelText(const std::string& text) { form_.HelpPanel->setText(ToQString(" " + text)); }

void TDravonaApp::SetScalesPanelText(const std::string& text) {
    form_.ScalesPanel->setText(ToQString(" " + text));
    form_.ScalesPanel->setToolTip(ToQString(text));
}

void TDravonaApp::EnterGuestMode() {
    for (const char* name : {"CharacterWizard1", "EmotionWizard1", "LocationWizard1", "InteractionsWizard1"})
        Action(name)->setEnabled(false);
}

void TDravonaApp::UpdateYearsBox() {
    if (!modules_.DreamModule) return;
    const platform::TStrings& years = modules_.DreamModule->GetYears();
    // With fewer than three lines the panel is hidden, and both the list and the filter stay as
    // they were.
    form_.YearsPanel->setVisible(years.Count() >= 3);
    if (years.Count() < 3) return;
    {
        // Filled quietly: the filter follows once, for the newest year.
        const QSignalBlocker quiet(form_.YearsBox);
        form_.YearsBox->clear();
        for (int i = 0; i < years.Count(); ++i) form_.YearsBox->addItem(ToQString(years.Strings(i)));
        // Selected while the list holds just the years, so the last row is the newest. For 2019,
        // 2020 and 2021 that is row 2, and "All" then follows as row 3 without moving the
        // selection.
        form_.YearsBox->setCurrentRow(years.Count() - 1);
        form_.YearsBox->addItem("All");
    }
    // The signal that normally sets the filter was blocked during the filling, so the handler is
    // called once by hand.
    commands_->Pages().YearsBoxClick();
}

std::string TDravonaApp::SearchText() { return form_.SearchEdit->Text(); }

void TDravonaApp::CloseMainWindow() { close(); }

// ---- the window as the command groups see it ----

TCodingWizards TDravonaApp::Wizards() {
    // These are plain pointers taken at the moment of the call, and a wizard that has not been
    // made yet is null.
    return {modules_.CharacterWizard.get(), modules_.EmotionWizard.get(), modules_.ObjectWizard.get(),
            modules_.SocialWizard.get()};
}

void TDravonaApp::LogAction(const std::string& text) { modules_.PondLog->LogAction(text); }

platform::ui::THTMLView& TDravonaApp::Viewer(TViewerKind kind) {
    return kind == TViewerKind::Dream ? *form_.DreamViewer : *form_.MorveViewer;
}

IEditCommands& TDravonaApp::EditCommands() { return *editCommands_; }

const std::string& TDravonaApp::LayoutIniFile() { return modules_.LocalFolder->MainIniFile(); }

void TDravonaApp::FlipDescriptionLists() {
    layout_->FlipDescriptionLists();
    // Told after the flip, so the contexts find the panel in its new state.
    contexts_->PanelChanged(form_.DescriptionListsPanel);
}

// The cast is unchecked, so the order of the enumeration has to match the pages of the notebook.
TNotebookPage TDravonaApp::NotebookPage() { return static_cast<TNotebookPage>(form_.MainNotebook->currentIndex()); }

void TDravonaApp::ShowTab(int tab) { form_.MainTabSet->SetTabIndex(tab); }

void TDravonaApp::ShowTabPage(int tab) {
    // Tabs 0 and 1 share the first main page and differ in the inner notebook; tabs 2 and 3 have
    // main pages of their own. Another number changes nothing. Only the pages move here, while
    // ShowTab moves the tab itself.
    switch (tab) {
        case 0:
            form_.MainNotebook->setCurrentIndex(0);
            form_.DreamNotebook->setCurrentIndex(0);
            break;
        case 1:
            form_.MainNotebook->setCurrentIndex(0);
            form_.DreamNotebook->setCurrentIndex(1);
            break;
        case 2:
            form_.MainNotebook->setCurrentIndex(1);
            form_.DreamNotebook->setCurrentIndex(0);
            break;
        case 3:
            form_.MainNotebook->setCurrentIndex(2);
            break;
        default:
            break;
    }
}

TFocusArea TDravonaApp::FocusArea(QWidget* widget) {
    // Climbs from the focused widget, since the focus can sit on a child such as a viewport, and
    // stops at this window. No focus at all, or a widget not listed below, counts as Other.
    for (QWidget* w = widget; w != nullptr && w != this; w = w->parentWidget()) {
        if (w == form_.DBMemo1a || w == form_.DBMemo2a || w == form_.DBMemo3) return TFocusArea::Editor;
        if (w == form_.DreamViewer || w == form_.MorveViewer) return TFocusArea::Viewer;
        if (w == form_.SearchEdit) return TFocusArea::SearchBox;
        if (w == form_.DreamList || w == form_.DreamToc || w == form_.MethodBox || w == form_.DreamGrid ||
            w == form_.YearsBox || w == form_.DiaryToc || w == form_.MainTabSet || w == form_.DiaryGrid)
            return TFocusArea::List;
    }
    return TFocusArea::Other;
}

bool TDravonaApp::SearchBoxHasSelection() { return form_.SearchEdit->hasSelectedText(); }

std::optional<std::string> TDravonaApp::SelectedYear() {
    // Nothing is returned while no line is chosen. The line "All" comes back as its text, so the
    // caller has to tell it from a year.
    if (form_.YearsBox->currentItem() == nullptr) return std::nullopt;
    return platform::ui::FromQString(form_.YearsBox->currentItem()->text());
}

std::vector<std::int32_t> TDravonaApp::SelectedEntries(bool diary) {
    std::vector<std::int32_t> ids;
    (diary ? form_.DiaryGrid : form_.DreamGrid)->GetSelected(&ids);
    return ids;
}

void TDravonaApp::ShowStyleButtons(bool bold, bool italic, bool underline) {
    // Follows the order of kStyleButtons, with the Normal button never held down. Bold with italic
    // gives false, true, true, false.
    const bool down[] = {false, bold, italic, underline};
    for (int style = 0; style < 4; ++style)
        if (auto* button = findChild<QAbstractButton*>(kStyleButtons[style])) button->setChecked(down[style]);
}

bool TDravonaApp::DiaryShown() { return NotebookPage() == TNotebookPage::Diary; }

void TDravonaApp::SetSearchButtonDown(bool down) {
    auto* button = findChild<QAbstractButton*>("SearchBtn");
    // Setting the state from code emits no clicked signal, so this does not start another search.
    button->setChecked(down);
    // Held down, it is drawn at once: a search that does not turn the event loop shows it too.
    // Released, the search has ended and the event loop draws it with the list it found, in the
    // same paint (drawn at once, it cost the search a paint and a round trip to the display).
    if (down)
        button->repaint();
    else
        button->update();
}

void TDravonaApp::EnterSearch() { form_.SearchEdit->EnterSearch(); }

void TDravonaApp::SetSearchActive(bool active) {
    findChild<QWidget*>("SearchImage")->setVisible(active);
    findChild<QWidget*>("ResetBtn")->setEnabled(active);
}

void TDravonaApp::SetColors(platform::TColor panelColor, platform::TColor editorColor) {
    form_.SetColors(panelColor, editorColor);
}

void TDravonaApp::RestoreFonts() {
    // QFontInfo tells which font the system really uses, while font() only holds what was asked
    // for.
    const QFontInfo own(font());
    form_.ApplyFonts(
        ReadFontSettings(modules_.LocalFolder->MainIniFile(), platform::ui::FromQString(own.family()), own.pointSize()));
}

// ---- the journal data module's operations, as the command groups ask for them ----

bool TDravonaApp::HiddenExcluded() { return modules_.DreamModule && modules_.DreamModule->HiddenExcluded(); }

// The module is tested first, so the table is not touched before the journal is open.
bool TDravonaApp::HasDreams() { return modules_.DreamModule && !modules_.DreamModule->DreamTable().IsEmpty(); }

std::int32_t TDravonaApp::DreamLanguage() {
    // Reads the current record without testing the module, so callers ask HasDreams first. The
    // same holds for CurrentDreamID.
    return modules_.DreamModule->DreamTable().FieldByName("LanguageID")->AsInteger();
}

std::int32_t TDravonaApp::CurrentDreamID() {
    return modules_.DreamModule->DreamTable().FieldByName("JournalID")->AsInteger();
}

void TDravonaApp::ShowDreamDescription() {
    if (modules_.DreamModule) modules_.DreamModule->ShowDreamDescription();
}

// This and the other plain forwards below expect an open journal, because they use the module
// pointer untested.
void TDravonaApp::SetDescriptionPageActive(bool active) { modules_.DreamModule->SetDescriptionPageActive(active); }

void TDravonaApp::SaveDescriptionChapter() { modules_.DreamModule->DreamSerial().SaveCurrentItem(); }

void TDravonaApp::ShowStatusTexts(bool dreams) { modules_.DreamModule->ShowStatusTexts(dreams); }

void TDravonaApp::SetYearFilter(std::int32_t year) { modules_.DreamModule->SetYearFilter(year); }

void TDravonaApp::RefreshThemes() {
    engine::TStrataTable& themes = modules_.DreamModule->ThemeTable();
    // Only an open table is read again; a closed one is left closed.
    if (themes.Active()) themes.Refresh();
}

journal::TCustomSerialDBControl& TDravonaApp::ChapterSerial(TEditorKind kind) {
    switch (kind) {
        case TEditorKind::Analysis: return modules_.DreamModule->AnalysisSerial();
        case TEditorKind::Diary: return modules_.DreamModule->DiarySerial();
        // Leaves the switch for the return below it, so the description's serial control is also
        // the answer for a value outside the enumeration.
        case TEditorKind::Description: break;
    }
    return modules_.DreamModule->DreamSerial();
}

std::int32_t TDravonaApp::FindThemeID(const std::string& name) { return modules_.DreamModule->FindThemeID(name); }

std::int32_t TDravonaApp::JournalLanguage() { return modules_.DreamModule->CurrentLanguage(); }

// Reports 0 while there is no journal module.
std::int32_t TDravonaApp::YearFilter() { return modules_.DreamModule ? modules_.DreamModule->YearFilter() : 0; }

void TDravonaApp::SaveAll() {
    // Called before the journal is open, this has nothing to save and returns quietly.
    if (modules_.DreamModule) modules_.DreamModule->SaveAll();
}

void TDravonaApp::CancelAll() { modules_.DreamModule->CancelAll(); }

// The module takes a flag for the diary where the command groups use a kind; this forward and its
// neighbours translate between the two.
bool TDravonaApp::HasEntries(TEntryKind kind) { return modules_.DreamModule->HasEntries(kind == TEntryKind::Diary); }

bool TDravonaApp::EntryHasDate(TEntryKind kind) { return modules_.DreamModule->EntryHasDate(kind == TEntryKind::Diary); }

std::int32_t TDravonaApp::EntryLanguageID(TEntryKind kind) {
    return modules_.DreamModule->EntryLanguageID(kind == TEntryKind::Diary);
}

bool TDravonaApp::AddEntry(TEntryKind kind, const std::function<bool()>& confirm) {
    return modules_.DreamModule->AddEntry(kind == TEntryKind::Diary, confirm);
}

void TDravonaApp::EditEntryRecord(TEntryKind kind) {
    if (kind == TEntryKind::Dream)
        modules_.DreamModule->EditDream();
    else
        modules_.DreamModule->EditDiary();
}

void TDravonaApp::StoreEntryTitle(TEntryKind kind) {
    if (kind == TEntryKind::Dream)
        modules_.DreamModule->StoreDreamTitle();
    else
        modules_.DreamModule->StoreDiaryTitle();
}

void TDravonaApp::HideCurrentDream() { modules_.DreamModule->HideCurrentDream(); }

std::unique_ptr<IEntryDialog> TDravonaApp::EntryDialog(TEntryKind kind) {
    // Each call makes a new dialog, owned by the wrapper that the caller receives. The module is
    // passed by reference and must outlive the dialog.
    if (kind == TEntryKind::Dream) return std::make_unique<TJournalEntryDialog<journal::TDreamDlg>>(*modules_.DreamModule, this);
    return std::make_unique<TJournalEntryDialog<journal::TJournalDlg>>(*modules_.DreamModule, this);
}

void TDravonaApp::ReadJournalLanguage(const std::string& iniFile) {
    // Before the journal is open the request is dropped.
    if (modules_.DreamModule) modules_.DreamModule->ReadLanguage(iniFile);
}

}  // namespace mainapp
