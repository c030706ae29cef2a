// The view grid panel: its header drives the grid's columns, its layout goes to and comes back
// from the user's ini file, its header follows its font, and its events name the panel.

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>
#include <QTemporaryDir>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "controls/grid/DebuggedHeader.h"
#include "controls/grid/ViewGridPanel.h"
#include "platform/core/settings/IniFile.h"
#include "platform/db/DataSource.h"
#include "platform/ui/QtText.h"
#include "tests/controls/grid/GridDataSet.h"
#include "tests/support/FileFaults.h"
#include "tests/support/ReadFile.h"

namespace {

using controls::TGridSection;
using controls::TViewGridPanel;

// The last entry has two different texts, "Words" and "Wordcount", which lets the saved file show
// that the field name serves as the ini key.
std::vector<TGridSection> DreamSections() {
    return {{"Lucid", "Lucid", 30}, {"Date", "Date", 65},           {"Time", "Time", 65}, {"Title", "Title", 200},
            {"Incubated", "Incubated", 45}, {"Psi", "Psi", 45}, {"Words", "Wordcount", 60}};
}

// Reads the order from the panel's sections, while ColumnOrder reads it from the grid's columns.
// Comparing both with one list shows that the header and the grid agree.
std::vector<std::string> FieldOrder(const TViewGridPanel& panel) {
    std::vector<std::string> names;
    for (const TGridSection& s : panel.Sections()) names.push_back(s.FieldName);
    return names;
}

std::vector<std::string> ColumnOrder(const TViewGridPanel& panel) {
    std::vector<std::string> names;
    for (int i = 0; i < panel.Grid()->Columns().Count(); ++i) names.push_back(panel.Grid()->Columns().Column(i).FieldName);
    return names;
}

using testsupport::ReadFile;

class ViewGridPanelLayout : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::string ini = platform::ui::FromQString(dir.filePath("Dravona.ini"));
    // The initializer runs for each test after dir and ini are set. MakePanel is static so that a
    // test can also build a second, untouched panel to load a saved layout into.
    std::unique_ptr<TViewGridPanel> panel = MakePanel();

    static std::unique_ptr<TViewGridPanel> MakePanel() {
        auto p = std::make_unique<TViewGridPanel>();
        // The name becomes the ini section, so panels that share a layout must have the same name.
        p->SetName("DreamGrid");
        p->SetDataField("JournalID");
        p->SetSections(DreamSections());
        p->resize(600, 300);
        return p;
    }
    // Replaces the whole file. The stream closes on return, so the text is on disk before the
    // panel loads it.
    void WriteIni(const std::string& text) {
        std::ofstream out(ini);
        out << text;
    }
};

// Each value holds the position counted from 0, the width and the visibility: the fourth section,
// 200 wide, gives "Title=3,200,True".
TEST_F(ViewGridPanelLayout, SavesOneValuePerSectionInDisplayOrder) {
    panel->SaveLayout(ini);
    EXPECT_EQ(ReadFile(ini),
              "[DreamGrid]\r\nLucid=0,30,True\r\nDate=1,65,True\r\nTime=2,65,True\r\nTitle=3,200,True\r\n"
              "Incubated=4,45,True\r\nPsi=5,45,True\r\nWordcount=6,60,True\r\n");
}

TEST_F(ViewGridPanelLayout, SaveThenLoadIsTheIdentityAndKeepsTitleInFront) {
    // Section indexes are display positions. Once Title has moved to the front, index 1 is Lucid
    // and index 5 is Psi, so those two get the new width and the hidden state.
    panel->MoveSection(3, 0);
    panel->SetSectionWidth(1, 44);
    panel->SetSectionVisible(5, false);
    const std::vector<std::string> order = {"Title", "Lucid", "Date", "Time", "Incubated", "Psi", "Wordcount"};
    ASSERT_EQ(FieldOrder(*panel), order);
    ASSERT_EQ(ColumnOrder(*panel), order) << "the grid follows the header";
    panel->SaveLayout(ini);

    auto fresh = MakePanel();
    fresh->LoadLayout(ini);
    EXPECT_EQ(FieldOrder(*fresh), order);
    EXPECT_EQ(ColumnOrder(*fresh), order);
    const std::vector<TGridSection> s = fresh->Sections();
    EXPECT_EQ(s[1].Width, 44);
    EXPECT_FALSE(s[5].Visible);
    EXPECT_EQ(fresh->Grid()->Columns().Column(1).Width, 44);
    // Saving the loaded layout to a second file compares the full text, which also covers values
    // not checked one by one above.
    fresh->SaveLayout(ini + "2");
    EXPECT_EQ(ReadFile(ini + "2"), ReadFile(ini));

    fresh->LoadLayout(ini);  // loading twice changes nothing
    EXPECT_EQ(FieldOrder(*fresh), order);
}

TEST_F(ViewGridPanelLayout, LoadAppliesWidthAndVisibilityButSkipsBadPositionsAndWidths) {
    // Time has an empty position, Wordcount lacks the third part and Date has a position that is
    // no number. These lines are dropped whole, so Time keeps 65 rather than 70 and Wordcount
    // keeps 60 rather than 61.
    WriteIni("[DreamGrid]\r\nPsi=9,99,False\r\nLucid=2,-5,True\r\nTime=,70,True\r\nWordcount=1,61\r\nDate=x,80,True\r\n");
    std::vector<TGridSection> sections = DreamSections();
    // With a minimum of 20, the -5 read for Lucid is refused and its width stays 30, though its
    // new position still counts.
    sections[0].MinWidth = 20;
    panel->SetSections(sections);
    panel->LoadLayout(ini);
    const std::vector<TGridSection> s = panel->Sections();
    // Lucid moves to 2 but keeps its width (below its minimum); Psi keeps its place (9 is out of
    // range) with its new width and hidden; the rest are skipped.
    EXPECT_EQ(FieldOrder(*panel), (std::vector<std::string>{"Date", "Time", "Lucid", "Title", "Incubated", "Psi", "Wordcount"}));
    EXPECT_EQ(s[2].Width, 30);
    EXPECT_EQ(s[5].Width, 99);
    EXPECT_FALSE(s[5].Visible);
    EXPECT_EQ(s[1].Width, 65);
    EXPECT_EQ(s[6].Width, 60);
    EXPECT_EQ(panel->Grid()->Columns().Column(5).Width, 99);
}

TEST_F(ViewGridPanelLayout, SharedFieldNamesShareOneKeyAndTheLastWins) {
    // A and C both save under "Date". C is written last, so its position 2 and width 30 replace
    // A's 0 and 10, and on loading both sections take the width 30.
    std::vector<TGridSection> sections = {{"A", "Date", 10}, {"B", "Title", 20}, {"C", "Date", 30}};
    panel->SetSections(sections);
    panel->SaveLayout(ini);
    EXPECT_EQ(ReadFile(ini), "[DreamGrid]\r\nDate=2,30,True\r\nTitle=1,20,True\r\n");
    auto fresh = MakePanel();
    fresh->SetSections(sections);
    fresh->LoadLayout(ini);
    EXPECT_EQ(fresh->Sections()[0].Width, 30);
    EXPECT_EQ(fresh->Sections()[2].Width, 30);
}

TEST_F(ViewGridPanelLayout, SaveReplacesStaleKeysAndKeepsOtherSections) {
    // "Gone" matches no section and must vanish, while Lucid's old position, width and hidden
    // state are overwritten. The default "none" comes back only if the key is absent.
    WriteIni("[Other]\r\nA=1\r\n[DreamGrid]\r\nGone=0,10,True\r\nLucid=5,5,False\r\n");
    panel->SaveLayout(ini);
    platform::TIniFile file(ini);
    EXPECT_EQ(file.ReadString("Other", "A", ""), "1");
    EXPECT_EQ(file.ReadString("DreamGrid", "Gone", "none"), "none");
    EXPECT_EQ(file.ReadString("DreamGrid", "Lucid", ""), "0,30,True");
}

TEST_F(ViewGridPanelLayout, FailedWriteRaisesAndLeavesTheFile) {
    panel->SaveLayout(ini);
    const std::string before = ReadFile(ini);
    // Changes the layout first, so that the text to be saved differs from the file. Otherwise a
    // file that had been rewritten would look the same as one left alone.
    panel->MoveSection(3, 0);
    {
        // The fault lasts as long as this block, so the file is read back under normal conditions.
        const platform::TFileFaultScope fullDisk(testsupport::ShortWriteAt(1));
        EXPECT_ANY_THROW(panel->SaveLayout(ini));
    }
    EXPECT_EQ(ReadFile(ini), before);
}

TEST_F(ViewGridPanelLayout, HiddenSectionKeepsItsWidthAndItsGridColumn) {
    panel->SetSectionVisible(1, false);
    // Qt reports size 0 for a hidden header section, so the width to save and restore cannot come
    // from the header. Sections() and the grid column still hold 65, and showing the section
    // brings that width back.
    EXPECT_EQ(panel->Header()->sectionSize(1), 0);
    EXPECT_EQ(panel->Sections()[1].Width, 65);
    EXPECT_EQ(panel->Grid()->Columns().Count(), 7);
    EXPECT_EQ(panel->Grid()->Columns().Column(1).Width, 65);
    panel->SaveLayout(ini);
    EXPECT_EQ(platform::TIniFile(ini).ReadString("DreamGrid", "Date", ""), "1,65,False");
    panel->SetSectionVisible(1, true);
    EXPECT_EQ(panel->Header()->sectionSize(1), 65);
}

TEST_F(ViewGridPanelLayout, UserResizeIsKeptWithinTheSectionBounds) {
    std::vector<TGridSection> sections = DreamSections();
    sections[3].MaxWidth = 250;
    panel->SetSections(sections);
    // Resizing through the header takes the same path as a user's drag. A width of 120 is within
    // bounds and reaches the grid; 400 is cut to the maximum of 250 in the section, the header and
    // the grid column alike.
    panel->Header()->resizeSection(3, 120);
    EXPECT_EQ(panel->Grid()->Columns().Column(3).Width, 120);
    panel->Header()->resizeSection(3, 400);
    EXPECT_EQ(panel->Sections()[3].Width, 250);
    EXPECT_EQ(panel->Header()->sectionSize(3), 250);
    EXPECT_EQ(panel->Grid()->Columns().Column(3).Width, 250);
}

// One input for ParseLayoutValue with the expected result. The position, width and visible members
// are compared only when ok is true.
struct ParseCase {
    const char* value;
    bool ok;
    int position;
    int width;
    bool visible;
};

class ViewGridPanelParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ViewGridPanelParse, Value) {
    const ParseCase& c = GetParam();
    // 77 occurs in none of the cases, so a position that is still 77 shows that a failed parse
    // left it untouched.
    int position = 77;
    int width = 77;
    bool visible = false;
    EXPECT_EQ(controls::ParseLayoutValue(c.value, position, width, visible), c.ok) << c.value;
    if (c.ok) {
        EXPECT_EQ(position, c.position);
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(visible, c.visible);
    } else {
        EXPECT_EQ(position, 77);
    }
}

// Three parts are needed, though the last may be empty. Only "False", with or without trailing
// blanks, hides a section; "false" and an empty part read as visible. A width of -5 parses, since
// LoadLayout checks widths against the section, but a position or width of -1 fails.
INSTANTIATE_TEST_SUITE_P(Table, ViewGridPanelParse,
                         ::testing::Values(ParseCase{"6,60,True", true, 6, 60, true},
                                           ParseCase{"2,30,False", true, 2, 30, false},
                                           ParseCase{"2,30,False  ", true, 2, 30, false},
                                           ParseCase{"2,30,false", true, 2, 30, true},
                                           ParseCase{"2,30,", true, 2, 30, true},
                                           ParseCase{"2,-5,True", true, 2, -5, true},
                                           ParseCase{"2,30", false, 0, 0, false},
                                           ParseCase{"x,30,True", false, 0, 0, false},
                                           ParseCase{",2,30,True", false, 0, 0, false},
                                           ParseCase{"-1,30,True", false, 0, 0, false},
                                           ParseCase{"2,-1,True", false, 0, 0, false},
                                           ParseCase{"", false, 0, 0, false}));

TEST(ViewGridPanelHeader, HeightFollowsTheFontDownAsWellAsUp) {
    TViewGridPanel panel;
    // A fixed resolution keeps the expected heights independent of the screen. 20 points at 96 dpi
    // are 26.7 pixels, rounded to 27, and 8 points are 10.7, rounded to 11; the header adds 6.
    panel.HeaderControl()->SetDpi(96);
    QFont font = panel.font();
    font.setPointSize(20);
    panel.setFont(font);
    EXPECT_EQ(panel.Header()->height(), 27 + 6);
    font.setPointSize(8);
    panel.setFont(font);
    EXPECT_EQ(panel.Header()->height(), 11 + 6);
    // A font sized in pixels needs no conversion: 30 + 6 = 36, at 120 dpi as well.
    font.setPixelSize(30);
    panel.setFont(font);
    EXPECT_EQ(panel.Header()->height(), 36);
    EXPECT_EQ(controls::HeaderHeight(font, 120), 36);
    EXPECT_EQ(panel.Grid()->font().pixelSize(), 30) << "the grid takes the panel's font too";
}

// A shown panel over 50 rows whose keys are 1 to 50, with the data set open and pending events
// handled, so the first row is current when a test begins.
struct PanelWithData {
    gridtest::TGridDataSet ds;
    platform::TDataSource source{nullptr};
    std::unique_ptr<TViewGridPanel> panel = std::make_unique<TViewGridPanel>();
    PanelWithData() {
        ds.Fill(50);
        source.SetDataSet(&ds);
        panel->SetDataField("JournalID");
        panel->SetSections({{"Id", "JournalID", 60}, {"Title", "Title", 150}});
        panel->SetDataSource(&source);
        panel->resize(400, 300);
        panel->show();
        ds.Open();
        QApplication::processEvents();
    }
    // The panel goes first, while the source and data set its grid is linked to still exist.
    ~PanelWithData() { panel.reset(); }
    void Key(int key) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(panel->Grid(), &press);
    }
    // Sends a single event, so a test can look at the state between press and release. On a
    // release Qt no longer lists the button among those held down, hence NoButton there.
    void Mouse(QEvent::Type type, Qt::MouseButton button, int row, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        const QPoint at(10, row * panel->Grid()->RowHeight() + 2);
        QWidget* vp = panel->Grid()->viewport();
        QMouseEvent e(type, QPointF(at), vp->mapToGlobal(QPointF(at)), button,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button), mods);
        QApplication::sendEvent(vp, &e);
    }
};

TEST(ViewGridPanelEvents, KeyDownSettingZeroStopsTheGrid) {
    PanelWithData p;
    QObject* sender = nullptr;
    // The key is passed by reference, and setting it to 0 keeps the grid from acting on it. Down
    // therefore leaves record 1 current, while End, which the handler does not change, still goes
    // to record 50.
    p.panel->OnKeyDown = [&](QObject* s, int& key, Qt::KeyboardModifiers) {
        sender = s;
        if (key == Qt::Key_Down) key = 0;
    };
    p.Key(Qt::Key_Down);
    EXPECT_EQ(sender, p.panel.get());
    EXPECT_EQ(p.ds.RecNo(), 1);
    p.Key(Qt::Key_End);
    EXPECT_EQ(p.ds.RecNo(), 50);
}

TEST(ViewGridPanelEvents, DrawCellAndSelectionNameThePanel) {
    PanelWithData p;
    std::vector<std::string> titles;
    bool canvasInside = true;
    p.panel->OnDrawCell = [&](QObject* s, platform::TField* field, const QRect&, const std::string& text, bool& handled) {
        // GetCanvas() gives a canvas only during drawing and null afterwards. The flag gathers the
        // result over the drawn cells, and one wrong cell makes it false for good.
        canvasInside = canvasInside && s == p.panel.get() && p.panel->GetCanvas() != nullptr;
        if (field != nullptr && field->FieldName() == "Title") {
            titles.push_back(text);
            // Tells the grid that this cell has been dealt with by the handler.
            handled = true;
        }
    };
    p.panel->Grid()->viewport()->repaint();
    EXPECT_TRUE(canvasInside);
    ASSERT_FALSE(titles.empty());
    EXPECT_EQ(titles[0], "Row 1");
    EXPECT_EQ(p.panel->GetCanvas(), nullptr);

    int changes = 0;
    p.panel->OnSelectionChange = [&](QObject* s) {
        EXPECT_EQ(s, p.panel.get());
        ++changes;
    };
    // Screen rows count from 0, so row 2 is the record with key 3. Ctrl with the press selects it
    // and reports one change.
    p.Mouse(QEvent::MouseButtonPress, Qt::LeftButton, 2, Qt::ControlModifier);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(p.panel->SelectedCount(), 1);
    std::vector<std::int32_t> keys;
    p.panel->GetSelected(&keys);
    EXPECT_EQ(keys, std::vector<std::int32_t>({3}));
}

TEST(ViewGridPanelEvents, PopupOpensOnRightReleaseAfterThePressMovedTheRow) {
    PanelWithData p;
    QMenu menu;
    menu.addAction("Edit Dream");
    p.panel->SetPopupMenu(&menu);
    // The right press alone makes row 4, record 5, current. The menu waits for the release, so it
    // opens with the clicked row already current.
    p.Mouse(QEvent::MouseButtonPress, Qt::RightButton, 4);
    EXPECT_EQ(p.ds.RecNo(), 5);
    EXPECT_FALSE(menu.isVisible());
    p.Mouse(QEvent::MouseButtonRelease, Qt::RightButton, 4);
    EXPECT_TRUE(menu.isVisible());
    menu.hide();
}

TEST(ViewGridPanelEvents, DoubleClickMovesTheRowThenTellsThePanelsOwner) {
    PanelWithData p;
    std::vector<int> rowsSeen;
    p.panel->OnDblClick = [&](QObject* sender) {
        EXPECT_EQ(sender, p.panel.get());
        // The record number is taken inside the handler, which shows that the row has moved before
        // the event is raised: a double click on screen row 3 gives 4.
        rowsSeen.push_back(p.ds.RecNo());
    };
    p.Mouse(QEvent::MouseButtonDblClick, Qt::RightButton, 2);
    EXPECT_TRUE(rowsSeen.empty());  // only the left button
    p.Mouse(QEvent::MouseButtonDblClick, Qt::LeftButton, 3);
    EXPECT_EQ(rowsSeen, std::vector<int>({4}));
}

}  // namespace
