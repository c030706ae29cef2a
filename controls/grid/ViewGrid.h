#pragma once
// TViewGrid: the main window's read-only list of journal entries. It shows one row per record of
// a data set and one column per named field, keeps the data set's current record as the
// highlighted row, and lets the user select several rows by keyboard and mouse.
//
// What it guarantees:
// - It fetches only what is on screen: its data link's buffer count is the number of whole rows
//   that fit (at least 1), and painting walks the link's window by moving its active record,
//   never by moving the data set.
// - A selection is the sorted set of integer key values (the DataField, "JournalID" in the main
//   window), never bookmarks, so it survives scrolling, re-sorting and refreshes. A key of 0 is
//   never selected.
// - It never edits data. Nothing escapes a paint: a record that cannot be drawn leaves the rest
//   of the grid in the window colour and its error reaches the application's handler once, later.
// - Columns whose fields are freed (default fields die when their data set closes) are unbound
//   at once and bound again by name when the data set is next seen open.
//
// Positions: current index = RecNo - 1; current buffer row = the link's active record; top index
// = current index - current buffer row. The vertical scroll bar shows the current record's number
// in 1..RecordCount with a page of the visible rows; the thumb moves the data set when released.

#include <QPoint>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controls/TextControl.h"
#include "platform/core/Exceptions.h"
#include "platform/db/DataLink.h"

class QPainter;

namespace platform {
class TComponent;
class TDataSet;
class TDataSource;
class TField;
}  // namespace platform

namespace controls {

using platform::Exception;
PLATFORM_EXCEPTION(EInvalidBookmarkListOperation, Exception);
PLATFORM_EXCEPTION(EInvalidColumnOperation, Exception);
PLATFORM_EXCEPTION(EInvalidViewGridOperation, Exception);

// Sender; the number of selected keys.
using TSelectEvent = std::function<void(QObject* sender, int count)>;
// Sender; the cell's field (nullptr for an unbound column); the cell; its text (Windows-1252);
// set handled to keep the grid from drawing the cell.
using TDrawCellEvent =
    std::function<void(QObject* sender, platform::TField* field, const QRect& rect, const std::string& text, bool& handled)>;

// The grid as its data link sees it.
class IGrid {
public:
    virtual void ActiveChanged() = 0;
    virtual void DataSetChanged() = 0;
    virtual void EditingChanged() = 0;
    virtual void FocusControl(platform::TField** field) = 0;
    virtual void LayoutChanged() = 0;
    virtual void RecordChanged(platform::TField* field) = 0;
    virtual void UpdateData() = 0;

protected:
    ~IGrid() = default;
};

// The grid as its selection sees it.
class IBookmarkOwner {
public:
    virtual void SelectionToggled() = 0;
    virtual void SelectionCleared() = 0;
    // The key field's value in the link's active record; 0 when the key field is not bound.
    virtual int CurrentKey() = 0;
    virtual void SelectionListChanged() = 0;

protected:
    ~IBookmarkOwner() = default;
};

// Forwards every notification of the data source to the grid, and binds the key field by name.
class TUniversalGridLink : public platform::TDataLink {
public:
    explicit TUniversalGridLink(IGrid* grid) : grid_(grid) {}

    const std::string& FieldName() const noexcept { return fieldName_; }
    // Rebinds when the name differs.
    void SetFieldName(const std::string& name);
    // The bound key field; nullptr when the name names no field or the link is inactive.
    platform::TField* KeyField() const noexcept { return keyField_; }
    // Binds the key field again: none, then (active, name given) the data set's field of that
    // name, or none without an error.
    void UpdateField();
    // The field is being freed: forget it.
    void FieldFreed(const platform::TComponent* field);

protected:
    void ActiveChanged() override;
    void DataSetChanged() override;
    void FocusControl(platform::TField** field) override;
    void EditingChanged() override;
    void LayoutChanged() override;
    void RecordChanged(platform::TField* field) override;
    void UpdateData() override;

private:
    void SetField(platform::TField* field);
    IGrid* grid_;
    platform::TField* keyField_ = nullptr;
    std::string fieldName_;
};

// The sorted set of selected keys with a one-entry search cache.
class TBookmarkList {
public:
    explicit TBookmarkList(IBookmarkOwner* owner) : owner_(owner) {}
    ~TBookmarkList();
    TBookmarkList(const TBookmarkList&) = delete;
    TBookmarkList& operator=(const TBookmarkList&) = delete;

    int Count() const noexcept { return static_cast<int>(keys_.size()); }
    // Empties a non-empty list and tells the owner; an empty list stays silent.
    void Clear();
    // 0 when equal, 1 when sought is smaller than stored, -1 when larger.
    static int Compare(std::int32_t stored, std::int32_t sought) noexcept;
    // The owner's current key; "Dataset is not active" while the link is inactive.
    int CurrentRow();
    // Whether key is selected; index: its position, or where it would be inserted.
    bool Find(std::int32_t key, int& index);
    // Empties the list and remembers whether the link is active.
    void LinkActive(bool value);
    // Selects (or deselects) the current key; a key of 0 is never selected.
    void SetCurrentRowSelected(bool value);
    // Appends every key, ascending. "Please pass a valid TList pointer" for nullptr.
    void CopyTo(std::vector<std::int32_t>* list) const;
    const std::vector<std::int32_t>& Keys() const noexcept { return keys_; }

private:
    void ListChanged();
    std::vector<std::int32_t> keys_;
    IBookmarkOwner* owner_;
    std::int32_t cacheKey_ = 0;
    int cacheIndex_ = -1;
    bool cacheFound_ = false;
    bool linkActive_ = false;
};

struct TColumn {
    platform::TField* Field = nullptr;  // not owned
    std::string FieldName;
    int Width = 20;
};

// The grid's columns in display order.
class TColumns {
public:
    // notifier: hears of freed fields for the grid.
    explicit TColumns(platform::TComponent* notifier) : notifier_(notifier) {}

    void Clear() { columns_.clear(); }
    int Count() const noexcept { return static_cast<int>(columns_.size()); }
    const TColumn& Column(int index) const { return columns_.at(static_cast<std::size_t>(index)); }
    // The column's field and display text (empty and nullptr when unbound) and width.
    // "ColumnNo %d does not exist" past the last column.
    void GetCell(int columnNo, platform::TField*& field, std::string& text, int& width) const;
    // The data set's field of that name, asking to hear when it is freed.
    bool FindColumnField(platform::TDataSet* dataSet, const std::string& name, platform::TField*& field);
    void RebindFields(platform::TDataSet* dataSet);
    // One column per name, width 20; bound when the data set is open (answers whether it was).
    bool Build(platform::TDataSet* dataSet, const std::vector<std::string>& names);
    void SetWidths(const std::vector<int>& widths);
    // The column ends at position to; the others keep their order. Out-of-range moves do nothing.
    void Move(int from, int to);
    void SetWidth(int index, int width);
    // Unbinds every column bound to field; answers whether there was one.
    bool Unbind(const platform::TComponent* field);

private:
    platform::TComponent* notifier_;
    std::vector<TColumn> columns_;
};

class TGridNotifier;

class TViewGrid : public TTextControl, private IGrid, private IBookmarkOwner {
public:
    explicit TViewGrid(QWidget* parent = nullptr);
    ~TViewGrid() override;

    platform::TDataSource* DataSource() const noexcept { return link_.DataSource(); }
    void SetDataSource(platform::TDataSource* source);
    const std::string& DataField() const noexcept { return link_.FieldName(); }
    void SetDataField(const std::string& name) { link_.SetFieldName(name); }

    void BeginUpdate() { updating_ = true; }
    void EndUpdate();
    // Builds the columns; true (and a repaint) when they could be bound at once.
    bool SetColumnNames(const std::vector<std::string>& names);
    // False, and nothing changes, unless there is one width per column.
    bool SetColumnWidths(const std::vector<int>& widths);
    void MoveColumn(int from, int to);
    void SetColumnWidth(int index, int width);
    const TColumns& Columns() const noexcept { return *columns_; }

    // The selected keys ascending; with none selected, the current key alone when it is above
    // 0. "Please pass a valid TList pointer" for nullptr.
    void GetSelected(std::vector<std::int32_t>* list);
    const TBookmarkList& Selection() const noexcept { return *selection_; }

    // Row height, visible rows and the link's buffer count from the font and client height.
    void UpdateMetrics();
    // True when the link is active; binds the columns on the first true after a change.
    bool LinkActive();

    // The painter of the paint in progress (holding the row's brush and the text colour as its
    // pen while OnDrawCell runs); nullptr outside a paint.
    QPainter* GetCanvas() const noexcept { return painter_; }

    int RowHeight() const noexcept { return rowHeight_; }
    int VisibleRows() const noexcept { return visibleRows_; }
    int TopIndex() const noexcept { return topIndex_; }
    int CurrentIndex() const noexcept { return currentIndex_; }
    int CurrentBufferRow() const noexcept { return currentBufferRow_; }
    int ExtendState() const noexcept { return extendState_; }
    TUniversalGridLink& Link() noexcept { return link_; }

    TSelectEvent OnSelect;
    TDrawCellEvent OnDrawCell;
    // The right button was released over the grid (its global position): a popup's moment.
    std::function<void(const QPoint& globalPos)> OnPopup;
    // The grid took the focus.
    std::function<void()> OnEnter;
    // The left button was double-clicked over the grid, after the click moved the row.
    std::function<void()> OnDblClick;

protected:
    void MouseSelect(int x, int y) override;
    void MouseCtrlSelect(int x, int y) override;
    void MouseShiftSelect(int x, int y) override;
    void ToggleSelect() override;
    void KeyMove(int key) override;
    void KeyCtrlMove(int key) override;
    void KeyShiftMove(int key) override;
    void KeyHomeEnd(int key) override;
    void KeyPage(int key) override;

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    friend class TGridNotifier;
    // IGrid
    void ActiveChanged() override;
    void DataSetChanged() override;
    void EditingChanged() override {}
    void FocusControl(platform::TField**) override {}
    void LayoutChanged() override {}
    void RecordChanged(platform::TField*) override {}
    void UpdateData() override { Invalidate(); }
    // IBookmarkOwner
    void SelectionToggled() override { Invalidate(); }
    void SelectionCleared() override { Invalidate(); }
    int CurrentKey() override;
    void SelectionListChanged() override;

    void ComponentRemoved(platform::TComponent* component);
    void Invalidate();
    void ResetPositions();
    void RefreshPositions();
    // Moves the data set by distance (doMove) and refreshes the positions; nothing while
    // inactive or for a distance of 0.
    void MoveCurrent(int distance, bool doMove);
    void ScrollAction(int action);
    void ThumbReleased();
    void UpdateScrollBar(bool hasData);
    void PaintGrid(QPainter& painter);
    void PaintRow(QPainter& painter, int row);
    void FillRows(QPainter& painter, int fromRow);
    bool HoldsFocus() const;

    std::unique_ptr<TGridNotifier> notifier_;
    TUniversalGridLink link_;
    std::unique_ptr<TColumns> columns_;
    std::unique_ptr<TBookmarkList> selection_;
    QPainter* painter_ = nullptr;
    bool columnsBound_ = false;
    bool updating_ = false;
    bool moving_ = false;
    bool settingBar_ = false;
    bool errorReported_ = false;
    int rowHeight_ = 1;
    int visibleRows_ = 1;
    int topIndex_ = 0;
    int currentIndex_ = 0;
    int currentBufferRow_ = 0;
    std::uint8_t extendState_ = 0;
    int wheelRest_ = 0;
};

}  // namespace controls
