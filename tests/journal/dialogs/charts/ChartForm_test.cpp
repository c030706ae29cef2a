// The "Dream Charts" window on real widgets, offscreen: the window opens on the character bars,
// each line of the list draws its chart, the period dialog changes what is counted, and the chart
// is copied and saved as a bitmap.
#include "journal/dialogs/charts/ChartForm.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QLegend>
#include <QChartView>
#include <QClipboard>
#include <QFileDialog>
#include <QGraphicsTextItem>
#include <QHorizontalBarSeries>
#include <QImage>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPieSeries>
#include <QPieSlice>
#include <QPushButton>
#include <QTimer>
#include <QValueAxis>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "controls/lists/IntelliList.h"
#include "engine/base/EngineError.h"
#include "journal/analysis/ChartCatalog.h"
#include "journal/dialogs/charts/IntervalDlg.h"
#include "platform/core/settings/IniFile.h"
#include "platform/core/time/RegionalSettings.h"
#include "platform/ui/dialogs/MessageDialogs.h"
#include "tests/journal/support/ChartFixture.h"
#include "tests/support/NextModal.h"
#include "tests/support/TempHome.h"
#include "tests/support/TempFolder.h"

using namespace journal;

namespace {

using TValues = std::vector<std::int32_t>;

// Sends one mouse event at a place given in the widget's own coordinates. A press or double click
// reports the left button as held, a release reports no button, as Qt does for real input.
void Mouse(QWidget* w, QEvent::Type type, QPoint at) {
    QMouseEvent e(type, QPointF(at), w->mapToGlobal(QPointF(at)), Qt::LeftButton,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton), Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

using testsupport::OnNextModal;

QStringList Lines(const QListWidget& list) {
    QStringList lines;
    for (int i = 0; i < list.count(); ++i) lines << list.item(i)->text();
    return lines;
}

// Each test makes a user in the temporary folder, opens the window on it with Open, and works
// through the window's own widgets and click handlers. The clock is fixed and the date formats are
// set for every test, so titles with dates come out the same on any machine and day.
class GuiChartForm : public ::testing::Test {
protected:
    void SetUp() override {
        charts_test::EnsureApplication();
        platform::SetClock([] { return platform::EncodeDate(2026, 12, 14) + 0.5; });
    }
    void TearDown() override {
        // The window is closed while the fixed clock is still in force.
        form_.reset();
        platform::ResetClock();
    }

    // The form shown (not modally) on user.
    TChartForm& Open(const charts_test::TChartUser& user, int year = 0) {
        // Replaces the window of an earlier call, so a reference returned before is no longer
        // valid.
        form_ = std::make_unique<TChartForm>();
        form_->ShowCharts(user.IniFile, user.Journal, user.Hall, charts_test::ShippedCodesFolder(), year);
        // show() returns at once, where a modal window would hold up the test. The events are then
        // run so that the list and chart have their final places before anything is clicked or
        // measured.
        form_->show();
        QApplication::processEvents();
        return *form_;
    }
    void ClickLine(int index) {
        controls::TIntelliList* list = form_->IntelliList();
        // The item's rectangle is in the coordinates of the viewport, the part of the list that
        // receives the mouse, so the events are sent there.
        const QPoint at = list->ItemRect(index).center();
        Mouse(list->viewport(), QEvent::MouseButtonPress, at);
        Mouse(list->viewport(), QEvent::MouseButtonRelease, at);
    }
    TValues BarValues(int row) const {
        TValues values;
        const QBarSet* set = form_->BarSet(row);
        // A bar set holds floating point numbers; the cast brings them back to the whole
        // percentages the tests compare.
        for (int i = 0; i < set->count(); ++i) values.push_back(static_cast<std::int32_t>(set->at(i)));
        return values;
    }
    std::vector<std::string> Categories() const {
        std::vector<std::string> categories;
        for (const QString& c : form_->CategoryAxis()->categories()) categories.push_back(c.toStdString());
        return categories;
    }
    std::string Title() const { return form_->Chart()->title().toStdString(); }

    testsupport::TTempFolder temp_{"dravona-chartform"};
    // Set as a member, so the formats are in place before SetUp and for the whole test.
    platform::TFormatSettingsScope dates_{platform::TFormatSettings{}};
    std::unique_ptr<TChartForm> form_;
};

}  // namespace

// Checks the state right after opening: row 2 of the list is selected, its chart is drawn, and the
// pie, which shares the chart with the bars, is hidden.
TEST_F(GuiChartForm, OpensOnTheCharacterBarsOfTheLastYear) {
    const auto user = charts_test::MakeFixtureUser(temp_.path);
    TChartForm& form = Open(user);
    EXPECT_EQ(form.windowTitle().toStdString(), "Dream Charts - 2025");
    EXPECT_EQ(form.IntelliList()->ItemIndex(), 2);
    EXPECT_EQ(form.DrawnChart(), TChartKind::CharactersBars);
    EXPECT_EQ(Title(), "Characters - [2025]");
    EXPECT_FALSE(form.PieSeries()->isVisible());
    EXPECT_TRUE(form.BarSeries()->isVisible());
    EXPECT_EQ(Categories(), (std::vector<std::string>{"Strangers", "Ethnic", "Occupational", "Prominents", "Known",
                                                      "Relatives", "Family"}));
    EXPECT_EQ(BarValues(kUserRow), (TValues{8, 0, 25, 8, 41, 8, 8}));
    EXPECT_EQ(BarValues(kMaleRow), (TValues{26, 2, 19, 2, 35, 2, 10}));
    EXPECT_EQ(BarValues(kFemaleRow), (TValues{20, 2, 9, 1, 42, 5, 17}));
    // The user's bars carry the user's folder name; the series keep their colours.
    EXPECT_EQ(form.BarSet(kUserRow)->label().toStdString(), "Dana");
    EXPECT_EQ(form.BarSet(kMaleRow)->label().toStdString(), "Average male");
    EXPECT_EQ(form.BarSet(kFemaleRow)->label().toStdString(), "Average female");
    EXPECT_EQ(form.BarSet(kUserRow)->color(), QColor(192, 192, 192));
    EXPECT_EQ(form.BarSet(kMaleRow)->color(), QColor(0, 147, 217));
    EXPECT_EQ(form.BarSet(kFemaleRow)->color(), QColor(0, 236, 0));
    EXPECT_EQ(form.PieSeries()->name().toStdString(), "Pie");
    QStringList menu;
    // A separator has no text of its own, so it is written as "-" to keep its place in the
    // comparison.
    for (const QAction* action : form.PopupMenu1()->actions()) menu << (action->isSeparator() ? "-" : action->text());
    EXPECT_EQ(menu, (QStringList{"Set Period...", "-", "Copy", "Save As..."}));
    // The chapters, each open, with their lines.
    const platform::TStringList& items = form.IntelliList()->Items();
    // Four chapter titles, then the lines of the chapters: 2, 2, 2 and 8. The last title is
    // therefore at row 3 + 3 + 3 = 9, and its first line at row 10.
    ASSERT_EQ(items.Count(), 4 + 2 + 2 + 2 + 8);
    EXPECT_EQ(items.Strings(0), "Character");
    EXPECT_EQ(items.Strings(2), "Bars");
    EXPECT_EQ(items.Strings(9), "Social Interactions");
    EXPECT_EQ(items.Strings(10), "Main Pie");
}

// Clicks every row and compares the widgets with the drawing the module gives for that line. A row
// without a chart must leave the count of drawings as it was.
TEST_F(GuiChartForm, EachLineDrawsItsChartAndOtherLinesNothing) {
    const auto user = charts_test::MakeFixtureUser(temp_.path);
    TChartForm& form = Open(user);
    const int rows = form.IntelliList()->ItemCount();
    int charts = 0;
    for (int index = 0; index < rows; ++index) {
        SCOPED_TRACE(index);
        int chapterNo = -1, lineNo = -1;
        // Turns the row of the open list into a chapter and a line within it; row 10, for example,
        // lies in chapter 3, counted from 0.
        form.IntelliList()->LocateItem(index, chapterNo, lineNo);
        ASSERT_GE(chapterNo, 0);
        const std::string chapter = ChartChapters()[static_cast<std::size_t>(chapterNo)].Title;
        const int drawsBefore = form.DrawCount();
        ClickLine(index);
        const auto kind = ChartOfLine(chapter, lineNo);
        if (!kind) {
            EXPECT_EQ(form.DrawCount(), drawsBefore);  // a chapter title draws nothing
            continue;
        }
        ++charts;
        // Exactly one drawing for each click; a second one would mean that the click was handled
        // twice.
        EXPECT_EQ(form.DrawCount(), drawsBefore + 1);
        ASSERT_EQ(form.DrawnChart(), kind);
        // The module's own drawing is the measure here, so the loop only proves that it reaches
        // the widgets unchanged. The numbers themselves are checked against figures worked out by
        // hand after the loop and in the other tests.
        const TChartDrawing expected = form.Module().Drawing(*kind);
        EXPECT_EQ(Title(), expected.Title);
        EXPECT_EQ(form.PieSeries()->isVisible(), expected.Pie);
        EXPECT_EQ(form.BarSeries()->isVisible(), !expected.Pie);
        if (expected.Pie) {
            const QList<QPieSlice*> slices = form.PieSeries()->slices();
            ASSERT_EQ(slices.size(), static_cast<qsizetype>(expected.Categories.size()));
            for (std::size_t i = 0; i < expected.Categories.size(); ++i) {
                EXPECT_EQ(slices[i]->label().toStdString(), expected.Categories[i]);
                EXPECT_EQ(slices[i]->value(), expected.PieValues[i]);
                EXPECT_EQ(slices[i]->color(), QColor(platform::RedOf(expected.PieColors[i]),
                                                     platform::GreenOf(expected.PieColors[i]),
                                                     platform::BlueOf(expected.PieColors[i])));
                // The slices carry no labels in the pie itself; their names appear in the legend.
                EXPECT_FALSE(slices[i]->isLabelVisible());
            }
        } else {
            EXPECT_EQ(Categories(), expected.Categories);
            for (int row = 0; row < kCountRows; ++row) EXPECT_EQ(BarValues(row), expected.BarValues[row]);
        }
    }
    // The 18 rows less the four titles; without this, a catalog that found no charts would pass
    // the loop.
    EXPECT_EQ(charts, 14);
    // The main pie of 2025 as worked out by hand: aggression 1 yellow, friendliness 3 navy, sex 1 red.
    ClickLine(10);
    const QList<QPieSlice*> slices = form.PieSeries()->slices();
    ASSERT_EQ(slices.size(), 3);
    EXPECT_EQ(slices[0]->value(), 1);
    EXPECT_EQ(slices[1]->value(), 3);
    EXPECT_EQ(slices[2]->value(), 1);
    EXPECT_EQ(slices[0]->color(), QColor(255, 255, 0));
    EXPECT_EQ(slices[1]->color(), QColor(0, 0, 128));
    EXPECT_EQ(slices[2]->color(), QColor(255, 0, 0));
}

// Takes one window through a series of period changes, each starting from the period the last one
// left. The window title, chart title and count of drawings together show what was counted and
// drawn again.
TEST_F(GuiChartForm, ThePeriodDialogChangesWhatIsCounted) {
    const auto user = charts_test::MakeFixtureUser(temp_.path);
    TChartForm& form = Open(user);
    // OK without another choice: nothing is counted or drawn again.
    const int draws = form.DrawCount();
    // The handler is set up before the click, because SetPeriod1Click runs the dialog modally and
    // returns only after the handler has closed it.
    OnNextModal<TIntervalDlg>([](TIntervalDlg& dialog) {
        EXPECT_EQ(dialog.windowTitle().toStdString(), "Dreams used for the charts");
        EXPECT_EQ(Lines(*dialog.ListBox1()), (QStringList{"All dreams", "2023", "2024", "2025"}));
        // The dialog opens on the period in use: row 0 is all dreams, so 2025 is row 3.
        EXPECT_EQ(dialog.ListBox1()->currentRow(), 3);
        dialog.OKBtn()->click();
    });
    form.SetPeriod1Click();
    EXPECT_EQ(form.DrawCount(), draws);
    EXPECT_EQ(form.windowTitle().toStdString(), "Dream Charts - 2025");

    // All dreams: the whole span, the current chart drawn again.
    OnNextModal<TIntervalDlg>([](TIntervalDlg& dialog) {
        dialog.ListBox1()->setCurrentRow(0);
        dialog.OKBtn()->click();
    });
    form.SetPeriod1Click();
    EXPECT_EQ(form.DrawCount(), draws + 1);
    EXPECT_EQ(form.windowTitle().toStdString(), "Dream Charts All dreams");
    // For all dreams the title gives a span of dates instead of a year.
    EXPECT_EQ(Title(), "Characters - [3/10/2023 - 11/30/2025]");
    // Fractions are dropped, not rounded: 5 of 14 is 35.7 and shows as 35, so the bars need not
    // add up to 100.
    EXPECT_EQ(BarValues(kUserRow), (TValues{7, 0, 21, 7, 35, 7, 21}));  // 1, 0, 3, 1, 5, 1, 3 of 14

    // A double click on a year closes the dialog with OK; Cancel changes nothing.
    OnNextModal<TIntervalDlg>([](TIntervalDlg& dialog) {
        EXPECT_EQ(dialog.ListBox1()->currentRow(), 0);
        QListWidget* list = dialog.ListBox1();
        const QPoint at = list->visualItemRect(list->item(2)).center();
        // A double click reaches a widget as press, release, double click, release. Row 2 is 2024,
        // and no button is pressed after it.
        Mouse(list->viewport(), QEvent::MouseButtonPress, at);
        Mouse(list->viewport(), QEvent::MouseButtonRelease, at);
        Mouse(list->viewport(), QEvent::MouseButtonDblClick, at);
        Mouse(list->viewport(), QEvent::MouseButtonRelease, at);
    });
    form.SetPeriod1Click();
    EXPECT_EQ(form.windowTitle().toStdString(), "Dream Charts - 2024");
    EXPECT_EQ(Title(), "Characters - [2024]");
    OnNextModal<TIntervalDlg>([](TIntervalDlg& dialog) {
        // A row is chosen before Cancel, so the test shows that the choice is dropped and not
        // merely that nothing was chosen.
        dialog.ListBox1()->setCurrentRow(0);
        dialog.CancelBtn()->click();
    });
    form.SetPeriod1Click();
    EXPECT_EQ(form.windowTitle().toStdString(), "Dream Charts - 2024");

    // After a title line was chosen a period change draws nothing.
    ClickLine(0);
    const int drawsNow = form.DrawCount();
    OnNextModal<TIntervalDlg>([](TIntervalDlg& dialog) {
        dialog.ListBox1()->setCurrentRow(3);
        dialog.OKBtn()->click();
    });
    form.SetPeriod1Click();
    EXPECT_EQ(form.windowTitle().toStdString(), "Dream Charts - 2025");
    EXPECT_EQ(form.DrawCount(), drawsNow);
}

// Both dreams are from 2024. Even with 2024 passed to Open the window starts on all dreams, with
// no year in its title and the first to the last dream as the span.
TEST_F(GuiChartForm, OneYearOffersAllDreamsAndThatYear) {
    charts_test::TChartUser user(temp_.path, "Ola");
    user.AddNames({{"Anna", {{1, 0, 9}}}});
    user.AddEntries({{2024, 2, 1, {{1, "Anna"}}}, {2024, 9, 1, {{1, "Anna"}}}});
    TChartForm& form = Open(user, 2024);
    EXPECT_EQ(form.windowTitle().toStdString(), "Dream Charts");
    EXPECT_EQ(Title(), "Characters - [2/1/2024 - 9/1/2024]");
    OnNextModal<TIntervalDlg>([](TIntervalDlg& dialog) {
        EXPECT_EQ(Lines(*dialog.ListBox1()), (QStringList{"All dreams", "2024"}));
        EXPECT_EQ(dialog.ListBox1()->currentRow(), 0);
        // 0 stands for all dreams, as no year is chosen.
        EXPECT_EQ(dialog.SelectedYear(), 0);
        EXPECT_FALSE(dialog.PeriodChanged());
        dialog.ListBox1()->setCurrentRow(1);
        // The year and the changed flag follow the selected row at once, without waiting for OK.
        EXPECT_EQ(dialog.SelectedYear(), 2024);
        EXPECT_TRUE(dialog.PeriodChanged());
        dialog.CancelBtn()->click();
    });
    form.SetPeriod1Click();
}

TEST_F(GuiChartForm, AnEmptyJournalDrawsEmptyPiesAndZeroBars) {
    charts_test::TChartUser user(temp_.path, "Nobody");
    TChartForm& form = Open(user);
    EXPECT_EQ(form.windowTitle().toStdString(), "Dream Charts");
    // Without dreams there is no first or last date, and both ends of the span are the day of the
    // fixed clock.
    EXPECT_EQ(Title(), "Characters - [12/14/2026 - 12/14/2026]");
    // With nothing counted, each of the seven shares is 0; the missing total must not lead to a
    // division by zero.
    EXPECT_EQ(BarValues(kUserRow), TValues(7, 0));
    ClickLine(1);
    ASSERT_EQ(form.DrawnChart(), TChartKind::CharactersPie);
    EXPECT_EQ(form.PieSeries()->count(), 7);
    EXPECT_EQ(form.PieSeries()->sum(), 0);
    // Grabbing the view paints it, so a pie whose slices add up to 0 is really drawn here.
    const QImage picture = form.ChartView()->grab().toImage();
    EXPECT_FALSE(picture.isNull());
}

// The names a chart's legend shows, as it draws them (a name too long for its room is cut and
// ends in an ellipsis).
std::vector<std::string> LegendTexts(const QChart& chart) {
    std::vector<std::string> texts;
    // A std::function, because the lambda has to call itself for the children of each item.
    std::function<void(const QGraphicsItem*)> collect = [&](const QGraphicsItem* item) {
        // Leaving a hidden item also leaves out its children, so the entries of the series that is
        // not shown do not get into the list.
        if (!item->isVisible()) return;
        // The cast gives null for items of other types, such as the coloured markers. The text is
        // the one on display, so a shortened name comes back with its ellipsis and fails the
        // comparison.
        if (const auto* text = qgraphicsitem_cast<const QGraphicsTextItem*>(item)) texts.push_back(text->toPlainText().toStdString());
        for (const QGraphicsItem* child : item->childItems()) collect(child);
    };
    collect(chart.legend());
    return texts;
}

// In the window's designed size, each pie's legend names every category whole, the longest
// ("Helping, protecting", "Sexual intercourse") too; so do the bars' three series.
TEST_F(GuiChartForm, EveryLegendNamesItsCategoriesWhole) {
    const auto user = charts_test::MakeFixtureUser(temp_.path);
    TChartForm& form = Open(user);
    // The room for the names depends on the window's width, so the check makes sure it runs at the
    // designed one.
    ASSERT_EQ(form.width(), 640);
    for (int index = 0; index < form.IntelliList()->ItemCount(); ++index) {
        int chapterNo = -1, lineNo = -1;
        form.IntelliList()->LocateItem(index, chapterNo, lineNo);
        const auto kind = ChartOfLine(ChartChapters()[static_cast<std::size_t>(chapterNo)].Title, lineNo);
        if (!kind) continue;
        SCOPED_TRACE(index);
        ClickLine(index);
        // Lets the legend lay itself out for the new chart; until then its texts may still be
        // those of the last one.
        QApplication::processEvents();
        const TChartDrawing drawing = form.Module().Drawing(*kind);
        // A pie names its categories in the legend, while the bars have them on the axis and name
        // the three series; "Dana" is the user's folder name.
        const std::vector<std::string> wanted =
            drawing.Pie ? drawing.Categories : std::vector<std::string>{"Dana", "Average male", "Average female"};
        EXPECT_EQ(LegendTexts(*form.Chart()), wanted);
    }
}

TEST_F(GuiChartForm, SaveAsWritesABitmapOfTheChartsSize) {
    const auto user = charts_test::MakeFixtureUser(temp_.path);
    TChartForm& form = Open(user);
    // The dialog starts in the user's documents folder, not where the program was started from.
    testsupport::TTempHome home(temp_.path);
    // Set up before SaveAs1Click, which waits in the dialog until the handler accepts it.
    OnNextModal<QFileDialog>([this, &home](QFileDialog& dialog) {
        EXPECT_EQ(dialog.directory().absolutePath().toStdString(), home.Documents());
        EXPECT_EQ(dialog.defaultSuffix().toStdString(), "bmp");
        EXPECT_EQ(dialog.nameFilters(), (QStringList{"Bitmap file (*.bmp)", "All files (*)"}));
        EXPECT_EQ(dialog.acceptMode(), QFileDialog::AcceptSave);
        // The name is given without an ending; the default suffix has to turn it into chart.bmp.
        dialog.selectFile(QString::fromStdString(temp_.path + "chart"));
        static_cast<QDialog&>(dialog).accept();  // through the public base, as the OK button does
    });
    form.SaveAs1Click();
    const std::string saved = temp_.path + "chart.bmp";
    ASSERT_TRUE(temp_.Exists("chart.bmp"));
    // A bitmap file starts with the letters "BM", so this tells a real bitmap from another format
    // under the same name.
    EXPECT_EQ(temp_.Read("chart.bmp").substr(0, 2), "BM");
    const QImage image(QString::fromStdString(saved), "BMP");
    EXPECT_EQ(image.size(), form.ChartView()->size());

    // A folder that cannot be written: an error naming the file, never silence.
    std::vector<platform::ui::TMessageRequest> shown;
    // Takes the message instead of a real box, which would wait for a click that never comes.
    auto previous = platform::ui::SetMessagePresenter([&](const platform::ui::TMessageRequest& r) {
        shown.push_back(r);
        return int(platform::ui::mrOk);
    });
    // The folders in this path were never made, so the file cannot be opened for writing.
    const std::string unwritable = temp_.path + "missing/folder/chart.bmp";
    EXPECT_FALSE(form.SaveChartBitmap(unwritable));
    // Put back before the ASSERT below, which may leave the test at once: the replacement refers
    // to the local list and must not outlive it.
    platform::ui::SetMessagePresenter(previous);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].Type, platform::ui::TMsgDlgType::mtError);
    EXPECT_NE(shown[0].Text.find(unwritable), std::string::npos) << shown[0].Text;
}

TEST_F(GuiChartForm, CopyPutsTheChartOnTheClipboard) {
    const auto user = charts_test::MakeFixtureUser(temp_.path);
    TChartForm& form = Open(user);
    // Emptied first, so a picture left by something else cannot pass for the copied chart.
    QApplication::clipboard()->clear();
    form.Copy1Click();
    const QPixmap copied = QApplication::clipboard()->pixmap();
    ASSERT_FALSE(copied.isNull());
    EXPECT_EQ(copied.size(), form.ChartView()->size());
}

TEST_F(GuiChartForm, SizesComeFromTheIniFileAndGoBackOnClose) {
    const auto user = charts_test::MakeFixtureUser(temp_.path);
    // The texts as they stand in the ini file, and the sizes expected from them. Negative numbers
    // are marks: -2 is the size of the screen, and -3 only sets an upper limit for the list's
    // width.
    const struct {
        const char* Height;
        const char* Width;
        const char* Toc;
        int ExpectedHeight, ExpectedWidth, ExpectedToc;
    } cases[] = {
        {"400", "600", "180", 400, 600, 180},
        {"abc", "", "x", 440, 640, 150},   // unreadable values keep the designed size
        {"90000", "90000", "89000", -2, -2, -3},  // clamped to the screen
    };
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Height);
        {
            // The inner block is done with the ini file before the window opens and reads its
            // sizes from it.
            platform::TIniFile ini(user.IniFile);
            ini.WriteString("Charts", "Height", c.Height);
            ini.WriteString("Charts", "Width", c.Width);
            ini.WriteString("Charts", "TocWidth", c.Toc);
        }
        TChartForm& form = Open(user);
        const int height = c.ExpectedHeight == -2 ? screen.height() : c.ExpectedHeight;
        const int width = c.ExpectedWidth == -2 ? screen.width() : c.ExpectedWidth;
        EXPECT_EQ(form.height(), height);
        EXPECT_EQ(form.width(), width);
        if (c.ExpectedToc >= 0) {
            EXPECT_EQ(form.IntelliList()->width(), c.ExpectedToc);
        } else if (c.ExpectedToc == -3) {
            // However wide the stored list is, at least 150 pixels of the window are left beside
            // it.
            EXPECT_LE(form.IntelliList()->width(), width - 150);
        }
        // A size that none of the cases loads, so the numbers found in the file afterwards must
        // have been written on closing.
        form.resize(520, 380);
        QApplication::processEvents();
        // Read after the resize, as a narrower window can also change the width of the list.
        const int toc = form.IntelliList()->width();
        // Closes the window the way Escape does; the sizes have to be saved on this path too.
        form.reject();
        platform::TIniFile ini(user.IniFile);
        EXPECT_EQ(ini.ReadInteger("Charts", "Height", 0), 380);
        EXPECT_EQ(ini.ReadInteger("Charts", "Width", 0), 520);
        EXPECT_EQ(ini.ReadInteger("Charts", "TocWidth", 0), toc);
    }
}

TEST_F(GuiChartForm, ShowChartsRaisesTheLockErrorOfAnEditedJournal) {
    const auto user = charts_test::MakeFixtureUser(temp_.path);
    auto editor = charts_test::OpenTable(user.Journal, "Journal.DAT");
    // The open edit holds a lock on the journal, which the charts run into when they read it.
    editor->Edit();
    TChartForm form;
    // Stays 0 if nothing is raised, so the comparison below fails in that case too. The exception
    // is caught by hand because its code is checked, not only its type.
    std::uint16_t code = 0;
    try {
        form.ShowCharts(user.IniFile, user.Journal, user.Hall, charts_test::ShippedCodesFolder(), 0);
    } catch (const engine::EStrataEngineError& e) {
        code = e.Code();
    }
    EXPECT_EQ(code, engine::kErrFileLocked);
    // The editor's own lock is given up first, as it would stop the probe.
    editor->Cancel();
    auto probe = charts_test::OpenTable(user.Journal, "Journal.DAT");
    // A lock on the whole table is possible only when nobody else holds one, so this shows that
    // the failed ShowCharts has left none behind, though its form still exists.
    EXPECT_NO_THROW(probe->LockTable());
    probe->UnlockTable();
}
