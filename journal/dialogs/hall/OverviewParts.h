#pragma once
// A family of shared parts, not one class: kept together because both overview forms build
// all of them.
//
// What the register's overview forms (ScalesDlg.h, InteractionDlg.h) share: the list, a
// read-only view grid of two columns, Name and Coding, whose Coding cells the form draws itself
// with the coding text of the row's name; and the command row under it.

#include <cstdint>
#include <functional>
#include <string>

class QDialog;
class QHBoxLayout;
class QPushButton;
class QRect;
class QWidget;

namespace controls {
class TViewGridPanel;
}
namespace platform {
class TField;
}

namespace journal {

// A grid on parent with the Name and Coding columns at those widths.
controls::TViewGridPanel* MakeOverviewGrid(QWidget* parent, int nameWidth, int codingWidth);

// The grid's cell-drawing step: a Coding cell (handled set) gets the coding text of its row's
// NameID, clipped into the cell on the row's colours; a row that cannot be read now is drawn
// empty (the next paint tries again). Other cells are left to the grid.
void DrawCodingCell(controls::TViewGridPanel& grid, platform::TField* field, const QRect& rect, bool& handled,
                    const std::function<std::string(std::int32_t nameID)>& codingText);

// The command row under the list: New, Edit, a gap, Close (the default button, which accepts the
// form). The buttons are the form's children; Row goes into the form's layout.
struct TOverviewButtons {
    QPushButton* New;
    QPushButton* Edit;
    QPushButton* Close;
    QHBoxLayout* Row;
};
TOverviewButtons MakeOverviewButtons(QDialog& form);

}  // namespace journal
