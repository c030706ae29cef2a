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

namespace {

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
    for (QWidget* w : children) layout->addWidget(w, w->inherits("QLabel") ? 0 : 1);
    return panel;
}

editor::TDravRichText* Editor(const char* name) {
    // Read-only until a serial control gives it a place to store its text.
    auto* editor = Named(new editor::TDravRichText, name);
    editor->setReadOnly(true);
    return editor;
}

platform::ui::THTMLView* Viewer(const char* name) {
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
    button->setText(text != nullptr ? text : hint);
    button->setAutoRaise(true);
    return button;
}

}  // namespace

TDravonaApp::TDravonaApp(std::vector<std::string> commandLineFiles)
    : commandLineFiles_(std::move(commandLineFiles)),
      commandTable_([this](const std::string& text) { pondLog_->LogAction(text); }) {
    setObjectName("DravonaApp");
    setWindowTitle("Dravona");
    pondLog_ = std::make_unique<journal::TPondLog>();
    globalFolder_ = std::make_unique<journal::TGlobalFolder>();
    localFolder_ = std::make_unique<journal::TLocalFolder>();
    BuildLayout();
    menus_ = std::make_unique<TMainMenus>(
        *this, [this](const std::string& name) { RunCommand(name); },
        [this](journal::TMenuClick click, std::int32_t tag, const std::string& caption) {
            JournalItemClick(click, tag, caption);
        });
    dreamGrid_->setContextMenuPolicy(Qt::DefaultContextMenu);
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
    for (editor::TDravRichText* editor : {dbMemo1a_, dbMemo2a_, dbMemo3_}) {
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

void TDravonaApp::BuildLayout() {
    auto* central = Named(new QWidget(this), "ClientPanel");
    auto* outer = new QVBoxLayout(central);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // tool bar
    toolbar_ = Named(new QWidget(central), "Toolbar");
    auto* bar = new QHBoxLayout(toolbar_);
    bar->setContentsMargins(2, 2, 2, 2);
    auto* buttonPanel = Named(new QWidget(toolbar_), "ButtonPanel");
    auto* buttons = new QHBoxLayout(buttonPanel);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(2);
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
        b->setCheckable(true);
        tools->addWidget(b);
    }
    buttons->addWidget(toolPanel);
    bar->addWidget(buttonPanel);
    auto* searchPanel = Named(new QWidget(toolbar_), "SearchPanel");
    auto* search = new QHBoxLayout(searchPanel);
    search->setContentsMargins(8, 0, 0, 0);
    search->addWidget(Caption("Search:", searchPanel));
    searchEdit_ = Named(new controls::THintEdit(searchPanel), "SearchEdit");
    searchEdit_->SetComplete(true);
    searchEdit_->SetMinLength(0);
    search->addWidget(searchEdit_, 1);
    QToolButton* searchBtn = ToolButton("SearchBtn", "Search", searchPanel);
    searchBtn->setCheckable(true);
    search->addWidget(searchBtn);
    QToolButton* resetBtn = ToolButton("ResetBtn", "Show all dreams", searchPanel, "All");
    resetBtn->setEnabled(false);
    search->addWidget(resetBtn);
    bar->addWidget(searchPanel, 1);
    outer->addWidget(toolbar_);

    // notebooks and the tab strip
    auto* middle = new QHBoxLayout;
    middle->setSpacing(0);
    mainNotebook_ = Named(new QStackedWidget(central), "MainNotebook");

    // page 0: the dream browser
    auto* dreamBrowser = Named(new QSplitter(Qt::Vertical), "DreamBrowser");
    auto* titlePanel = Named(new QWidget, "DreamTitlePanel");
    auto* titleLayout = new QHBoxLayout(titlePanel);
    titleLayout->setContentsMargins(0, 0, 0, 0);
    yearsBox_ = Named(new QListWidget, "YearsBox");
    yearsPanel_ = Column("YearsPanel", {Caption(" Years", nullptr), yearsBox_});
    yearsPanel_->setMaximumWidth(80);
    yearsPanel_->setVisible(false);
    titleLayout->addWidget(yearsPanel_);
    dreamGrid_ = new controls::TViewGridPanel;
    dreamGrid_->SetName("DreamGrid");
    dreamGrid_->SetDataField("JournalID");
    dreamGrid_->SetSections({{"Date", "Date", 90}, {"Title", "Title", 300}});
    titleLayout->addWidget(dreamGrid_, 1);
    dreamBrowser->addWidget(titlePanel);
    dreamNotebook_ = Named(new QStackedWidget, "DreamNotebook");
    // page 0 of the dream notebook: description and analysis list
    auto* entering = Named(new QSplitter(Qt::Horizontal), "DreamEntering");
    dbMemo1a_ = Editor("DBMemo1a");
    auto* descriptionPanel = Named(new QWidget, "DescriptionPanel");
    auto* descriptionHead = new QHBoxLayout(descriptionPanel);
    descriptionHead->setContentsMargins(2, 0, 2, 0);
    descriptionHead->addWidget(Named(new QLabel("Description of the dream:"), "DescriptionLabel"), 1, Qt::AlignHCenter);
    descriptionHead->addWidget(ToolButton("FlipBtn1", "Flip", descriptionPanel));
    // The caption row keeps its height; the editor below takes the rest.
    descriptionPanel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    entering->addWidget(Column("MainDreamPanel1", {descriptionPanel, dbMemo1a_}));
    dreamList_ = Named(new controls::TDreamList, "DreamList");
    // The window keeps its own title font for the analysis chapters: Arial italic at the list's
    // size, not the list font enlarged, so a title row is hardly taller than a line.
    QFont chapterTitles(QStringLiteral("Arial"));
    chapterTitles.setPointSizeF(dreamList_->font().pointSizeF());
    chapterTitles.setItalic(true);
    dreamList_->LoadTitleFont(chapterTitles);
    descriptionListsPanel_ = Column("DescriptionListsPanel", {Caption("Scales and labels:", nullptr), dreamList_});
    entering->addWidget(descriptionListsPanel_);
    entering->handle(1)->setObjectName("VertDescriptionSplitter");
    entering->setStretchFactor(0, 3);
    entering->setStretchFactor(1, 1);
    dreamNotebook_->addWidget(entering);
    // page 1: analysis editor, table of contents, exercises
    auto* toDictionary = Named(new QSplitter(Qt::Horizontal), "DreamToDictionary");
    auto* notes = Named(new QSplitter(Qt::Vertical), "NotesListPanel");
    dreamToc_ = Named(new controls::TIntelliList, "DreamToc");
    notes->addWidget(Column("AnalysisTocPanel", {Caption("Table of contents:", nullptr), dreamToc_}));
    methodBox_ = Named(new QListWidget, "MethodBox");
    notes->addWidget(Column("ExcercisePanel", {Caption("Exercises:", nullptr), methodBox_}));
    notes->handle(1)->setObjectName("TocSplitter");
    notesListPanel_ = notes;
    toDictionary->addWidget(notes);
    dbMemo2a_ = Editor("DBMemo2a");
    auto* analysisPanel = Named(new QWidget, "AnalysisPanel");
    auto* analysisHead = new QHBoxLayout(analysisPanel);
    analysisHead->setContentsMargins(2, 0, 2, 0);
    analysisHead->addWidget(Named(new QLabel("Selected chapter:"), "AnalysisLabel"), 1, Qt::AlignHCenter);
    QToolButton* flip2 = ToolButton("FlipBtn2", "Flip", analysisPanel);
    flip2->setVisible(false);
    analysisHead->addWidget(flip2);
    analysisPanel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    toDictionary->addWidget(Column("MainDreamPanel2", {analysisPanel, dbMemo2a_}));
    toDictionary->handle(1)->setObjectName("AnalysisSplitter");
    toDictionary->setStretchFactor(1, 3);
    dreamNotebook_->addWidget(toDictionary);
    dreamNotebook_->addWidget(Named(new QWidget, "DreamToPersonal"));
    dreamBrowser->addWidget(dreamNotebook_);
    dreamBrowser->handle(1)->setObjectName("HorzDescriptionSplitter");
    dreamBrowser->setStretchFactor(1, 2);
    mainNotebook_->addWidget(dreamBrowser);

    // page 1: the dream and dictionary pages
    auto* fullScreen = Named(new QSplitter(Qt::Vertical), "FullScreen");
    dreamViewer_ = Viewer("DreamViewer");
    morveViewer_ = Viewer("MorveViewer");
    fullScreen->addWidget(dreamViewer_);
    fullScreen->addWidget(morveViewer_);
    fullScreen->handle(1)->setObjectName("DictSplitter");
    fullScreen->setStretchFactor(0, 2);
    mainNotebook_->addWidget(fullScreen);

    // page 2: the diary
    auto* manual = Named(new QSplitter(Qt::Vertical), "Manual");
    diaryGrid_ = new controls::TViewGridPanel;
    diaryGrid_->SetName("DiaryGrid");
    diaryGrid_->SetDataField("JournalID");
    diaryGrid_->SetSections({{"Date", "Date", 90}, {"Title", "Title", 300}});
    manual->addWidget(diaryGrid_);
    auto* day = Named(new QSplitter(Qt::Horizontal), "DayPanel");
    diaryToc_ = Named(new controls::TIntelliList, "DiaryToc");
    day->addWidget(Column("DiaryPanel", {Caption("Table of contents:", nullptr), diaryToc_}));
    dbMemo3_ = Editor("DBMemo3");
    day->addWidget(Column("DiaryMemoPanel", {Caption("Selected chapter:", nullptr), dbMemo3_}));
    day->handle(1)->setObjectName("DiaryTocSplitter");
    day->setStretchFactor(1, 3);
    manual->addWidget(day);
    manual->handle(1)->setObjectName("DaySplitter");
    mainNotebook_->addWidget(manual);
    middle->addWidget(mainNotebook_, 1);

    mainTabSet_ = Named(new controls::TTextureTabSet(central), "MainTabSet");
    const std::pair<const char*, platform::TColor> tabs[] = {
        {"Dream", platform::clNavy}, {"Analysis", platform::clGreen}, {"Symbol", platform::clPurple}, {"Journal", platform::clTeal}};
    for (const auto& [caption, color] : tabs) {
        controls::TTabItem* tab = mainTabSet_->Tabs().Add();
        tab->Caption = caption;
        tab->BgColor = color;
    }
    mainTabSet_->Tabs().GetItem(3)->SetJump(15);
    mainTabSet_->SetTabDistance(5);
    // The strip stands on the right edge: as wide as its wallpaper tile.
    mainTabSet_->setFixedWidth(32);
    mainTabSet_->SetWallColor(platform::clSilver);
    mainTabSet_->SetTabIndex(0);
    mainTabSet_->OnTabSwitch = [this](QObject*, int oldTab, int newTab) { MainTabSetTabSwitch(oldTab, newTab); };
    middle->addWidget(mainTabSet_);
    outer->addLayout(middle, 1);

    // status bar
    auto* status = Named(new QWidget(central), "StatusPanel");
    auto* statusLayout = new QHBoxLayout(status);
    statusLayout->setContentsMargins(2, 1, 2, 1);
    helpPanel_ = Named(new QLabel(status), "HelpPanel");
    helpPanel_->setMinimumWidth(160);
    statusLayout->addWidget(helpPanel_);
    statusLayout->addWidget(MakeSearchStatus(status));
    scalesPanel_ = Named(new QLabel(status), "ScalesPanel");
    statusLayout->addWidget(scalesPanel_, 1);
    outer->addWidget(status);

    setCentralWidget(central);
    QObject::connect(yearsBox_, &QListWidget::itemClicked, this, Guarded([this] { YearsBoxClick(); }));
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
    const auto paint = [](QWidget* widget, QPalette::ColorRole role, platform::TColor color) {
        if (widget == nullptr) return;
        QPalette palette = widget->palette();
        palette.setColor(role, platform::ui::ToQColor(color, palette));
        widget->setPalette(palette);
        widget->setAutoFillBackground(true);
    };
    for (const char* name : {"Toolbar", "HorzDescriptionSplitter", "DescriptionPanel", "VertDescriptionSplitter",
                             "DescriptionListsPanel", "StatusPanel"})
        paint(findChild<QWidget*>(name), QPalette::Window, panelColor);
    paint(dbMemo1a_, QPalette::Base, editorColor);
    paint(dreamList_, QPalette::Base, editorColor);
}

void TDravonaApp::RestoreFonts() {
    const QFontInfo own(font());
    const TFontSettings fonts =
        ReadFontSettings(localFolder_->MainIniFile(), platform::ui::FromQString(own.family()), own.pointSize());
    const auto make = [](const TFontChoice& choice) {
        QFont f(platform::ui::ToQString(choice.Name));
        f.setPointSize(choice.Size);
        return f;
    };
    for (editor::TDravRichText* editor : {dbMemo1a_, dbMemo2a_, dbMemo3_}) {
        editor->setFont(make(fonts.Editor));
        editor->document()->setDefaultFont(make(fonts.Editor));
        // New text takes the font as well.
        editor->ResetDefaultFont();
    }
    dreamGrid_->setFont(make(fonts.DreamGrid));
    diaryGrid_->setFont(make(fonts.DreamGrid));
    dreamList_->setFont(make(fonts.List));
    methodBox_->setFont(make(fonts.List));
    for (platform::ui::THTMLView* viewer : {dreamViewer_, morveViewer_}) {
        viewer->SetDefaultFontName(fonts.Viewer.Name);
        viewer->SetDefaultFontSize(fonts.Viewer.Size);
    }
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
    const bool diary = mainNotebook_->currentIndex() == 2;  // the Journal tab's page
    (diary ? diaryGrid_ : dreamGrid_)->GetSelected(&ids);
    preview->SetEntries(std::move(ids), !diary);
    if (print)
        preview->Print1Click();
    else
        preview->exec();
}

void TDravonaApp::SetDreamListPopup(bool advanced) {
    QMenu* popup = Menu(advanced ? "AdvancedDreamListPopup" : "SimpleDreamListPopup");
    dreamList_->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::disconnect(dreamList_, &QWidget::customContextMenuRequested, nullptr, nullptr);
    QObject::connect(dreamList_, &QWidget::customContextMenuRequested, this,
                     [this, popup](const QPoint& p) { popup->popup(dreamList_->mapToGlobal(p)); });
    dreamList_->setProperty("PopupMenu", popup->objectName());
}

void TDravonaApp::EnableDreamEditors(bool enable) {
    dbMemo1a_->setEnabled(enable);
    dbMemo2a_->setEnabled(enable);
}

void TDravonaApp::EnableDiaryEditor(bool enable) { dbMemo3_->setEnabled(enable); }

void TDravonaApp::SetHelpPanelText(const std::string& text) { helpPanel_->setText(ToQString(" " + text)); }

void TDravonaApp::SetScalesPanelText(const std::string& text) { scalesPanel_->setText(ToQString(" " + text)); }

std::string TDravonaApp::SearchText() { return platform::ui::FromQString(searchEdit_->text()); }

void TDravonaApp::CloseMainWindow() { close(); }

void TDravonaApp::UpdateYearsBox() {
    if (!dreamModule_) return;
    const platform::TStrings& years = dreamModule_->GetYears();
    yearsPanel_->setVisible(years.Count() >= 3);
    if (years.Count() < 3) return;
    yearsBox_->clear();
    for (int i = 0; i < years.Count(); ++i) yearsBox_->addItem(ToQString(years.Strings(i)));
    yearsBox_->setCurrentRow(years.Count() - 1);
    yearsBox_->addItem("All");
    YearsBoxClick();
}

void TDravonaApp::YearsBoxClick() {
    if (!dreamModule_ || yearsBox_->currentItem() == nullptr) return;
    const std::string text = platform::ui::FromQString(yearsBox_->currentItem()->text());
    const bool digits = !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
    dreamModule_->SetYearFilter(digits ? std::stoi(text) : 0);
}

void TDravonaApp::HideDescriptionLists() { descriptionListsPanel_->setVisible(false); }

void TDravonaApp::HideAnalysisLists() { notesListPanel_->setVisible(false); }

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
    methodBox_->clear();
    for (int i = 0; i < list.Count(); ++i) {
        auto* item = new QListWidgetItem(ToQString(list.Strings(i)), methodBox_);
        // 1 when the exercise has a framework to drag into the analysis.
        item->setData(Qt::UserRole, platform::IdFromObject(list.Objects(i)));
    }
}

void TDravonaApp::SetPictureFolder() {
    std::string folder = localFolder_->Pictures();
    if (!folder.empty() && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
    for (editor::TDravRichText* editor : {dbMemo1a_, dbMemo2a_, dbMemo3_}) editor->SetPictureFolder(folder);
}

void TDravonaApp::ShowDreamPage() {
    if (!symbolModule_) return;
    platform::TMemoryStream& page = symbolModule_->DreamPage();
    // The dream's pictures are files of the Pictures folder.
    dreamViewer_->LoadFromString(std::string(static_cast<const char*>(page.Memory()), page.Size()),
                                 localFolder_->Pictures());
    if (QWidget* cut = findChild<QWidget*>("CutBtn")) cut->setEnabled(false);
}

void TDravonaApp::ShowDictionaryPage() {
    if (!symbolModule_) return;
    platform::TMemoryStream& page = symbolModule_->DictionaryPage();
    morveViewer_->LoadFromString(std::string(static_cast<const char*>(page.Memory()), page.Size()));
}

void TDravonaApp::MainTabSetTabSwitch(int oldTab, int newTab) {
    if (!dreamModule_) return;
    if (ContextSwitchPage) ContextSwitchPage(oldTab, newTab);
    dreamModule_->SetDescriptionPageActive(false);
    switch (newTab) {
        case 0:
            mainNotebook_->setCurrentIndex(0);
            dreamNotebook_->setCurrentIndex(0);
            break;
        case 1:
            mainNotebook_->setCurrentIndex(0);
            dreamNotebook_->setCurrentIndex(1);
            break;
        case 2:
            mainNotebook_->setCurrentIndex(1);
            dreamNotebook_->setCurrentIndex(0);
            QCoreApplication::processEvents();
            dreamModule_->DreamSerial().SaveCurrentItem();
            dreamModule_->SetDescriptionPageActive(true);
            dreamModule_->ShowDreamDescription();
            break;
        case 3:
            mainNotebook_->setCurrentIndex(2);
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
    s.DescriptionsLists = !descriptionListsPanel_->isHidden();
    s.AnalysisLists = !notesListPanel_->isHidden();
    WriteWindowSettings(localFolder_->MainIniFile(), s);
    dreamGrid_->SaveLayout(localFolder_->MainIniFile());
    diaryGrid_->SaveLayout(localFolder_->MainIniFile());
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
    dreamGrid_->LoadLayout(localFolder_->MainIniFile());
    diaryGrid_->LoadLayout(localFolder_->MainIniFile());
    FillExerciseList();
    mainTabSet_->SetTabIndex(0);
    restored_ = true;
}

void TDravonaApp::LoadTextures() {
    const char* tabs[] = {"HERFST", "MAGICBLUE", "MOS", "PURPLE"};
    for (int i = 0; i < 4; ++i) {
        const QImage picture = platform::ui::LoadResourceImage(tabs[i]);
        if (!picture.isNull()) mainTabSet_->Tabs().GetItem(i)->SetBackground(picture);
    }
    const QImage shadow = platform::ui::LoadResourceImage("SHADOW");
    if (!shadow.isNull()) mainTabSet_->SetBookShadow(shadow);
    const QImage wall = platform::ui::LoadResourceImage("GRIJSVLECHTWERK");
    if (!wall.isNull()) mainTabSet_->SetWallPaper(wall);
    mainTabSet_->Loaded();
}

}  // namespace mainapp
