/*
 * Builds the main window's widget tree, then colours it, sets its fonts and textures, and ties its
 * editors to the journal. Build comes first, since it creates the widgets that the other methods
 * use through the form's members or look up by object name. ConnectEditors hands the journal's
 * serial controls to the editors and their tables of contents, and DisconnectEditors takes them
 * away again. Object names are therefore part of the contract: panel heads, colours and the test
 * link find widgets by them.
 */
#include "mainapp/window/MainForm.h"

#include <QAbstractButton>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <tuple>

#include "controls/HintEdit.h"
#include "controls/grid/ViewGridPanel.h"
#include "controls/lists/Chapter.h"
#include "controls/lists/DreamList.h"
#include "controls/lists/IntelliList.h"
#include "controls/tabs/TextureTabSet.h"
#include "journal/CustomSerialDBControl.h"
#include "journal/DreamModule.h"
#include "mainapp/editor/DravEditMediator.h"
#include "mainapp/editor/DravNavMediator.h"
#include "mainapp/editor/DravRichText.h"
#include "mainapp/menus/EditCommands.h"
#include "mainapp/startup/AppState.h"
#include "platform/core/Color.h"
#include "platform/ui/Palette.h"
#include "platform/ui/QtText.h"
#include "platform/ui/Resources.h"
#include "platform/ui/html/HTMLView.h"

namespace mainapp {

namespace {

// Returns the widget it was given with its own type, so that creating, naming and storing or
// adding it fit in one expression.
template <class W>
W* Named(W* widget, const char* name) {
    widget->setObjectName(name);
    return widget;
}

QLabel* Caption(const char* text, QWidget* parent) { return new QLabel(text, parent); }

QWidget* Column(const char* name, std::initializer_list<QWidget*> children) {
    auto* panel = Named(new QWidget, name);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    // Captions keep their natural height and the other children share the rest. A head panel
    // passed in here also gets stretch 1, but its fixed vertical size policy holds it to its own
    // height. Adding the children makes the new panel their parent.
    for (QWidget* w : children) layout->addWidget(w, w->inherits("QLabel") ? 0 : 1);
    return panel;
}

editor::TDravRichText* NewEditor(const char* name) {
    // Read-only until a serial control gives it a place to store its text.
    auto* editor = Named(new editor::TDravRichText, name);
    editor->setReadOnly(true);
    return editor;
}

platform::ui::THTMLView* NewViewer(const char* name) {
    auto* viewer = Named(new platform::ui::THTMLView, name);
    viewer->SetDefaultFontName("Times New Roman");
    viewer->SetPreFontName("Courier New");
    viewer->SetDefaultBackground(Qt::white);
    return viewer;
}

// A flat tool-bar button: its hint as tool tip, a short text in place of a glyph.
QToolButton* ToolButton(const char* name, const char* hint, QWidget* parent, const char* text = nullptr) {
    auto* button = Named(new QToolButton(parent), name);
    button->setToolTip(hint);
    // Without a short text the hint is shown on the button as well: NewBtn reads "New", while
    // BoldBtn reads "B" and has "Bold" as its tool tip.
    button->setText(text != nullptr ? text : hint);
    button->setAutoRaise(true);
    return button;
}

// The status bar's search indication: the search image, shown while a search result is.
QWidget* SearchStatus(QWidget* parent, const QStyle& style) {
    auto* status = Named(new QWidget(parent), "SearchStatus");
    // The width is fixed on the holder and not on the image, so the text to its right does not
    // jump when the image appears or goes.
    status->setFixedWidth(22);
    auto* layout = new QHBoxLayout(status);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* image = Named(new QLabel(status), "SearchImage");
    image->setPixmap(style.standardIcon(QStyle::SP_FileDialogContentsView).pixmap(16, 16));
    image->setToolTip("Search result");
    image->setVisible(false);
    layout->addWidget(image, 0, Qt::AlignCenter);
    return status;
}

// The designed chapter of a table of contents: its title line, its members listed.
controls::TChapter& TocChapter(controls::TIntelliList& toc, const char* title) {
    // Made at the first connection only. A later connection finds the same chapter and does not
    // add a second title line to the list.
    if (toc.Chapters().Count() == 0) {
        controls::TChapter* chapter = toc.Chapters().Add();
        chapter->Title = title;
        chapter->Collapsed = true;
    }
    return *toc.Chapters().GetItem(0);
}

// An editor with a table of contents on serial: the user's choice of a line makes its chapter
// the editor's.
void ConnectTocEditor(editor::TDravRichText& editor, journal::TCustomSerialDBControl& serial,
                      controls::TIntelliList& toc, const char* title) {
    editor.EditMediator().SetSerialDB(&serial);
    editor::TDravNavMediator& nav = editor.NavMediator();
    nav.SetSerialDB(&serial);
    nav.SetNavigator(&toc);
    nav.SetChapter(&TocChapter(toc, title));
    // Runs once the navigation mediator has its serial, its list and its chapter. At the first
    // connection the selection handler below is not set yet, so a selection change during the
    // reload is not taken for a choice of the user.
    serial.ReloadNavigator();
    toc.OnSelChanged = [&nav](QObject*, controls::TChapter*, int index) {
        // The list counts its lines from 0 and the mediator from 1, so the first line calls
        // LineChosen(1). A negative index means that no line is selected and leaves the editor's
        // chapter as it is.
        if (index >= 0) nav.LineChosen(index + 1);
    };
}

// Runs a handler after each resize of the widget it watches.
class TResizeHook : public QObject {
public:
    // The watched widget becomes the hook's parent, so Qt deletes the hook together with it and
    // nobody has to keep the pointer.
    TResizeHook(QWidget* watched, std::function<void()> onResize) : QObject(watched), onResize_(std::move(onResize)) {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize && watched == parent()) onResize_();
        // False lets the event go on to the widget, which would otherwise miss its own resize. The
        // widget already has its new size when the handler runs.
        return false;
    }

private:
    std::function<void()> onResize_;
};

}  // namespace

// Creates everything in one pass and is meant to run once per form. The widgets belong to the
// window through Qt's parent chain; the form's members are plain pointers that end with it.
void TMainForm::Build(QMainWindow& window) {
    auto* central = Named(new QWidget(&window), "ClientPanel");
    auto* outer = new QVBoxLayout(central);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(BuildToolbar(*central));

    // the notebook's pages, and the tab strip on their right
    auto* middle = new QHBoxLayout;
    middle->setSpacing(0);
    MainNotebook = Named(new QStackedWidget(central), "MainNotebook");
    // The order of adding sets the page index: 0 dream browser, 1 viewers, 2 diary. The strip
    // beside it has four tabs, so a tab index is not a page index.
    MainNotebook->addWidget(BuildDreamBrowser());
    MainNotebook->addWidget(BuildViewerPage());
    MainNotebook->addWidget(BuildDiaryPage());
    middle->addWidget(MainNotebook, 1);
    middle->addWidget(BuildTabStrip(*central));
    outer->addLayout(middle, 1);

    outer->addWidget(BuildStatusBar(*central, *window.style()));
    window.setCentralWidget(central);
    // Must be set before ArrangePanelHeads, which finds the heads through it.
    window_ = &window;
    ArrangePanelHeads();
}

QWidget* TMainForm::BuildToolbar(QWidget& central) {
    Toolbar = Named(new QWidget(&central), "Toolbar");
    auto* bar = new QHBoxLayout(Toolbar);
    bar->setContentsMargins(2, 2, 2, 2);
    auto* buttonPanel = Named(new QWidget(Toolbar), "ButtonPanel");
    auto* buttons = new QHBoxLayout(buttonPanel);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(2);
    // The first pair is spelled out to give the list its element type; the bare braces after it
    // rely on that.
    for (auto [name, hint] : {std::pair{"NewBtn", "New"}, {"CutBtn", "Cut"}, {"CopyBtn", "Copy"}, {"PasteBtn", "Paste"}})
        buttons->addWidget(ToolButton(name, hint, buttonPanel));
    auto* toolPanel = Named(new QWidget(buttonPanel), "WPToolPanel1");
    auto* tools = new QHBoxLayout(toolPanel);
    tools->setContentsMargins(6, 0, 0, 0);
    // Short texts, so that the designed 567-pixel window holds the whole tool bar.
    const char* const styles[][3] = {
        {"NormalBtn", "Reset", "N"}, {"BoldBtn", "Bold", "B"}, {"ItalicBtn", "Italic", "I"}, {"UnderlineBtn", "Underline", "U"}};
    for (const auto& style : styles) {
        QToolButton* b = ToolButton(style[0], style[1], toolPanel, style[2]);
        // Checkable, so that a button can stay down to show that its style is on.
        b->setCheckable(true);
        tools->addWidget(b);
    }
    buttons->addWidget(toolPanel);
    bar->addWidget(buttonPanel);
    auto* searchPanel = Named(new QWidget(Toolbar), "SearchPanel");
    auto* search = new QHBoxLayout(searchPanel);
    search->setContentsMargins(8, 0, 0, 0);
    search->addWidget(Caption("Search:", searchPanel));
    SearchEdit = Named(new controls::THintEdit(searchPanel), "SearchEdit");
    SearchEdit->SetComplete(true);
    SearchEdit->SetMinLength(0);
    search->addWidget(SearchEdit, 1);
    QToolButton* searchBtn = ToolButton("SearchBtn", "Search", searchPanel);
    searchBtn->setCheckable(true);
    search->addWidget(searchBtn);
    QToolButton* resetBtn = ToolButton("ResetBtn", "Show all dreams", searchPanel, "All");
    // Disabled at first because no search result is shown yet. The test link's "search" answer
    // reads this very flag, so it has to follow the search.
    resetBtn->setEnabled(false);
    search->addWidget(resetBtn);
    // The search panel takes the width that the buttons leave.
    bar->addWidget(searchPanel, 1);
    return Toolbar;
}

QWidget* TMainForm::BuildDreamBrowser() {
    auto* dreamBrowser = Named(new QSplitter(Qt::Vertical), "DreamBrowser");
    auto* titlePanel = Named(new QWidget, "DreamTitlePanel");
    auto* titleLayout = new QHBoxLayout(titlePanel);
    titleLayout->setContentsMargins(0, 0, 0, 0);
    YearsBox = Named(new QListWidget, "YearsBox");
    YearsPanel = Column("YearsPanel", {Caption(" Years", nullptr), YearsBox});
    YearsPanel->setMaximumWidth(80);
    // Hidden at first, so the grid has the whole row; its stretch lets it fill the width that the
    // years leave free.
    YearsPanel->setVisible(false);
    titleLayout->addWidget(YearsPanel);
    DreamGrid = new controls::TViewGridPanel;
    DreamGrid->SetName("DreamGrid");
    DreamGrid->SetDataField("JournalID");
    DreamGrid->SetSections({{"Date", "Date", 90}, {"Title", "Title", 300}});
    titleLayout->addWidget(DreamGrid, 1);
    dreamBrowser->addWidget(titlePanel);
    DreamNotebook = Named(new QStackedWidget, "DreamNotebook");
    // Page indices again follow the order of adding: 0 description, 1 analysis, 2 an empty page.
    DreamNotebook->addWidget(BuildDescriptionPage());
    DreamNotebook->addWidget(BuildAnalysisPage());
    DreamNotebook->addWidget(Named(new QWidget, "DreamToPersonal"));
    dreamBrowser->addWidget(DreamNotebook);
    // Handle 1 is the one between the first and the second pane, so it can be named only after
    // both were added. Handle 0 exists in Qt but stays hidden. SetColors looks for this name.
    dreamBrowser->handle(1)->setObjectName("HorzDescriptionSplitter");
    dreamBrowser->setStretchFactor(1, 2);
    return dreamBrowser;
}

QWidget* TMainForm::BuildDescriptionPage() {
    auto* entering = Named(new QSplitter(Qt::Horizontal), "DreamEntering");
    DBMemo1a = NewEditor("DBMemo1a");
    auto* descriptionPanel = Named(new QWidget, "DescriptionPanel");
    // A passing layout: it makes the label and the button children of the head, and
    // ArrangePanelHeads later replaces it with its own placing. The children stay when the layout
    // goes.
    auto* descriptionHead = new QHBoxLayout(descriptionPanel);
    descriptionHead->setContentsMargins(2, 0, 2, 0);
    descriptionHead->addWidget(Named(new QLabel("Description of the dream:"), "DescriptionLabel"), 1, Qt::AlignHCenter);
    descriptionHead->addWidget(ToolButton("FlipBtn1", "Flip", descriptionPanel));
    // The caption row keeps its height; the editor below takes the rest.
    descriptionPanel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    entering->addWidget(Column("MainDreamPanel1", {descriptionPanel, DBMemo1a}));
    DreamList = Named(new controls::TDreamList, "DreamList");
    // The window keeps its own title font for the analysis chapters: Arial italic at the list's
    // size, not the list font enlarged, so a title row is hardly taller than a line.
    QFont chapterTitles(QStringLiteral("Arial"));
    chapterTitles.setPointSizeF(DreamList->font().pointSizeF());
    chapterTitles.setItalic(true);
    DreamList->LoadTitleFont(chapterTitles);
    DescriptionListsPanel = Column("DescriptionListsPanel", {Caption("Scales and labels:", nullptr), DreamList});
    entering->addWidget(DescriptionListsPanel);
    entering->handle(1)->setObjectName("VertDescriptionSplitter");
    // The editor side takes the larger share of the width when the window grows.
    entering->setStretchFactor(0, 3);
    entering->setStretchFactor(1, 1);
    return entering;
}

QWidget* TMainForm::BuildAnalysisPage() {
    auto* toDictionary = Named(new QSplitter(Qt::Horizontal), "DreamToDictionary");
    auto* notes = Named(new QSplitter(Qt::Vertical), "NotesListPanel");
    DreamToc = Named(new controls::TIntelliList, "DreamToc");
    notes->addWidget(Column("AnalysisTocPanel", {Caption("Table of contents:", nullptr), DreamToc}));
    MethodBox = Named(new QListWidget, "MethodBox");
    notes->addWidget(Column("ExcercisePanel", {Caption("Exercises:", nullptr), MethodBox}));
    // Named here, while notes already has both panes; the same rule holds for the outer splitter's
    // handle further down.
    notes->handle(1)->setObjectName("TocSplitter");
    NotesListPanel = notes;
    toDictionary->addWidget(notes);
    DBMemo2a = NewEditor("DBMemo2a");
    auto* analysisPanel = Named(new QWidget, "AnalysisPanel");
    auto* analysisHead = new QHBoxLayout(analysisPanel);
    analysisHead->setContentsMargins(2, 0, 2, 0);
    analysisHead->addWidget(Named(new QLabel("Selected chapter:"), "AnalysisLabel"), 1, Qt::AlignHCenter);
    QToolButton* flip2 = ToolButton("FlipBtn2", "Flip", analysisPanel);
    // Hidden, yet PanelHeadResize still counts its width, so the caption is centred in the space
    // left of it as on the description page.
    flip2->setVisible(false);
    analysisHead->addWidget(flip2);
    analysisPanel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    toDictionary->addWidget(Column("MainDreamPanel2", {analysisPanel, DBMemo2a}));
    toDictionary->handle(1)->setObjectName("AnalysisSplitter");
    toDictionary->setStretchFactor(1, 3);
    return toDictionary;
}

QWidget* TMainForm::BuildViewerPage() {
    auto* fullScreen = Named(new QSplitter(Qt::Vertical), "FullScreen");
    DreamViewer = NewViewer("DreamViewer");
    MorveViewer = NewViewer("MorveViewer");
    fullScreen->addWidget(DreamViewer);
    fullScreen->addWidget(MorveViewer);
    fullScreen->handle(1)->setObjectName("DictSplitter");
    // Added height goes to the upper viewer, and the lower one tends to keep its size.
    fullScreen->setStretchFactor(0, 2);
    return fullScreen;
}

QWidget* TMainForm::BuildDiaryPage() {
    auto* manual = Named(new QSplitter(Qt::Vertical), "Manual");
    DiaryGrid = new controls::TViewGridPanel;
    DiaryGrid->SetName("DiaryGrid");
    DiaryGrid->SetDataField("JournalID");
    DiaryGrid->SetSections({{"Date", "Date", 90}, {"Title", "Title", 300}});
    manual->addWidget(DiaryGrid);
    // A second splitter inside the first: the grid is above, and below it the table of contents
    // stands beside the diary editor. Each handle is named once its own splitter has two panes.
    auto* day = Named(new QSplitter(Qt::Horizontal), "DayPanel");
    DiaryToc = Named(new controls::TIntelliList, "DiaryToc");
    day->addWidget(Column("DiaryPanel", {Caption("Table of contents:", nullptr), DiaryToc}));
    DBMemo3 = NewEditor("DBMemo3");
    day->addWidget(Column("DiaryMemoPanel", {Caption("Selected chapter:", nullptr), DBMemo3}));
    day->handle(1)->setObjectName("DiaryTocSplitter");
    day->setStretchFactor(1, 3);
    manual->addWidget(day);
    manual->handle(1)->setObjectName("DaySplitter");
    return manual;
}

QWidget* TMainForm::BuildTabStrip(QWidget& central) {
    MainTabSet = Named(new controls::TTextureTabSet(&central), "MainTabSet");
    // The order is shared with LoadTextures, which sets its pictures by index, and with the jump
    // below, which means the last tab, Journal. A tab added or moved here must be followed in both
    // places.
    const std::pair<const char*, platform::TColor> tabs[] = {
        {"Dream", platform::clNavy}, {"Analysis", platform::clGreen}, {"Symbol", platform::clPurple}, {"Journal", platform::clTeal}};
    for (const auto& [caption, color] : tabs) {
        controls::TTabItem* tab = MainTabSet->Tabs().Add();
        tab->Caption = caption;
        tab->BgColor = color;
    }
    MainTabSet->Tabs().GetItem(3)->SetJump(15);
    MainTabSet->SetTabDistance(5);
    // The strip stands on the right edge: as wide as its wallpaper tile.
    MainTabSet->setFixedWidth(32);
    MainTabSet->SetWallColor(platform::clSilver);
    MainTabSet->SetTabIndex(0);
    return MainTabSet;
}

QWidget* TMainForm::BuildStatusBar(QWidget& central, const QStyle& style) {
    auto* status = Named(new QWidget(&central), "StatusPanel");
    auto* statusLayout = new QHBoxLayout(status);
    statusLayout->setContentsMargins(2, 1, 2, 1);
    HelpPanel = Named(new QLabel(status), "HelpPanel");
    // Keeps the fields to its right in place while short help texts change.
    HelpPanel->setMinimumWidth(160);
    statusLayout->addWidget(HelpPanel);
    statusLayout->addWidget(SearchStatus(status, style));
    ScalesPanel = Named(new QLabel(status), "ScalesPanel");
    // A long search text is cut at the window's edge (its tool tip holds it whole) instead of
    // widening the window.
    ScalesPanel->setSizePolicy(QSizePolicy::Ignored, ScalesPanel->sizePolicy().verticalPolicy());
    statusLayout->addWidget(ScalesPanel, 1);
    return status;
}

void TMainForm::ArrangePanelHeads() {
    // The three names must match those given in BuildDescriptionPage and BuildAnalysisPage,
    // because the widgets found are used without a test for null.
    for (auto [panelName, buttonName, labelName] : {std::tuple{"DescriptionPanel", "FlipBtn1", "DescriptionLabel"},
                                                    std::tuple{"AnalysisPanel", "FlipBtn2", "AnalysisLabel"}}) {
        auto* panel = window_->findChild<QWidget*>(panelName);
        auto* button = window_->findChild<QWidget*>(buttonName);
        auto* label = window_->findChild<QLabel*>(labelName);
        // The head places its two controls itself.
        delete panel->layout();
        // Label and button take their preferred size here, since no layout sizes them any longer.
        // The old layout had to go first: a widget holds one layout, and Qt refuses a second.
        label->resize(label->sizeHint());
        button->resize(button->sizeHint());
        // An empty layout keeps the head as tall as its controls.
        auto* height = new QHBoxLayout(panel);
        height->setContentsMargins(0, 0, 0, 0);
        // In a horizontal layout a strut sets the least height: a label of 17 and a button of 22
        // make the head at least 22 high.
        height->addStrut(std::max(label->height(), button->height()));
        // The hook hangs itself on the panel, so it lives as long as the panel and the two
        // children it moves.
        new TResizeHook(panel, [panel, button, label] { PanelHeadResize(*panel, *button, *label); });
    }
}

// Puts the button at the right edge and centres the label in the space left of it. In a head of
// 300 by 24, a button of 40 by 20 goes to (260, 2) and a label of 120 by 16 to (70, 4). In a head
// only 100 wide the label starts at -30, so its beginning is cut off and the button stays whole.
void TMainForm::PanelHeadResize(QWidget& panel, QWidget& button, QWidget& label) {
    button.move(panel.width() - button.width(), (panel.height() - button.height()) / 2);
    label.move((button.x() - label.width()) / 2, (panel.height() - label.height()) / 2);
}

editor::TDravRichText& TMainForm::Editor(TEditorKind kind) const {
    switch (kind) {
        case TEditorKind::Description: return *DBMemo1a;
        case TEditorKind::Analysis: return *DBMemo2a;
        // Leaves the switch for the common return, so a value outside the enumeration also gets
        // the diary editor and each path returns one.
        case TEditorKind::Diary: break;
    }
    return *DBMemo3;
}

void TMainForm::LoadTextures() {
    // In the order of the tabs made in BuildTabStrip: the first picture is for Dream, the last for
    // Journal.
    const char* tabs[] = {"HERFST", "MAGICBLUE", "MOS", "PURPLE"};
    for (int i = 0; i < 4; ++i) {
        const QImage picture = platform::ui::LoadResourceImage(tabs[i]);
        // A picture that cannot be loaded is passed over, and the tab keeps the colour it was
        // built with. Shadow and wallpaper are treated alike.
        if (!picture.isNull()) MainTabSet->Tabs().GetItem(i)->SetBackground(picture);
    }
    const QImage shadow = platform::ui::LoadResourceImage("SHADOW");
    if (!shadow.isNull()) MainTabSet->SetBookShadow(shadow);
    const QImage wall = platform::ui::LoadResourceImage("GRIJSVLECHTWERK");
    if (!wall.isNull()) MainTabSet->SetWallPaper(wall);
    // Comes last, after the pictures that were found have been set.
    MainTabSet->Loaded();
}

void TMainForm::SetColors(platform::TColor panelColor, platform::TColor editorColor) {
    const auto paint = [](QWidget* widget, QPalette::ColorRole role, platform::TColor color) {
        // findChild returns null for an unknown name; such a widget is left out and the rest are
        // still painted.
        if (widget == nullptr) return;
        QPalette palette = widget->palette();
        palette.setColor(role, platform::ui::ToQColor(color, palette));
        widget->setPalette(palette);
        // A plain QWidget does not paint its Window colour unless this is on.
        widget->setAutoFillBackground(true);
    };
    for (const char* name : {"Toolbar", "HorzDescriptionSplitter", "DescriptionPanel", "VertDescriptionSplitter",
                             "DescriptionListsPanel", "StatusPanel"})
        paint(window_->findChild<QWidget*>(name), QPalette::Window, panelColor);
    // Text areas and lists draw their background with the Base role, so the Window role used for
    // the panels would not colour them.
    paint(DBMemo1a, QPalette::Base, editorColor);
    paint(DreamList, QPalette::Base, editorColor);
}

void TMainForm::ApplyFonts(const TFontSettings& fonts) {
    const auto make = [](const TFontChoice& choice) {
        // The name comes in the code page and is converted for Qt, while the HTML viewers below
        // take it as it is. The size is in points and must be above zero, or Qt ignores it.
        QFont f(platform::ui::ToQString(choice.Name));
        f.setPointSize(choice.Size);
        return f;
    };
    for (editor::TDravRichText* editor : {DBMemo1a, DBMemo2a, DBMemo3}) {
        editor->setFont(make(fonts.Editor));
        // The document has a default font of its own, which is set along with the widget's.
        editor->document()->setDefaultFont(make(fonts.Editor));
        // New text takes the font as well.
        editor->ResetDefaultFont();
    }
    // Both journal lists share one font setting, as do the scales list and the exercise list.
    DreamGrid->setFont(make(fonts.DreamGrid));
    DiaryGrid->setFont(make(fonts.DreamGrid));
    DreamList->setFont(make(fonts.List));
    MethodBox->setFont(make(fonts.List));
    for (platform::ui::THTMLView* viewer : {DreamViewer, MorveViewer}) {
        viewer->SetDefaultFontName(fonts.Viewer.Name);
        viewer->SetDefaultFontSize(fonts.Viewer.Size);
    }
}

void TMainForm::SetPictureFolder(std::string folder) {
    // Takes one closing separator of either kind off, so "pics/" and "pics" reach the editors
    // alike. An empty folder is passed on as empty; the test also keeps back() from being called
    // on an empty string.
    if (!folder.empty() && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
    for (editor::TDravRichText* editor : {DBMemo1a, DBMemo2a, DBMemo3}) editor->SetPictureFolder(folder);
}

// The editors are given addresses inside module, and their handlers keep a reference to commands.
// Both must therefore live until DisconnectEditors has run.
void TMainForm::ConnectEditors(journal::TDreamModule& module, IEditCommands& commands) {
    // The description editor: no table of contents; its chapter is the description.
    journal::TCustomSerialDBControl& description = module.DreamSerial();
    DBMemo1a->NavMediator().SetSerialDB(&description);
    // The description is the first detail of its serial. When the serial has none, no detail is
    // chosen here.
    if (description.Count() > 0) DBMemo1a->NavMediator().SetDetailID(description.Items(0).Data.ID);
    DBMemo1a->EditMediator().SetSerialDB(&description);
    // Analysis and diary differ from the description in that the user picks the chapter from a
    // list, so both go through the same helper.
    ConnectTocEditor(*DBMemo2a, module.AnalysisSerial(), *DreamToc, "Analysis chapters");
    ConnectTocEditor(*DBMemo3, module.DiarySerial(), *DiaryToc, "Diary chapters");
    // DBMemoEditStateEvent: the focused editor's two flags switch the clipboard commands.
    for (editor::TDravRichText* editor : {DBMemo1a, DBMemo2a, DBMemo3})
        editor->OnEditState = [&commands](bool cutCopy, bool paste) { EnableClipboard(commands, cutCopy, paste); };
}

// Has to run while the journal module still exists, because the mediators point to its serial
// controls.
void TMainForm::DisconnectEditors() {
    for (editor::TDravRichText* editor : {DBMemo1a, DBMemo2a, DBMemo3}) {
        // Cleared first, so that a change of edit state caused by the detaching no longer reaches
        // the clipboard commands.
        editor->OnEditState = nullptr;
        editor->EditMediator().SetSerialDB(nullptr);
        editor->NavMediator().SetSerialDB(nullptr);
    }
}

}  // namespace mainapp
