#pragma once
// TViewGridPanel: the component the main window places for its dream and diary lists: a framed
// panel with a column header above a view grid. The header's sections define the grid's columns
// (one per section, bound by the section's field name, with its width); a section the user moves
// or resizes moves or resizes its column at once. The panel republishes the grid's binding and
// events with itself as the sender, and keeps the column layout (position, width and visibility
// of every section) in the user's ini file, in a section named after the panel.
//
// The panel keeps its own record of every section. A hidden section keeps its width here (the
// header reports 0 for it), and a hidden section's column is still drawn by the grid. Widths
// outside a section's minimum and maximum are ignored.
//
// Layout values read "position,width,True" (or ",False"); see ParseLayoutValue.

#include <QFrame>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controls/ControlEvents.h"
#include "controls/grid/ViewGrid.h"

class QHeaderView;
class QMenu;
class QStandardItemModel;

namespace controls {

// One header section as the form gives it.
struct TGridSection {
    std::string Caption;
    std::string FieldName;
    int Width = 50;
    int MinWidth = 0;
    int MaxWidth = 10000;
    bool Visible = true;
};

class TDebuggedHeader;

// Parses one layout value "position,width,rest": both numbers must be present and not -1, each
// ended by a comma that is not the first character; the rest, trailing blanks removed, hides the
// section only when it reads "False" exactly. Answers false, touching nothing, otherwise.
bool ParseLayoutValue(const std::string& value, int& position, int& width, bool& visible);

class TViewGridPanel : public QFrame {
public:
    explicit TViewGridPanel(QWidget* parent = nullptr);
    ~TViewGridPanel() override;

    // The ini section name (Windows-1252); also the object name.
    const std::string& Name() const noexcept { return name_; }
    void SetName(const std::string& name);

    platform::TDataSource* DataSource() const noexcept { return grid_->DataSource(); }
    void SetDataSource(platform::TDataSource* source) { grid_->SetDataSource(source); }
    const std::string& DataField() const noexcept { return grid_->DataField(); }
    void SetDataField(const std::string& name) { grid_->SetDataField(name); }
    // Opened when the right button is released over the grid (after the press moved the row).
    void SetPopupMenu(QMenu* menu) noexcept { popupMenu_ = menu; }
    QMenu* PopupMenu() const noexcept { return popupMenu_; }

    // The sections in their current order, with their current widths and visibility.
    std::vector<TGridSection> Sections() const;
    // Takes the sections as the form gives them and builds the grid's columns from them.
    void SetSections(const std::vector<TGridSection>& sections);
    int SectionCount() const noexcept { return static_cast<int>(records_.size()); }
    // Section at a position: width (ignored outside its bounds), visibility, and a move to
    // another position as the user's drag would make it.
    void SetSectionWidth(int position, int width);
    void SetSectionVisible(int position, bool visible);
    void MoveSection(int from, int to);

    // The painter of the grid's paint in progress; nullptr outside a paint.
    QPainter* GetCanvas() const noexcept { return grid_->GetCanvas(); }
    void GetSelected(std::vector<std::int32_t>* list) { grid_->GetSelected(list); }
    int SelectedCount() const noexcept { return selectedCount_; }

    // Writes the layout into [Name] of the ini file (a failed write raises; what the file held
    // before that write stays).
    void SaveLayout(const std::string& iniFileName);
    // Reads the layout back; unknown keys and values that do not parse are skipped silently.
    void LoadLayout(const std::string& iniFileName);

    TViewGrid* Grid() const noexcept { return grid_; }
    QHeaderView* Header() const noexcept;
    TDebuggedHeader* HeaderControl() const noexcept { return header_; }

    TNotifyEvent OnSelectionChange;
    TNotifyEvent OnEnter;
    TDrawCellEvent OnDrawCell;
    TKeyEvent OnKeyDown;
    // The grid was double-clicked with the left button.
    TNotifyEvent OnDblClick;

protected:
    virtual void SelectionChanged();
    void changeEvent(QEvent* event) override;

private:
    struct TRecord {
        TGridSection Section;
    };
    void SyncColumns();
    int LogicalAt(int position) const;
    void HeaderMoved(int logical, int oldVisual, int newVisual);
    void HeaderResized(int logical, int oldSize, int newSize);
    void ApplyWidth(int logical, int width);

    std::string name_;
    std::vector<TRecord> records_;  // by logical index (the order the form gave)
    TDebuggedHeader* header_ = nullptr;
    QStandardItemModel* model_ = nullptr;
    TViewGrid* grid_ = nullptr;
    QMenu* popupMenu_ = nullptr;
    int selectedCount_ = 0;
    bool adjusting_ = false;
};

}  // namespace controls
