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

}  // namespace

void TDravonaApp::WirePanelHeads() {
    QObject::connect(findChild<QAbstractButton*>("FlipBtn1"), &QAbstractButton::clicked, this,
                     platform::ui::Guarded([this] { FlipBtn1Click(); }));
}

void TDravonaApp::FlipBtn1Click() {
    auto* splitter = findChild<QSplitter*>("DreamEntering");
    if (!form_.DescriptionListsPanel->isHidden()) {
        HideDescriptionLists();
    } else {
        // The lists come back at their remembered width; the editor gives up that and the handle.
        const int editor = splitter->sizes().value(0);
        int width = contexts_ ? contexts_->Keeper().ScalesListWidth : 0;
        if (width <= 0) width = form_.DescriptionListsPanel->sizeHint().width();
        form_.DescriptionListsPanel->setVisible(true);
        splitter->setSizes({editor - width - splitter->handleWidth(), width});
    }
    if (contexts_) contexts_->PanelChanged(form_.DescriptionListsPanel);
}

void TDravonaApp::WirePageHandlers() {
    // A click on a tool button leaves the focus where it was (the editor it acts on).
    for (QToolButton* button : form_.Toolbar->findChildren<QToolButton*>()) button->setFocusPolicy(Qt::NoFocus);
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
    for (editor::TDravRichText* editor : {form_.DBMemo1a, form_.DBMemo2a, form_.DBMemo3})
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
    TDraw draw = name == "Lucid"       ? &journal::TDreamModule::DrawLucidityCell
                 : name == "Incubated" ? &journal::TDreamModule::DrawIncubatedCell
                 : name == "Psi"       ? &journal::TDreamModule::DrawPsiCell
                                       : nullptr;
    if (draw == nullptr || form_.DreamGrid->GetCanvas() == nullptr) return;
    if (!gridCanvas_) gridCanvas_ = std::make_unique<journal::TGridCanvas>();
    gridCanvas_->SetPainter(form_.DreamGrid->GetCanvas());
    (modules_.DreamModule.get()->*draw)(*gridCanvas_, journal::TGridCanvas::ToCellRect(rect));
    gridCanvas_->SetPainter(nullptr);
    handled = true;
}

void TDravonaApp::TocPaintLineIcon(QWidget* sender, const QRect& rect, QPainter& painter, int chapterNo, int count) {
    if (!modules_.DreamModule || (sender != form_.DreamToc && sender != form_.DiaryToc)) return;
    auto* toc = static_cast<controls::TIntelliList*>(sender);
    if (chapterNo < 0 || chapterNo >= toc->Chapters().Count()) return;
    const platform::TStringList& members = toc->Chapters().GetItem(chapterNo)->Members;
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
    QObject::connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { FocusChanged(now); });
    form_.SearchEdit->OnChange = [this](QObject*) {
        if (modules_.DreamModule) SearchEditChange();
    };
    QObject::connect(form_.SearchEdit, &QLineEdit::selectionChanged, this, [this] {
        if (modules_.DreamModule && form_.SearchEdit->hasFocus()) SearchEditChange();
    });
    QObject::connect(Menu("File1"), &QMenu::aboutToShow, this, [this] { File1Click(); });
    QObject::connect(Menu("Edit1"), &QMenu::aboutToShow, this, [this] { Edit1Click(); });
    for (controls::TViewGridPanel* grid : {form_.DreamGrid, form_.DiaryGrid}) grid->OnKeyDown = [](QObject*, int&, Qt::KeyboardModifiers) {};
}

void TDravonaApp::FocusChanged(QWidget* now) {
    // Without the journal the window shows nothing to edit: the commands keep their states.
    if (!modules_.DreamModule) return;
    for (QWidget* w = now; w != nullptr && w != this; w = w->parentWidget()) {
        if (w == form_.DBMemo1a || w == form_.DBMemo2a || w == form_.DBMemo3) {
            EnableForEditor();
            return;
        }
        if (w == form_.DreamViewer || w == form_.MorveViewer) {
            EnterHTMLViewer();
            return;
        }
        if (w == form_.SearchEdit) {
            SearchEditEnter();
            return;
        }
        if (w == form_.DreamList || w == form_.DreamToc || w == form_.MethodBox || w == form_.DreamGrid || w == form_.YearsBox || w == form_.DiaryToc ||
            w == form_.MainTabSet || w == form_.DiaryGrid) {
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
    EnableClipboard(form_.SearchEdit->hasSelectedText(), clip != nullptr && clip->hasText());
}

void TDravonaApp::File1Click() { Action("InsertPicture1")->setEnabled(form_.MainNotebook->currentIndex() == 0); }

void TDravonaApp::Edit1Click() { Action("EditDream1")->setEnabled(form_.MainNotebook->currentIndex() == 0); }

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
    if (!maker && modules_.DreamModule) maker = RealEntryDialogs(*modules_.DreamModule, this);
    TEntryCommands commands(modules_.DreamModule.get(), std::move(maker));
    commands.ShowPage = [this](TEntryKind kind) {
        // The tab set follows, so the switch sets the contexts and status texts as usual.
        if (kind == TEntryKind::Dream && form_.MainNotebook->currentIndex() != 0) form_.MainTabSet->SetTabIndex(0);
        if (kind == TEntryKind::Diary && form_.MainNotebook->currentIndex() != 2) form_.MainTabSet->SetTabIndex(3);
    };
    commands.ShowError = [this](const std::string& text) {
        platform::ui::MessageDlg(text, platform::ui::TMsgDlgType::mtError, platform::ui::mbOK, this);
    };
    return commands;
}

void TDravonaApp::NewBtnClick() { RunCommand(form_.MainNotebook->currentIndex() == 2 ? "NewJournalEntry1" : "NewDream1"); }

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
    if (!modules_.DreamModule) return;
    editor::TDravRichText* target = nullptr;
    platform::TDataSet* entries = nullptr;
    if (form_.DBMemo1a->hasFocus() || form_.DBMemo2a->hasFocus()) {
        modules_.DreamModule->EditDream();
        target = form_.DBMemo1a->hasFocus() ? form_.DBMemo1a : form_.DBMemo2a;
        entries = &modules_.DreamModule->DreamTable();
    } else if (form_.DBMemo3->hasFocus()) {
        modules_.DreamModule->EditDiary();
        target = form_.DBMemo3;
        entries = &modules_.DreamModule->DiaryTable();
    }
    if (target == nullptr) return;
    // The entry's own language chooses the dictionary; an entry whose language the code table
    // does not know is checked in English.
    std::string code;
    if (!modules_.TitleModule || !modules_.TitleModule->LanguageCode(entries->FieldByName("LanguageID")->AsInteger(), code) ||
        platform::Trim(code).empty())
        code = "EN";
    // The user's own words are kept beside the user's settings.
    std::string userFolder = modules_.LocalFolder->MainIniFile();
    userFolder.erase(userFolder.find_last_of('/') + 1);
    editor::SpellCheckEditor(*target, platform::Trim(code), userFolder, this);
}

bool TDravonaApp::HasDreams() { return modules_.DreamModule && !modules_.DreamModule->DreamTable().IsEmpty(); }

bool TDravonaApp::HasDiaryEntries() { return modules_.DreamModule && !modules_.DreamModule->DiaryTable().IsEmpty(); }

void TDravonaApp::Format1Click(int style, std::optional<bool> buttonDown) {
    QWidget* target = nullptr;
    if (form_.MainNotebook->currentIndex() == 0 && HasDreams()) {
        if (form_.DBMemo1a->hasFocus())
            target = form_.DBMemo1a;
        else if (form_.DBMemo2a->hasFocus())
            target = form_.DBMemo2a;
    } else if (form_.MainNotebook->currentIndex() == 2 && HasDiaryEntries()) {
        if (form_.DBMemo3->hasFocus()) target = form_.DBMemo3;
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
