#pragma once
// TMainForm: the main window's widgets as the designed form lays them out: the tool bar with the
// search box, the four pages behind the textured tab strip (the dream browser with the
// description, the analysis list, the analysis editor, its table of contents and the exercises;
// the dream and dictionary pages; the diary), and the status panels. Every widget carries its
// component name as objectName, so tests and the journal find it; the members name the ones
// the window works with. The widgets are Qt's, living as long as the window; the form only
// builds them and does what concerns nothing but them.

#include <string>

#include "mainapp/commands/WindowParts.h"
#include "platform/core/Color.h"

class QLabel;
class QListWidget;
class QMainWindow;
class QStackedWidget;
class QStyle;
class QWidget;

namespace controls {
class TDreamList;
class THintEdit;
class TIntelliList;
class TTextureTabSet;
class TViewGridPanel;
}  // namespace controls
namespace journal {
class TDreamModule;
}
namespace platform::ui {
class THTMLView;
}

namespace mainapp {

namespace editor {
class TDravRichText;
}
class IEditCommands;
struct TFontSettings;

class TMainForm {
public:
    // Builds the widgets as window's central widget. REQUIRES: called once, before anything else.
    void Build(QMainWindow& window);

    // A panel head: the flip button on the right edge, the caption centred in the rest.
    static void PanelHeadResize(QWidget& panel, QWidget& button, QWidget& label);

    editor::TDravRichText& Editor(TEditorKind kind) const;
    // The tab strip's pictures and wallpaper from the program's resources; a missing one leaves
    // the strip's colour.
    void LoadTextures();
    // The panel colour to the tool bar, the description splitters and panels and the status bar,
    // the editor colour to the description editor and the analysis list.
    void SetColors(platform::TColor panelColor, platform::TColor editorColor);
    // The four font pairs: the editors (their new text too), the grids, the lists, the viewers.
    void ApplyFonts(const TFontSettings& fonts);
    // Where the three editors find the pictures of their texts (without a trailing separator).
    void SetPictureFolder(std::string folder);
    // The three editors on the journal module's serial controls: the description on the dream's
    // first chapter, the analysis and the diary each with its table of contents, whose chosen
    // line makes its chapter the editor's; the focused editor's edit state switches the clipboard
    // commands of commands. REQUIRES: the serial controls hold their chapters; commands outlives
    // the connection.
    void ConnectEditors(journal::TDreamModule& module, IEditCommands& commands);
    // The editors forget the serial controls and the commands (before the journal module goes).
    void DisconnectEditors();

    QWidget* Toolbar = nullptr;
    controls::THintEdit* SearchEdit = nullptr;
    QLabel* HelpPanel = nullptr;
    QLabel* ScalesPanel = nullptr;
    controls::TTextureTabSet* MainTabSet = nullptr;
    QStackedWidget* MainNotebook = nullptr;   // the dream browser, the dream and dictionary pages, the diary
    QStackedWidget* DreamNotebook = nullptr;  // the description and the analysis
    QWidget* YearsPanel = nullptr;
    QListWidget* YearsBox = nullptr;
    controls::TViewGridPanel* DreamGrid = nullptr;
    controls::TViewGridPanel* DiaryGrid = nullptr;
    editor::TDravRichText* DBMemo1a = nullptr;  // dream description
    editor::TDravRichText* DBMemo2a = nullptr;  // dream analysis
    editor::TDravRichText* DBMemo3 = nullptr;   // diary
    controls::TDreamList* DreamList = nullptr;  // the analysis list: scales and labels
    controls::TIntelliList* DreamToc = nullptr;
    controls::TIntelliList* DiaryToc = nullptr;
    QListWidget* MethodBox = nullptr;           // the exercises
    QWidget* DescriptionListsPanel = nullptr;
    QWidget* NotesListPanel = nullptr;
    platform::ui::THTMLView* DreamViewer = nullptr;
    platform::ui::THTMLView* MorveViewer = nullptr;  // the dictionary viewer

private:
    // The steps of Build, in its order; each makes its part's widgets and returns the part.
    // The tool bar: the New and clipboard buttons, the style buttons, the search box.
    QWidget* BuildToolbar(QWidget& central);
    // Page 0: the dream grid with the years, above the dream notebook.
    QWidget* BuildDreamBrowser();
    // The dream notebook's page 0: the description beside the scales and labels list.
    QWidget* BuildDescriptionPage();
    // The dream notebook's page 1: the table of contents and exercises beside the analysis.
    QWidget* BuildAnalysisPage();
    // Page 1: the dream page above the dictionary viewer.
    QWidget* BuildViewerPage();
    // Page 2: the diary grid above the diary's table of contents and editor.
    QWidget* BuildDiaryPage();
    // The textured tab strip on the right edge: Dream, Analysis, Symbol, Journal.
    QWidget* BuildTabStrip(QWidget& central);
    // The status bar: the help text, the search image, the scales text.
    QWidget* BuildStatusBar(QWidget& central, const QStyle& style);
    // The two panel heads place their flip button and caption themselves (PanelHeadResize).
    void ArrangePanelHeads();

    QMainWindow* window_ = nullptr;
};

}  // namespace mainapp
