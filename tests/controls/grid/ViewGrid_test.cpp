// The view grid's selection by keys (Shift-arrow blocks, Ctrl-clicks, clicks), its drawing
// (insert state, fonts, a zero-height grid), its survival of closes and freed sources, and a
// randomized walk that checks its positions after every step.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/core/Exceptions.h"
#include "platform/ui/program/Application.h"
#include "platform/ui/Palette.h"
#include "tests/controls/grid/GridFixture.h"

namespace {

using namespace gridtest;

// Moves the current record to the row with that 1-based number.
void GoTo(TGridFixture& f, int recNo) {
    f.ds.SetRecNo(recNo);
    f.Paint();
}

// One row of the table below. The state values can be read from its cases: 0 after plain movement
// without a block, 1 after a step that grows the block upwards, 2 after one that grows it
// downwards, 3 when Shift+Up shrinks a downward block, 4 when Shift+Down shrinks an upward one.
struct ExtendCase {
    const char* name;
    int start;        // record number to start from
    int zeroEvery;    // every n-th key is 0 (0: none)
    const char* dataField;
    const char* keys; // U = Shift+Up, D = Shift+Down
    std::vector<int> selection;
    int current;      // key of the current record
    int state;
};

class ViewGridExtend : public ::testing::TestWithParam<ExtendCase> {};

// Replays the key string one letter at a time, painting after each press, then compares only the
// end result. For UUDDD from record 5 the block goes {4,5}, {3,4,5}, {4,5}, {5}, {5,6}: the
// starting record is the anchor, and the block turns over once it has shrunk to that one row.
TEST_P(ViewGridExtend, ShiftArrowsGrowAndShrinkTheBlock) {
    const ExtendCase& c = GetParam();
    TGridFixture f(20, 10, c.zeroEvery);
    f.grid->SetDataField(c.dataField);
    GoTo(f, c.start);
    for (const char* k = c.keys; *k != 0; ++k) {
        f.Key(*k == 'U' ? Qt::Key_Up : Qt::Key_Down, Qt::ShiftModifier);
        f.Paint();
    }
    EXPECT_EQ(f.SelectionKeys(), c.selection);
    EXPECT_EQ(f.CurrentKey(), c.current);
    EXPECT_EQ(f.grid->ExtendState(), c.state);
}

// The cases at the first and last record show that a Shift-arrow which cannot move still selects
// the current key and sets the state. In CrossingKeyZeroRows the three Ups reach record 1 over
// keys that cannot be selected, three Downs come back to record 4, and the fourth lands on record
// 5 with key 2, so {1, 2} is left.
INSTANTIATE_TEST_SUITE_P(
    Table, ViewGridExtend,
    ::testing::Values(ExtendCase{"DownThree", 5, 0, "JournalID", "DDD", {5, 6, 7, 8}, 8, 2},
                      ExtendCase{"DownThreeUpOne", 5, 0, "JournalID", "DDDU", {5, 6, 7}, 7, 3},
                      ExtendCase{"ShrinkToOneThenGrowUp", 5, 0, "JournalID", "DDDUUUU", {4, 5}, 4, 1},
                      ExtendCase{"OneLeftThenUp", 5, 0, "JournalID", "DUU", {4, 5}, 4, 1},
                      ExtendCase{"UpTwo", 5, 0, "JournalID", "UU", {3, 4, 5}, 3, 1},
                      ExtendCase{"UpTwoDownOne", 5, 0, "JournalID", "UUD", {4, 5}, 4, 4},
                      ExtendCase{"UpBlockShrinksThenGrowsDown", 5, 0, "JournalID", "UUDDD", {5, 6}, 6, 2},
                      ExtendCase{"AtTheFirstRecord", 1, 0, "JournalID", "UU", {1}, 1, 1},
                      ExtendCase{"AtTheLastRecord", 20, 0, "JournalID", "DD", {20}, 20, 2},
                      // Keys of 0 sort first: records 1-3 hold 0, record 4 key 1.
                      ExtendCase{"CrossingKeyZeroRows", 4, 6, "JournalID", "UUUDDDD", {1, 2}, 2, 2},
                      ExtendCase{"UnboundKeyMovesOnly", 5, 0, "NoSuchField", "DD", {}, 7, 0}),
    [](const ::testing::TestParamInfo<ExtendCase>& info) { return std::string(info.param.name); });

// Five records leave the lower half of a ten-row grid blank. A click there hits no record, so the
// selection goes but the current record stays where the first click put it.
TEST(ViewGridSelection, ClickBelowTheLastRowOnlyEmptiesTheSelection) {
    TGridFixture f(5, 10);
    // Press counts screen rows from 0 and keys start at 1, so row 2 holds key 3 while the grid is
    // not scrolled.
    f.Press(2, Qt::ControlModifier);
    ASSERT_EQ(f.SelectionKeys(), std::vector<int>({3}));
    f.Press(8);
    EXPECT_TRUE(f.SelectionKeys().empty());
    EXPECT_EQ(f.CurrentKey(), 3);
}

// Ctrl-click toggles the key of the clicked row and moves the current record there in both
// directions. The current key can therefore be one that is not selected: here 3 is current while
// {5} is selected.
TEST(ViewGridSelection, CtrlClickOnASelectedRowDeselectsItAndMakesItCurrent) {
    TGridFixture f(20, 10);
    f.Press(2, Qt::ControlModifier);
    f.Press(4, Qt::ControlModifier);
    ASSERT_EQ(f.SelectionKeys(), std::vector<int>({3, 5}));
    ASSERT_EQ(f.CurrentKey(), 5);
    f.Press(2, Qt::ControlModifier);
    EXPECT_EQ(f.SelectionKeys(), std::vector<int>({5}));
    EXPECT_EQ(f.CurrentKey(), 3);
}

// The Ctrl-click first gives the right click something to empty; without it the check for an empty
// selection would pass even if the right button did nothing to it.
TEST(ViewGridSelection, PlainClickMovesAndEmptiesAndRightClickMovesToo) {
    TGridFixture f(20, 10);
    f.Press(1, Qt::ControlModifier);
    f.Press(6, Qt::NoModifier, Qt::RightButton);
    EXPECT_EQ(f.CurrentKey(), 7);
    EXPECT_TRUE(f.SelectionKeys().empty());
    EXPECT_TRUE(f.grid->hasFocus());
}

TEST(ViewGridSelection, KeyZeroIsNeverSelected) {
    // With every fourth of 20 keys set to 0 there are five such records, and they sort first.
    // Record 4 and screen row 3 both fall among them.
    TGridFixture f(20, 10, 4);
    GoTo(f, 4);
    ASSERT_EQ(f.CurrentKey(), 0);
    f.Key(Qt::Key_Space, Qt::ControlModifier);
    EXPECT_TRUE(f.SelectionKeys().empty());
    EXPECT_TRUE(f.selectEvents.empty());
    EXPECT_TRUE(f.Selected().empty()) << "GetSelected gives nothing for a current key of 0";
    f.Press(3, Qt::ControlModifier);
    EXPECT_TRUE(f.SelectionKeys().empty());
}

// The five Downs reach key 6 without scrolling a ten-row grid, so screen rows 3 and 1 still hold
// keys 4 and 2. The result comes in key order, not click order, and the current key is given only
// while nothing is selected. A null target list is refused with an exception.
TEST(ViewGridSelection, GetSelectedGivesTheSelectionOrTheCurrentKey) {
    TGridFixture f(20, 10);
    for (int i = 0; i < 5; ++i) f.Key(Qt::Key_Down);
    EXPECT_EQ(f.Selected(), std::vector<int>({6}));
    f.Press(3, Qt::ControlModifier);
    f.Press(1, Qt::ControlModifier);
    EXPECT_EQ(f.Selected(), std::vector<int>({2, 4}));
    EXPECT_EQ(f.CurrentKey(), 2);
    EXPECT_THROW(f.grid->GetSelected(nullptr), controls::EInvalidViewGridOperation);
}

// Plain moves and a plain click each try to empty the selection, which must stay silent when there
// is nothing in it. Then Ctrl+Space selects one key and the next plain Down empties it, which
// gives exactly the two events 1 and 0.
TEST(ViewGridSelection, EmptyingAnEmptySelectionFiresNothing) {
    TGridFixture f(20, 10);
    f.Key(Qt::Key_Down);
    f.Key(Qt::Key_Down);
    f.Press(4);
    EXPECT_TRUE(f.selectEvents.empty());
    f.Key(Qt::Key_Space, Qt::ControlModifier);
    f.Key(Qt::Key_Down);
    EXPECT_EQ(f.selectEvents, std::vector<int>({1, 0}));
}

// The selection is held by key and not by row position, so turning the sort order round must
// neither lose keys nor pick up the ones that now stand in the old rows. The keys are still listed
// in ascending order although the rows run the other way.
TEST(ViewGridSelection, KeysStaySelectedThroughAResortAndARefresh) {
    TGridFixture f(100, 10);
    f.Press(1, Qt::ControlModifier);
    f.Press(4, Qt::ControlModifier);
    f.Press(7, Qt::ControlModifier);
    ASSERT_EQ(f.SelectionKeys(), std::vector<int>({2, 5, 8}));
    f.ds.SetDescending(true);
    f.Paint();
    EXPECT_EQ(f.CurrentKey(), 8);
    // CurrentIndex counts from 0 and RecNo from 1, hence the difference of one here and in the
    // randomized walk.
    EXPECT_EQ(f.grid->CurrentIndex(), f.ds.RecNo() - 1);
    f.ds.Refresh();
    f.Paint();
    EXPECT_EQ(f.SelectionKeys(), std::vector<int>({2, 5, 8}));
    EXPECT_EQ(f.Selected(), std::vector<int>({2, 5, 8}));
}

// After the close GetSelected has neither a selection nor a current record to fall back on, so it
// too gives an empty list.
TEST(ViewGridSelection, ClosingTheDataSetEmptiesTheSelection) {
    TGridFixture f(20, 10);
    f.Press(1, Qt::ControlModifier);
    f.ds.Close();
    EXPECT_TRUE(f.SelectionKeys().empty());
    EXPECT_TRUE(f.Selected().empty());
}

// ---- drawing ----

struct DrawnCell {
    int screenRow;
    std::string text;
};

// Paints once and returns the Title cells that were passed to the draw handler, with the screen
// row worked out from the top of each rectangle. A column without a bound field arrives with a
// null field and is skipped, so a missing cell can also mean a lost binding.
std::vector<DrawnCell> TitlesDrawn(TGridFixture& f) {
    std::vector<DrawnCell> cells;
    f.grid->OnDrawCell = [&](QObject*, platform::TField* field, const QRect& r, const std::string& text, bool&) {
        if (field != nullptr && field->FieldName() == "Title") cells.push_back({r.top() / f.grid->RowHeight(), text});
    };
    f.Paint();
    // The handler holds a reference to the local vector, so it has to be taken off before this
    // function returns; a later paint would otherwise write to a vector that is gone.
    f.grid->OnDrawCell = nullptr;
    return cells;
}

TEST(ViewGridDrawing, InsertStateHidesTheNewRowAndShiftsTheRowsBelowUp) {
    // Three Downs put the current record in buffer row 3, and the inserted record takes a place in
    // the ten-row buffer there. That leaves Row 1 to Row 9 to draw, and since the new row is
    // hidden they fill screen rows 0 to 8.
    TGridFixture f(100, 10);
    for (int i = 0; i < 3; ++i) f.Key(Qt::Key_Down);
    f.Paint();
    ASSERT_EQ(f.grid->CurrentBufferRow(), 3);
    f.ds.Insert();
    const std::vector<DrawnCell> cells = TitlesDrawn(f);
    // The dash marks a screen row for which no Title cell was drawn, so the expected list also
    // proves that the last row is left out.
    std::vector<std::string> byRow(10, "-");
    // at() throws if a cell was drawn outside the ten rows, where plain indexing would write past
    // the vector.
    for (const DrawnCell& c : cells) byRow.at(static_cast<std::size_t>(c.screenRow)) = c.text;
    EXPECT_EQ(byRow, std::vector<std::string>({"Row 1", "Row 2", "Row 3", "Row 4", "Row 5", "Row 6", "Row 7", "Row 8",
                                               "Row 9", "-"}));
    // The freed last row shows the window colour, not stale pixels.
    const QImage shot = f.grid->viewport()->grab().toImage();
    // Half a row below the top of screen row 9, which keeps the sampled pixel away from the row's
    // edges.
    const int y = 9 * f.grid->RowHeight() + f.grid->RowHeight() / 2;
    EXPECT_EQ(shot.pixelColor(200, y), platform::ui::ToQColor(platform::clWindow, f.grid->palette()));
    // Cancelling gives the buffer place back, so ten rows are drawn again.
    f.ds.Cancel();
    EXPECT_EQ(TitlesDrawn(f).size(), 10u);
}

// Walks through the four looks of a row: selected only is black on yellow, current with the focus
// uses the highlight colours, neither has the window colour, and current and selected together is
// yellow on black.
TEST(ViewGridDrawing, RowColoursFollowSelectionCurrencyAndFocus) {
    TGridFixture f(20, 10);
    f.Press(1, Qt::ControlModifier);  // row 1 selected and current
    f.Key(Qt::Key_Down, Qt::ControlModifier);  // current moves to row 2, row 1 stays selected
    std::map<int, std::pair<QColor, QColor>> colours;  // screen row -> pen, brush
    // The canvas exists only during a paint, so the colours must be read inside the handler; the
    // check after the paint expects it to be null again. Each cell of a row overwrites the entry
    // for that row, which leaves the colours of the last one drawn.
    f.grid->OnDrawCell = [&](QObject*, platform::TField*, const QRect& r, const std::string&, bool&) {
        QPainter* p = f.grid->GetCanvas();
        ASSERT_NE(p, nullptr);
        colours[r.top() / f.grid->RowHeight()] = {p->pen().color(), p->brush().color()};
    };
    f.grid->setFocus();
    f.Paint();
    f.grid->OnDrawCell = nullptr;
    EXPECT_EQ(f.grid->GetCanvas(), nullptr);
    using platform::ui::ToQColor;
    const QPalette& pal = f.grid->palette();
    EXPECT_EQ(colours[1].first, ToQColor(platform::clBlack, pal));
    EXPECT_EQ(colours[1].second, ToQColor(platform::clYellow, pal));
    EXPECT_EQ(colours[2].first, ToQColor(platform::clHighlightText, pal));
    EXPECT_EQ(colours[2].second, ToQColor(platform::clHighlight, pal));
    EXPECT_EQ(colours[3].second, ToQColor(platform::clWindow, pal));
    // Ctrl+Up returns to the selected row without emptying the selection, so row 1 is now current
    // and selected at once.
    f.Key(Qt::Key_Up, Qt::ControlModifier);  // current and selected
    f.grid->OnDrawCell = [&](QObject*, platform::TField*, const QRect& r, const std::string&, bool&) {
        QPainter* p = f.grid->GetCanvas();
        colours[r.top() / f.grid->RowHeight()] = {p->pen().color(), p->brush().color()};
    };
    f.Paint();
    EXPECT_EQ(colours[1].first, ToQColor(platform::clYellow, pal));
    EXPECT_EQ(colours[1].second, ToQColor(platform::clBlack, pal));
}

// Setting handled makes the grid leave the cell as the handler painted it. The pixel at x 120 lies
// in the Title column and must stay red; the one at x 30 lies in another column and shows that the
// fill did not spread.
TEST(ViewGridDrawing, HandledCellIsLeftToTheHandler) {
    TGridFixture f(20, 10);
    f.grid->OnDrawCell = [&](QObject*, platform::TField* field, const QRect& r, const std::string&, bool& handled) {
        if (field != nullptr && field->FieldName() == "Title") {
            f.grid->GetCanvas()->fillRect(r, Qt::red);
            handled = true;
        }
    };
    // Grabbing the viewport renders it, so the handler runs here without a separate paint.
    const QImage shot = f.grid->viewport()->grab().toImage();
    f.grid->OnDrawCell = nullptr;
    const int y = 4 * f.grid->RowHeight() + f.grid->RowHeight() / 2;
    EXPECT_EQ(shot.pixelColor(60 + 60, y), QColor(Qt::red));
    EXPECT_NE(shot.pixelColor(30, y), QColor(Qt::red));
    f.Key(Qt::Key_Right);
    f.Key(Qt::Key_Left);
    EXPECT_EQ(f.CurrentKey(), 1) << "left and right move nothing";
}

TEST(ViewGridDrawing, FontChangeSetsRowHeightAndRowCount) {
    TGridFixture f(100, 10);
    const int before = f.grid->VisibleRows();
    const int height = f.grid->viewport()->height();
    QFont big = f.grid->font();
    big.setPixelSize(30);
    f.grid->setFont(big);
    f.Paint();
    // A 30-pixel font needs rows taller than 30 pixels, and less than twice that.
    EXPECT_GT(f.grid->RowHeight(), 30);
    EXPECT_LT(f.grid->RowHeight(), 60);
    // As many rows as fit whole in the viewport.
    ASSERT_GT(height, f.grid->RowHeight());
    // Together the two bounds fix the count at the viewport height divided by the row height,
    // rounded down. With a height of 200 and rows of 36, five rows take 180 and fit, while six
    // would take 216. They hold only for a viewport taller than one row, because a lower one still
    // counts as one row.
    EXPECT_LE(f.grid->VisibleRows() * f.grid->RowHeight(), height);
    EXPECT_GT((f.grid->VisibleRows() + 1) * f.grid->RowHeight(), height);
    EXPECT_LT(f.grid->VisibleRows(), before);
    // The data link must buffer as many records as there are rows; a stale count would leave rows
    // without data or records without a row.
    EXPECT_EQ(f.grid->Link().BufferCount(), f.grid->VisibleRows());
}

TEST(ViewGridDrawing, ZeroHeightGridKeepsOneRow) {
    TGridFixture f(100, 10);
    // Taking the viewport's height off the grid's own height leaves just the parts around the
    // viewport, so the viewport itself ends up with no height.
    f.grid->resize(300, f.grid->height() - f.grid->viewport()->height());
    QApplication::processEvents();
    f.Paint();
    EXPECT_EQ(f.grid->VisibleRows(), 1);
    EXPECT_EQ(f.grid->Link().BufferCount(), 1);
    f.Key(Qt::Key_Down);
    // Down moves from record 1 to 2, and Page Down adds nothing while one row is visible, so the
    // key expected below is 2. Buffer row 0 is the only one the current record can have.
    f.Key(Qt::Key_PageDown);
    f.Paint();
    EXPECT_EQ(f.CurrentKey(), 2);
    EXPECT_EQ(f.grid->CurrentBufferRow(), 0);
}

// The first paint posts the error, and it reaches the presenter when events are processed. The
// second paint meets the same row and stays silent. Moving the current record counts as a change,
// so the third paint reports once more and the total becomes 2.
TEST(ViewGridDrawing, AnUnreadableRowIsReportedOnceUntilTheDataChanges) {
    TGridFixture f(100, 10);
    std::vector<std::string> reported;
    platform::ui::TApplication::SetExceptionPresenter([&](const std::exception& e) { reported.push_back(e.what()); });
    f.ds.UnreadableKey = 4;
    f.Paint();
    EXPECT_TRUE(reported.empty()) << "the error is posted, not raised inside the paint";
    QApplication::processEvents();
    f.Paint();
    QApplication::processEvents();
    EXPECT_EQ(reported.size(), 1u);
    f.Key(Qt::Key_Down, Qt::ControlModifier);
    f.Paint();
    QApplication::processEvents();
    EXPECT_EQ(reported.size(), 2u);
    f.ds.UnreadableKey = 0;
    // The presenter is set for the whole application and refers to a local vector, so it must be
    // removed before the test ends.
    platform::ui::TApplication::SetExceptionPresenter(nullptr);
    // Failing on a row must not leave the link standing on that row's record; it has to be back on
    // the current one.
    EXPECT_EQ(f.grid->Link().ActiveRecord(), f.grid->CurrentBufferRow());
}

// ---- lifetime ----

TEST(ViewGridLifetime, CloseAndReopenWithDefaultFieldsShowsTheNewValues) {
    TGridFixture f(20, 10);
    f.ds.Close();
    f.Paint();
    EXPECT_EQ(f.grid->Columns().Column(1).Field, nullptr) << "freed default fields are unbound";
    // The titles change while the data set is closed, so a grid that kept old texts or old fields
    // would show "Row 1" instead of "New 1".
    for (TGridRow& r : f.ds.Rows()) r.Title = "New " + std::to_string(r.Key);
    f.ds.Open();
    const std::vector<DrawnCell> cells = TitlesDrawn(f);
    ASSERT_EQ(cells.size(), 10u);
    EXPECT_EQ(cells[0].text, "New 1");
    EXPECT_EQ(cells[9].text, "New 10");
    f.Key(Qt::Key_Space, Qt::ControlModifier);
    EXPECT_EQ(f.Selected(), std::vector<int>({1})) << "the key field is bound again";
}

// The source has no owner and is freed by the test while the grid is still using it. The grid has
// to drop its pointer at that moment, because the paint, key and click that follow would otherwise
// reach a freed object.
TEST(ViewGridLifetime, FreeingTheDataSourceFirstLeavesAnEmptyGrid) {
    TGridFixture f(20, 10);
    auto source = std::make_unique<platform::TDataSource>(nullptr);
    source->SetDataSet(&f.ds);
    f.grid->SetDataSource(source.get());
    f.Paint();
    source.reset();
    EXPECT_EQ(f.grid->DataSource(), nullptr);
    f.Paint();
    f.Key(Qt::Key_Down);
    f.Press(2);
    EXPECT_TRUE(f.Selected().empty());
}

// The handler closes the data set from within the first cell, which takes the fields away while
// the row is still being drawn. At most one more cell may be passed on after that, and a later
// paint of the closed set must also get through.
TEST(ViewGridLifetime, ClosingTheDataSetMidPaintStopsDrawingSafely) {
    TGridFixture f(20, 10);
    int calls = 0;
    f.grid->OnDrawCell = [&](QObject*, platform::TField*, const QRect&, const std::string&, bool&) {
        if (++calls == 1) f.ds.Close();
    };
    f.Paint();
    f.grid->OnDrawCell = nullptr;
    EXPECT_FALSE(f.ds.Active());
    EXPECT_LE(calls, 2);
    f.Paint();
}

// The names are given while no fields exist, and the call returns false. After opening, the two
// known names are bound by the paint, while "Nothing" keeps its column with a null field and an
// empty text.
TEST(ViewGridLifetime, ColumnsBuiltBeforeOpeningBindOnFirstPaint) {
    TGridFixture f(20, 10);
    f.ds.Close();
    EXPECT_FALSE(f.grid->SetColumnNames({"Title", "Nothing", "JournalID"}));
    f.ds.Open();
    std::vector<std::pair<bool, std::string>> cells;
    f.grid->OnDrawCell = [&](QObject*, platform::TField* field, const QRect& r, const std::string& text, bool&) {
        // Keeps the cells of the first row only, one for each column.
        if (r.top() == 0) cells.emplace_back(field != nullptr, text);
    };
    f.Paint();
    EXPECT_EQ(cells, (std::vector<std::pair<bool, std::string>>{{true, "Row 1"}, {false, ""}, {true, "1"}}));
    std::string text;
    platform::TField* field = nullptr;
    int width = 0;
    // Three columns have the indexes 0 to 2, so 3 is the first one out of range.
    EXPECT_THROW(f.grid->Columns().GetCell(3, field, text, width), controls::EInvalidColumnOperation);
}

// ---- randomized ----

TEST(ViewGridRandom, PositionsAndSelectionHoldAfterEveryStep) {
    // The seed is fixed and printed so that a failing walk can be repeated; the trace added in
    // each step tells how far it got.
    const unsigned seed = 20261214;
    std::printf("ViewGridRandom seed %u\n", seed);
    std::mt19937 rng(seed);
    TGridFixture f(500, 12, 7);
    std::set<int> keys;
    for (int k : f.ds.Keys()) keys.insert(k);
    // Gives a number from 0 to n - 1, so pick(12) chooses among the twelve actions and also among
    // the twelve screen rows.
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    for (int step = 0; step < 600; ++step) {
        const int action = pick(12);
        const Qt::KeyboardModifiers mods[] = {Qt::NoModifier, Qt::ShiftModifier, Qt::ControlModifier};
        switch (action) {
        case 0:
        case 1:
        case 2: f.Key(pick(2) ? Qt::Key_Up : Qt::Key_Down, mods[pick(3)]); break;
        case 3: f.Key(Qt::Key_Space, Qt::ControlModifier); break;
        case 4: f.Key(pick(2) ? Qt::Key_PageUp : Qt::Key_PageDown); break;
        case 5: f.Key(pick(2) ? Qt::Key_Home : Qt::Key_End); break;
        case 6:
        case 7: f.Press(pick(12), pick(2) ? Qt::ControlModifier : Qt::NoModifier); break;
        // Positions run from 1 to 520 although there are 500 records, so some of them lie beyond
        // the end.
        case 8: f.Thumb(1 + pick(520)); break;
        case 9: f.ds.SetDescending(!f.ds.Descending()); break;
        case 10: f.ds.Refresh(); break;
        default: f.Key(Qt::Key_Down, Qt::ShiftModifier); break;
        }
        f.Paint();
        SCOPED_TRACE("step " + std::to_string(step) + " action " + std::to_string(action));
        const std::vector<int> sel = f.SelectionKeys();
        // Sorted with no equal neighbours means strictly ascending, hence free of duplicates. The
        // sort check alone would accept {3, 3}.
        ASSERT_TRUE(std::is_sorted(sel.begin(), sel.end()));
        ASSERT_TRUE(std::adjacent_find(sel.begin(), sel.end()) == sel.end());
        for (int k : sel) {
            ASSERT_NE(k, 0);
            ASSERT_TRUE(keys.count(k) > 0);
        }
        ASSERT_EQ(f.grid->CurrentIndex(), f.ds.RecNo() - 1);
        // The top row, the current row and the position in the buffer must agree: for record 25 in
        // buffer row 4 the current index is 24 and the top index 20.
        ASSERT_EQ(f.grid->TopIndex(), f.grid->CurrentIndex() - f.grid->CurrentBufferRow());
        ASSERT_GE(f.grid->CurrentBufferRow(), 0);
        ASSERT_LT(f.grid->CurrentBufferRow(), f.grid->VisibleRows());
        ASSERT_EQ(f.grid->Link().ActiveRecord(), f.grid->CurrentBufferRow());
    }
}

}  // namespace

namespace {

// ---- parts without a widget ----

class RecordingOwner : public controls::IBookmarkOwner {
public:
    // The key that CurrentKey hands to the list; the test sets it before each change to choose
    // which key is selected or deselected.
    int key = 0;
    int toggled = 0;
    int cleared = 0;
    std::vector<int> counts;
    // Must be set before the first change of the list, since SelectionListChanged reads the count
    // through it.
    controls::TBookmarkList* list = nullptr;
    void SelectionToggled() override { ++toggled; }
    void SelectionCleared() override { ++cleared; }
    int CurrentKey() override { return key; }
    void SelectionListChanged() override { counts.push_back(list->Count()); }
};

// Drives the list through a stand-alone owner and checks three things: the order of the keys, the
// index that a search gives, and how often each notification is sent.
TEST(ViewGridBookmarkList, KeepsKeysSortedAndTellsItsOwner) {
    RecordingOwner owner;
    controls::TBookmarkList list(&owner);
    owner.list = &list;
    // Asking for the current row is an error until the link has been made active.
    EXPECT_THROW(list.CurrentRow(), controls::EInvalidBookmarkListOperation);
    list.LinkActive(true);
    // The second 10 is already in the list and changes nothing, so four calls give three keys and
    // the counts 1, 2, 3.
    for (int k : {30, 10, 20, 10}) {
        owner.key = k;
        list.SetCurrentRowSelected(true);
    }
    EXPECT_EQ(list.Keys(), std::vector<std::int32_t>({10, 20, 30}));
    EXPECT_EQ(owner.counts, std::vector<int>({1, 2, 3}));
    int index = -1;
    EXPECT_TRUE(list.Find(20, index));
    EXPECT_EQ(index, 1);
    EXPECT_FALSE(list.Find(25, index));
    // A failed search still gives the place where the key would go: 25 belongs between 20 and 30,
    // at index 2.
    EXPECT_EQ(index, 2);
    owner.key = 20;
    list.SetCurrentRowSelected(false);
    EXPECT_FALSE(list.Find(20, index)) << "the search cache is dropped when the list changes";
    EXPECT_THROW(list.CopyTo(nullptr), controls::EInvalidBookmarkListOperation);
    std::vector<std::int32_t> copy{7};
    list.CopyTo(&copy);
    // CopyTo appends to the target and does not empty it first, so the 7 stays in front.
    EXPECT_EQ(copy, std::vector<std::int32_t>({7, 10, 30}));
    list.Clear();
    // The second call finds the list empty and must not notify again. The four toggles counted
    // below are three additions and one removal; clearing is counted apart.
    list.Clear();
    EXPECT_EQ(owner.cleared, 1);
    EXPECT_EQ(owner.toggled, 4);
}

// A move and the order it should leave in the columns A to E.
struct MoveCase {
    int from;
    int to;
    const char* order;
};

class ViewGridColumnMove : public ::testing::TestWithParam<MoveCase> {};

TEST_P(ViewGridColumnMove, ColumnEndsAtItsTargetAndTheOthersKeepTheirOrder) {
    controls::TColumns columns(nullptr);
    columns.Build(nullptr, {"A", "B", "C", "D", "E"});
    // The target is the index the column has after the move. For 4 to 2, E is taken out of ABCDE
    // and put at index 2 of ABCD, which gives ABECD. A target out of range, such as 9, leaves the
    // order as it was.
    columns.Move(GetParam().from, GetParam().to);
    std::string order;
    for (int i = 0; i < columns.Count(); ++i) order += columns.Column(i).FieldName;
    EXPECT_EQ(order, GetParam().order);
}

INSTANTIATE_TEST_SUITE_P(Table, ViewGridColumnMove,
                         ::testing::Values(MoveCase{0, 1, "BACDE"}, MoveCase{3, 0, "DABCE"}, MoveCase{0, 4, "BCDEA"},
                                           MoveCase{4, 2, "ABECD"}, MoveCase{2, 2, "ABCDE"}, MoveCase{1, 9, "ABCDE"}));

}  // namespace
