#include "mainapp/commands/EntryCommands.h"

#include <QApplication>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextEdit>

#include <exception>

#include "journal/dictionary/TitleModule.h"
#include "journal/shared/Folders.h"
#include "mainapp/commands/CommandTable.h"
#include "mainapp/editor/DravRichText.h"
#include "mainapp/editor/SpellCheckDlg.h"
#include "mainapp/menus/ClipboardKeyFilter.h"
#include "mainapp/menus/MenuTable.h"
#include "platform/core/text/SysUtils.h"
#include "platform/ui/dialogs/MessageDialogs.h"

namespace mainapp {

const char* const SUnexpectedFormatComponent = "Unexpected component in FormatText";

namespace {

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

void TEntryCommands::AddTo(TCommandTable& table) {
    table.Add("NewDream1", [this] { NewEntry(TEntryKind::Dream); });
    table.Add("NewJournalEntry1", [this] { NewEntry(TEntryKind::Diary); });
    for (const char* name : {"EditDream1", "EditDream2"}) table.Add(name, [this] { EditEntry(TEntryKind::Dream); });
    for (const char* name : {"EditJournalEntry1", "EditJournalEntry2"})
        table.Add(name, [this] { EditEntry(TEntryKind::Diary); });
    table.Add("Hide1", [this] { HideDream(); });
    table.Add("Backup1", [this] { Backup(); });
    table.Add("Exit1", [this] { window_.CloseMainWindow(); });
    table.Add("SpellCheck1", [this] { SpellCheck(); });
    for (const char* name : {"Normal1", "Bold1", "Italic1", "Underline1"})
        table.Add(name, [this, style = FindMenuEntry(name)->Tag] { Format(style, std::nullopt); });
    for (const char* name : {"Cut1", "Copy1", "Paste1", "SelectAll1"})
        table.Add(name, [name] { RouteClipboardCommand(name, QApplication::focusWidget()); });
}

TEntryCommands::TDialogMaker TEntryCommands::Dialogs() {
    if (EntryDialogs) return EntryDialogs;
    return [this](TEntryKind kind) { return window_.EntryDialog(kind); };
}

void TEntryCommands::ShowPageOf(TEntryKind kind) {
    // The tab set follows, so the switch sets the contexts and status texts as usual.
    const TNotebookPage page = window_.NotebookPage();
    if (kind == TEntryKind::Dream && page != TNotebookPage::DreamBrowser) window_.ShowTab(0);
    if (kind == TEntryKind::Diary && page != TNotebookPage::Diary) window_.ShowTab(3);
}

void TEntryCommands::Report(const std::string& text) {
    platform::ui::MessageDlg(text, platform::ui::TMsgDlgType::mtError, platform::ui::mbOK, window_.DialogParent());
}

bool TEntryCommands::NewEntry(TEntryKind kind) {
    if (!window_.JournalOpen()) return false;
    ShowPageOf(kind);
    bool added = false;
    try {
        std::unique_ptr<IEntryDialog> dialog = Dialogs()(kind);
        dialog->Prepare();
        window_.SaveAll();
        added = window_.AddEntry(kind, [&dialog] { return dialog->RunModal(); });
        if (added) window_.StoreEntryTitle(kind);
    } catch (const std::exception& e) {
        Report(e.what());
    }
    return added;
}

bool TEntryCommands::EditEntry(TEntryKind kind) {
    if (!window_.JournalOpen()) return false;
    // Without an entry the title row would be written for no entry.
    if (!window_.HasEntries(kind)) return false;
    bool changed = false;
    bool settled = false;
    try {
        std::unique_ptr<IEntryDialog> dialog = Dialogs()(kind);
        // The diary text stays pending in its editor: OK posts it with the entry, Cancel drops it.
        if (kind == TEntryKind::Dream) window_.SaveAll();
        // The record is in edit before the dialog shows: otherwise the first key typed into a
        // box puts it in edit, which reloads the box and loses that key and the selection.
        window_.EditEntryRecord(kind);
        dialog->Prepare();
        if (dialog->RunModal() && window_.EntryHasDate(kind)) {
            window_.SaveAll();
            settled = true;
            changed = true;
            window_.StoreEntryTitle(kind);
        } else {
            settled = true;
            window_.CancelAll();
        }
    } catch (const std::exception& e) {
        if (!settled) {
            try {
                window_.CancelAll();
            } catch (...) {
            }
        }
        Report(e.what());
    }
    return changed;
}

void TEntryCommands::HideDream() {
    if (window_.JournalOpen()) window_.HideCurrentDream();
}

void TEntryCommands::Backup() {
    if (window_.JournalOpen()) window_.SaveAll();
}

const char* TEntryCommands::NewButtonCommand() {
    return window_.NotebookPage() == TNotebookPage::Diary ? "NewJournalEntry1" : "NewDream1";
}

void TEntryCommands::SpellCheck() {
    if (!window_.JournalOpen()) return;
    editor::TDravRichText& description = window_.Editor(TEditorKind::Description);
    editor::TDravRichText& analysis = window_.Editor(TEditorKind::Analysis);
    editor::TDravRichText& diary = window_.Editor(TEditorKind::Diary);
    editor::TDravRichText* target = nullptr;
    TEntryKind kind = TEntryKind::Dream;
    // The check changes the editor's text only, which the serial control stores in the entry's
    // text row like typing; the entry's own record is left alone. An edit of it held over the
    // check would be settled (posted or cancelled) only after the changed description was stored,
    // and storing a description makes the word index write its word count into that very record,
    // which the edit's lock refuses: the entry would stay locked, failing every later save.
    if (description.hasFocus() || analysis.hasFocus()) {
        target = description.hasFocus() ? &description : &analysis;
    } else if (diary.hasFocus()) {
        target = &diary;
        kind = TEntryKind::Diary;
    }
    if (target == nullptr) return;
    // The entry's own language chooses the dictionary; an entry whose language the code table
    // does not know is checked in English.
    std::string code;
    journal::TTitleModule* titles = window_.TitleModule();
    if (titles == nullptr || !titles->LanguageCode(window_.EntryLanguageID(kind), code) ||
        platform::Trim(code).empty())
        code = "EN";
    // The user's own words are kept beside the user's settings.
    std::string userFolder = window_.LocalFolder().MainIniFile();
    userFolder.erase(userFolder.find_last_of('/') + 1);
    editor::SpellCheckEditor(*target, platform::Trim(code), userFolder, window_.DialogParent());
}

bool TEntryCommands::HasEntries(TEntryKind kind) {
    return window_.JournalOpen() && window_.HasEntries(kind);
}

void TEntryCommands::Format(int style, std::optional<bool> buttonDown) {
    editor::TDravRichText& description = window_.Editor(TEditorKind::Description);
    editor::TDravRichText& analysis = window_.Editor(TEditorKind::Analysis);
    editor::TDravRichText& diary = window_.Editor(TEditorKind::Diary);
    QWidget* target = nullptr;
    const TNotebookPage page = window_.NotebookPage();
    if (page == TNotebookPage::DreamBrowser && HasEntries(TEntryKind::Dream)) {
        if (description.hasFocus())
            target = &description;
        else if (analysis.hasFocus())
            target = &analysis;
    } else if (page == TNotebookPage::Diary && HasEntries(TEntryKind::Diary)) {
        if (diary.hasFocus()) target = &diary;
    }
    if (target != nullptr) FormatText(target, style, buttonDown);
}

void TEntryCommands::FormatText(QWidget* target, int style, std::optional<bool> buttonDown) {
    auto* editor = dynamic_cast<editor::TDravRichText*>(target);
    if (editor == nullptr) {
        platform::ui::MessageDlg(SUnexpectedFormatComponent, platform::ui::TMsgDlgType::mtError, platform::ui::mbOK,
                                 window_.DialogParent());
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

void TEntryCommands::ShowStyleAtCaret(QTextEdit& editor) {
    const QTextCharFormat format = editor.currentCharFormat();
    window_.ShowStyleButtons(HasStyle(format, 2), HasStyle(format, 3), HasStyle(format, 4));
}

}  // namespace mainapp
