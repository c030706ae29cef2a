#pragma once
// TCustChapConfigDlg: the dialog in which the user edits one list of text fields: a check list
// ("Visible textfields:") with New, Rename, Up, Down and Delete. It only shows and collects; the
// list and its rules are a TChapterConfig. A derived dialog writes the result in ApplyChanges
// (TChapterConfigDlg to Chapter.DAT; the print chapter choice hides ButtonPanel instead).
//
// OK: nothing changed closes; with a checked item ApplyChanges runs and the dialog closes with
// OK even when it fails midway (the error is shown; the caller refills from the table, since a
// retry would append the new fields twice); with none checked the user is asked.

#include <QDialog>

#include "journal/ChapterConfig.h"
#include "journal/dialogs/ConfigDialogParts.h"

namespace journal {

class TChapterModule;

class TCustChapConfigDlg : public QDialog, public TListConfigWidgets {
public:
    explicit TCustChapConfigDlg(QWidget* parent = nullptr);

    // Copies the serial control's items; the check marks so set are not the user's.
    void LoadItems(const std::vector<TCustomSerialDBControl::TItem>& items, std::int32_t sectionID,
                   std::int32_t chapterID);

    TChapterConfig& Config() noexcept { return config_; }
    QWidget* ButtonPanel() const noexcept { return buttonPanel_; }

protected:
    // Writes the edited list; called by OK only when something changed and an item is checked.
    virtual void ApplyChanges() = 0;
    // Shows the list as the configuration holds it.
    void Refill();

private:
    void OKBtnClick();

    TChapterConfig config_;
    QWidget* buttonPanel_;
};

// The chapter configuration: Delete asks the module whether the text field is in use, OK writes
// Chapter.DAT through it.
class TChapterConfigDlg : public TCustChapConfigDlg {
public:
    explicit TChapterConfigDlg(TChapterModule& module, QWidget* parent = nullptr);

protected:
    void ApplyChanges() override;

private:
    void DeleteBtnClick();

    TChapterModule& module_;
};

}  // namespace journal
