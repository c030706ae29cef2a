/*
 * Builds a filled data set, a data source and a grid in a shown window, wires them together, opens
 * the data set and paints once, so a test starts with the first screen already read. Input is sent
 * as Qt events straight to the grid or its viewport and is handled before the helper returns. Key,
 * Press and Thumb do not paint, so a test calls Paint where the drawn state or the number of
 * records read matters.
 */
#pragma once
// A view grid on a shown window over the grid test data set, sized to a number of whole rows,
// with helpers that press keys, click rows and paint at once.

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

#include "controls/grid/ViewGrid.h"
#include "platform/db/DataSource.h"
#include "tests/controls/grid/GridDataSet.h"

namespace gridtest {

struct TGridFixture {
    TGridDataSet ds;
    platform::TDataSource source{nullptr};
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    controls::TViewGrid* grid = new controls::TViewGrid(window.get());
    int paints = 0;
    std::vector<int> selectEvents;

    explicit TGridFixture(int rows, int visibleRows = 30, int zeroEvery = 0) {
        ds.Fill(rows, zeroEvery);
        source.SetDataSet(&ds);
        grid->SetDataField("JournalID");
        grid->SetColumnNames({"JournalID", "Title"});
        grid->SetColumnWidths({60, 120});
        grid->SetDataSource(&source);
        grid->OnSelect = [this](QObject*, int count) { selectEvents.push_back(count); };
        window->resize(400, 800);
        window->show();
        // Runs while the data set is still closed, so no record is read for a different grid
        // height.
        SetVisibleRows(visibleRows);
        ds.Open();
        Paint();
    }
    // Members die in reverse order, so selectEvents would go before window. Resetting window here
    // deletes its child grid while the vector that OnSelect writes to still exists.
    ~TGridFixture() { window.reset(); }

    // Makes the grid's client area exactly that many rows high.
    void SetVisibleRows(int rows) {
        const int frame = grid->height() - grid->viewport()->height();
        grid->resize(300, rows * grid->RowHeight() + frame);
        QApplication::processEvents();
    }
    // Unlike update(), repaint() draws before it returns, so counters can be checked right after
    // it.
    void Paint() { grid->viewport()->repaint(); }
    void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QKeyEvent press(QEvent::KeyPress, key, mods);
        QApplication::sendEvent(grid, &press);
        QKeyEvent release(QEvent::KeyRelease, key, mods);
        QApplication::sendEvent(grid, &release);
    }
    void Press(int screenRow, Qt::KeyboardModifiers mods = Qt::NoModifier, Qt::MouseButton button = Qt::LeftButton) {
        const QPoint at(10, screenRow * grid->RowHeight() + 2);
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), grid->viewport()->mapToGlobal(QPointF(at)), button, button, mods);
        QApplication::sendEvent(grid->viewport(), &press);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), grid->viewport()->mapToGlobal(QPointF(at)), button,
                            Qt::NoButton, mods);
        QApplication::sendEvent(grid->viewport(), &release);
    }
    // The thumb dragged to a position and released.
    void Thumb(int position) {
        QScrollBar* bar = grid->verticalScrollBar();
        // While the slider is down and tracking is off, setSliderPosition leaves the bar's value
        // alone. Letting go applies the position in one move.
        bar->setSliderDown(true);
        bar->setSliderPosition(position);
        bar->setSliderDown(false);
    }
    int CurrentKey() { return ds.FieldByName("JournalID")->AsInteger(); }
    std::vector<int> Selected() {
        std::vector<std::int32_t> keys;
        grid->GetSelected(&keys);
        return {keys.begin(), keys.end()};
    }
    std::vector<int> SelectionKeys() {
        const auto& k = grid->Selection().Keys();
        return {k.begin(), k.end()};
    }
};

}  // namespace gridtest
