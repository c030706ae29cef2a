#pragma once
// TChartForm: the "Dream Charts" window. A chaptered list on the left picks one of fourteen
// charts of the user's coded content (TChartModule counts, the catalogue decides what each chart
// shows); the chart on the right is a pie of the user's own counts or horizontal bars that set
// the user's shares beside the male and female norms. A pop-up menu on the chart changes the
// period, copies the chart to the clipboard or saves it as a bitmap file.
//
// The main window creates the form, calls ShowCharts, shows it modally and frees it. Closing
// the window writes its size and the list's width to [Charts] of the user's ini file.

#include <QDialog>

#include <memory>
#include <optional>
#include <string>

#include "journal/analysis/ChartCatalog.h"
#include "journal/analysis/ChartModule.h"

class QBarCategoryAxis;
class QBarSet;
class QChart;
class QChartView;
class QHorizontalBarSeries;
class QMenu;
class QPieSeries;
class QSplitter;
class QValueAxis;

namespace controls {
class TChapter;
class TIntelliList;
}  // namespace controls

namespace journal {

class TChartForm : public QDialog {
public:
    explicit TChartForm(QWidget* parent = nullptr);
    ~TChartForm() override;

    // Prepares and fills the window: the layout from [Charts] of iniFile (clamped to the screen),
    // the "User" bars titled with the user's folder name, the tables opened, the norms read, the
    // period chosen (Year above 0, else the last year of the span when it has several) and
    // counted, then "Bars" under "Character" selected and drawn. hiddenExcluded: a guest is
    // logged in, and hidden dreams are left out of the counts, the span and the periods. Raises
    // the engine's error of a missing or locked table; no lock stays held.
    void ShowCharts(const std::string& iniFile, const std::string& journalFolder, const std::string& hallFolder,
                    const std::string& codesFolder, int year, bool hiddenExcluded = false);

    // ---- the pop-up menu ----
    // Lets the user choose the period; on OK with another choice, counts again and redraws the
    // current selection.
    void SetPeriod1Click();
    // Puts the chart on the clipboard as a picture.
    void Copy1Click();
    // Asks for a file name (".bmp" proposed) and saves the chart as a bitmap there.
    void SaveAs1Click();
    // Saves the chart as a BMP file; a file that cannot be written gets an error message
    // naming it, and False.
    bool SaveChartBitmap(const std::string& fileName);

    // The list's selection event: a chart line draws its chart, any other line nothing; the
    // line becomes the current selection either way.
    void IntelliListSelChanged(QObject* sender, controls::TChapter* chapter, int index);

    // ---- parts, for the program and its tests ----
    TChartModule& Module() noexcept { return *module_; }
    controls::TIntelliList* IntelliList() const noexcept { return intelliList_; }
    QChartView* ChartView() const noexcept { return chartView_; }
    QChart* Chart() const noexcept { return chart_; }
    QPieSeries* PieSeries() const noexcept { return series1_; }
    QHorizontalBarSeries* BarSeries() const noexcept { return barSeries_; }
    // The bar set of a count row (kUserRow, kMaleRow, kFemaleRow).
    QBarSet* BarSet(int row) const noexcept { return barSets_[row]; }
    QBarCategoryAxis* CategoryAxis() const noexcept { return categoryAxis_; }
    QMenu* PopupMenu1() const noexcept { return popupMenu1_; }
    // The chart drawn last; none before the first.
    const std::optional<TChartKind>& DrawnChart() const noexcept { return drawnChart_; }
    // How many times a chart was drawn.
    int DrawCount() const noexcept { return drawCount_; }

    void done(int result) override;

protected:
    // The list derives its lines anew when it is first shown, which loses the line chosen by
    // ShowCharts; the form chooses it again.
    void showEvent(QShowEvent* event) override;

private:
    void DrawChart(TChartKind kind);
    void ShowPie(bool pie);
    // Draws the current selection, when it is a chart line.
    void DrawSelection();

    std::unique_ptr<TChartModule> module_;
    QSplitter* splitter1_;
    controls::TIntelliList* intelliList_;
    QChartView* chartView_;
    QChart* chart_;                       // owned by the view
    QPieSeries* series1_;                 // owned by the chart
    QHorizontalBarSeries* barSeries_;     // owned by the chart
    QBarSet* barSets_[kCountRows];        // owned by the bar series
    QBarCategoryAxis* categoryAxis_;      // owned by the chart
    QValueAxis* valueAxis_;               // owned by the chart
    QMenu* popupMenu1_;
    std::string iniFile_;                 // the user's ini file; empty until ShowCharts
    // The current selection: a chapter's title and the line's index in it.
    std::optional<std::pair<std::string, int>> selection_;
    int openingLine_ = -1;                // the list line ShowCharts chose; -1 once shown
    std::optional<TChartKind> drawnChart_;
    int drawCount_ = 0;
};

}  // namespace journal
