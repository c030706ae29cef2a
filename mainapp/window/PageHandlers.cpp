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

namespace mainapp {

const char* const SUnexpectedFormatComponent = "Unexpected component in FormatText";

namespace {

const char* const kStyleButtons[] = {"NormalBtn", "BoldBtn", "ItalicBtn", "UnderlineBtn"};

bool HasStyle(const QTextCharFormat& format, int style) {
    switch (style) {
        case 2:
            return format.fontWeight() >= QFont::Bold;
        case 3:
            return format.fontItalic();
        case 4:
            return format.fontUnderline();
        default:
            return false;
    }
}

// Whether every character of the selection (the caret's format without one) has the style.
bool SelectionHasStyle(QTextEdit& editor, int style) {
    const QTextCursor cursor = editor.textCursor();
    if (!cursor.hasSelection()) return HasStyle(editor.currentCharFormat(), style);
    QTextCursor probe(editor.document());
    for (int pos = cursor.selectionStart() + 1; pos <= cursor.selectionEnd(); ++pos) {
        probe.setPosition(pos);
        if (!HasStyle(probe.charFormat(), style)) return false;
    }
    return true;
}

// Runs a handler after each resize of the widget it watches.
class TResizeHook : public QObject {
public:
    TResizeHook(QWidget* watched, std::function<void()> onResize) : QObject(watched), onResize_(std::move(onResize)) {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize && watched == parent()) onResize_();
        return false;
    }

private:
    std::function<void()> onResize_;
};

}  // namespace

void TDravonaApp::WirePanelHeads() {
    for (auto [panelName, buttonName, labelName] : {std::tuple{"DescriptionPanel", "FlipBtn1", "DescriptionLabel"},
                                                    std::tuple{"AnalysisPanel", "FlipBtn2", "AnalysisLabel"}}) {
        auto* panel = findChild<QWidget*>(panelName);
        auto* button = findChild<QWidget*>(buttonName);
        auto* label = findChild<QLabel*>(labelName);
        // The head places its two controls itself.
        delete panel->layout();
        label->resize(label->sizeHint());
        button->resize(button->sizeHint());
        // An empty layout keeps the head as tall as its controls.
        auto* height = new QHBoxLayout(panel);
        height->setContentsMargins(0, 0, 0, 0);
        height->addStrut(std::max(label->height(), button->height()));
        new TResizeHook(panel, [panel, button, label] { PanelHeadResize(*panel, *button, *label); });
    }
    QObject::connect(findChild<QAbstractButton*>("FlipBtn1"), &QAbstractButton::clicked, this,
                     platform::ui::Guarded([this] { FlipBtn1Click(); }));
}

void TDravonaApp::PanelHeadResize(QWidget& panel, QWidget& button, QWidget& label) {
    button.move(panel.width() - button.width(), (panel.height() - button.height()) / 2);
    label.move((button.x() - label.width()) / 2, (panel.height() - label.height()) / 2);
}

void TDravonaApp::FlipBtn1Click() {
    auto* splitter = findChild<QSplitter*>("DreamEntering");
    if (!descriptionListsPanel_->isHidden()) {
        HideDescriptionLists();
    } else {
        // The lists come back at their remembered width; the editor gives up that and the handle.
        const int editor = splitter->sizes().value(0);
        int width = contexts_ ? contexts_->Keeper().ScalesListWidth : 0;
        if (width <= 0) width = descriptionListsPanel_->sizeHint().width();
        descriptionListsPanel_->setVisible(true);
        splitter->setSizes({editor - width - splitter->handleWidth(), width});
    }
    if (contexts_) contexts_->PanelChanged(descriptionListsPanel_);
}

void TDravonaApp::WirePageHandlers() {
    // A click on a tool button leaves the focus where it was (the editor it acts on).
    for (QToolButton* button : toolbar_->findChildren<QToolButton*>()) button->setFocusPolicy(Qt::NoFocus);
    const auto click = [this](const char* name, std::function<void()> handler) {
        auto* button = findChild<QAbstractButton*>(name);
        QObject::connect(button, &QAbstractButton::clicked, this, platform::ui::Guarded(std::move(handler)));
    };
    click("NewBtn", [this] { NewBtnClick(); });
    click("CutBtn", [this] { RunCommand("Cut1"); });
    click("CopyBtn", [this] { RunCommand("Copy1"); });
    click("PasteBtn", [this] { RunCommand("Paste1"); });
    for (int i = 0; i < 4; ++i) {
        auto* button = findChild<QAbstractButton*>(kStyleButtons[i]);
        button->setProperty("StyleNumber", i + 1);
        const int style = i + 1;
        QObject::connect(button, &QAbstractButton::clicked, this,
                         platform::ui::Guarded([this, style](bool down) { Format1Click(style, down); }));
    }
    for (editor::TDravRichText* editor : {dbMemo1a_, dbMemo2a_, dbMemo3_})
        QObject::connect(editor, &QTextEdit::currentCharFormatChanged, this, [this, editor](const QTextCharFormat&) {
            if (editor->hasFocus()) ShowStyleAtCaret(*editor);
        });
    WireFocusHandlers();
    WirePanelHeads();
    WireGridHandlers();
}

// ---- grids and tables of contents ----

void TDravonaApp::WireGridHandlers() {
    // A right click on a grid row offers that entry's commands (Hide, Edit).
    dreamGrid_->SetPopupMenu(Menu("MetaDreamMenu"));
    diaryGrid_->SetPopupMenu(Menu("MetaJournalMenu"));
    dreamGrid_->OnDrawCell = [this](QObject*, platform::TField* field, const QRect& rect, const std::string&, bool& handled) {
        DreamGridDrawCell(field, rect, handled);
    };
    dreamGrid_->OnSelectionChange = [this](QObject*) {
        if (dreamModule_) dreamModule_->ShowDreamSelection(dreamGrid_->SelectedCount());
    };
    diaryGrid_->OnSelectionChange = [this](QObject*) {
        if (dreamModule_) dreamModule_->ShowDiarySelection(diaryGrid_->SelectedCount());
    };
    for (controls::TIntelliList* toc : {dreamToc_, diaryToc_})
        toc->OnPaintLineIcon = [this](QWidget* sender, const QRect& rect, controls::TRowCanvas& canvas, int chapterNo,
                                      int count) { TocPaintLineIcon(sender, rect, canvas.Painter(), chapterNo, count); };
}

void TDravonaApp::DreamGridDrawCell(platform::TField* field, const QRect& rect, bool& handled) {
    if (!dreamModule_ || field == nullptr) return;
    const std::string name = field->FieldName();
    using TDraw = void (journal::TDreamModule::*)(journal::ICellCanvas&, const journal::TCellRect&);
    TDraw draw = name == "Lucid"       ? &journal::TDreamModule::DrawLucidityCell
                 : name == "Incubated" ? &journal::TDreamModule::DrawIncubatedCell
                 : name == "Psi"       ? &journal::TDreamModule::DrawPsiCell
                                       : nullptr;
    if (draw == nullptr || dreamGrid_->GetCanvas() == nullptr) return;
    if (!gridCanvas_) gridCanvas_ = std::make_unique<journal::TGridCanvas>();
    gridCanvas_->SetPainter(dreamGrid_->GetCanvas());
    (dreamModule_.get()->*draw)(*gridCanvas_, journal::TGridCanvas::ToCellRect(rect));
    gridCanvas_->SetPainter(nullptr);
    handled = true;
}

void TDravonaApp::TocPaintLineIcon(QWidget* sender, const QRect& rect, QPainter& painter, int chapterNo, int count) {
    if (!dreamModule_ || (sender != dreamToc_ && sender != diaryToc_)) return;
    auto* toc = static_cast<controls::TIntelliList*>(sender);
    if (chapterNo < 0 || chapterNo >= toc->Chapters().Count()) return;
    const platform::TStringList& members = toc->Chapters().GetItem(chapterNo)->Members;
    if (count < 0 || count >= members.Count()) return;
    const auto* data = static_cast<const journal::TDetailData*>(members.Objects(count));
    // The check only beside a chapter that holds text for the entry.
    if (data == nullptr || data->Empty) return;
    if (!gridCanvas_) gridCanvas_ = std::make_unique<journal::TGridCanvas>();
    gridCanvas_->SetPainter(&painter);
    dreamModule_->DrawTocIcon(*gridCanvas_, journal::TGridCanvas::ToCellRect(rect));
    gridCanvas_->SetPainter(nullptr);
}

// ---- focus ----

void TDravonaApp::WireFocusHandlers() {
    QObject::connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { FocusChanged(now); });
    searchEdit_->OnChange = [this](QObject*) {
        if (dreamModule_) SearchEditChange();
    };
    QObject::connect(searchEdit_, &QLineEdit::selectionChanged, this, [this] {
        if (dreamModule_ && searchEdit_->hasFocus()) SearchEditChange();
    });
    QObject::connect(Menu("File1"), &QMenu::aboutToShow, this, [this] { File1Click(); });
    QObject::connect(Menu("Edit1"), &QMenu::aboutToShow, this, [this] { Edit1Click(); });
    for (controls::TViewGridPanel* grid : {dreamGrid_, diaryGrid_}) grid->OnKeyDown = [](QObject*, int&, Qt::KeyboardModifiers) {};
}

void TDravonaApp::FocusChanged(QWidget* now) {
    // Without the journal the window shows nothing to edit: the commands keep their states.
    if (!dreamModule_) return;
    for (QWidget* w = now; w != nullptr && w != this; w = w->parentWidget()) {
        if (w == dbMemo1a_ || w == dbMemo2a_ || w == dbMemo3_) {
            EnableForEditor();
            return;
        }
        if (w == dreamViewer_ || w == morveViewer_) {
            EnterHTMLViewer();
            return;
        }
        if (w == searchEdit_) {
            SearchEditEnter();
            return;
        }
        if (w == dreamList_ || w == dreamToc_ || w == methodBox_ || w == dreamGrid_ || w == yearsBox_ || w == diaryToc_ ||
            w == mainTabSet_ || w == diaryGrid_) {
            EnterList();
            return;
        }
    }
}

void TDravonaApp::EnterList() {
    EnablePasteAndCut(false);
    EnableCopy(false);
    EnableFormatting(false);
}

void TDravonaApp::EnterHTMLViewer() {
    EnablePasteAndCut(false);
    EnableCopy(true);
}

void TDravonaApp::SearchEditEnter() { SearchEditChange(); }

void TDravonaApp::SearchEditChange() {
    const QMimeData* clip = QGuiApplication::clipboard()->mimeData();
    EnableClipboard(searchEdit_->hasSelectedText(), clip != nullptr && clip->hasText());
}

void TDravonaApp::File1Click() { Action("InsertPicture1")->setEnabled(mainNotebook_->currentIndex() == 0); }

void TDravonaApp::Edit1Click() { Action("EditDream1")->setEnabled(mainNotebook_->currentIndex() == 0); }

bool TDravonaApp::CommandAllowed(const std::string& name) {
    // A shortcut reaches an item without its menu opening: the menu's rule runs first, so the
    // key does what the menu shows.
    if (name == "InsertPicture1") File1Click();
    else if (name == "EditDream1") Edit1Click();
    else return true;
    return Action(name)->isEnabled();
}

TEntryCommands TDravonaApp::EntryCommands() {
    TEntryCommands::TDialogMaker maker = EntryDialogs;
    if (!maker && dreamModule_) maker = RealEntryDialogs(*dreamModule_, this);
    TEntryCommands commands(dreamModule_.get(), std::move(maker));
    commands.ShowPage = [this](TEntryKind kind) {
        // The tab set follows, so the switch sets the contexts and status texts as usual.
        if (kind == TEntryKind::Dream && mainNotebook_->currentIndex() != 0) mainTabSet_->SetTabIndex(0);
        if (kind == TEntryKind::Diary && mainNotebook_->currentIndex() != 2) mainTabSet_->SetTabIndex(3);
    };
    commands.ShowError = [this](const std::string& text) {
        platform::ui::MessageDlg(text, platform::ui::TMsgDlgType::mtError, platform::ui::mbOK, this);
    };
    return commands;
}

void TDravonaApp::NewBtnClick() { RunCommand(mainNotebook_->currentIndex() == 2 ? "NewJournalEntry1" : "NewDream1"); }

void TDravonaApp::AddPageCommands(TCommandTable& table) {
    table.Add("NewDream1", [this] { EntryCommands().NewEntry(TEntryKind::Dream); });
    table.Add("NewJournalEntry1", [this] { EntryCommands().NewEntry(TEntryKind::Diary); });
    for (const char* name : {"EditDream1", "EditDream2"})
        table.Add(name, [this] { EntryCommands().EditEntry(TEntryKind::Dream); });
    for (const char* name : {"EditJournalEntry1", "EditJournalEntry2"})
        table.Add(name, [this] { EntryCommands().EditEntry(TEntryKind::Diary); });
    table.Add("Hide1", [this] { EntryCommands().HideDream(); });
    table.Add("SpellCheck1", [this] { SpellCheck1Click(); });
    for (const char* name : {"Normal1", "Bold1", "Italic1", "Underline1"})
        table.Add(name, [this, name] { Format1Click(Action(name)->data().toInt(), std::nullopt); });
}

void TDravonaApp::SpellCheck1Click() {
    if (!dreamModule_) return;
    editor::TDravRichText* target = nullptr;
    platform::TDataSet* entries = nullptr;
    if (dbMemo1a_->hasFocus() || dbMemo2a_->hasFocus()) {
        dreamModule_->EditDream();
        target = dbMemo1a_->hasFocus() ? dbMemo1a_ : dbMemo2a_;
        entries = &dreamModule_->DreamTable();
    } else if (dbMemo3_->hasFocus()) {
        dreamModule_->EditDiary();
        target = dbMemo3_;
        entries = &dreamModule_->DiaryTable();
    }
    if (target == nullptr) return;
    // The entry's own language chooses the dictionary; an entry whose language the code table
    // does not know is checked in English.
    std::string code;
    if (!titleModule_ || !titleModule_->LanguageCode(entries->FieldByName("LanguageID")->AsInteger(), code) ||
        platform::Trim(code).empty())
        code = "EN";
    // The user's own words are kept beside the user's settings.
    std::string userFolder = localFolder_->MainIniFile();
    userFolder.erase(userFolder.find_last_of('/') + 1);
    editor::SpellCheckEditor(*target, platform::Trim(code), userFolder, this);
}

bool TDravonaApp::HasDreams() { return dreamModule_ && !dreamModule_->DreamTable().IsEmpty(); }

bool TDravonaApp::HasDiaryEntries() { return dreamModule_ && !dreamModule_->DiaryTable().IsEmpty(); }

void TDravonaApp::Format1Click(int style, std::optional<bool> buttonDown) {
    QWidget* target = nullptr;
    if (mainNotebook_->currentIndex() == 0 && HasDreams()) {
        if (dbMemo1a_->hasFocus())
            target = dbMemo1a_;
        else if (dbMemo2a_->hasFocus())
            target = dbMemo2a_;
    } else if (mainNotebook_->currentIndex() == 2 && HasDiaryEntries()) {
        if (dbMemo3_->hasFocus()) target = dbMemo3_;
    }
    if (target != nullptr) FormatText(target, style, buttonDown);
}

void TDravonaApp::FormatText(QWidget* target, int style, std::optional<bool> buttonDown) {
    auto* editor = dynamic_cast<editor::TDravRichText*>(target);
    if (editor == nullptr) {
        platform::ui::MessageDlg(SUnexpectedFormatComponent, platform::ui::TMsgDlgType::mtError, platform::ui::mbOK, this);
        return;
    }
    if (editor->isReadOnly()) return;
    QTextCharFormat format;
    if (style == 1) {
        format.setFontWeight(QFont::Normal);
        format.setFontItalic(false);
        format.setFontUnderline(false);
    } else {
        // A button applies the state its click gave it; an item or a key toggles.
        const bool on = buttonDown ? *buttonDown : !SelectionHasStyle(*editor, style);
        if (style == 2) format.setFontWeight(on ? QFont::Bold : QFont::Normal);
        if (style == 3) format.setFontItalic(on);
        if (style == 4) format.setFontUnderline(on);
    }
    editor->mergeCurrentCharFormat(format);
    ShowStyleAtCaret(*editor);
}

void TDravonaApp::ShowStyleAtCaret(QTextEdit& editor) {
    const QTextCharFormat format = editor.currentCharFormat();
    for (int style = 2; style <= 4; ++style)
        if (auto* button = findChild<QAbstractButton*>(kStyleButtons[style - 1])) button->setChecked(HasStyle(format, style));
    if (auto* normal = findChild<QAbstractButton*>(kStyleButtons[0])) normal->setChecked(false);
}

}  // namespace mainapp
