#include "mainapp/commands/EntryCommands.h"

#include <QDialog>
#include <QPointer>

#include <exception>

#include "engine/dataset/StrataTable.h"
#include "journal/DreamModule.h"
#include "journal/dialogs/EntryDlgs.h"
#include "platform/db/Field.h"
#include "platform/ui/MessageDialogs.h"

namespace mainapp {

namespace {

engine::TStrataTable& TableOf(journal::TDreamModule& module, TEntryKind kind) {
    return kind == TEntryKind::Dream ? module.DreamTable() : module.DiaryTable();
}

bool HasDate(engine::TStrataTable& table) {
    platform::TField* date = table.FieldByName("Date");
    return date != nullptr && !date->IsNull();
}

void StoreTitle(journal::TDreamModule& module, TEntryKind kind) {
    if (kind == TEntryKind::Dream)
        module.StoreDreamTitle();
    else
        module.StoreDiaryTitle();
}

// Whatever happens, an insert the dialog did not confirm goes.
class TInsertGuard {
public:
    explicit TInsertGuard(engine::TStrataTable& table) : table_(table) {}
    ~TInsertGuard() {
        if (confirmed_ || table_.State() != platform::dsInsert) return;
        try {
            table_.Cancel();
        } catch (...) {
            // Cancelling a record only drops its buffer; nothing more can be done here.
        }
    }
    void Confirm() noexcept { confirmed_ = true; }

private:
    engine::TStrataTable& table_;
    bool confirmed_ = false;
};

template <class Dialog>
class TRealDialog : public IEntryDialog {
public:
    TRealDialog(journal::TDreamModule& module, QWidget* parent) : dialog_(new Dialog(module, parent)) {}
    ~TRealDialog() override { delete dialog_.data(); }
    void Prepare() override { dialog_->Prepare(); }
    bool RunModal() override { return dialog_->exec() == QDialog::Accepted; }

private:
    QPointer<Dialog> dialog_;
};

}  // namespace

TEntryCommands::TEntryCommands(journal::TDreamModule* module, TDialogMaker makeDialog)
    : module_(module), makeDialog_(std::move(makeDialog)) {}

void TEntryCommands::Report(const std::string& text) {
    if (ShowError)
        ShowError(text);
    else
        platform::ui::MessageDlg(text, platform::ui::TMsgDlgType::mtError, platform::ui::mbOK, nullptr);
}

bool TEntryCommands::NewEntry(TEntryKind kind) {
    if (module_ == nullptr) return false;
    if (ShowPage) ShowPage(kind);
    engine::TStrataTable& table = TableOf(*module_, kind);
    bool added = false;
    try {
        std::unique_ptr<IEntryDialog> dialog = makeDialog_(kind);
        dialog->Prepare();
        module_->SaveAll();
        TInsertGuard guard(table);
        table.Append();
        if (dialog->RunModal() && HasDate(table)) {
            table.Post();
            guard.Confirm();
            added = true;
            StoreTitle(*module_, kind);
        }
    } catch (const std::exception& e) {
        Report(e.what());
    }
    return added;
}

bool TEntryCommands::EditEntry(TEntryKind kind) {
    if (module_ == nullptr) return false;
    engine::TStrataTable& table = TableOf(*module_, kind);
    // Without an entry the title row would be written for no entry.
    if (table.IsEmpty()) return false;
    bool changed = false;
    bool settled = false;
    try {
        std::unique_ptr<IEntryDialog> dialog = makeDialog_(kind);
        // The diary text stays pending in its editor: OK posts it with the entry, Cancel drops it.
        if (kind == TEntryKind::Dream) module_->SaveAll();
        // The record is in edit before the dialog shows: otherwise the first key typed into a
        // box puts it in edit, which reloads the box and loses that key and the selection.
        if (kind == TEntryKind::Dream)
            module_->EditDream();
        else
            module_->EditDiary();
        dialog->Prepare();
        if (dialog->RunModal() && HasDate(table)) {
            module_->SaveAll();
            settled = true;
            changed = true;
            StoreTitle(*module_, kind);
        } else {
            settled = true;
            module_->CancelAll();
        }
    } catch (const std::exception& e) {
        if (!settled) {
            try {
                module_->CancelAll();
            } catch (...) {
            }
        }
        Report(e.what());
    }
    return changed;
}

void TEntryCommands::HideDream() {
    if (module_ == nullptr) return;
    module_->HideCurrentDream();
}

TEntryCommands::TDialogMaker RealEntryDialogs(journal::TDreamModule& module, QWidget* parent) {
    return [&module, parent](TEntryKind kind) -> std::unique_ptr<IEntryDialog> {
        if (kind == TEntryKind::Dream) return std::make_unique<TRealDialog<journal::TDreamDlg>>(module, parent);
        return std::make_unique<TRealDialog<journal::TJournalDlg>>(module, parent);
    };
}

}  // namespace mainapp
