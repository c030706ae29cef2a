// The view grid over 100,000 rows: it reads only what it shows, moves the data set by the least
// it can, keeps its scroll bar on the current record, and stops painting when nothing changes.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QImage>

#include <string>
#include <vector>

#include "platform/core/Exceptions.h"
#include "platform/ui/Palette.h"
#include "tests/controls/grid/GridFixture.h"

namespace {

using namespace gridtest;
using controls::TViewGrid;

// Records the grid's fetches beyond those of the rows on screen: the ring's read-ahead and the
// current record re-read around a move.
constexpr int kFetchSlack = 5;

// Counts the paint events of the widget it is installed on. Returning false lets each event go on
// to the widget, so counting does not stop the drawing.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++paints;
        return false;
    }
};

class ViewGridFetch : public ::testing::Test {
protected:
    // No zero keys are asked for, so a row's key equals its record number and CurrentKey() also
    // tells the position.
    TGridFixture f{100000, 30};
};

TEST_F(ViewGridFetch, FirstPaintReadsTheScreenAndARepaintReadsNothing) {
    EXPECT_EQ(f.grid->VisibleRows(), 30);
    EXPECT_EQ(f.grid->Link().BufferCount(), 30);
    EXPECT_LE(f.ds.GetRecordCalls, 30 + kFetchSlack);
    f.ds.ResetCounters();
    f.Paint();
    f.Paint();
    EXPECT_EQ(f.ds.GetRecordCalls, 0);
}

TEST_F(ViewGridFetch, LineStepsReadAboutOneRowEach) {
    f.ds.ResetCounters();
    // From key 1, a thousand steps end at 1001. The first 29 steps stay on rows the first paint
    // has read, so about 971 reads are enough; the lower bound of 970 allows for that.
    for (int i = 0; i < 1000; ++i) {
        f.Key(Qt::Key_Down);
        f.Paint();
    }
    EXPECT_EQ(f.CurrentKey(), 1001);
    EXPECT_LE(f.ds.GetRecordCalls, 1000 + kFetchSlack);
    EXPECT_GE(f.ds.GetRecordCalls, 1000 - 30);
    EXPECT_EQ(f.ds.SeekCalls, 0);
}

TEST_F(ViewGridFetch, PageDownAndEndReadAtMostAScreen) {
    f.ds.ResetCounters();
    f.Key(Qt::Key_PageDown);
    f.Paint();
    // From 1 the page of 29 rows leads to 30, and the next one to 59.
    EXPECT_EQ(f.CurrentKey(), 30);  // a page is the visible rows less one
    EXPECT_LE(f.ds.GetRecordCalls, 30 + kFetchSlack);
    f.Key(Qt::Key_PageDown);
    f.Paint();
    EXPECT_EQ(f.CurrentKey(), 59);
    f.ds.ResetCounters();
    f.Key(Qt::Key_End);
    f.Paint();
    EXPECT_EQ(f.CurrentKey(), 100000);
    EXPECT_LE(f.ds.GetRecordCalls, 30 + kFetchSlack);
    // The last record stands on the bottom row, 29 counted from 0, so the top row has index 99970.
    EXPECT_EQ(f.grid->CurrentBufferRow(), 29);
    EXPECT_EQ(f.grid->TopIndex(), 100000 - 30);
}

TEST_F(ViewGridFetch, ScrollBarShowsTheCurrentRecordAndItsPage) {
    QScrollBar* bar = f.grid->verticalScrollBar();
    EXPECT_EQ(bar->minimum(), 1);
    EXPECT_EQ(bar->maximum(), 100000);
    EXPECT_EQ(bar->pageStep(), 30);
    EXPECT_EQ(bar->value(), 1);
    // Without tracking, dragging the thumb moves no record until it is released; otherwise a drag
    // would seek at each position it passes.
    EXPECT_FALSE(bar->hasTracking());
    f.Key(Qt::Key_Down);
    f.Paint();
    EXPECT_EQ(bar->value(), 2);
}

TEST_F(ViewGridFetch, ThumbReleasedMidwayMakesOnePositionalSeek) {
    f.ds.ResetCounters();
    f.Thumb(50000);
    f.Paint();
    EXPECT_EQ(f.ds.SeekCalls, 1);
    EXPECT_EQ(f.CurrentKey(), 50000);
    EXPECT_LE(f.ds.GetRecordCalls, 30 + kFetchSlack);
    EXPECT_EQ(f.grid->verticalScrollBar()->value(), 50000);
    // CurrentIndex counts from 0, while the scroll bar and the record number count from 1.
    EXPECT_EQ(f.grid->CurrentIndex(), 49999);
}

TEST_F(ViewGridFetch, ThumbAtEitherEndGoesToTheFirstOrLastRecord) {
    f.Thumb(100000);
    f.Paint();
    EXPECT_EQ(f.CurrentKey(), 100000);
    f.Thumb(1);
    f.Paint();
    EXPECT_EQ(f.CurrentKey(), 1);
    // The end positions are reached without SetRecNo, which is what SeekCalls counts.
    EXPECT_EQ(f.ds.SeekCalls, 0);
}

TEST_F(ViewGridFetch, ScrollBarArrowsAndPagesMoveLikeKeys) {
    QScrollBar* bar = f.grid->verticalScrollBar();
    // From record 1 the arrow leads to 2, the page of 29 to 31, and the arrow back to 30.
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(f.CurrentKey(), 2);
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(f.CurrentKey(), 31);
    bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(f.CurrentKey(), 30);
    EXPECT_EQ(bar->value(), 30);
}

TEST_F(ViewGridFetch, IdleGridStopsRepainting) {
    PaintCounter counter;
    f.grid->viewport()->installEventFilter(&counter);
    f.Key(Qt::Key_Down);
    f.Key(Qt::Key_PageDown);
    // Key only schedules painting, so the event loop has to run before the count can settle.
    // Further rounds must then add nothing; a grid that asks for a repaint while it paints would
    // keep counting.
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    const int settled = counter.paints;
    EXPECT_GE(settled, 1);
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    EXPECT_EQ(counter.paints, settled);
    f.grid->viewport()->removeEventFilter(&counter);
}

TEST_F(ViewGridFetch, WheelNotchMovesOneRowKeepingTheSelection) {
    f.Key(Qt::Key_Space, Qt::ControlModifier);
    const QPoint at(10, 10);
    // A wheel notch is 120 units, so -240 is two notches down and leads from record 1 to 3. The
    // key picked with Ctrl+Space stays selected.
    QWheelEvent down(QPointF(at), QPointF(f.grid->mapToGlobal(at)), QPoint(), QPoint(0, -240), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(f.grid->viewport(), &down);
    EXPECT_EQ(f.CurrentKey(), 3);
    EXPECT_EQ(f.SelectionKeys(), std::vector<int>({1}));
}

}  // namespace
