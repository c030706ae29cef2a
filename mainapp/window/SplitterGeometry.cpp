/*
 * Turns the layout's parts into panes of two-pane splitters, and back into sizes. The constructor
 * looks up the splitters once by name; the measuring methods then read a pane, or for a part
 * without one the widget found by name. The two setters go through SetPane and then LayOutPages,
 * so that splitters inside the resized pane follow. Measuring lays nothing out, so LayOutPages has
 * to run before the first reading of a splitter on a page that is not shown.
 */
#include "mainapp/window/SplitterGeometry.h"

#include <QGuiApplication>
#include <QMainWindow>
#include <QResizeEvent>
#include <QScreen>
#include <QSplitter>
#include <QStackedWidget>

#include <algorithm>

namespace mainapp {

namespace {

using P = TLayoutPart;

// The length the panes share: a horizontal splitter sets them side by side and divides its width,
// a vertical one divides its height. The frame is left out.
int Extent(const QSplitter* s) {
    const QRect r = s->contentsRect();
    return s->orientation() == Qt::Horizontal ? r.width() : r.height();
}

// Lays out a splitter that is not on the screen (a notebook page not shown) at its geometry, so
// that its panes have their real sizes.
void LayOutHidden(QSplitter* s) {
    // Null comes in for a page that is no splitter and for a splitter the window lacks; a visible
    // splitter has been laid out by Qt.
    if (s == nullptr || s->isVisible()) return;
    // Old and new size are the same on purpose: Qt holds back the resize event of a hidden widget
    // until it is shown, and this one makes the splitter divide its present size now.
    QResizeEvent resize(s->size(), s->size());
    QCoreApplication::sendEvent(s, &resize);
}

}  // namespace

TSplitterGeometry::TSplitterGeometry(QMainWindow& window) : window_(window) {
    for (const char* name : {"HorzDescriptionSplitter", "VertDescriptionSplitter", "AnalysisSplitter", "TocSplitter",
                             "DictSplitter", "DaySplitter", "DiaryTocSplitter"}) {
        // The name belongs to the handle, so the splitter is reached through it. A missing handle
        // still gets an entry, holding nullptr.
        auto* handle = window.findChild<QSplitterHandle*>(name);
        splitters_[name] = handle != nullptr ? handle->splitter() : nullptr;
    }
}

// A name outside the constructor's list makes at() throw std::out_of_range; add a new splitter
// there first.
QSplitter* TSplitterGeometry::Splitter(const char* name) const { return splitters_.at(name); }

int TSplitterGeometry::Room(const QSplitter* s) {
    int room = Extent(s);
    // isHidden rather than isVisible: a pane on a page not shown is invisible but not hidden, and
    // its handle still takes room. With 500 pixels and a handle of 5, two shown panes share 495;
    // with one hidden the other has all 500.
    if (s->count() == 2 && !s->widget(0)->isHidden() && !s->widget(1)->isHidden()) room -= s->handleWidth();
    // SetPane uses the room as the upper bound of std::clamp, which must not fall below the lower
    // bound 0.
    return std::max(room, 0);
}

int TSplitterGeometry::Pane(const QSplitter* s, int index) {
    const QList<int> sizes = s->sizes();
    return index < sizes.size() ? sizes[index] : 0;
}

// REQUIRES index 0 or 1, since 1 - index names the other pane. In a room of 495, pane 1 set to 200
// gives {295, 200}; set to 600 it is cut to 495 and gives {0, 495}.
void TSplitterGeometry::SetPane(QSplitter* s, int index, int value) {
    const int room = Room(s);
    const int v = std::clamp(value, 0, room);
    QList<int> sizes{0, 0};
    sizes[index] = v;
    sizes[1 - index] = room - v;
    // The two sizes add up to the room, so Qt has no surplus to spread over the panes; it may
    // still raise a pane to its minimum size.
    s->setSizes(sizes);
}

void TSplitterGeometry::LayOutPages() const {
    for (const char* name : {"MainNotebook", "DreamNotebook"}) {
        auto* notebook = window_.findChild<QStackedWidget*>(name);
        if (notebook == nullptr) continue;
        for (int i = 0; i < notebook->count(); ++i) {
            QWidget* page = notebook->widget(i);
            // The page on the screen already has its geometry from the notebook.
            if (page == notebook->currentWidget() && page->isVisible()) continue;
            // A stacked widget sizes only its current page, so the others are given the same
            // rectangle here, before their panes are divided.
            page->setGeometry(notebook->contentsRect());
            LayOutHidden(qobject_cast<QSplitter*>(page));
        }
    }
    // These come after the loop because their own size results from laying out the page around
    // them; in the other order they would divide an outdated size.
    for (const char* name : {"TocSplitter", "DiaryTocSplitter"}) LayOutHidden(Splitter(name));
}

TLayoutWindowState TSplitterGeometry::WindowState() const {
    const Qt::WindowStates state = window_.windowState();
    // Qt's states are flags, and a window minimized from maximized carries both, so Minimized is
    // tested first.
    if (state & Qt::WindowMinimized) return TLayoutWindowState::Minimized;
    if (state & Qt::WindowMaximized) return TLayoutWindowState::Maximized;
    return TLayoutWindowState::Normal;
}

int TSplitterGeometry::ClientHeight() const {
    return window_.centralWidget() != nullptr ? window_.centralWidget()->height() : window_.height();
}

int TSplitterGeometry::ScreenHeight() const {
    // The whole screen counts, including what a taskbar covers; without any screen the height is
    // 0.
    const QScreen* screen = window_.screen() != nullptr ? window_.screen() : QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->geometry().height() : 0;
}

// A splitter's top is counted from its own upper edge: with a first pane of 300 it is 300. Other
// parts give their y within their parent, or 0 when there is no widget.
int TSplitterGeometry::Top(TLayoutPart part) const {
    switch (part) {
        case P::HorzDescriptionSplitter: return Pane(Splitter("HorzDescriptionSplitter"), 0);
        case P::TocSplitter: return Pane(Splitter("TocSplitter"), 0);
        case P::DictSplitter: return Pane(Splitter("DictSplitter"), 0);
        case P::DaySplitter: return Pane(Splitter("DaySplitter"), 0);
        default: return Widget(part) != nullptr ? Widget(part)->y() : 0;
    }
}

int TSplitterGeometry::Left(TLayoutPart part) const {
    switch (part) {
        case P::AnalysisSplitter: return Pane(Splitter("AnalysisSplitter"), 0);
        case P::DiaryTocSplitter: return Pane(Splitter("DiaryTocSplitter"), 0);
        default: return Widget(part) != nullptr ? Widget(part)->x() : 0;
    }
}

// The index tells on which side of its splitter the panel lies; SetWidth must use the same
// splitter and index, or a width read and set again would land on the other pane.
int TSplitterGeometry::Width(TLayoutPart part) const {
    switch (part) {
        case P::DescriptionListsPanel: return Pane(Splitter("VertDescriptionSplitter"), 1);
        case P::NotesListPanel: return Pane(Splitter("AnalysisSplitter"), 0);
        case P::DiaryPanel: return Pane(Splitter("DiaryTocSplitter"), 0);
        default: return Widget(part) != nullptr ? Widget(part)->width() : 0;
    }
}

// Panels give their pane's size, but a part that is itself a splitter gives the thickness of its
// handle. The four panel cases pair with those of SetHeight.
int TSplitterGeometry::Height(TLayoutPart part) const {
    switch (part) {
        case P::DreamTitlePanel: return Pane(Splitter("HorzDescriptionSplitter"), 0);
        case P::ExcercisePanel: return Pane(Splitter("TocSplitter"), 1);
        case P::MorveViewer: return Pane(Splitter("DictSplitter"), 1);
        case P::DiaryGrid: return Pane(Splitter("DaySplitter"), 0);
        case P::HorzDescriptionSplitter: return Splitter("HorzDescriptionSplitter")->handleWidth();
        case P::TocSplitter: return Splitter("TocSplitter")->handleWidth();
        case P::DictSplitter: return Splitter("DictSplitter")->handleWidth();
        case P::DaySplitter: return Splitter("DaySplitter")->handleWidth();
        default: return Widget(part) != nullptr ? Widget(part)->height() : 0;
    }
}

void TSplitterGeometry::SetWidth(TLayoutPart part, int value) {
    switch (part) {
        case P::DescriptionListsPanel: SetPane(Splitter("VertDescriptionSplitter"), 1, value); break;
        case P::NotesListPanel: SetPane(Splitter("AnalysisSplitter"), 0, value); break;
        case P::DiaryPanel: SetPane(Splitter("DiaryTocSplitter"), 0, value); break;
        // A part without a pane of its own is left alone, and no page is laid out again.
        default: return;
    }
    LayOutPages();
}

void TSplitterGeometry::SetHeight(TLayoutPart part, int value) {
    switch (part) {
        case P::DreamTitlePanel: SetPane(Splitter("HorzDescriptionSplitter"), 0, value); break;
        case P::ExcercisePanel: SetPane(Splitter("TocSplitter"), 1, value); break;
        case P::MorveViewer: SetPane(Splitter("DictSplitter"), 1, value); break;
        case P::DiaryGrid: SetPane(Splitter("DaySplitter"), 0, value); break;
        default: return;
    }
    LayOutPages();
}

// Searches the window by object name at each call, so a widget made later is found too.
QWidget* TSplitterGeometry::Widget(TLayoutPart part) const {
    switch (part) {
        case P::Toolbar: return window_.findChild<QWidget*>("Toolbar");
        case P::StatusPanel: return window_.findChild<QWidget*>("StatusPanel");
        case P::MainNotebook: return window_.findChild<QWidget*>("MainNotebook");
        case P::DreamNotebook: return window_.findChild<QWidget*>("DreamNotebook");
        default: return nullptr;
    }
}

}  // namespace mainapp
