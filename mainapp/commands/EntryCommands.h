#pragma once
// TEntryCommands: the main window's entries and editing. New Dream, New Journal Entry, Edit
// Dream, Edit Journal Entry and Hide over the journal data module; Backup (everything pending
// stored) and Exit; the text styles of the focused editor; the English spell check; the
// clipboard commands on the focused control. The entry dialogs come through a seam (create,
// Prepare, run modally), so a fake can stand in for TDreamDlg and TJournalDlg and reach every
// failure path; the window comes through IEntryWindow.
//
// A new entry is appended before the dialog opens and posted only when the dialog ended with OK
// and the entry has a date; every other ending (Cancel, the date cleared, an error in the dialog
// or in the post) cancels the insert, so no entry the user did not confirm is ever stored by a
// later save. The journal module keeps that promise (TDreamModule::AddEntry): the commands ask
// it through the window and never touch its tables. An error is shown after the dialog has gone.
//
// Without the journal data module (the journal did not open) every entry, style and spell-check
// command does nothing. The action-log line is the command table's: it is written before a
// command runs.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "mainapp/commands/WindowParts.h"

class QTextEdit;
class QWidget;

namespace journal {
class TLocalFolder;
class TTitleModule;
}  // namespace journal

namespace mainapp {

namespace editor {
class TDravRichText;
}
class TCommandTable;

enum class TEntryKind { Dream, Diary };

// One entry dialog as the commands use it.
class IEntryDialog {
public:
    virtual ~IEntryDialog() = default;
    virtual void Prepare() = 0;
    // Shows the dialog modally; true when it ended with OK.
    virtual bool RunModal() = 0;
};

// What the entries and editing commands need of the main window.
class IEntryWindow {
public:
    virtual ~IEntryWindow() = default;
    // True while the journal data module is open. Each journal operation below REQUIRES it.
    virtual bool JournalOpen() = 0;
    // Whether the journal's list of kind holds an entry.
    virtual bool HasEntries(TEntryKind kind) = 0;
    // Whether the current entry of kind has a date.
    virtual bool EntryHasDate(TEntryKind kind) = 0;
    // The LanguageID of the current entry of kind.
    virtual std::int32_t EntryLanguageID(TEntryKind kind) = 0;
    // A new entry of kind, appended, filled by confirm (the entry dialog) and posted only when
    // confirm answers true and the entry has a date, else cancelled, also after a failure
    // (TDreamModule::AddEntry). True when it was posted.
    virtual bool AddEntry(TEntryKind kind, const std::function<bool()>& confirm) = 0;
    // Stores every pending edit of the journal; drops every pending edit.
    virtual void SaveAll() = 0;
    virtual void CancelAll() = 0;
    // The current entry of kind goes into edit.
    virtual void EditEntryRecord(TEntryKind kind) = 0;
    // The title row of the current entry of kind takes the entry's title.
    virtual void StoreEntryTitle(TEntryKind kind) = 0;
    // The current dream hidden, when it is not yet (its pending edits stored first).
    virtual void HideCurrentDream() = 0;
    // The program's own dialog of kind over the journal (TDreamDlg or TJournalDlg).
    virtual std::unique_ptr<IEntryDialog> EntryDialog(TEntryKind kind) = 0;
    // The dictionary titles (the entries' language codes); nullptr before the state restore.
    virtual journal::TTitleModule* TitleModule() = 0;
    virtual journal::TLocalFolder& LocalFolder() = 0;
    virtual TNotebookPage NotebookPage() = 0;
    // Switches the tab strip to tab (0 Dream, 1 Analysis, 2 Symbol, 3 Journal) as a click does,
    // so the page, the menu contexts and the status texts follow.
    virtual void ShowTab(int tab) = 0;
    virtual editor::TDravRichText& Editor(TEditorKind kind) = 0;
    // The style buttons: Bold, Italic and Underline down as given, Normal up.
    virtual void ShowStyleButtons(bool bold, bool italic, bool underline) = 0;
    virtual void CloseMainWindow() = 0;
    // The parent of the commands' dialogs and messages.
    virtual QWidget* DialogParent() = 0;
};

// The message of FormatText for a control that is not an editor.
extern const char* const SUnexpectedFormatComponent;  // "Unexpected component in FormatText"

class TEntryCommands {
public:
    using TDialogMaker = std::function<std::unique_ptr<IEntryDialog>(TEntryKind)>;

    explicit TEntryCommands(IEntryWindow& window) : window_(window) {}

    // The entry dialogs of New and Edit; tests put fakes here (empty: TDreamDlg and TJournalDlg).
    TDialogMaker EntryDialogs;

    // Adds the commands of the File and Edit menus, the entry popups and the Format items.
    void AddTo(TCommandTable& table);

    // True when an entry was added or changed. New shows the entry's page first.
    bool NewEntry(TEntryKind kind);
    bool EditEntry(TEntryKind kind);
    void HideDream();
    // Stores every pending change of the journal.
    void Backup();
    // The command of the New button: New Journal Entry on the diary page, else New Dream.
    const char* NewButtonCommand();
    // The English spell check of the focused editor, in the language of its entry.
    void SpellCheck();
    // A style (1 normal, 2 bold, 3 italic, 4 underline) on the focused editor of the page shown;
    // from a style button, buttonDown is the state its click gave it, from an item or key nothing.
    void Format(int style, std::optional<bool> buttonDown);
    // The style on the editor: its selection, else what is typed next; a read-only editor is left
    // alone. A control that is not an editor gets SUnexpectedFormatComponent.
    void FormatText(QWidget* target, int style, std::optional<bool> buttonDown);
    // The style buttons show the styles at the editor's caret.
    void ShowStyleAtCaret(QTextEdit& editor);

private:
    TDialogMaker Dialogs();
    void ShowPageOf(TEntryKind kind);
    void Report(const std::string& text);
    bool HasEntries(TEntryKind kind);

    IEntryWindow& window_;
};

}  // namespace mainapp
