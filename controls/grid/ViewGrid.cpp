/*
 * Draws a window of a data set's records as rows and turns keys, clicks, the wheel and the scroll
 * bar into moves of its current record. After a move, RefreshPositions reads the record number and
 * window row back into topIndex_, currentIndex_ and currentBufferRow_, and Invalidate asks for a
 * paint. Painting binds the columns when needed, fits the link's buffer to the visible rows and
 * steps the link's active record through them before putting it back. Marked rows are held apart
 * as a list of keys, so they do not depend on the scroll position.
 */
#include "controls/grid/ViewGrid.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <exception>

#include "platform/core/Color.h"
#include "platform/core/ScopeExit.h"
#include "platform/db/base/Component.h"
#include "platform/db/DataSet.h"
#include "platform/db/DataSource.h"
#include "platform/db/Field.h"
#include "platform/ui/Palette.h"
#include "platform/ui/QtText.h"
#include "platform/ui/WaitCursor.h"

Q_LOGGING_CATEGORY(lcViewGrid, "dravona.viewgrid", QtWarningMsg)

namespace controls {

using platform::TComponent;
using platform::TDataSet;
using platform::TField;

// Hears of freed fields and of the data source's removal for the grid.
class TGridNotifier : public TComponent {
public:
    explicit TGridNotifier(TViewGrid* grid) : TComponent(nullptr), grid_(grid) {}
    ~TGridNotifier() override { Destroying(); }

protected:
    void Notification(TComponent* component, platform::TOperation operation) override {
        TComponent::Notification(component, operation);
        if (operation == platform::opRemove && grid_ != nullptr) grid_->ComponentRemoved(component);
    }

private:
    TViewGrid* grid_;
};

using platform::ui::TWaitCursor;

// columns_ receives the notifier's plain pointer, so notifier_ has to be declared ahead of
// columns_ in the class.
TViewGrid::TViewGrid(QWidget* parent)
    : TTextControl(parent),
      notifier_(std::make_unique<TGridNotifier>(this)),
      link_(static_cast<IGrid*>(this)),
      columns_(std::make_unique<TColumns>(notifier_.get())),
      selection_(std::make_unique<TBookmarkList>(static_cast<IBookmarkOwner*>(this))) {
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QScrollBar* bar = verticalScrollBar();
    // The list moves when the thumb is released, not while it is dragged.
    bar->setTracking(false);
    // Positions count from 1, as record numbers do; 1 to 1 is the range for an empty list.
    bar->setRange(1, 1);
    connect(bar, &QScrollBar::actionTriggered, this, [this](int action) { ScrollAction(action); });
    connect(bar, &QScrollBar::sliderReleased, this, [this] { ThumbReleased(); });
    viewport()->setAutoFillBackground(false);
    // With this policy Qt delivers right clicks as plain mouse events, which mouseReleaseEvent
    // needs to call OnPopup.
    viewport()->setContextMenuPolicy(Qt::PreventContextMenu);
    setContextMenuPolicy(Qt::PreventContextMenu);
    const QFontMetrics metrics(font());
    // The 4 extra pixels are the 2-pixel inset above and below the text in PaintRow.
    rowHeight_ = metrics.height() + 4;
}

TViewGrid::~TViewGrid() {
    updating_ = true;
    // Detaching empties the selection; nobody is told any more.
    OnSelect = nullptr;
    OnDrawCell = nullptr;
    OnPopup = nullptr;
    OnEnter = nullptr;
    OnKeyDown = nullptr;
    if (link_.Active()) link_.SetBufferCount(1);
    // The source holds the notifier's address, so it has to forget it before the notifier is
    // destroyed.
    if (link_.DataSource() != nullptr && notifier_) link_.DataSource()->RemoveFreeNotification(notifier_.get());
    // Detached while selection_ and columns_ still exist, since the link's callbacks, such as
    // ActiveChanged, use them.
    link_.SetDataSource(nullptr);
    notifier_.reset();
    selection_.reset();
    columns_.reset();
}

void TViewGrid::SetDataSource(platform::TDataSource* source) {
    platform::TDataSource* old = link_.DataSource();
    if (source == old) return;
    // Sizes the link's buffer before the new source is attached. Without a parent this can wait,
    // as each paint of an active link measures again.
    if (parentWidget() != nullptr) UpdateMetrics();
    if (old != nullptr && notifier_) old->RemoveFreeNotification(notifier_.get());
    link_.SetDataSource(source);
    if (source != nullptr) {
        source->FreeNotification(notifier_.get());
        if (link_.Active()) RefreshPositions();
    }
    Invalidate();
}

void TViewGrid::EndUpdate() {
    updating_ = false;
    Invalidate();
}

bool TViewGrid::SetColumnNames(const std::vector<std::string>& names) {
    // On a closed data set this gives false, but the names are kept and LinkActive binds them at a
    // later paint.
    columnsBound_ = columns_->Build(link_.DataSet(), names);
    if (columnsBound_) Invalidate();
    return columnsBound_;
}

bool TViewGrid::SetColumnWidths(const std::vector<int>& widths) {
    // A list of another length is refused as a whole; columns_ itself would accept it and set only
    // the columns it reaches.
    if (static_cast<int>(widths.size()) != columns_->Count()) return false;
    columns_->SetWidths(widths);
    Invalidate();
    return true;
}

void TViewGrid::MoveColumn(int from, int to) {
    columns_->Move(from, to);
    Invalidate();
}

void TViewGrid::SetColumnWidth(int index, int width) {
    columns_->SetWidth(index, width);
    Invalidate();
}

void TViewGrid::GetSelected(std::vector<std::int32_t>* list) {
    if (list == nullptr) throw EInvalidViewGridOperation("Please pass a valid TList pointer");
    // With nothing marked, the current record stands in for the selection. A key of 0 or less adds
    // nothing, so the list may come back unchanged.
    if (selection_->Count() > 0) {
        selection_->CopyTo(list);
    } else if (link_.Active()) {
        const int key = CurrentKey();
        if (key > 0) list->push_back(key);
    }
}

void TViewGrid::UpdateMetrics() {
    const QFontMetrics metrics(font());
    // A font height of 13 gives rows of 17 pixels, and a viewport of 200 then holds 11 whole rows;
    // FillRows clears the 13 pixels left over.
    rowHeight_ = std::max(1, metrics.height() + 4);
    // A client area lower than one row still shows (part of) one row: a link needs a buffer.
    visibleRows_ = std::max(1, viewport()->height() / rowHeight_);
    // This runs in each paint, so the buffer is touched only when the count differs.
    if (link_.BufferCount() != visibleRows_) link_.SetBufferCount(visibleRows_);
}

bool TViewGrid::LinkActive() {
    const bool active = link_.DataSource() != nullptr && link_.Active();
    if (active) {
        // The flag is down after a bound field was freed, after a closed spell, or when the names
        // were set on a closed data set. The fields are then looked up again by name.
        if (!columnsBound_) {
            columns_->RebindFields(link_.DataSet());
            columnsBound_ = true;
        }
    } else {
        // Also drops columnsBound_, so reopening binds the columns afresh.
        ResetPositions();
    }
    return active;
}

// ---- notifications ----

void TViewGrid::ActiveChanged() {
    // Empties the selection on opening as well as on closing, since the keys belong to the records
    // shown until then.
    selection_->LinkActive(link_.Active());
    errorReported_ = false;
    Invalidate();
}

void TViewGrid::DataSetChanged() {
    TDataSet* ds = link_.DataSet();
    // During MoveCurrent the notification is skipped, because that method refreshes the positions
    // itself. During an edit the positions stay as they are.
    if (ds == nullptr || ds->State() == platform::dsEdit || moving_) return;
    errorReported_ = false;
    if (link_.Active()) RefreshPositions();
    Invalidate();
}

int TViewGrid::CurrentKey() {
    TField* key = link_.KeyField();
    // No key field, a closed link and a null value all give 0, which the selection treats as no
    // key.
    if (key == nullptr || !link_.Active()) return 0;
    return key->IsNull() ? 0 : key->AsInteger();
}

void TViewGrid::SelectionListChanged() {
    if (OnSelect) OnSelect(this, selection_->Count());
}

void TViewGrid::ComponentRemoved(TComponent* component) {
    // The source itself is going away, so it is only detached, and nothing is left to look up
    // among the fields.
    if (link_.DataSource() != nullptr && component == link_.DataSource()) {
        link_.SetDataSource(nullptr);
        ResetPositions();
        Invalidate();
        return;
    }
    // A field being freed is only a component by now: compare addresses.
    link_.FieldFreed(component);
    // The affected columns draw empty cells until LinkActive binds them again at the next paint.
    if (columns_ && columns_->Unbind(component)) {
        columnsBound_ = false;
        Invalidate();
    }
}

void TViewGrid::Invalidate() {
    if (viewport() != nullptr) viewport()->update();
}

void TViewGrid::ResetPositions() {
    columnsBound_ = false;
    // Included here, so losing the data source also ends a running update suspension.
    updating_ = false;
    moving_ = false;
    topIndex_ = 0;
    currentIndex_ = 0;
    currentBufferRow_ = 0;
}

void TViewGrid::RefreshPositions() {
    TDataSet* ds = link_.DataSet();
    if (ds == nullptr) return;
    // Record numbers start at 1, the indexes here at 0. RecNo 25 in window row 4 gives
    // currentIndex_ 24 and topIndex_ 20.
    currentIndex_ = ds->RecNo() - 1;
    currentBufferRow_ = link_.ActiveRecord();
    topIndex_ = currentIndex_ - currentBufferRow_;
}

void TViewGrid::MoveCurrent(int distance, bool doMove) {
    if (!link_.Active() || distance == 0) return;
    if (doMove) {
        errorReported_ = false;
        moving_ = true;
        // Lowers the flag even when the move raises; otherwise DataSetChanged would ignore later
        // changes.
        platform::TScopeExit moved{[this] { moving_ = false; }};
        link_.DataSet()->MoveBy(distance);
    }
    // Read back and not computed, because a move may stop short at the first or last record.
    RefreshPositions();
}

// ---- reactions ----

void TViewGrid::MouseSelect(int, int y) {
    if (!link_.Active()) return;
    selection_->Clear();
    const int row = y / rowHeight_;
    // A click below the last record clears the marks but moves nothing. With topIndex_ 20 and
    // currentIndex_ 24, a click in row 6 moves by 2.
    if (link_.DataSet()->RecordCount() > topIndex_ + row) MoveCurrent(topIndex_ + row - currentIndex_, true);
    Invalidate();
}

void TViewGrid::MouseCtrlSelect(int, int y) {
    if (!link_.Active()) return;
    const int row = y / rowHeight_;
    if (link_.DataSet()->RecordCount() > topIndex_ + row) {
        // The move comes first because ToggleSelect works on the current record. Other marks are
        // kept.
        MoveCurrent(topIndex_ + row - currentIndex_, true);
        ToggleSelect();
    }
    Invalidate();
}

void TViewGrid::MouseShiftSelect(int, int) {}

void TViewGrid::ToggleSelect() {
    if (!link_.Active()) return;
    int index = 0;
    const bool found = selection_->Find(CurrentKey(), index);
    selection_->SetCurrentRowSelected(!found);
}

void TViewGrid::KeyMove(int key) {
    if (!link_.Active() || (key != Qt::Key_Up && key != Qt::Key_Down)) return;
    // A plain arrow ends the extension, so the next Shift+arrow starts a new block.
    extendState_ = 0;
    selection_->Clear();
    MoveCurrent(key == Qt::Key_Up ? -1 : 1, true);
    Invalidate();
}

void TViewGrid::KeyCtrlMove(int key) {
    if (!link_.Active() || (key != Qt::Key_Up && key != Qt::Key_Down)) return;
    // Leaves the marks alone, so rows apart from each other can be marked with Ctrl+Space. The
    // wheel moves through here too.
    MoveCurrent(key == Qt::Key_Up ? -1 : 1, true);
    Invalidate();
}

void TViewGrid::KeyShiftMove(int key) {
    if (!link_.Active()) return;
    // Without a key field no row can be marked, so Shift+arrow acts as a plain arrow.
    if (link_.KeyField() == nullptr) {
        KeyMove(key);
        return;
    }
    if (key != Qt::Key_Up && key != Qt::Key_Down) return;
    const bool up = key == Qt::Key_Up;
    const int d = up ? -1 : 1;
    auto select = [this] { selection_->SetCurrentRowSelected(true); };
    auto deselect = [this] { selection_->SetCurrentRowSelected(false); };
    auto move = [this, d] { MoveCurrent(d, true); };
    // Marking works on the current row, so the order of move and mark matters. From row 5, Down
    // marks 5 and 6 (state 2), and Down again marks 7. Up unmarks 7 and goes to 6 (state 3); Down
    // then returns to 7 and marks it (state 2).
    switch (extendState_) {
    case 0:
        select();
        move();
        select();
        extendState_ = up ? 1 : 2;
        break;
    case 1:  // growing upward
        if (up) {
            move();
            select();
        } else {
            // The row being left is unmarked before the move, while it is still the current one.
            deselect();
            move();
            extendState_ = 4;
        }
        break;
    case 2:  // growing downward
        if (up) {
            deselect();
            move();
            extendState_ = 3;
        } else {
            move();
            select();
        }
        break;
    case 3:  // shrinking a downward block
        if (up) {
            // The last marked row is where the block began and stays marked. With only row 5 left,
            // Up keeps it, moves to 4, marks that and goes on growing upward (state 1).
            if (selection_->Count() > 1) deselect();
            else extendState_ = 1;
            move();
            if (extendState_ == 1) select();
        } else {
            select();
            move();
            select();
            extendState_ = 2;
        }
        break;
    default:  // 4: shrinking an upward block
        if (up) {
            select();
            move();
            select();
            extendState_ = 1;
        } else {
            // The mirror case: with only the starting row left, Down keeps it and the block starts
            // growing downward.
            if (selection_->Count() > 1) deselect();
            else extendState_ = 2;
            move();
            if (extendState_ == 2) select();
        }
        break;
    }
    Invalidate();
}

void TViewGrid::KeyHomeEnd(int key) {
    if (!link_.Active()) return;
    {
        TWaitCursor wait;
        // Nothing here reads the positions back; that is left to DataSetChanged, which moving_
        // does not hold back in this case.
        if (key == Qt::Key_Home) link_.DataSet()->First();
        else if (key == Qt::Key_End) link_.DataSet()->Last();
    }
    Invalidate();
}

void TViewGrid::KeyPage(int key) {
    if (!link_.Active()) return;
    // One row less than the window, so the row being left can stay in view: with 11 rows a page
    // moves by 10.
    if (key == Qt::Key_PageUp) MoveCurrent(-(visibleRows_ - 1), true);
    else if (key == Qt::Key_PageDown) MoveCurrent(visibleRows_ - 1, true);
    Invalidate();
}

// ---- scroll bar ----

void TViewGrid::ScrollAction(int action) {
    if (settingBar_) return;
    try {
        switch (action) {
        case QAbstractSlider::SliderSingleStepSub: KeyMove(Qt::Key_Up); break;
        case QAbstractSlider::SliderSingleStepAdd: KeyMove(Qt::Key_Down); break;
        case QAbstractSlider::SliderPageStepSub: KeyPage(Qt::Key_PageUp); break;
        case QAbstractSlider::SliderPageStepAdd: KeyPage(Qt::Key_PageDown); break;
        default: return;  // the thumb moves the list when it is released
        }
    } catch (...) {
        platform::HandleCurrentException();
    }
    // Runs after an error too. Qt has already shifted the slider by its own step, and this puts it
    // back at the current record.
    UpdateScrollBar(link_.Active());
}

void TViewGrid::ThumbReleased() {
    try {
        if (link_.Active()) {
            // With tracking off, the bar's value still holds the old place while this signal runs;
            // only sliderPosition tells where the thumb was dropped.
            const int position = verticalScrollBar()->sliderPosition();
            if (position <= 1) {
                KeyHomeEnd(Qt::Key_Home);
            } else if (position >= link_.DataSet()->RecordCount()) {
                KeyHomeEnd(Qt::Key_End);
            } else {
                TWaitCursor wait;
                // Bar positions and record numbers both start at 1, so no conversion is needed.
                link_.DataSet()->SetRecNo(position);
            }
        }
    } catch (...) {
        platform::HandleCurrentException();
    }
    UpdateScrollBar(link_.Active());
}

void TViewGrid::UpdateScrollBar(bool hasData) {
    QScrollBar* bar = verticalScrollBar();
    int maximum = 1;
    int position = 1;
    if (hasData && link_.Active()) {
        // Kept at 1 or more, since clamp needs an upper bound no lower than its lower one. With
        // topIndex_ 20 and currentBufferRow_ 4 the position is 25, the current record number.
        maximum = std::max(1, link_.DataSet()->RecordCount());
        position = std::clamp(topIndex_ + currentBufferRow_ + 1, 1, maximum);
    }
    // Each paint that succeeds ends here, so a bar that is already right is left untouched.
    if (bar->minimum() == 1 && bar->maximum() == maximum && bar->pageStep() == visibleRows_ && bar->value() == position &&
        bar->sliderPosition() == position)
        return;
    // The grid's own settings must never move the data set.
    settingBar_ = true;
    platform::TScopeExit set{[this] { settingBar_ = false; }};
    const QSignalBlocker blocker(bar);
    bar->setRange(1, maximum);
    bar->setPageStep(visibleRows_);
    bar->setValue(position);
    bar->setSliderPosition(position);
}

void TViewGrid::scrollContentsBy(int, int) {
    // The grid draws its rows from the data set's position, never by shifting pixels.
}

// ---- events ----

void TViewGrid::resizeEvent(QResizeEvent* event) {
    TTextControl::resizeEvent(event);
    try {
        if (link_.Active()) {
            UpdateMetrics();
            // A new buffer size can put the current record in another window row, so the positions
            // are read again.
            RefreshPositions();
        }
    } catch (...) {
        platform::HandleCurrentException();
    }
    Invalidate();
}

void TViewGrid::changeEvent(QEvent* event) {
    TTextControl::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        try {
            UpdateMetrics();
            if (link_.Active()) RefreshPositions();
        } catch (...) {
            platform::HandleCurrentException();
        }
        Invalidate();
    }
}

void TViewGrid::wheelEvent(QWheelEvent* event) {
    // One notch of a common wheel is 120. Smaller steps add up: three of 50 move one record and
    // leave 30.
    wheelRest_ += event->angleDelta().y();
    try {
        while (wheelRest_ >= 120) {
            wheelRest_ -= 120;
            KeyCtrlMove(Qt::Key_Up);
        }
        while (wheelRest_ <= -120) {
            wheelRest_ += 120;
            KeyCtrlMove(Qt::Key_Down);
        }
    } catch (...) {
        // Drops the remaining notches, so a failing move is not tried again at the next wheel
        // event.
        wheelRest_ = 0;
        platform::HandleCurrentException();
    }
    event->accept();
}

void TViewGrid::mouseReleaseEvent(QMouseEvent* event) {
    TTextControl::mouseReleaseEvent(event);
    if (event->button() == Qt::RightButton && OnPopup) {
        try {
            OnPopup(event->globalPosition().toPoint());
        } catch (...) {
            platform::HandleCurrentException();
        }
    }
}

void TViewGrid::mouseDoubleClickEvent(QMouseEvent* event) {
    // The second press selects as the first did; then the owner hears of the double click.
    TTextControl::mousePressEvent(event);
    if (event->button() == Qt::LeftButton && OnDblClick) {
        try {
            OnDblClick();
        } catch (...) {
            platform::HandleCurrentException();
        }
    }
}

void TViewGrid::focusInEvent(QFocusEvent* event) {
    TTextControl::focusInEvent(event);
    if (OnEnter) OnEnter();
}

bool TViewGrid::HoldsFocus() const {
    // Asks for the window's focus widget and not hasFocus, so the row keeps its highlight while
    // another window is active.
    return parentWidget() != nullptr && window()->focusWidget() == this;
}

// ---- painting ----

void TViewGrid::paintEvent(QPaintEvent*) {
    if (updating_) return;
    QPainter painter(viewport());
    painter_ = &painter;
    try {
        PaintGrid(painter);
    } catch (...) {
        // Reported once until the data set changes; the handler runs after this paint.
        if (!errorReported_) {
            errorReported_ = true;
            std::exception_ptr error = std::current_exception();
            // The lambda holds only the exception and runs on qApp, so it stays valid even if the
            // grid is gone by then.
            QMetaObject::invokeMethod(
                qApp,
                [error] {
                    try {
                        std::rethrow_exception(error);
                    } catch (...) {
                        platform::HandleCurrentException();
                    }
                },
                Qt::QueuedConnection);
        }
    }
    // Reached after an error too, so the pointer does not outlive the local painter.
    painter_ = nullptr;
}

void TViewGrid::FillRows(QPainter& painter, int fromRow) {
    const int top = std::max(0, fromRow) * rowHeight_;
    if (top < viewport()->height())
        painter.fillRect(QRect(0, top, viewport()->width(), viewport()->height() - top),
                         platform::ui::ToQColor(platform::clWindow, palette()));
}

void TViewGrid::PaintGrid(QPainter& painter) {
    if (!LinkActive()) {
        UpdateScrollBar(false);
        painter.fillRect(viewport()->rect(), platform::ui::ToQColor(platform::clWindow, palette()));
        return;
    }
    UpdateMetrics();
    TDataSet* ds = link_.DataSet();
    // The active record is only the link's reading position: fields give the values of that window
    // row while the data set stays put. It has to return to currentBufferRow_ on each way out.
    link_.SetActiveRecord(0);
    qCDebug(lcViewGrid) << "TableToTopLine, RecNo:" << ds->RecNo() << ", TopLine:" << topIndex_
                        << ", ActiveRecord:" << link_.ActiveRecord();
    int raised = 0;
    int nextScreenRow = 0;
    try {
        const bool inserting = ds->State() == platform::dsInsert;
        for (int i = 0; i < visibleRows_; ++i) {
            // An OnDrawCell handler may close the data set; draw nothing more from it.
            if (!link_.Active()) break;
            if (inserting && i == currentBufferRow_) {
                // The record being inserted is not shown; the rows below move up.
                currentIndex_ += 1;
                raised = 1;
            } else {
                // With 5 rows and an insertion in window row 2, rows 0 and 1 keep their place, 3
                // and 4 are drawn at 2 and 3, and FillRows clears from 4.
                const int screenRow = inserting && i > currentBufferRow_ ? i - 1 : i;
                PaintRow(painter, screenRow);
                nextScreenRow = screenRow + 1;
            }
            if (i + 1 < visibleRows_) link_.SetActiveRecord(i + 1);
        }
        FillRows(painter, nextScreenRow);
    } catch (...) {
        // The failing path restores what the normal one does, then passes the error on for
        // paintEvent to report.
        FillRows(painter, nextScreenRow);
        currentIndex_ -= raised;
        if (link_.Active()) link_.SetActiveRecord(currentBufferRow_);
        UpdateScrollBar(link_.Active());
        throw;
    }
    currentIndex_ -= raised;
    if (link_.Active()) link_.SetActiveRecord(currentBufferRow_);
    qCDebug(lcViewGrid) << "Paint, RecNo:" << (link_.Active() ? ds->RecNo() : -1)
                        << "ActiveRecord:" << link_.ActiveRecord();
    UpdateScrollBar(link_.Active());
}

void TViewGrid::PaintRow(QPainter& painter, int row) {
    using platform::ui::ToQColor;
    TDataSet* ds = link_.DataSet();
    QRect r(0, row * rowHeight_, viewport()->width(), rowHeight_);
    const int recordCount = ds->RecordCount();
    const int windowRow = link_.ActiveRecord();
    // The screen row and the link's row differ below a record being inserted, so both limits are
    // tested; past either one the row is just cleared.
    if (recordCount - 1 < row + topIndex_ || windowRow >= link_.RecordCount()) {
        painter.fillRect(r, ToQColor(platform::clWindow, palette()));
        return;
    }
    const bool empty = recordCount == 0;
    int index = 0;
    const bool selected = !empty && selection_->Find(CurrentKey(), index);
    const bool current = windowRow == currentBufferRow_;
    platform::TColor fontColor = platform::clWindowText;
    platform::TColor brushColor = platform::clWindow;
    // A mark outranks the focus: a marked current row looks the same with or without it, and its
    // swapped colours set it apart from the other marked rows.
    if (selected && current) {
        fontColor = platform::clYellow;
        brushColor = platform::clBlack;
    } else if (selected) {
        fontColor = platform::clBlack;
        brushColor = platform::clYellow;
    } else if (current && HoldsFocus()) {
        fontColor = platform::clHighlightText;
        brushColor = platform::clHighlight;
    } else if (current) {
        fontColor = platform::clMenuText;
        brushColor = platform::clMenu;
    }
    const QColor brush = ToQColor(brushColor, palette());
    const QColor pen = ToQColor(fontColor, palette());
    painter.setFont(font());
    const QFontMetrics metrics(font());
    for (int c = 0; c < columns_->Count(); ++c) {
        bool handled = false;
        TField* field = nullptr;
        std::string text;
        int width = 0;
        columns_->GetCell(c, field, text, width);
        // QRect's right edge is inclusive: a column of 20 starting at 0 ends at 19, and the next
        // begins at 20.
        r.setRight(r.left() + width - 1);
        painter.setBrush(brush);
        painter.setPen(pen);
        // The handler finds the row's brush and pen already set. The field is null for a column
        // that is not bound.
        if (!empty && OnDrawCell) OnDrawCell(this, field, r, text, handled);
        if (!handled) {
            painter.fillRect(r, brush);
            const QRect inner = r.adjusted(2, 2, -2, -2);
            // A column of 4 pixels or less has no room inside the inset and gets only its
            // background.
            if (inner.width() > 0 && inner.height() > 0) {
                // Set again, because the handler may have changed the pen without handling the
                // cell.
                painter.setPen(pen);
                const QString shown = metrics.elidedText(platform::ui::ToQString(text), Qt::ElideRight, inner.width());
                painter.drawText(inner, Qt::AlignLeft | Qt::AlignVCenter, shown);
            }
        }
        r.setLeft(r.left() + width);
    }
    // Carries the row's colour on to the right edge, unless the columns already reach past it.
    r.setRight(viewport()->width() - 1);
    if (r.left() <= r.right()) painter.fillRect(r, brush);
}

}  // namespace controls
