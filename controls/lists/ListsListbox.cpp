/*
 * Shows a TChapterList in a list view whose rows are measured and painted by the list itself. The
 * item model observes the chapter list and turns its row changes into the view's begin and end
 * calls; the delegate sends measuring and painting back to ItemHeight and PaintRow. Qt's mouse and
 * key events are translated into the MouseDown, MouseUp and KeyDown methods, which derived lists
 * override and which fire the public events.
 */
#include "controls/lists/ListsListbox.h"

#include <QAbstractItemDelegate>
#include <QAbstractListModel>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include <cmath>
#include <exception>

#include "controls/tags/RowCanvas.h"
#include "platform/core/Exceptions.h"
#include "platform/ui/FontMetrics.h"
#include "platform/ui/Palette.h"
#include "platform/ui/QtText.h"

namespace controls {

// Shows a chapter list's lines to the view and passes its row changes on.
class TChapterItemModel : public QAbstractListModel, public TChapterRowObserver {
public:
    TChapterItemModel(TChapterList& list, QObject* parent) : QAbstractListModel(parent), list_(list) {
        list_.SetRowObserver(this);
    }
    // Detaching uses list_, so the chapter list must still exist when the model is destroyed.
    ~TChapterItemModel() override { list_.SetRowObserver(nullptr); }

    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : list_.ItemCount(); }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole || !index.isValid() || index.row() >= list_.ItemCount()) return {};
        return platform::ui::ToQString(list_.Items().StringRef(index.row()));
    }
    // Tells the view that every row may have a new height.
    void Relayout() {
        emit layoutAboutToBeChanged();
        emit layoutChanged();
    }

    // Qt wants the last row inclusive: first 3 and count 2 announce rows 3 to 4.
    void RowsAboutToBeInserted(int first, int count) override { beginInsertRows({}, first, first + count - 1); }
    void RowsInserted() override { endInsertRows(); }
    void RowsAboutToBeRemoved(int first, int count) override { beginRemoveRows({}, first, first + count - 1); }
    void RowsRemoved() override { endRemoveRows(); }
    void AboutToReset() override { beginResetModel(); }
    void ResetDone() override { endResetModel(); }

private:
    TChapterList& list_;
};

namespace {

// Hands every row's drawing and measuring back to the list.
class TRowDelegate : public QAbstractItemDelegate {
public:
    explicit TRowDelegate(TCustomListsListbox* list) : QAbstractItemDelegate(list), list_(list) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        list_->PaintRow(*painter, index.row(), option.rect);
    }
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
        return QSize(1, list_->ItemHeight(index.row()));
    }

private:
    TCustomListsListbox* list_;
};

}  // namespace

TCustomListsListbox::TCustomListsListbox(QWidget* parent)
    : QListView(parent), chapters_(std::make_unique<TChapterList>()), rowCanvas_(std::make_unique<TRowCanvas>()) {
    model_ = new TChapterItemModel(*chapters_, this);
    setModel(model_);
    setItemDelegate(new TRowDelegate(this));
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Title rows and member rows differ in height, so the view may not measure one row and use it
    // for the rest.
    setUniformItemSizes(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setContextMenuPolicy(Qt::NoContextMenu);
    SetColor(platform::clWindow);
    LoadTitleFont(font());
    SetTitleFont(font());
}

TCustomListsListbox::~TCustomListsListbox() {
    // The handler runs while the chapters still exist, so it can release the objects they carry.
    // Its exceptions are dealt with here because one leaving a destructor would end the program.
    if (OnBeforeChaptersDestroy) {
        try {
            OnBeforeChaptersDestroy(this);
        } catch (...) {
            platform::HandleCurrentException();
        }
    }
    // The model goes now, not with the other child objects: those are deleted in the QObject base,
    // after the member chapters_ is gone, and the model's destructor still needs it.
    setModel(nullptr);
    delete model_;
}

void TCustomListsListbox::SetTitleFont(const QFont& font) {
    QFont title = font;
    setFont(font);
    const int points = platform::ui::FontPointSize(font, platform::ui::ScreenDpi());
    // The title is 1.3 times the row font, rounded to whole points and at least 1: a size of 10
    // gives 13.
    title.setPointSize(std::max(1, static_cast<int>(std::nearbyint(points * 1.3))));
    titleFont_ = title;
    if (parentWidget()) RebuildItems();
    RowsMeasureAgain();
}

// Replaces the title font as given, without scaling it or changing the row font, unlike
// SetTitleFont.
void TCustomListsListbox::LoadTitleFont(const QFont& font) {
    titleFont_ = font;
    RowsMeasureAgain();
}

void TCustomListsListbox::SetTitleIndent(int indent) {
    titleIndent_ = indent;
    viewport()->update();
}

void TCustomListsListbox::SetLineIndent(int indent) {
    lineIndent_ = indent;
    viewport()->update();
}

void TCustomListsListbox::SetColor(platform::TColor color) {
    color_ = color;
    QPalette p = palette();
    p.setColor(QPalette::Base, platform::ui::ToQColor(color));
    setPalette(p);
}

// Creates the painter only when there is none, so DrawItem can call this for each row. Waiting
// until then lets a derived constructor choose the painter kind first.
void TCustomListsListbox::Loaded() {
    if (!painter_) painter_ = TRowPainter::Create(painterKind_, *rowCanvas_);
}

void TCustomListsListbox::RebuildItems() {
    // Lets a paint error be reported once more after the lines are derived again.
    paintErrorReported_ = false;
    chapters_->RebuildItems();
}

int TCustomListsListbox::ItemIndex() const {
    const QModelIndex current = currentIndex();
    return current.isValid() ? current.row() : -1;
}

void TCustomListsListbox::SetItemIndex(int index) {
    if (index < 0 || index >= ItemCount())
        setCurrentIndex(QModelIndex());
    else
        setCurrentIndex(model_->index(index, 0));
}

int TCustomListsListbox::ItemAtPos(QPoint pos, bool existing) const {
    const QModelIndex index = indexAt(pos);
    if (index.isValid()) return index.row();
    // A point in the viewport but on no row answers the line count, one past the last index;
    // ChapterOfItem takes that value as the last chapter.
    if (!existing && viewport()->rect().contains(pos)) return ItemCount();
    return -1;
}

QRect TCustomListsListbox::ItemRect(int index) const { return visualRect(model_->index(index, 0)); }

int TCustomListsListbox::ItemHeight(int index) const {
    int chapterNo = -1, lineNo = -1;
    if (chapters_->LocateItem(index, chapterNo, lineNo))
        return platform::ui::ScaledRowHeight(platform::ui::FontHeight(titleFont_), 1.6, 4);
    return platform::ui::ScaledRowHeight(platform::ui::FontHeight(font()), 1.3, 4);
}

void TCustomListsListbox::PaintRow(QPainter& painter, int index, const QRect& rect) {
    TOwnerDrawState state = 0;
    // The selected look follows the current index, not the view's selection model.
    if (index == ItemIndex()) {
        state |= odSelected;
        if (hasFocus()) state |= odFocused;
    }
    try {
        DrawItem(painter, index, rect, state);
    } catch (...) {
        // The exception may have left DrawItem halfway, so the handler's canvas is withdrawn and
        // the row canvas closed before the next row is painted.
        canvas_ = nullptr;
        rowCanvas_->End();
        if (!paintErrorReported_) {
            // Repainting would meet the same error again and again, so one report is made until
            // RebuildItems clears the flag.
            paintErrorReported_ = true;
            // Reported after the paint, so no dialog opens inside it.
            QTimer::singleShot(0, this, [error = std::current_exception()] {
                // Thrown again so that HandleCurrentException has a current exception to work on;
                // the timer is tied to this list and does not fire once the list is destroyed.
                try {
                    std::rethrow_exception(error);
                } catch (...) {
                    platform::HandleCurrentException();
                }
            });
        }
    }
}

void TCustomListsListbox::DrawItem(QPainter& painter, int index, const QRect& rect, TOwnerDrawState state) {
    int chapterNo = -1, lineNo = -1;
    const bool isTitle = chapters_->LocateItem(index, chapterNo, lineNo);
    if (OnDrawItemExt) {
        // The painter is exposed only while the handler runs; a handler replaces the whole drawing
        // of the row, line icon included.
        canvas_ = &painter;
        OnDrawItemExt(this, index, isTitle, lineNo, rect, state);
        canvas_ = nullptr;
        return;
    }
    Loaded();
    TRowCanvas& canvas = *rowCanvas_;
    // The row is drawn on its own bitmap with the origin at 0,0 and copied to its place in the
    // view at the end, so painters and icon handlers use row coordinates.
    canvas.Begin(rect.width(), rect.height());
    const QRect r(0, 0, rect.width(), rect.height());
    QPoint textPos;
    canvas.SetFontFrom(isTitle ? titleFont_ : font());
    canvas.Font.Color = platform::clWindowText;
    textPos = isTitle ? QPoint(titleIndent_, 6) : QPoint(lineIndent_, 2);
    const std::string text = index < ItemCount() ? Items().StringRef(index) : std::string();
    painter_->DrawRow(isTitle, r, state, text, textPos);
    // Comes after DrawRow so the icon lies on top of the row, and before End while the canvas is
    // still open.
    if (!isTitle && OnPaintLineIcon) OnPaintLineIcon(this, r, canvas, chapterNo, lineNo);
    canvas.End();
    painter.drawPixmap(rect.topLeft(), canvas.Bitmap());
}

void TCustomListsListbox::MouseDown(TMouseButton button, Qt::KeyboardModifiers shift, int x, int y) {
    if (OnMouseDown) OnMouseDown(this, button, shift, x, y);
}

void TCustomListsListbox::MouseUp(TMouseButton button, Qt::KeyboardModifiers shift, int x, int y) {
    if (OnMouseUp) OnMouseUp(this, button, shift, x, y);
}

void TCustomListsListbox::KeyDown(int& key, Qt::KeyboardModifiers shift) {
    if (OnKeyDown) OnKeyDown(this, key, shift);
    // The view gets the original event, so a changed key code does not reach it; a key of 0 skips
    // the view's own handling. An override that returns without calling this method skips it too.
    if (key != 0 && keyEvent_) QListView::keyPressEvent(keyEvent_);
}

void TCustomListsListbox::mousePressEvent(QMouseEvent* event) {
    // A right press leaves the current line where it is.
    if (event->button() != Qt::RightButton) QListView::mousePressEvent(event);
    const QPoint p = event->position().toPoint();
    // Runs after the view has moved the current line, which TIntelliList::CheckSelChange relies on
    // to see the newly pressed line.
    MouseDown(MouseButtonOf(event->button()), event->modifiers(), p.x(), p.y());
}

void TCustomListsListbox::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::RightButton) QListView::mouseReleaseEvent(event);
    const QPoint p = event->position().toPoint();
    // A click counts only when the left button is released on an existing row, not in the space
    // below.
    if (event->button() == Qt::LeftButton && OnClick && ItemAtPos(p, true) >= 0) OnClick(this);
    MouseUp(MouseButtonOf(event->button()), event->modifiers(), p.x(), p.y());
    // The menu comes last, so handlers of the right release, such as OnRMouseUp, can prepare it
    // for the chapter under the pointer.
    if (event->button() == Qt::RightButton && popupMenu_) popupMenu_->popup(viewport()->mapToGlobal(p));
}

void TCustomListsListbox::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        const int index = ItemAtPos(event->position().toPoint(), true);
        int chapterNo = -1, lineNo = -1;
        // Only a title toggles its chapter. This precedes OnDblClick, whose handler therefore
        // finds the lines already opened or closed.
        if (index >= 0 && chapters_->LocateItem(index, chapterNo, lineNo)) ToggleChapter(index, chapterNo);
    }
    QListView::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton && OnDblClick) OnDblClick(this);
}

void TCustomListsListbox::keyPressEvent(QKeyEvent* event) {
    int key = event->key();
    keyEvent_ = event;
    try {
        KeyDown(key, event->modifiers());
    } catch (...) {
        // The event belongs to the caller and is valid only during this call, so the pointer is
        // cleared on the failing path as well.
        keyEvent_ = nullptr;
        throw;
    }
    keyEvent_ = nullptr;
}

void TCustomListsListbox::changeEvent(QEvent* event) {
    QListView::changeEvent(event);
    if (event->type() == QEvent::FontChange) RowsMeasureAgain();
}

void TCustomListsListbox::focusInEvent(QFocusEvent* event) {
    QListView::focusInEvent(event);
    // The current row is drawn differently with focus (odFocused), so gaining or losing focus
    // needs a repaint.
    viewport()->update();
}

void TCustomListsListbox::focusOutEvent(QFocusEvent* event) {
    QListView::focusOutEvent(event);
    viewport()->update();
}

void TCustomListsListbox::RowsMeasureAgain() {
    // The view keeps the row sizes it measured; a font change must lay them out again.
    if (model_) model_->Relayout();
    doItemsLayout();
    viewport()->update();
}

}  // namespace controls
