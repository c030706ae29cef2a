#pragma once
// TEntryCommands: New Dream, New Journal Entry, Edit Dream, Edit Journal Entry and Hide over the
// journal data module. The entry dialogs come through a seam (create, Prepare, run modally), so
// a fake can stand in for TDreamDlg and TJournalDlg and reach every failure path.
//
// A new entry is appended before the dialog opens and posted only when the dialog ended with OK
// and the entry has a date; every other ending (Cancel, the date cleared, an error in the dialog
// or in the post) cancels the insert, so no entry the user did not confirm is ever stored by a
// later save. An error is shown after the dialog has gone.
//
// The action-log line is the caller's: the window writes it before it runs a command.

#include <functional>
#include <memory>
#include <string>

class QWidget;

namespace journal {
class TDreamModule;
}

namespace mainapp {

enum class TEntryKind { Dream, Diary };

// One entry dialog as the commands use it.
class IEntryDialog {
public:
    virtual ~IEntryDialog() = default;
    virtual void Prepare() = 0;
    // Shows the dialog modally; true when it ended with OK.
    virtual bool RunModal() = 0;
};

class TEntryCommands {
public:
    using TDialogMaker = std::function<std::unique_ptr<IEntryDialog>(TEntryKind)>;

    // module may be null (the journal did not open): every command then does nothing.
    TEntryCommands(journal::TDreamModule* module, TDialogMaker makeDialog);

    // Before a new entry's dialog: show the dream page (Dream) or the diary page (Diary).
    std::function<void(TEntryKind)> ShowPage;
    // An error of a dialog or a post, after the dialog is gone (default: the program's error
    // message).
    std::function<void(const std::string&)> ShowError;

    // True when an entry was added or changed.
    bool NewEntry(TEntryKind kind);
    bool EditEntry(TEntryKind kind);
    void HideDream();

private:
    void Report(const std::string& text);

    journal::TDreamModule* module_;
    TDialogMaker makeDialog_;
};

// The real dialogs: TDreamDlg and TJournalDlg over the module, parented to the given window.
TEntryCommands::TDialogMaker RealEntryDialogs(journal::TDreamModule& module, QWidget* parent);

}  // namespace mainapp
