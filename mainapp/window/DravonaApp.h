#pragma once
// TDravonaApp: the main program's window ("Dravona"). It hosts all journal work: the tool bar
// with the search box, four pages behind the textured tab strip, the dream and diary grids, the
// three editors, the analysis list, the two HTML viewers, the status panels and the menus.
//
// The window keeps the widgets (TMainForm: every widget carries its component name as
// objectName, so tests and the journal find it), the state (TJournalModules: the action log, the
// folder models and the data modules the state restore makes once the user is known) and the
// wiring of its controls. Its commands are TMainCommands' groups; the window is what each group
// sees through the interface it declares (TMainCommands::IWindow), and it is the journal's view
// of the main window (journal::IMainWindowServices). Its parts, the menu contexts
// (WindowContexts.h), the edit-command set (WindowEditCommands.h) and the layout
// (WindowLayout.h), are told what happened; of the window the layout asks only the user's file
// and whether the start-up runs (ILayoutWindow), the edit commands only the journal module.
//
// Every menu command runs through the command table (mainapp/commands/CommandTable.h), which
// writes its action text to the action log first.

#include <QMainWindow>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "journal/JournalServices.h"
#include "mainapp/window/JournalModules.h"
#include "mainapp/window/MainCommands.h"
#include "mainapp/window/MainForm.h"
#include "mainapp/window/WindowLayout.h"

class QAction;
class QMenu;

namespace platform::ui {
class TTestDriverLink;
}

namespace mainapp {

class TEntryIcons;
class TMainMenus;
class TWindowContexts;
class TWindowEditCommands;

// Shown at the close when the window's state or layout could not be written (the error's text
// in %s); the window closes all the same.
inline constexpr const char* SStateNotSaved = "%s\r\nThe window's size, layout and options were not saved.";

class TDravonaApp : public QMainWindow,
                    public journal::IMainWindowServices,
                    public TMainCommands::IWindow,
                    public ILayoutWindow {
public:
    // commandLineFiles: the file arguments of the command line, in order.
    explicit TDravonaApp(std::vector<std::string> commandLineFiles = {});
    ~TDravonaApp() override;

    // Runs the start-up; true when a user was chosen. The journal data module may still be
    // missing (the journal did not open): then the program ends without showing the window.
    bool Startup();
    bool StartingUp() const noexcept override { return startingUp_; }
    // Tells a listening test driver the window's id; the program block calls it once shown.
    void NotifyShown();
    // The window's own answers on a test driver's link (LinkAnswers.h).
    void AddLinkAnswers(platform::ui::TTestDriverLink& link);

    // The menu items and menus by name; nullptr when there is none.
    QAction* Action(const std::string& name) const override;
    QMenu* Menu(const std::string& name) const;
    journal::TPondLog& PondLog() noexcept { return *modules_.PondLog; }
    // The journal data module; nullptr while the journal is not open.
    journal::TDreamModule* DreamModule() noexcept { return modules_.DreamModule.get(); }
    // Test hook: the menu contexts (WindowContexts.h).
    TWindowContexts& Contexts() noexcept { return *contexts_; }
    // The layout keeper wired to the splitters (WindowLayout.h).
    TWindowLayout& Layout() noexcept { return *layout_; }
    // The description's flip button: the scales and labels lists beside the description shown or
    // hidden, and the Context menu following.
    void FlipDescriptionLists();
    // The menu commands by name, and their groups.
    TMainCommands& Commands() noexcept { return *commands_; }

    // ---- journal::IMainWindowServices ----
    // A guest changes nothing of the register, and its wizards list the names of every dream:
    // their menu items are disabled for the run.
    void EnterGuestMode() override;
    void EnableDreamEditors(bool enable) override;
    void EnableDiaryEditor(bool enable) override;
    void SetHelpPanelText(const std::string& text) override;
    void SetScalesPanelText(const std::string& text) override;
    // The years box: with 3 or more years, the years, then "All"; the newest selected.
    void UpdateYearsBox() override;
    std::string SearchText() override;
    void CloseMainWindow() override;

    // ---- the window as the command groups see it (TMainCommands::IWindow) ----
    // The journal data module's operations, forwarded to it. Those the groups' interfaces do not
    // restrict to an open journal do nothing without the module, or answer as for an empty one.
    bool JournalOpen() override { return modules_.DreamModule != nullptr; }
    bool HiddenExcluded() override;
    bool HasDreams() override;
    std::int32_t CurrentDreamID() override;
    std::int32_t FindThemeID(const std::string& name) override;
    void ShowDreamDescription() override;
    void SetDescriptionPageActive(bool active) override;
    void SaveDescriptionChapter() override;
    void ShowStatusTexts(bool dreams) override;
    void SetYearFilter(std::int32_t year) override;
    void RefreshThemes() override;
    journal::TCustomSerialDBControl& ChapterSerial(TEditorKind kind) override;
    std::int32_t DreamLanguage() override;
    std::int32_t JournalLanguage() override;
    void SaveAll() override;
    void CancelAll() override;
    bool HasEntries(TEntryKind kind) override;
    bool EntryHasDate(TEntryKind kind) override;
    std::int32_t EntryLanguageID(TEntryKind kind) override;
    bool AddEntry(TEntryKind kind, const std::function<bool()>& confirm) override;
    void EditEntryRecord(TEntryKind kind) override;
    void StoreEntryTitle(TEntryKind kind) override;
    void HideCurrentDream() override;
    std::unique_ptr<IEntryDialog> EntryDialog(TEntryKind kind) override;
    std::int32_t YearFilter() override;
    void ReadJournalLanguage(const std::string& iniFile) override;
    journal::TTitleModule* TitleModule() override { return modules_.TitleModule.get(); }
    journal::TSymbolModule* SymbolModule() override { return modules_.SymbolModule.get(); }
    journal::TTypeModule* TypeModule() override { return modules_.TypeModule.get(); }
    journal::TLabelModule* LabelModule() override { return modules_.LabelModule.get(); }
    search::TDravIndexMed* IndexMediator() override { return modules_.IndexMediator.get(); }
    search::TDravSearchMed* SearchMediator() override { return modules_.SearchMediator.get(); }
    TCodingWizards Wizards() override;
    journal::TLocalFolder& LocalFolder() override { return *modules_.LocalFolder; }
    journal::TGlobalFolder& GlobalFolder() override { return *modules_.GlobalFolder; }
    platform::TStringList& LabelHolder() override { return modules_.LabelHolder; }
    void LogAction(const std::string& text) override;
    QWidget* DialogParent() override { return this; }
    editor::TDravRichText& Editor(TEditorKind kind) override { return form_.Editor(kind); }
    platform::ui::THTMLView& Viewer(TViewerKind kind) override;
    controls::TDreamList& DreamList() override { return *form_.DreamList; }
    QListWidget& ExerciseList() override { return *form_.MethodBox; }
    IEditCommands& EditCommands() override;
    TNotebookPage NotebookPage() override;
    void ShowTab(int tab) override;
    void ShowTabPage(int tab) override;
    TFocusArea FocusArea(QWidget* widget) override;
    bool SearchBoxHasSelection() override;
    std::optional<std::string> SelectedYear() override;
    std::vector<std::int32_t> SelectedEntries(bool diary) override;
    void ShowStyleButtons(bool bold, bool italic, bool underline) override;
    bool DiaryShown() override;
    void SetSearchButtonDown(bool down) override;
    void EnterSearch() override;
    // The search image shows, and the reset button is enabled, exactly while a search result is
    // shown.
    void SetSearchActive(bool active) override;
    void SetDreamListPopup(bool advanced) override;
    void ContextUpdate() override;
    // The spell-check item shows exactly while ENGLISH is an installed language.
    void UpdateSpellCheckItem() override;
    // The colours of the colouring dialog's OK (stored colours are not applied at start-up).
    void SetColors(platform::TColor panelColor, platform::TColor editorColor) override;
    // Applies the four font pairs of the user's [Fonts] (editors, grids, lists, viewers); a
    // missing or unreadable value keeps the window's own font name or size.
    void RestoreFonts() override;
    bool ShowTourAtStartup() override { return showTourAtStartup_; }

    // ---- the window as its layout sees it (ILayoutWindow) ----
    const std::string& LayoutIniFile() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // The tool bar's buttons, the search box, the menus' opening, the focus and the grids, wired
    // to the command groups, at creation.
    void WireControls();
    // Builds the run-time objects once the user is known; false when the journal did not open.
    bool RestoreState();
    void RestoreWindowSettings();
    // The window's state into the user's Dravona.ini, as the close does it.
    void SaveApplicationState();

    TJournalModules modules_;  // first made, last gone
    TMainForm form_;           // the widgets
    std::unique_ptr<TMainMenus> menus_;
    std::unique_ptr<TMainCommands> commands_;
    std::unique_ptr<TWindowContexts> contexts_;
    std::unique_ptr<TWindowEditCommands> editCommands_;
    std::unique_ptr<TWindowLayout> layout_;
    std::unique_ptr<TEntryIcons> entryIcons_;
    std::vector<std::string> commandLineFiles_;
    bool startingUp_ = false;
    bool showTourAtStartup_ = true;  // this run's start-up setting of the tour
    bool restored_ = false;          // the state restore reached the window settings
};

}  // namespace mainapp
