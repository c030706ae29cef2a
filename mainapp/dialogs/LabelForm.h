#pragma once
// TLabelForm: "Themes" (or the caller's caption), the values of one label category: the rows of
// the user's Labels.DAT whose LabelID lies in the range the caller gives, by name, as
// journal::TLabelValues keeps them. New, Rename and Delete ask it to change the table at once
// (Cancel in choosing mode does not undo them); a value it cannot store raises the engine's
// error to the caller and leaves the list as it was. A double click closes with OK. In choosing
// mode (SetSelectMode) the caller reads SelectedID after OK.
//
// A value is deleted only when OnIsLabelFree (bound by the main window to its label-in-use
// test) says no dream refers to it; without that test nothing is deleted.

#include <QDialog>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QPushButton;

namespace controls {
class TViewGridPanel;
}
namespace engine {
class TStrataTable;
}
namespace journal {
class TLabelValues;
}
namespace platform {
class TDataSource;
}

namespace mainapp {

class TLabelForm : public QDialog {
public:
    explicit TLabelForm(QWidget* parent = nullptr);
    ~TLabelForm() override;

    // Opens Labels.DAT in LabelsFolder limited to the LabelIDs FirstLabelID..LastLabelID, on the
    // last row; "&Rename" is disabled when no row is in range. New values get FirstLabelID.
    void OpenLabels(const std::string& labelsFolder, std::int32_t firstLabelID, std::int32_t lastLabelID);
    // Choosing mode: the close button reads "OK" and "&Cancel" shows.
    void SetSelectMode();
    // The current value's OwnID; 0 when no row is in range.
    std::int32_t SelectedID() const;

    // Whether the value (the category's LabelID, the value's OwnID) is used by no dream.
    std::function<bool(std::int32_t labelID, std::int32_t ownID)> OnIsLabelFree;

    void NewBtnClick();
    void RenameBtnClick();
    void DeleteBtnClick();

    controls::TViewGridPanel* SmoothScroller1() const noexcept { return smoothScroller1_; }
    // The label values' table, which the grid shows.
    engine::TStrataTable& LabelTable() const noexcept;
    QPushButton* CloseBtn() const noexcept { return closeBtn_; }
    QPushButton* NewBtn() const noexcept { return newBtn_; }
    QPushButton* RenameBtn() const noexcept { return renameBtn_; }
    QPushButton* DeleteBtn() const noexcept { return deleteBtn_; }
    QPushButton* CancelBtn() const noexcept { return cancelBtn_; }

private:
    std::unique_ptr<journal::TLabelValues> values_;
    std::unique_ptr<platform::TDataSource> labelSource_;
    controls::TViewGridPanel* smoothScroller1_;
    QPushButton *closeBtn_, *newBtn_, *renameBtn_, *deleteBtn_, *cancelBtn_;

    std::int32_t labelID_ = 0;  // the first LabelID of the range: the category asked about on Delete
};

}  // namespace mainapp
