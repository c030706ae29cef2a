// The main window's entry commands (New, Edit, Hide), the tool-bar buttons that run them and the
// clipboard commands, and the text styles.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QSplitter>
#include <QStackedWidget>
#include <QTextCursor>
#include <QToolButton>

#include <algorithm>
#include <tuple>

#include "controls/Chapter.h"
#include "controls/DreamList.h"
#include "controls/HintEdit.h"
#include "controls/IntelliList.h"
#include "controls/RowCanvas.h"
#include "controls/TextureTabSet.h"
#include "controls/ViewGridPanel.h"
#include "engine/dataset/StrataTable.h"
#include "journal/DreamModule.h"
#include "journal/SerialDBControl.h"
#include "journal/dialogs/GridCanvas.h"
#include "journal/dictionary/TitleModule.h"
#include "journal/shared/Folders.h"
#include "mainapp/commands/EntryCommands.h"
#include "mainapp/editor/DravRichText.h"
#include "mainapp/editor/SpellCheckDlg.h"
#include "mainapp/menus/ClipboardKeys.h"
#include "mainapp/menus/EditEnabling.h"
#include "mainapp/window/DravonaApp.h"
#include "mainapp/window/LayoutKeeper.h"
#include "mainapp/window/WindowContexts.h"
#include "platform/core/SysUtils.h"
#include "platform/db/Field.h"
#include "platform/ui/Application.h"
#include "platform/ui/HTMLView.h"
#include "platform/ui/MessageDialogs.h"
#include "platform/ui/QtText.h"

namespace mainapp {

namespace {

// Connects the widgets that TMainForm built to the command objects and the journal module, and
// switches the page stacks and style buttons. WirePageHandlers finds the tool-bar buttons by
// object name and then runs the focus, panel head and grid wiring, so the form and commands_ must
// exist before it is called. Handlers that use the journal module test modules_.DreamModule when
// they fire, not when they are wired, and do nothing while it is null. Grid cells and contents
// icons share one gridCanvas_, which holds a painter only during a drawing call.
const char* const kStyleButtons[] = {"NormalBtn", "BoldBtn", "ItalicBtn", "UnderlineBtn"};

}  // namespace

void TDravonaApp::WirePanelHeads() {
    QObject::connect(findChild<QAbstractButton*>("FlipBtn1"), &QAbstractButton::clicked, this,
                     platform::ui::Guarded([this] { FlipBtn1Click(); }));
}

void TDravonaApp::FlipBtn1Click() {
    auto* splitter = findChild<QSplitter*>("DreamEntering");
    // isHidden asks whether the panel itself was hidden; isVisible would also be false while
    // another tab covers the page.
    if (!form_.DescriptionListsPanel->isHidden()) {
        HideDescriptionLists();
    } else {
        // The lists come back at their remembered width; the editor gives up that and the handle.
        const int editor = splitter->sizes().value(0);
        // Without contexts_, or with no width remembered, the width is 0 and the panel's size hint
        // replaces it.
        int width = contexts_ ? contexts_->Keeper().ScalesListWidth : 0;
        if (width <= 0) width = form_.DescriptionListsPanel->sizeHint().width();
        form_.DescriptionListsPanel->setVisible(true);
        // The editor's width was read before the panel was shown, because showing it makes the
        // splitter share out the space anew. With an editor of 800, a list of 200 and a handle of
        // 5, the sizes become 595 and 200.
        splitter->setSizes({editor - width - splitter->handleWidth(), width});
    }
    if (contexts_) contexts_->PanelChanged(form_.DescriptionListsPanel);
}

void TDravonaApp::WirePageHandlers() {
    // A click on a tool button leaves the focus where it was (the editor it acts on).
    for (QToolButton* button : form_.Toolbar->findChildren<QToolButton*>()) button->setFocusPolicy(Qt::NoFocus);
    // The name must match the objectName given when the form was built, as the lookup goes by that
    // string alone.
    const auto click = [this](const char* name, std::function<void()> handler) {
        auto* button = findChild<QAbstractButton*>(name);
        QObject::connect(button, &QAbstractButton::clicked, this, platform::ui::Guarded(std::move(handler)));
    };
    // The command is asked for at each click, not once at wiring, so it can differ from one click
    // to the next.
    click("NewBtn", [this] { RunCommand(commands_->Entries().NewButtonCommand()); });
    click("CutBtn", [this] { RunCommand("Cut1"); });
    click("CopyBtn", [this] { RunCommand("Copy1"); });
    click("PasteBtn", [this] { RunCommand("Paste1"); });
    // Style numbers are the array index plus one: NormalBtn is 1, BoldBtn 2, ItalicBtn 3 and
    // UnderlineBtn 4. Reordering kStyleButtons therefore changes what Format receives.
    for (int i = 0; i < 4; ++i) {
        auto* button = findChild<QAbstractButton*>(kStyleButtons[i]);
        button->setProperty("StyleNumber", i + 1);
        const int style = i + 1;
        // The lambda copies style because i is gone by the time of a click; down is the button's
        // checked state after the click.
        QObject::connect(button, &QAbstractButton::clicked, this,
                         platform::ui::Guarded([this, style](bool down) { commands_->Entries().Format(style, down); }));
    }
    for (editor::TDravRichText* editor : {form_.DBMemo1a, form_.DBMemo2a, form_.DBMemo3})
        QObject::connect(editor, &QTextEdit::currentCharFormatChanged, this, [this, editor](const QTextCharFormat&) {
            // The format also changes in an editor without the focus, for instance when its text
            // is set by code. The three editors share one set of style buttons, so only the
            // focused one may update them.
            if (editor->hasFocus()) commands_->Entries().ShowStyleAtCaret(*editor);
        });
    WireFocusHandlers();
    WirePanelHeads();
    WireGridHandlers();
}

// ---- grids and tables of contents ----

void TDravonaApp::WireGridHandlers() {
    // A right click on a grid row offers that entry's commands (Hide, Edit).
    form_.DreamGrid->SetPopupMenu(Menu("MetaDreamMenu"));
    form_.DiaryGrid->SetPopupMenu(Menu("MetaJournalMenu"));
    form_.DreamGrid->OnDrawCell = [this](QObject*, platform::TField* field, const QRect& rect, const std::string&, bool& handled) {
        DreamGridDrawCell(field, rect, handled);
    };
    form_.DreamGrid->OnSelectionChange = [this](QObject*) {
        if (modules_.DreamModule) modules_.DreamModule->ShowDreamSelection(form_.DreamGrid->SelectedCount());
    };
    form_.DiaryGrid->OnSelectionChange = [this](QObject*) {
        if (modules_.DreamModule) modules_.DreamModule->ShowDiarySelection(form_.DiaryGrid->SelectedCount());
    };
    for (controls::TIntelliList* toc : {form_.DreamToc, form_.DiaryToc})
        toc->OnPaintLineIcon = [this](QWidget* sender, const QRect& rect, controls::TRowCanvas& canvas, int chapterNo,
                                      int count) { TocPaintLineIcon(sender, rect, canvas.Painter(), chapterNo, count); };
}

void TDravonaApp::DreamGridDrawCell(platform::TField* field, const QRect& rect, bool& handled) {
    if (!modules_.DreamModule || field == nullptr) return;
    const std::string name = field->FieldName();
    using TDraw = void (journal::TDreamModule::*)(journal::ICellCanvas&, const journal::TCellRect&);
    // The field name picks the module method that paints the cell. For any other field draw is
    // null and the method returns with handled as it came in.
    TDraw draw = name == "Lucid"       ? &journal::TDreamModule::DrawLucidityCell
                 : name == "Incubated" ? &journal::TDreamModule::DrawIncubatedCell
                 : name == "Psi"       ? &journal::TDreamModule::DrawPsiCell
                                       : nullptr;
    if (draw == nullptr || form_.DreamGrid->GetCanvas() == nullptr) return;
    if (!gridCanvas_) gridCanvas_ = std::make_unique<journal::TGridCanvas>();
    gridCanvas_->SetPainter(form_.DreamGrid->GetCanvas());
    (modules_.DreamModule.get()->*draw)(*gridCanvas_, journal::TGridCanvas::ToCellRect(rect));
    // The grid's painter is valid only for this paint, so the kept canvas must not hold on to it.
    gridCanvas_->SetPainter(nullptr);
    handled = true;
}

void TDravonaApp::TocPaintLineIcon(QWidget* sender, const QRect& rect, QPainter& painter, int chapterNo, int count) {
    // The sender test also makes the cast below valid, since both accepted widgets are
    // TIntelliList objects.
    if (!modules_.DreamModule || (sender != form_.DreamToc && sender != form_.DiaryToc)) return;
    auto* toc = static_cast<controls::TIntelliList*>(sender);
    if (chapterNo < 0 || chapterNo >= toc->Chapters().Count()) return;
    const platform::TStringList& members = toc->Chapters().GetItem(chapterNo)->Members;
    // count is an index into the chapter's members: with three members, 0 to 2 pass and 3 is
    // refused.
    if (count < 0 || count >= members.Count()) return;
    const auto* data = static_cast<const journal::TDetailData*>(members.Objects(count));
    // The check only beside a chapter that holds text for the entry.
    if (data == nullptr || data->Empty) return;
    if (!gridCanvas_) gridCanvas_ = std::make_unique<journal::TGridCanvas>();
    gridCanvas_->SetPainter(&painter);
    modules_.DreamModule->DrawTocIcon(*gridCanvas_, journal::TGridCanvas::ToCellRect(rect));
    gridCanvas_->SetPainter(nullptr);
}

// ---- focus ----

void TDravonaApp::WireFocusHandlers() {
    TPageCommands& pages = commands_->Pages();
    // Qt passes a null widget when the application loses the focus, so FocusChanged receives null
    // too. The lambda refers to the object inside commands_, not to the local name, so that object
    // must outlive the connection.
    QObject::connect(qApp, &QApplication::focusChanged, this, [&pages](QWidget*, QWidget* now) { pages.FocusChanged(now); });
    form_.SearchEdit->OnChange = [this](QObject*) {
        if (modules_.DreamModule) commands_->Pages().SearchEditChange();
    };
    // Selecting text changes no text, so OnChange alone would miss it.
    QObject::connect(form_.SearchEdit, &QLineEdit::selectionChanged, this, [this] {
        if (modules_.DreamModule && form_.SearchEdit->hasFocus()) commands_->Pages().SearchEditChange();
    });
    QObject::connect(Menu("File1"), &QMenu::aboutToShow, this, [&pages] { pages.File1Click(); });
    QObject::connect(Menu("Edit1"), &QMenu::aboutToShow, this, [&pages] { pages.Edit1Click(); });
    for (controls::TViewGridPanel* grid : {form_.DreamGrid, form_.DiaryGrid}) grid->OnKeyDown = [](QObject*, int&, Qt::KeyboardModifiers) {};
}

// Climbs from the widget through its parents, so a child such as an editor's viewport counts as
// its editor. The climb stops at the window; null or an unlisted widget gives Other.
TFocusArea TDravonaApp::FocusArea(QWidget* widget) {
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
    if (form_.YearsBox->currentItem() == nullptr) return std::nullopt;
    return platform::ui::FromQString(form_.YearsBox->currentItem()->text());
}

// Tabs 0 and 1 share main page 0 and differ in the dream notebook's page. Tab 2 shows main page 1
// and resets the dream notebook to 0, while tab 3 shows main page 2 and leaves that notebook
// alone. Other numbers change nothing.
void TDravonaApp::ShowTabPage(int tab) {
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

// The cast needs TNotebookPage's values to follow the order in which the pages were added to
// MainNotebook.
TNotebookPage TDravonaApp::NotebookPage() { return static_cast<TNotebookPage>(form_.MainNotebook->currentIndex()); }

void TDravonaApp::ShowTab(int tab) { form_.MainTabSet->SetTabIndex(tab); }

// The flags line up with kStyleButtons: bold with underline gives false, true, false, true, and
// NormalBtn is never left down. setChecked does not emit clicked, so showing a style does not run
// Format again.
void TDravonaApp::ShowStyleButtons(bool bold, bool italic, bool underline) {
    const bool down[] = {false, bold, italic, underline};
    for (int style = 0; style < 4; ++style)
        if (auto* button = findChild<QAbstractButton*>(kStyleButtons[style])) button->setChecked(down[style]);
}

bool TDravonaApp::HasDreams() { return modules_.DreamModule && !modules_.DreamModule->DreamTable().IsEmpty(); }

}  // namespace mainapp
