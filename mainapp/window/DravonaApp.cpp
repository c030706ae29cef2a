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
#include "mainapp/commands/CodingDrags.h"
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
    : commandLineFiles_(std::move(commandLineFiles)) {
    setObjectName("DravonaApp");
    setWindowTitle("Dravona");
    form_.Build(*this);
    menus_ = std::make_unique<TMainMenus>(
        *this, [this](const std::string& name) { RunCommand(name); },
        [this](journal::TMenuClick click, std::int32_t tag, const std::string& caption) {
            commands_->JournalItemClick(click, tag, caption);
        });
    form_.DreamGrid->setContextMenuPolicy(Qt::DefaultContextMenu);
    SetDreamListPopup(false);
    commands_ = std::make_unique<TMainCommands>(*this, *modules_.PondLog);
    TPageCommands& pages = commands_->Pages();
    form_.MainTabSet->OnTabSwitch = [&pages](QObject*, int oldTab, int newTab) { pages.MainTabSetTabSwitch(oldTab, newTab); };
    QObject::connect(form_.YearsBox, &QListWidget::itemClicked, this, Guarded([&pages] { pages.YearsBoxClick(); }));
    WirePageHandlers();
    Action("SpellCheck1")->setVisible(false);
    Action("Password1")->setVisible(false);
    WireSearchBox();
    showTourAtStartup_ = true;
    LoadBrowseCursor();
    contexts_ = std::make_unique<TWindowContexts>(*this);
}

void TDravonaApp::LoadBrowseCursor() {
    const QImage picture = platform::ui::LoadResourceImage("BROWSECURSOR");
    if (!picture.isNull()) browseCursor_ = QCursor(QPixmap::fromImage(picture), 1, 1);
}

TDravonaApp::~TDravonaApp() {
    QObject::disconnect(qApp, &QApplication::focusChanged, this, nullptr);
    journal::Services() = journal::TJournalServices{};
    commands_->DisconnectSearchBox();
    modules_.LabelModule.reset();
    modules_.SocialWizard.reset();
    modules_.ObjectWizard.reset();
    modules_.EmotionWizard.reset();
    modules_.CharacterWizard.reset();
    // Qt frees the editors with the window, after the journal module: they forget its serial
    // controls first.
    for (editor::TDravRichText* editor : {form_.DBMemo1a, form_.DBMemo2a, form_.DBMemo3}) {
        editor->EditMediator().SetSerialDB(nullptr);
        editor->NavMediator().SetSerialDB(nullptr);
    }
    // The journal module unbinds the mediators as it goes; they go after it.
    modules_.DreamModule.reset();
    if (modules_.SearchMediator && journal::SearchMediator() == modules_.SearchMediator.get()) journal::SetSearchMediator(nullptr);
    if (modules_.IndexMediator && journal::IndexMediator() == modules_.IndexMediator.get()) journal::SetIndexMediator(nullptr);
    modules_.SearchMediator.reset();
    modules_.IndexMediator.reset();
    modules_.MakeProgress.reset();
    if (modules_.TypeModule) journal::UnbindTypeModule();
    modules_.TypeModule.reset();
    modules_.SymbolModule.reset();
    modules_.TitleModule.reset();
}

QAction* TDravonaApp::Action(const std::string& name) const { return menus_->Action(name); }

QMenu* TDravonaApp::Menu(const std::string& name) const { return menus_->Menu(name); }

void TDravonaApp::RunCommand(const std::string& name) { commands_->Run(name); }

void TDravonaApp::LogAction(const std::string& text) { modules_.PondLog->LogAction(text); }

platform::ui::THTMLView& TDravonaApp::Viewer(TViewerKind kind) {
    return kind == TViewerKind::Dream ? *form_.DreamViewer : *form_.MorveViewer;
}

TCodingWizards TDravonaApp::Wizards() {
    return {modules_.CharacterWizard.get(), modules_.EmotionWizard.get(), modules_.ObjectWizard.get(),
            modules_.SocialWizard.get()};
}

void TDravonaApp::SetColors(platform::TColor panelColor, platform::TColor editorColor) {
    form_.SetColors(panelColor, editorColor);
}

void TDravonaApp::RestoreFonts() {
    const QFontInfo own(font());
    form_.ApplyFonts(
        ReadFontSettings(modules_.LocalFolder->MainIniFile(), platform::ui::FromQString(own.family()), own.pointSize()));
}

std::vector<std::int32_t> TDravonaApp::SelectedEntries(bool diary) {
    std::vector<std::int32_t> ids;
    (diary ? form_.DiaryGrid : form_.DreamGrid)->GetSelected(&ids);
    return ids;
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

void TDravonaApp::CloseMainWindow() { close(); }

void TDravonaApp::UpdateYearsBox() {
    if (!modules_.DreamModule) return;
    const platform::TStrings& years = modules_.DreamModule->GetYears();
    form_.YearsPanel->setVisible(years.Count() >= 3);
    if (years.Count() < 3) return;
    form_.YearsBox->clear();
    for (int i = 0; i < years.Count(); ++i) form_.YearsBox->addItem(ToQString(years.Strings(i)));
    form_.YearsBox->setCurrentRow(years.Count() - 1);
    form_.YearsBox->addItem("All");
    commands_->Pages().YearsBoxClick();
}

void TDravonaApp::HideDescriptionLists() { form_.DescriptionListsPanel->setVisible(false); }

void TDravonaApp::HideAnalysisLists() { form_.NotesListPanel->setVisible(false); }

void TDravonaApp::UpdateSpellCheckItem() {
    platform::TStringList languages;
    int defaultLanguage = 0;
    journal::TDefLang::ReadLanguages(modules_.LocalFolder->MainIniFile(), languages, defaultLanguage);
    bool english = false;
    for (int i = 0; i < languages.Count() && !english; ++i) english = languages.Strings(i) == "ENGLISH";
    Action("SpellCheck1")->setEnabled(english);
    Action("SpellCheck1")->setVisible(english);
}

void TDravonaApp::FillExerciseList() {
    platform::TStringList list;
    journal::ListMethodFolders(list, modules_.GlobalFolder->DreamExercise());
    form_.MethodBox->clear();
    for (int i = 0; i < list.Count(); ++i) {
        auto* item = new QListWidgetItem(ToQString(list.Strings(i)), form_.MethodBox);
        // 1 when the exercise has a framework to drag into the analysis.
        item->setData(Qt::UserRole, platform::IdFromObject(list.Objects(i)));
    }
}

void TDravonaApp::SetPictureFolder() { form_.SetPictureFolder(modules_.LocalFolder->Pictures()); }

void TDravonaApp::ShowDreamPage() {
    if (!modules_.SymbolModule) return;
    platform::TMemoryStream& page = modules_.SymbolModule->DreamPage();
    // The dream's pictures are files of the Pictures folder.
    form_.DreamViewer->LoadFromString(std::string(static_cast<const char*>(page.Memory()), page.Size()),
                                 modules_.LocalFolder->Pictures());
    if (QWidget* cut = findChild<QWidget*>("CutBtn")) cut->setEnabled(false);
}

void TDravonaApp::ShowDictionaryPage() {
    if (!modules_.SymbolModule) return;
    platform::TMemoryStream& page = modules_.SymbolModule->DictionaryPage();
    form_.MorveViewer->LoadFromString(std::string(static_cast<const char*>(page.Memory()), page.Size()));
}

void TDravonaApp::SaveApplicationState() {
    // Nothing is written before the state was restored: a close during start-up keeps the
    // stored state as it was.
    if (!restored_ || startingUp_ || modules_.LocalFolder->MainIniFile().empty()) return;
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
    WriteWindowSettings(modules_.LocalFolder->MainIniFile(), s);
    form_.DreamGrid->SaveLayout(modules_.LocalFolder->MainIniFile());
    form_.DiaryGrid->SaveLayout(modules_.LocalFolder->MainIniFile());
}

void TDravonaApp::closeEvent(QCloseEvent* event) {
    try {
        if (modules_.DreamModule && !startingUp_) modules_.DreamModule->SaveAll();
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
    const TWindowSettings s = ReadWindowSettings(modules_.LocalFolder->MainIniFile(), screen.width(), screen.height(),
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
        commands_->Settings().AdvancedMode1Click();
    }
    Action("ConfirmSymbolDropping1")->setChecked(s.ConfirmSymbolDrop);
    form_.DreamGrid->LoadLayout(modules_.LocalFolder->MainIniFile());
    form_.DiaryGrid->LoadLayout(modules_.LocalFolder->MainIniFile());
    FillExerciseList();
    form_.MainTabSet->SetTabIndex(0);
    restored_ = true;
}

}  // namespace mainapp
