#pragma once
// TDravonaApp: the main program's window ("Dravona"). It hosts all journal work: the tool bar
// with the search box, four pages behind the textured tab strip, the dream and diary grids, the
// three editors, the analysis list, the two HTML viewers, the status panels and the menus.
// Every widget carries its component name as objectName, so tests and the journal find it.
//
// The window is also the journal's view of the main window (journal::IMainWindowServices). It
// owns the program-wide objects made at creation (action log, folder models); the data modules
// made by the state restore belong to it too and live until it goes.
//
// Every menu command runs through the command table (mainapp/commands/CommandTable.h), which
// writes its action text to the action log first.

#include <QCursor>
#include <QIcon>
#include <QMainWindow>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "journal/JournalServices.h"
#include "mainapp/commands/CommandTable.h"
#include "mainapp/commands/MainCommands.h"
#include "mainapp/window/JournalModules.h"
#include "mainapp/window/MainForm.h"
#include "platform/core/Color.h"
#include "platform/core/StringList.h"

class QAction;
class QDialog;
class QLabel;
class QMenu;
class QSplitter;
class QStackedWidget;
class QTextEdit;
class QListWidget;
class QWidget;

namespace controls {
class TTextureTabSet;
class TViewGridPanel;
class TDreamList;
class TIntelliList;
class THintEdit;
}  // namespace controls
namespace platform::ui {
class THTMLView;
class TTestDriverLink;
}
namespace mainapp::editor {
class TDravRichText;
}
namespace search {
class TDravIndexMed;
class TDravSearchMed;
}  // namespace search
namespace search::ui {
class TMakeProgress;
}
namespace journal {
class TPondLog;
class TGlobalFolder;
class TLocalFolder;
class TDreamModule;
class TDictBrowseModule;
class TTitleModule;
class TSymbolModule;
class TChapterListAdapter;
class TCustomSerialDBControl;
class TTypeModule;
class TLabelModule;
class TCharacterWizard;
class TEmotionWizard;
class TObjectWizard;
class TSocialWizard;
class TGridCanvas;
}  // namespace journal
namespace platform {
class TField;
}
class QPainter;
class QRect;

namespace mainapp {

class TCodingDrags;
class TPasswordChecker;
class TTimerAdapter;
class TSearchBox;
class ISearchBoxView;
class ISearchJournal;
class ISearchEngine;
class TWindowContexts;
class TMainMenus;

class TDravonaApp : public QMainWindow, public journal::IMainWindowServices, public TMainCommands::IWindow {
public:
    // commandLineFiles: the file arguments of the command line, in order.
    explicit TDravonaApp(std::vector<std::string> commandLineFiles = {});
    ~TDravonaApp() override;

    // Runs the start-up; true when a user was chosen. The journal data module may still be
    // missing (the journal did not open): then the program ends without showing the window.
    bool Startup();
    journal::TDreamModule* DreamModule() override { return modules_.DreamModule.get(); }
    journal::TSymbolModule* SymbolModule() override { return modules_.SymbolModule.get(); }
    bool StartingUp() const noexcept { return startingUp_; }
    const QCursor& BrowseCursor() const noexcept { return browseCursor_; }
    // Tells a listening test driver the window's id; the program block calls it once shown.
    void NotifyShown();
    // The window's own answers on a test driver's link: the status line, the rows the lists
    // show with their search marks, the search state and the symbol page (LinkAnswers.cpp).
    void AddLinkAnswers(platform::ui::TTestDriverLink& link);

    // ---- journal::IMainWindowServices ----
    void EnterGuestMode() override {}
    void EnableDreamEditors(bool enable) override;
    void EnableDiaryEditor(bool enable) override;
    void SetHelpPanelText(const std::string& text) override;
    void SetScalesPanelText(const std::string& text) override;
    void UpdateYearsBox() override;
    std::string SearchText() override;
    void CloseMainWindow() override;

    // ---- services of the window ----
    void HideDescriptionLists();
    void HideAnalysisLists();
    void SetDreamListPopup(bool advanced) override;
    void UpdateSpellCheckItem() override;
    void FillExerciseList();
    void SetPictureFolder();
    void ShowDreamPage();
    void ShowDictionaryPage();

    // The colours of the colouring dialog: the panel colour to the tool bar, the description
    // splitters and panels and the status bar, the editor colour to the description editor and
    // the analysis list. Only that dialog's OK calls it: stored colours are not applied at
    // start-up.
    void SetColors(platform::TColor panelColor, platform::TColor editorColor) override;
    // Applies the four font pairs of the user's [Fonts] (editors, grids, lists, viewers); a
    // missing or unreadable value keeps the window's own font name or size.
    void RestoreFonts() override;

    QAction* Action(const std::string& name) const override;
    QMenu* Menu(const std::string& name) const;
    journal::TPondLog& PondLog() noexcept { return *modules_.PondLog; }
    journal::TLocalFolder& LocalFolder() override { return *modules_.LocalFolder; }
    journal::TGlobalFolder& GlobalFolder() override { return *modules_.GlobalFolder; }
    // The menu contexts, edit-command set, layout keeper and clipboard keys (WindowContexts.h).
    TWindowContexts& Contexts() noexcept { return *contexts_; }
    // The menu commands by name.
    TMainCommands& Commands() noexcept { return *commands_; }

    // ---- the window as the command groups see it ----
    journal::TTitleModule* TitleModule() override { return modules_.TitleModule.get(); }
    TNotebookPage NotebookPage() override;
    void ShowTab(int tab) override;
    editor::TDravRichText& Editor(TEditorKind kind) override { return form_.Editor(kind); }
    void ShowStyleButtons(bool bold, bool italic, bool underline) override;
    QWidget* DialogParent() override { return this; }
    bool HasDreams();
    journal::TLabelModule* LabelModule() override { return modules_.LabelModule.get(); }
    search::TDravSearchMed* SearchMediator() override { return modules_.SearchMediator.get(); }
    platform::TStringList& LabelHolder() override { return modules_.LabelHolder; }
    controls::TDreamList& DreamList() override { return *form_.DreamList; }
    TCodingWizards Wizards() override;
    search::TDravIndexMed* IndexMediator() override { return modules_.IndexMediator.get(); }
    journal::TTypeModule* TypeModule() override { return modules_.TypeModule.get(); }
    platform::ui::THTMLView& Viewer(TViewerKind kind) override;
    QListWidget& ExerciseList() override { return *form_.MethodBox; }
    void LogAction(const std::string& text) override;
    std::vector<std::int32_t> SelectedEntries(bool diary) override;
    bool ShowTourAtStartup() override { return showTourAtStartup_; }

    void ShowTabPage(int tab) override;
    TFocusArea FocusArea(QWidget* widget) override;
    bool SearchBoxHasSelection() override;
    bool DiaryShown() override;
    void SetSearchButtonDown(bool down) override;
    void EnterSearch() override;
    // The search image shows, and the reset button is enabled, exactly while a search result is
    // shown.
    void SetSearchActive(bool active) override;
    std::optional<std::string> SelectedYear() override;
    // Shows or hides the scales and labels lists beside the description; shown, they take
    // exactly their remembered width (and the handle) from the editor.
    void FlipBtn1Click();
    // The Lucid, Incubated and Psi cells of the dream grid; the other cells are the grid's.
    void DreamGridDrawCell(platform::TField* field, const QRect& rect, bool& handled);
    // The check beside a table-of-contents line whose chapter holds text for the entry.
    void TocPaintLineIcon(QWidget* sender, const QRect& rect, QPainter& painter, int chapterNo, int count);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // The search box's events and buttons, at creation.
    void WireSearchBox();
    void RunCommand(const std::string& name);
    void WirePageHandlers();
    void WireFocusHandlers();
    void WirePanelHeads();
    void WireGridHandlers();
    void SaveApplicationState();
    bool RestoreState();
    void RestoreWindowSettings();
    void LoadBrowseCursor();
    // The three editors on the journal's serial controls, their chapters from Chapter.DAT, the
    // tables of contents on the analysis and diary chapters (Editors.cpp).
    void ConnectEditors();

    TJournalModules modules_;  // first made, last gone
    std::vector<std::string> commandLineFiles_;
    std::unique_ptr<TMainCommands> commands_;
    bool startingUp_ = false;
    bool showTourAtStartup_ = true;
    bool restored_ = false;  // the state restore reached the window settings

    std::unique_ptr<TWindowContexts> contexts_;
    std::unique_ptr<journal::TGridCanvas> gridCanvas_;  // the grids' and lists' icons

    std::vector<QIcon> imageList_;  // ImageList: the dream and statistics icons
    QCursor browseCursor_;          // screen cursor 53, the browse cursor
    std::unique_ptr<TMainMenus> menus_;

    TMainForm form_;  // the widgets
};

}  // namespace mainapp
