#pragma once
// TLabelConfigDlg: "Label Configuration", the list of the user's label categories with New,
// Rename, Up, Down and Delete. It only shows and collects; the list and its rules are a
// TLabelConfig, written on OK through TCategoryModule. Delete asks TCategoryModule whether the
// row exists and TLabelModule whether the category has values.

#include <QDialog>

#include "journal/LabelConfig.h"
#include "journal/dialogs/ConfigDialogParts.h"

namespace journal {

class TCategoryModule;
class TLabelModule;

class TLabelConfigDlg : public QDialog, public TListConfigWidgets {
public:
    // labels may be null (no values test can be made: nothing stored is deleted).
    TLabelConfigDlg(TCategoryModule& categories, TLabelModule* labels, QWidget* parent = nullptr);

    void LoadCategories(const platform::TStrings& categories);
    // When something changed, writes it; an engine error propagates.
    void ApplyChanges();
    // OK: ApplyChanges, then the dialog closes with OK. An error of the write is shown (what was
    // written before it stays) and the dialog closes all the same.
    void OKBtnClick();

    TLabelConfig& Config() noexcept { return config_; }

private:
    void Refill();

    TCategoryModule& categories_;
    TLabelModule* labels_;
    TLabelConfig config_;
    bool loading_ = false;
};

}  // namespace journal
