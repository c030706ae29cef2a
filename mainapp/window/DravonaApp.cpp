#include "mainapp/window/DravonaApp.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFontInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QScreen>
#include <QSplitter>
#include <QStackedWidget>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>

#include "controls/DreamList.h"
#include "controls/HintEdit.h"
#include "controls/IntelliList.h"
#include "controls/TextureTabSet.h"
#include "controls/ViewGridPanel.h"
#include "journal/DreamModule.h"
#include "journal/LabelModule.h"
#include "journal/PondLog.h"
#include "journal/Utilities.h"
#include "journal/analysis/TypeModule.h"
#include "journal/dialogs/ChapterListAdapter.h"
#include "journal/dialogs/GridCanvas.h"
#include "journal/dialogs/HallWizard.h"
#include "journal/dictionary/SymbolModule.h"
#include "journal/dictionary/TitleModule.h"
#include "journal/shared/DefLang.h"
#include "journal/shared/Folders.h"
#include "journal/shared/Mediators.h"
#include "mainapp/commands/SearchBox.h"
#include "mainapp/dialogs/ExportPreviewForm.h"
#include "mainapp/editor/DravRichText.h"
#include "mainapp/editor/EditMediator.h"
#include "mainapp/editor/NavMediator.h"
#include "mainapp/export/SymbolExplainer.h"
#include "mainapp/menus/ClipboardKeys.h"
#include "mainapp/menus/MainMenus.h"
#include "mainapp/startup/AppState.h"
#include "mainapp/startup/PasswordChecker.h"
#include "mainapp/startup/TimerAdapter.h"
#include "mainapp/window/CodingDrags.h"
#include "mainapp/window/WindowContexts.h"
#include "platform/core/Color.h"
#include "platform/core/FileSystem.h"
#include "platform/core/Paths.h"
#include "platform/core/RegionalSettings.h"
#include "platform/ui/Application.h"
#include "platform/ui/HTMLView.h"
#include "platform/ui/MessageDialogs.h"
#include "platform/ui/Palette.h"
#include "platform/ui/QtText.h"
#include "platform/ui/Resources.h"
#include "search/SearchMediators.h"
#include "search/ui/MakeProgress.h"

namespace mainapp {

using platform::ui::Guarded;
using platform::ui::ToQString;

TDravonaApp::TDravonaApp(std::vector<std::string> commandLineFiles)
    : commandLineFiles_(std::move(commandLineFiles)),
      commandTable_([this](const std::string& text) { pondLog_->LogAction(text); }) {
    setObjectName("DravonaApp");
    setWindowTitle("Dravona");
    pondLog_ = std::make_unique<journal::TPondLog>();
    globalFolder_ = std::make_unique<journal::TGlobalFolder>();
    localFolder_ = std::make_unique<journal::TLocalFolder>();
    form_.Build(*this);
    form_.MainTabSet->OnTabSwitch = [this](QObject*, int oldTab, int newTab) { MainTabSetTabSwitch(oldTab, newTab); };
    QObject::connect(form_.YearsBox, &QListWidget::itemClicked, this, Guarded([this] { YearsBoxClick(); }));
    menus_ = std::make_unique<TMainMenus>(
        *this, [this](const std::string& name) { RunCommand(name); },
        [this](journal::TMenuClick click, std::int32_t tag, const std::string& caption) {
            JournalItemClick(click, tag, caption);
        });
    form_.DreamGrid->setContextMenuPolicy(Qt::DefaultContextMenu);
    SetDreamListPopup(false);
    commandTable_.Allowed = [this](const std::string& name) { return CommandAllowed(name); };
    AddWindowCommands(commandTable_);
    AddPageCommands(commandTable_);
    AddToolCommands(commandTable_);
    AddLabelCommands(commandTable_);
    WirePageHandlers();
    OnJournalItem = [this](journal::TMenuClick click, std::int32_t tag, const std::string& caption) {
        RunJournalItem(click, tag, caption);
    };
    Action("SpellCheck1")->setVisible(false);
    Action("Password1")->setVisible(false);
    WireSearchBox();
    showTourAtStartup_ = true;
    LoadBrowseCursor();
    contexts_ = std::make_unique<TWindowContexts>(*this);
    codingDrags_ = new TCodingDrags(*this);
}

void TDravonaApp::LoadBrowseCursor() {
    const QImage picture = platform::ui::LoadResourceImage("BROWSECURSOR");
    if (!picture.isNull()) browseCursor_ = QCursor(QPixmap::fromImage(picture), 1, 1);
}

TDravonaApp::~TDravonaApp() {
    QObject::disconnect(qApp, &QApplication::focusChanged, this, nullptr);
    journal::Services() = journal::TJournalServices{};
    DisconnectSearchBox();
    labelModule_.reset();
    socialWizard_.reset();
    objectWizard_.reset();
    emotionWizard_.reset();
    characterWizard_.reset();
    // Qt frees the editors with the window, after the journal module: they forget its serial
    // controls first.
    for (editor::TDravRichText* editor : {form_.DBMemo1a, form_.DBMemo2a, form_.DBMemo3}) {
        editor->EditMediator().SetSerialDB(nullptr);
        editor->NavMediator().SetSerialDB(nullptr);
    }
    // The journal module unbinds the mediators as it goes; they go after it.
    dreamModule_.reset();
    if (searchMediator_ && journal::SearchMediator() == searchMediator_.get()) journal::SetSearchMediator(nullptr);
    if (indexMediator_ && journal::IndexMediator() == indexMediator_.get()) journal::SetIndexMediator(nullptr);
    searchMediator_.reset();
    indexMediator_.reset();
    makeProgress_.reset();
    if (typeModule_) journal::UnbindTypeModule();
    typeModule_.reset();
    symbolModule_.reset();
    titleModule_.reset();
}

QAction* TDravonaApp::Action(const std::string& name) const { return menus_->Action(name); }

QMenu* TDravonaApp::Menu(const std::string& name) const { return menus_->Menu(name); }

void TDravonaApp::RunCommand(const std::string& name) { commandTable_.Run(name); }

void TDravonaApp::AddWindowCommands(TCommandTable& table) {
    table.Add("Exit1", [this] { close(); });
    table.Add("AdvancedMode1", [this] { AdvancedMode1Click(); });
    // The check mark is the setting; Qt has already toggled it.
    table.Add("ConfirmSymbolDropping1", [] {});
    table.Add("Backup1", [this] { Backup1Click(); });
    table.Add("Export1", [this] { Export1Click(false); });
    table.Add("Print1", [this] { Export1Click(true); });
    for (const char* name : {"Cut1", "Copy1", "Paste1", "SelectAll1"})
        table.Add(name, [name] { RouteClipboardCommand(name, QApplication::focusWidget()); });
    // These write their action text only when they act.
    for (const char* name : {"InsertPicture1", "InsertSound1", "CreatePicture1"})
        table.AddSelfLogging(name, [this, name] { codingDrags_->RunCommand(name); });
}

void TDravonaApp::JournalItemClick(journal::TMenuClick click, std::int32_t tag, const std::string& caption) {
    const char* action = nullptr;
    switch (click) {
        case journal::TMenuClick::AnalysisField:
            action = "Add analysis field";
            break;
        case journal::TMenuClick::DiaryField:
            action = "Add diary field";
            break;
        case journal::TMenuClick::CustomLabel:
            action = "Add custom label";
            break;
        case journal::TMenuClick::LabelValues:
            action = "Edit label values";
            break;
        case journal::TMenuClick::None:
            return;
    }
    pondLog_->LogAction(action);
    if (OnJournalItem) OnJournalItem(click, tag, caption);
}

void TDravonaApp::SetColors(platform::TColor panelColor, platform::TColor editorColor) {
    form_.SetColors(panelColor, editorColor);
}

void TDravonaApp::RestoreFonts() {
    const QFontInfo own(font());
    form_.ApplyFonts(
        ReadFontSettings(localFolder_->MainIniFile(), platform::ui::FromQString(own.family()), own.pointSize()));
}

void TDravonaApp::AdvancedMode1Click() {
    QAction* mode = Action("AdvancedMode1");
    // Called from the menu, Qt toggled the check already; from the restore it has not.
    const bool advanced = mode->isChecked();
    for (const char* name : {"Label1", "LabelCategories1", "LabelValues1"}) Action(name)->setVisible(advanced);
    SetDreamListPopup(advanced);
    ContextUpdate();
}

void TDravonaApp::Backup1Click() {
    if (dreamModule_) dreamModule_->SaveAll();
}

void TDravonaApp::Export1Click(bool print) {
    if (!dreamModule_) return;
    // Unsaved text would be missing, and a pending edit's record lock would fail the export's
    // table lock.
    dreamModule_->SaveAll();
    TPreviewFolders folders;
    folders.Journal = localFolder_->Journal();
    folders.Labels = localFolder_->Labels();
    folders.Pictures = localFolder_->Pictures();
    folders.MainIniFile = localFolder_->MainIniFile();
    folders.AddressFile = localFolder_->AddressFile();
    std::unique_ptr<exporting::TSymbolModuleExplainer> explainer;
    if (symbolModule_) explainer = std::make_unique<exporting::TSymbolModuleExplainer>(*symbolModule_);
    auto preview = std::make_unique<TExportPreviewForm>(folders, explainer.get(), this);
    preview->Prepare(platform::ExtractFilePath(localFolder_->MainIniFile()) + "DocStyles.ini");
    std::vector<std::int32_t> ids;
    const bool diary = form_.MainNotebook->currentIndex() == 2;  // the Journal tab's page
    (diary ? form_.DiaryGrid : form_.DreamGrid)->GetSelected(&ids);
    preview->SetEntries(std::move(ids), !diary);
    if (print)
        preview->Print1Click();
    else
        preview->exec();
}

void TDravonaApp::SetDreamListPopup(bool advanced) {
    QMenu* popup = Menu(advanced ? "AdvancedDreamListPopup" : "SimpleDreamListPopup");
    form_.DreamList->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::disconnect(form_.DreamList, &QWidget::customContextMenuRequested, nullptr, nullptr);
    QObject::connect(form_.DreamList, &QWidget::customContextMenuRequested, this,
                     [this, popup](const QPoint& p) { popup->popup(form_.DreamList->mapToGlobal(p)); });
    form_.DreamList->setProperty("PopupMenu", popup->objectName());
}

void TDravonaApp::EnableDreamEditors(bool enable) {
    form_.DBMemo1a->setEnabled(enable);
    form_.DBMemo2a->setEnabled(enable);
}

void TDravonaApp::EnableDiaryEditor(bool enable) { form_.DBMemo3->setEnabled(enable); }

void TDravonaApp::SetHelpPanelText(const std::string& text) { form_.HelpPanel->setText(ToQString(" " + text)); }

void TDravonaApp::SetScalesPanelText(const std::string& text) { form_.ScalesPanel->setText(ToQString(" " + text)); }

std::string TDravonaApp::SearchText() { return platform::ui::FromQString(form_.SearchEdit->text()); }

void TDravonaApp::CloseMainWindow() { close(); }

void TDravonaApp::UpdateYearsBox() {
    if (!dreamModule_) return;
    const platform::TStrings& years = dreamModule_->GetYears();
    form_.YearsPanel->setVisible(years.Count() >= 3);
    if (years.Count() < 3) return;
    form_.YearsBox->clear();
    for (int i = 0; i < years.Count(); ++i) form_.YearsBox->addItem(ToQString(years.Strings(i)));
    form_.YearsBox->setCurrentRow(years.Count() - 1);
    form_.YearsBox->addItem("All");
    YearsBoxClick();
}

void TDravonaApp::YearsBoxClick() {
    if (!dreamModule_ || form_.YearsBox->currentItem() == nullptr) return;
    const std::string text = platform::ui::FromQString(form_.YearsBox->currentItem()->text());
    const bool digits = !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
    dreamModule_->SetYearFilter(digits ? std::stoi(text) : 0);
}

void TDravonaApp::HideDescriptionLists() { form_.DescriptionListsPanel->setVisible(false); }

void TDravonaApp::HideAnalysisLists() { form_.NotesListPanel->setVisible(false); }

void TDravonaApp::UpdateSpellCheckItem() {
    platform::TStringList languages;
    int defaultLanguage = 0;
    journal::TDefLang::ReadLanguages(localFolder_->MainIniFile(), languages, defaultLanguage);
    bool english = false;
    for (int i = 0; i < languages.Count() && !english; ++i) english = languages.Strings(i) == "ENGLISH";
    Action("SpellCheck1")->setEnabled(english);
    Action("SpellCheck1")->setVisible(english);
}

void TDravonaApp::FillExerciseList() {
    platform::TStringList list;
    journal::ListMethodFolders(list, globalFolder_->DreamExercise());
    form_.MethodBox->clear();
    for (int i = 0; i < list.Count(); ++i) {
        auto* item = new QListWidgetItem(ToQString(list.Strings(i)), form_.MethodBox);
        // 1 when the exercise has a framework to drag into the analysis.
        item->setData(Qt::UserRole, platform::IdFromObject(list.Objects(i)));
    }
}

void TDravonaApp::SetPictureFolder() { form_.SetPictureFolder(localFolder_->Pictures()); }

void TDravonaApp::ShowDreamPage() {
    if (!symbolModule_) return;
    platform::TMemoryStream& page = symbolModule_->DreamPage();
    // The dream's pictures are files of the Pictures folder.
    form_.DreamViewer->LoadFromString(std::string(static_cast<const char*>(page.Memory()), page.Size()),
                                 localFolder_->Pictures());
    if (QWidget* cut = findChild<QWidget*>("CutBtn")) cut->setEnabled(false);
}

void TDravonaApp::ShowDictionaryPage() {
    if (!symbolModule_) return;
    platform::TMemoryStream& page = symbolModule_->DictionaryPage();
    form_.MorveViewer->LoadFromString(std::string(static_cast<const char*>(page.Memory()), page.Size()));
}

void TDravonaApp::MainTabSetTabSwitch(int oldTab, int newTab) {
    if (!dreamModule_) return;
    if (ContextSwitchPage) ContextSwitchPage(oldTab, newTab);
    dreamModule_->SetDescriptionPageActive(false);
    switch (newTab) {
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
            QCoreApplication::processEvents();
            dreamModule_->DreamSerial().SaveCurrentItem();
            dreamModule_->SetDescriptionPageActive(true);
            dreamModule_->ShowDreamDescription();
            break;
        case 3:
            form_.MainNotebook->setCurrentIndex(2);
            break;
        default:
            break;
    }
    if (newTab == 3)
        dreamModule_->ShowStatusTexts(false);
    else if (oldTab == 3)
        dreamModule_->ShowStatusTexts(true);
}

void TDravonaApp::SaveApplicationState() {
    // Nothing is written before the state was restored: a close during start-up keeps the
    // stored state as it was.
    if (!restored_ || startingUp_ || localFolder_->MainIniFile().empty()) return;
    TWindowSettings s;
    const Qt::WindowStates state = windowState();
    s.WindowState = state & Qt::WindowMaximized ? 2 : state & Qt::WindowMinimized ? 1 : 0;
    const QRect bounds = s.WindowState == 0 ? frameGeometry() : normalGeometry();
    s.Left = bounds.left();
    s.Top = bounds.top();
    s.Width = geometry().width();
    s.Height = geometry().height();
    s.Advanced = Action("AdvancedMode1")->isChecked();
    s.ConfirmSymbolDrop = Action("ConfirmSymbolDropping1")->isChecked();
    s.DescriptionsLists = !form_.DescriptionListsPanel->isHidden();
    s.AnalysisLists = !form_.NotesListPanel->isHidden();
    WriteWindowSettings(localFolder_->MainIniFile(), s);
    form_.DreamGrid->SaveLayout(localFolder_->MainIniFile());
    form_.DiaryGrid->SaveLayout(localFolder_->MainIniFile());
}

void TDravonaApp::closeEvent(QCloseEvent* event) {
    try {
        if (dreamModule_ && !startingUp_) dreamModule_->SaveAll();
        SaveApplicationState();
        if (restored_ && !startingUp_) contexts_->SaveLayout();
    } catch (const std::exception& e) {
        // The edits could not be kept: the window stays open so that nothing is lost.
        platform::ui::TApplication::ShowException(e);
        event->ignore();
        return;
    }
    event->accept();
}

void TDravonaApp::RestoreWindowSettings() {
    const QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry() : QRect(0, 0, 1024, 768);
    const TWindowSettings s = ReadWindowSettings(localFolder_->MainIniFile(), screen.width(), screen.height(),
                                                 showTourAtStartup_, Action("AdvancedMode1")->isChecked(),
                                                 Action("ConfirmSymbolDropping1")->isChecked());
    move(s.Left, s.Top);
    resize(s.Width, s.Height);
    if (s.WindowState == 2) setWindowState(Qt::WindowMaximized);
    else if (s.WindowState == 1) setWindowState(Qt::WindowMinimized);
    contexts_->RememberWindowState();
    if (!s.DescriptionsLists) HideDescriptionLists();
    if (!s.AnalysisLists) HideAnalysisLists();
    showTourAtStartup_ = s.Demo;
    if (s.Advanced) {
        Action("AdvancedMode1")->setChecked(!Action("AdvancedMode1")->isChecked());
        AdvancedMode1Click();
    }
    Action("ConfirmSymbolDropping1")->setChecked(s.ConfirmSymbolDrop);
    form_.DreamGrid->LoadLayout(localFolder_->MainIniFile());
    form_.DiaryGrid->LoadLayout(localFolder_->MainIniFile());
    FillExerciseList();
    form_.MainTabSet->SetTabIndex(0);
    restored_ = true;
}

}  // namespace mainapp
