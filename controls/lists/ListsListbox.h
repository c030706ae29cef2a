#pragma once
// A list box whose lines are a collection of chapters: each chapter a title line and, while it
// is open, its member lines. A double click on a title opens or closes it. Rows are drawn into
// a row bitmap by a row painter (RowPainter.h), then the owner's line icon goes on member lines,
// then the bitmap is copied to the screen; OnDrawItemExt takes over all three.
//
// The lines never follow the chapters by themselves: owners change chapters and then call
// RebuildItems. Heights: a title is 4 + 1.6 x the title font's pixel height, a member line
// 4 + 1.3 x the list font's, both rounded halves to even; any font change lays the rows out
// again. A right press does not move the current line; a popup menu opens on the release.
// No exception leaves a paint: the first is reported to the program's handler.

#include <QListView>

#include <functional>
#include <memory>
#include <string>

#include "controls/ControlEvents.h"
#include "controls/lists/ChapterList.h"
#include "controls/tags/RowPainter.h"
#include "platform/core/Color.h"

class QMenu;

namespace controls {

class TRowCanvas;
class TChapterItemModel;

using TDrawItemExtEvent =
    std::function<void(QWidget* sender, int index, bool title, int count, const QRect& rect, TOwnerDrawState state)>;
using TPaintLineIconEvent =
    std::function<void(QWidget* sender, const QRect& doubleRect, TRowCanvas& canvas, int chapterNo, int count)>;

class TCustomListsListbox : public QListView {
public:
    explicit TCustomListsListbox(QWidget* parent = nullptr);
    // Fires OnBeforeChaptersDestroy before anything is freed.
    ~TCustomListsListbox() override;

    TChapterList& ChapterModel() noexcept { return *chapters_; }
    const TChapterList& ChapterModel() const noexcept { return *chapters_; }
    TChapters& Chapters() noexcept { return chapters_->Chapters(); }
    const platform::TStringList& Items() const noexcept { return chapters_->Items(); }
    int ItemCount() const noexcept { return chapters_->ItemCount(); }

    // The lines are drawn in font, the titles in font enlarged by 1.3 (rounded).
    const QFont& TitleFont() const noexcept { return titleFont_; }
    void SetTitleFont(const QFont& font);
    // A title font as stored with a form: taken as it is; the list font stays.
    void LoadTitleFont(const QFont& font);

    int TitleIndent() const noexcept { return titleIndent_; }
    void SetTitleIndent(int indent);
    int LineIndent() const noexcept { return lineIndent_; }
    void SetLineIndent(int indent);
    // The background.
    platform::TColor Color() const noexcept { return color_; }
    void SetColor(platform::TColor color);
    QMenu* PopupMenu() const noexcept { return popupMenu_; }
    void SetPopupMenu(QMenu* menu) noexcept { popupMenu_ = menu; }

    // Creates the painter of the current kind when there is none yet (the first paint does it
    // too); later changes of the kind have no effect.
    void Loaded();

    void RebuildItems();
    bool LocateItem(int index, int& chapterNo, int& lineNo) const { return chapters_->LocateItem(index, chapterNo, lineNo); }
    void ToggleChapter(int index, int chapterNo) { chapters_->ToggleChapter(index, chapterNo); }

    // The current line, -1 when none.
    int ItemIndex() const;
    void SetItemIndex(int index);
    // The line at a point of the list's viewport; a point below the last line gives ItemCount()
    // unless existing is true; -1 when there is no line.
    int ItemAtPos(QPoint pos, bool existing) const;
    QRect ItemRect(int index) const;
    // The measured height of a line.
    int ItemHeight(int index) const;

    // The list's painter while OnDrawItemExt runs; nullptr otherwise.
    QPainter* Canvas() const noexcept { return canvas_; }

    TNotifyEvent OnBeforeChaptersDestroy;
    TDrawItemExtEvent OnDrawItemExt;
    TPaintLineIconEvent OnPaintLineIcon;
    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;
    TMouseEvent OnMouseDown;
    TMouseEvent OnMouseUp;
    TKeyEvent OnKeyDown;

    // Draws line index into rect (the list's own row drawing; public for the row delegate).
    void PaintRow(QPainter& painter, int index, const QRect& rect);

protected:
    void SetPainterKind(TPainterKind kind) noexcept { painterKind_ = kind; }
    virtual void DrawItem(QPainter& painter, int index, const QRect& rect, TOwnerDrawState state);

    // The list's own reactions; overrides call the base for the inherited handling.
    virtual void MouseDown(TMouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    virtual void MouseUp(TMouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    // The default fires OnKeyDown and lets the list handle the key unless it was set to 0.
    virtual void KeyDown(int& key, Qt::KeyboardModifiers shift);

    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void RowsMeasureAgain();

    std::unique_ptr<TChapterList> chapters_;
    TChapterItemModel* model_;              // Qt child
    std::unique_ptr<TRowCanvas> rowCanvas_;
    std::unique_ptr<TRowPainter> painter_;
    QFont titleFont_;
    int titleIndent_ = 4;
    int lineIndent_ = 10;
    TPainterKind painterKind_ = TPainterKind::GExpert;
    platform::TColor color_ = platform::clWindow;
    QMenu* popupMenu_ = nullptr;            // not owned
    QPainter* canvas_ = nullptr;            // during OnDrawItemExt
    QKeyEvent* keyEvent_ = nullptr;         // the key being handled
    bool paintErrorReported_ = false;
};

// The chaptered list as forms place it.
class TListsListbox : public TCustomListsListbox {
public:
    using TCustomListsListbox::TCustomListsListbox;
};

}  // namespace controls
