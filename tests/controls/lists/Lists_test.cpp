// The chaptered lists as real widgets, offscreen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <memory>
#include <string>
#include <vector>

#include "controls/lists/BaseListBox.h"
#include "controls/lists/DreamList.h"
#include "controls/lists/IntelliList.h"
#include "controls/tags/RowCanvas.h"
#include "platform/ui/program/Application.h"
#include "platform/ui/Palette.h"
#include "tests/controls/support/WidgetInput.h"

using namespace controls;
using controlstest::Click;
using controlstest::DoubleClick;
using controlstest::Key;

namespace {

// Chapters "A" (open: a1, a2) and "B" (closed: b1), shown.
template <class List>
class ShownList {
public:
    // Leaves four rows for the tests to address by number: 0 is A, 1 is a1, 2 is a2 and 3 is B.
    // The lone b1 gets no row until B is opened.
    ShownList() {
        list.resize(200, 300);
        TChapter* a = list.Chapters().Add();
        a->Title = "A";
        // True means that the members are listed. B keeps the default and shows its title only.
        a->Collapsed = true;
        a->Members.Add("a1");
        a->Members.Add("a2");
        TChapter* b = list.Chapters().Add();
        b->Title = "B";
        b->Members.Add("b1");
        list.show();
        // The rows are a flat copy of the chapter model, so they are derived again after the model
        // has been filled.
        list.RebuildItems();
        // Lets the pending show and layout events run, so that the row rectangles the tests read
        // are settled.
        QApplication::processEvents();
    }
    // The point is in viewport coordinates, so clicks made with it go to list.viewport() and not
    // to the list itself.
    QPoint RowCentre(int row) const { return list.ItemRect(row).center(); }
    List list;
};

// A size in pixels keeps the expected row heights independent of the screen's dpi; a size in
// points would be converted first.
QFont PixelFont(int pixels) {
    QFont f("Arial");
    f.setPixelSize(pixels);
    return f;
}

// A member row is 4 pixels plus 1.3 times the font's pixel size, a title row 4 plus 1.6 times that
// of the title font. Heights are read through both ItemHeight and ItemRect, since the second
// depends on the layout having noticed the change.
TEST(GuiListsFonts, RowHeightsFollowTheFontsAndEveryChange) {
    ShownList<TListsListbox> s;
    s.list.setFont(PixelFont(11));
    QApplication::processEvents();
    EXPECT_EQ(s.list.ItemHeight(1), 18);  // 4 + round(14.3)
    EXPECT_EQ(s.list.ItemRect(1).height(), 18);
    s.list.setFont(PixelFont(20));
    QApplication::processEvents();
    EXPECT_EQ(s.list.ItemRect(1).height(), 30);  // 4 + 26: the cached size was dropped

    QFont points("Arial");
    points.setPointSize(10);
    // One call sets both fonts: the rows take the given 10 points and the titles a larger size
    // derived from it, here 13.
    s.list.SetTitleFont(points);
    EXPECT_EQ(s.list.font().pointSize(), 10);
    EXPECT_EQ(s.list.TitleFont().pointSize(), 13);
    QApplication::processEvents();
    EXPECT_EQ(s.list.ItemRect(0).height(), 4 + 27);  // 13 pt is 17 px at 96 dpi; x 1.6 = 27.2

    // A title font from a stored form is taken as it is.
    s.list.LoadTitleFont(PixelFont(11));
    // No enlargement takes place on this path, and the row font keeps the 10 points set before.
    EXPECT_EQ(s.list.TitleFont().pixelSize(), 11);
    EXPECT_EQ(s.list.font().pointSize(), 10);
}

// Each step starts from the rows the step before left behind, so the row numbers shift as chapters
// open and close.
TEST(GuiListsToggle, ADoubleClickOnATitleTogglesIt) {
    ShownList<TListsListbox> s;
    int doubleClicks = 0;
    s.list.OnDblClick = [&](QObject*) { ++doubleClicks; };
    DoubleClick(s.list.viewport(), s.RowCentre(3));  // B
    EXPECT_TRUE(s.list.Chapters().GetItem(1)->Collapsed);
    // Opening B adds b1 to the four rows.
    EXPECT_EQ(s.list.ItemCount(), 5);
    DoubleClick(s.list.viewport(), s.RowCentre(0));  // A
    EXPECT_FALSE(s.list.Chapters().GetItem(0)->Collapsed);
    // Closing A takes a1 and a2 away, which leaves A, B and b1; row 2 is therefore a member in the
    // next step.
    EXPECT_EQ(s.list.ItemCount(), 3);
    EXPECT_EQ(s.list.Items().Strings(2), "b1");
    DoubleClick(s.list.viewport(), s.RowCentre(2));  // a member: nothing toggles
    EXPECT_EQ(s.list.ItemCount(), 3);
    DoubleClick(s.list.viewport(), QPoint(10, 280));  // below the lines
    EXPECT_EQ(s.list.ItemCount(), 3);
    // The handler hears all four double clicks, also the two that toggle nothing.
    EXPECT_EQ(doubleClicks, 4);
}

// Paints one row into a picture filled with a marker colour.
QImage PaintRow(TCustomListsListbox& list, int row) {
    QImage image(200, 40, QImage::Format_RGB32);
    // Magenta that survives the call shows that nothing was painted there, which the test of
    // OnDrawItemExt relies on.
    image.fill(Qt::magenta);
    QPainter p(&image);
    // The row is drawn at the picture's origin whatever its place in the list, so the probes below
    // use coordinates within the row.
    list.PaintRow(p, row, QRect(0, 0, 200, list.ItemHeight(row)));
    return image;
}

// Row 0 stands for the titles and row 2 for the member lines. The probes at x 100 and 150 lie to
// the right of the short captions, where only the row's ground shows.
TEST(GuiListsPainting, RowsGoThroughThePainterTheIconAndTheCopy) {
    ShownList<TListsListbox> s;
    std::vector<std::string> icons;
    s.list.OnPaintLineIcon = [&](QWidget*, const QRect& r, TRowCanvas& canvas, int chapterNo, int count) {
        icons.push_back(std::to_string(chapterNo) + "/" + std::to_string(count));
        // With a right edge at 199 the square covers x 195 to 198 and y 0 to 3, so the probe at
        // (198, 1) falls inside it.
        canvas.Painter().fillRect(QRect(r.right() - 4, 0, 4, 4), Qt::green);
    };
    const QImage title = PaintRow(s.list, 0);
    EXPECT_EQ(QColor(title.pixel(100, 8)), platform::ui::ToQColor(platform::clMenu));
    const QImage line = PaintRow(s.list, 2);
    EXPECT_EQ(QColor(line.pixel(150, 8)), platform::ui::ToQColor(platform::clWindow));
    EXPECT_EQ(QColor(line.pixel(198, 1)), QColor(Qt::green));
    // Row 2 is a2, member 1 of chapter 0, and the title asked for no icon. The check comes before
    // the further paints of row 2 below, which go through the same handler.
    EXPECT_EQ(icons, (std::vector<std::string>{"0/1"}));

    // The focused current line takes the highlight.
    QApplication::setActiveWindow(&s.list);
    s.list.setFocus();
    s.list.SetItemIndex(2);
    // Stops here if the focus was not gained, because the highlight check after it would then fail
    // for an unrelated reason.
    ASSERT_TRUE(s.list.hasFocus());
    EXPECT_EQ(QColor(PaintRow(s.list, 2).pixel(150, 8)), platform::ui::ToQColor(platform::clHighlight));
    // Without the focus the current line is only selected, which this style does not show.
    s.list.clearFocus();
    EXPECT_EQ(QColor(PaintRow(s.list, 2).pixel(150, 8)), platform::ui::ToQColor(platform::clWindow));
}

// With this handler set, the list leaves the whole row to it: no ground, no text, no icon. The
// canvas can be reached through the list only while the handler runs.
TEST(GuiListsPainting, DrawItemExtReplacesPainterIconAndCopy) {
    ShownList<TListsListbox> s;
    int icons = 0;
    std::vector<std::string> calls;
    s.list.OnPaintLineIcon = [&](QWidget*, const QRect&, TRowCanvas&, int, int) { ++icons; };
    s.list.OnDrawItemExt = [&](QWidget*, int index, bool title, int count, const QRect&, TOwnerDrawState) {
        EXPECT_NE(s.list.Canvas(), nullptr);
        calls.push_back(std::to_string(index) + (title ? " title " : " line ") + std::to_string(count));
    };
    for (int row : {0, 2}) {
        const QImage image = PaintRow(s.list, row);
        // The handler draws nothing itself, so the marker colour has to remain.
        EXPECT_EQ(QColor(image.pixel(100, 8)), QColor(Qt::magenta));
    }
    EXPECT_EQ(icons, 0);
    // A title carries -1 in place of a member number; row 2 is member 1 of its chapter.
    EXPECT_EQ(calls, (std::vector<std::string>{"0 title -1", "2 line 1"}));
    EXPECT_EQ(s.list.Canvas(), nullptr);
}

// Two rows fail in turn, yet the presenter is called a single time.
TEST(GuiListsPainting, APaintFailureIsReportedOnce) {
    ShownList<TListsListbox> s;
    int reported = 0;
    platform::ui::TApplication::SetExceptionPresenter([&](const std::exception&) { ++reported; });
    s.list.OnDrawItemExt = [](QWidget*, int, bool, int, const QRect&, TOwnerDrawState) {
        throw platform::Exception("broken row");
    };
    PaintRow(s.list, 0);
    PaintRow(s.list, 1);
    // Pending events run while the presenter is still in place, so that a late or second report
    // would be counted.
    QApplication::processEvents();
    // The presenter is static and refers to a local variable of this test, so it must be removed
    // before the test returns.
    platform::ui::TApplication::SetExceptionPresenter({});
    EXPECT_EQ(reported, 1);
}

// The HTML row style, which no list of the program chooses.
class THTMLList : public TListsListbox {
public:
    // Chosen in the constructor, so that ShownList can create the list without arguments and has
    // the style before the first row exists.
    THTMLList() { SetPainterKind(TPainterKind::HTML); }
};

TEST(GuiListsPainting, TheHTMLStyleDrawsTaggedText) {
    ShownList<THTMLList> s;
    s.list.Chapters().GetItem(0)->Title = "<I>A</I>";
    // The title was changed after the rows had been built, so they are derived again to pick up
    // the tags.
    s.list.RebuildItems();
    const QImage image = PaintRow(s.list, 0);
    EXPECT_EQ(QColor(image.pixel(1, 1)), QColor(Qt::white));  // filled with the row's brush
    EXPECT_EQ(QColor(image.pixel(1, 5)), QColor(0xCC, 0xCC, 0xCC));  // the italic run's grey ground
}

// A right click that finds a chapter goes to OnRMouseUp and not to OnMouseUp as well. Below the
// last line the last chapter counts as hit.
TEST(GuiDravonaList, RightClicksReportTheChapterAndLeaveTheCurrentLine) {
    ShownList<TDravonaList> s;
    std::vector<std::string> seen;
    s.list.OnRMouseUp = [&](QObject*, TChapter* c) { seen.push_back("chapter " + c->Title); };
    s.list.OnMouseUp = [&](QObject*, TMouseButton b, Qt::KeyboardModifiers, int, int) {
        seen.push_back(b == TMouseButton::mbRight ? "up right" : "up left");
    };
    s.list.SetItemIndex(1);
    Click(s.list.viewport(), Qt::RightButton, s.RowCentre(0));
    Click(s.list.viewport(), Qt::RightButton, QPoint(10, 250));  // below the last line
    EXPECT_EQ(seen, (std::vector<std::string>{"chapter A", "chapter B"}));
    EXPECT_EQ(s.list.ItemIndex(), 1);

    TChapter* chapter = nullptr;
    EXPECT_TRUE(s.list.ChapterAtPos(10, 250, chapter));
    EXPECT_EQ(chapter->Title, "B");

    // Without chapters there is nothing to report, so the same click arrives at the general
    // OnMouseUp.
    TDravonaList empty;
    empty.resize(100, 100);
    empty.show();
    seen.clear();
    empty.OnRMouseUp = [&](QObject*, TChapter*) { seen.push_back("chapter"); };
    empty.OnMouseUp = [&](QObject*, TMouseButton, Qt::KeyboardModifiers, int, int) { seen.push_back("up"); };
    Click(empty.viewport(), Qt::RightButton, QPoint(10, 10));
    EXPECT_EQ(seen, (std::vector<std::string>{"up"}));
}

TEST(GuiDravonaList, LinesAreDerivedWhenFirstShown) {
    TDravonaList list;
    list.Chapters().Add()->Title = "X";
    // Adding to the model alone makes no rows; show() derives them.
    EXPECT_EQ(list.ItemCount(), 0);
    list.show();
    EXPECT_EQ(list.ItemCount(), 1);
}

// Without a current line the Delete key passes on to OnKeyDown. With one it is used up by
// OnDelete, which is why a single key entry is expected.
TEST(GuiDreamList, DeleteReportsTheChapterOfTheCurrentLine) {
    ShownList<TDreamList> s;
    std::vector<std::string> seen;
    s.list.OnDelete = [&](QObject*, TChapter* c) { seen.push_back("delete " + c->Title); };
    s.list.OnKeyDown = [&](QObject*, int& key, Qt::KeyboardModifiers) { seen.push_back("key " + std::to_string(key)); };
    s.list.SetItemIndex(-1);
    Key(&s.list, Qt::Key_Delete);
    // Row 2 is the member a2, and what gets reported is the chapter that holds it.
    s.list.SetItemIndex(2);
    Key(&s.list, Qt::Key_Delete);
    EXPECT_EQ(seen, (std::vector<std::string>{"key " + std::to_string(Qt::Key_Delete), "delete A"}));
}

// The reported index is the member's number within its chapter, or -1 for the title. Row 2 gives
// "A 1" once for two clicks, the arrows move silently to row 0, Return there gives "A -1", and the
// click on row 3 gives "B -1".
TEST(GuiIntelliList, ReportsAChosenLineOnceAndNothingOnArrowKeys) {
    ShownList<TIntelliList> s;
    EXPECT_EQ(s.list.LineIndent(), 16);
    EXPECT_EQ(s.list.Color(), platform::clBtnFace);
    std::vector<std::string> seen;
    s.list.OnSelChanged = [&](QObject*, TChapter* c, int index) { seen.push_back(c->Title + " " + std::to_string(index)); };
    Click(s.list.viewport(), Qt::LeftButton, s.RowCentre(2));
    Click(s.list.viewport(), Qt::LeftButton, s.RowCentre(2));
    Key(&s.list, Qt::Key_Up);
    Key(&s.list, Qt::Key_Up);
    EXPECT_EQ(s.list.ItemIndex(), 0);
    Key(&s.list, Qt::Key_Return);
    Click(s.list.viewport(), Qt::LeftButton, s.RowCentre(3));
    s.list.SetItemIndex(1);  // chosen by code: no report
    EXPECT_EQ(seen, (std::vector<std::string>{"A 1", "A -1", "B -1"}));
}

// Moving swaps the current line with its neighbour, and the current index follows the line. From
// "abc" with b current, MoveUp gives "bac", index 0 and the report "1>0". At either end, or
// without a current line, nothing changes and nothing is reported.
TEST(GuiBaseListBox, MoveUpAndDown) {
    struct Case { int current; bool up; int expectedCurrent; const char* order; const char* switched; };
    const Case cases[] = {
        {1, true, 0, "bac", "1>0"}, {0, true, 0, "abc", ""},    {-1, true, -1, "abc", ""},
        {1, false, 2, "acb", "1>2"}, {2, false, 2, "abc", ""},  {-1, false, -1, "abc", ""},
    };
    for (const Case& c : cases) {
        TBaseListBox box;
        // The first letter's code serves as the attached pointer, so each line can be matched with
        // its object after the move. It is only compared, never dereferenced.
        for (const char* line : {"a", "b", "c"}) box.AddItem(line, reinterpret_cast<void*>(line[0] + 0));
        box.SetItemIndex(c.current);
        std::string switched;
        box.OnSwitched = [&](QObject*, int from, int to) { switched = std::to_string(from) + ">" + std::to_string(to); };
        c.up ? box.MoveUp() : box.MoveDown();
        std::string order;
        for (int i = 0; i < box.Count(); ++i) {
            order += box.Item(i);
            // The object has to travel with its text when two lines change places.
            EXPECT_EQ(box.Object(i), reinterpret_cast<void*>(box.Item(i)[0] + 0));
        }
        EXPECT_EQ(order, c.order) << c.current << c.up;
        EXPECT_EQ(box.ItemIndex(), c.expectedCurrent) << c.current << c.up;
        EXPECT_EQ(switched, c.switched) << c.current << c.up;
    }
}

// SelectText matches case exactly, so "APPLE" selects nothing. Sorting reorders the lines already
// there to Apple, fig, pear.
TEST(GuiBaseListBox, SelectTextAndSorting) {
    TBaseListBox box;
    for (const char* line : {"pear", "Apple", "fig"}) box.AddItem(line);
    box.SelectText("APPLE");
    EXPECT_EQ(box.ItemIndex(), -1);
    box.SelectText("Apple");
    EXPECT_EQ(box.ItemIndex(), 1);
    box.SetSorted(true);
    EXPECT_EQ(box.Item(0), "Apple");
    EXPECT_EQ(box.Item(2), "pear");
    // In a sorted box AddItem returns the place the line was given: banana goes between Apple and
    // fig, at 1, and its object goes with it.
    EXPECT_EQ(box.AddItem("banana", reinterpret_cast<void*>(7)), 1);
    EXPECT_EQ(box.Object(1), reinterpret_cast<void*>(7));
}

}  // namespace
