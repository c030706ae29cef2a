/*
 * Joins a chaptered list to one QChart that holds both a pie series and a bar series, of which
 * ShowPie lets one be seen at a time. ShowCharts sets the layout, prepares the module that
 * supplies the figures and draws the opening chart. After that a line chosen in the list or a new
 * period ends in DrawSelection, which looks the line up in the catalogue and hands the chart's
 * kind to DrawChart. Copying and saving take a picture of the view as it stands, and done writes
 * the layout back.
 */
#include "journal/dialogs/charts/ChartForm.h"

#include <QAction>
#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QClipboard>
#include <QHBoxLayout>
#include <QHorizontalBarSeries>
#include <QLegendMarker>
#include <QLinearGradient>
#include <QMenu>
#include <QPieSeries>
#include <QPieSlice>
#include <QPixmap>
#include <QScreen>
#include <QSplitter>
#include <QValueAxis>

#include <algorithm>

#include "controls/lists/IntelliList.h"
#include "journal/StringHelpers.h"
#include "journal/analysis/ChartLayout.h"
#include "journal/analysis/ChartTexts.h"
#include "journal/dialogs/charts/IntervalDlg.h"
#include "platform/core/text/SysUtils.h"
#include "platform/ui/Palette.h"
#include "platform/ui/QtText.h"
#include "platform/ui/dialogs/FileDialogs.h"
#include "platform/ui/dialogs/MessageDialogs.h"
#include "platform/ui/program/Application.h"

namespace journal {

using platform::ui::ToQString;

namespace {

const QColor kUserColor(192, 192, 192);      // silver
const QColor kMaleColor(0, 147, 217);
const QColor kFemaleColor(0, 236, 0);
const QColor kLightYellow(255, 255, 128);    // where the background's gradient ends, at the top
const QColor kTitleColor(0, 0, 255);
constexpr int kTitlePixels = 13;
constexpr int kChapterTitlePixels = 11;
constexpr int kListPoints = 8;
// The designed size of the window and of its list.
constexpr int kDesignedWidth = 640;
constexpr int kDesignedHeight = 440;
constexpr int kDesignedTocWidth = 150;

}  // namespace

// Series, bar sets and axes are made once here and stay for the life of the chart. Later drawing
// refills them and switches their visibility, so the pointers kept in the form remain valid.
TChartForm::TChartForm(QWidget* parent) : QDialog(parent), module_(std::make_unique<TChartModule>()) {
    using namespace charttexts;
    setWindowTitle(ToQString(kCaption));
    setObjectName("ChartForm");
    setSizeGripEnabled(true);
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);

    splitter1_ = new QSplitter(Qt::Horizontal, this);
    intelliList_ = new controls::TIntelliList(splitter1_);
    intelliList_->setObjectName("IntelliList");
    QFont titleFont("Arial");
    titleFont.setPixelSize(kChapterTitlePixels);
    intelliList_->LoadTitleFont(titleFont);
    intelliList_->setFont(QFont("Arial", kListPoints));
    for (const TChartChapter& c : ChartChapters()) {
        controls::TChapter* chapter = intelliList_->Chapters().Add();
        chapter->Title = c.Title;
        chapter->ChapterID = c.ID;
        chapter->Collapsed = true;
        for (const std::string& line : c.Lines) chapter->Members.Add(line);
    }
    // Runs while OnSelChanged is still unset, so filling the list cannot reach
    // IntelliListSelChanged, which would draw on a chart that does not exist yet.
    intelliList_->RebuildItems();
    intelliList_->OnSelChanged = [this](QObject* sender, controls::TChapter* chapter, int index) {
        platform::ui::Guarded([&] { IntelliListSelChanged(sender, chapter, index); })();
    };

    chart_ = new QChart;
    QFont chartTitleFont("Arial");
    chartTitleFont.setPixelSize(kTitlePixels);
    chartTitleFont.setBold(true);
    chart_->setTitleFont(chartTitleFont);
    chart_->setTitleBrush(kTitleColor);
    chart_->setTitle(ToQString(kChartTitle));
    // In ObjectBoundingMode the coordinates are fractions of the painted box with y growing
    // downwards. The gradient therefore starts white at the bottom (y = 1) and ends at the top (y
    // = 0), whatever size the window has.
    QLinearGradient background(0, 1, 0, 0);
    background.setCoordinateMode(QGradient::ObjectBoundingMode);
    background.setColorAt(0, Qt::white);
    background.setColorAt(1, kLightYellow);
    chart_->setBackgroundBrush(background);
    chart_->setBackgroundRoundness(0);

    series1_ = new QPieSeries;
    series1_->setName(ToQString(kPieSeries));
    chart_->addSeries(series1_);

    barSeries_ = new QHorizontalBarSeries;
    // Colours and titles are both indexed by count row, so their order has to match kUserRow,
    // kMaleRow and kFemaleRow. "User" is provisional: ShowCharts replaces that label with the
    // folder's name, while the object name stays.
    const QColor colors[kCountRows] = {kUserColor, kMaleColor, kFemaleColor};
    const char* titles[kCountRows] = {"User", kMaleSeries, kFemaleSeries};
    for (int row = 0; row < kCountRows; ++row) {
        barSets_[row] = new QBarSet(ToQString(titles[row]));
        barSets_[row]->setObjectName(ToQString(titles[row]));
        barSets_[row]->setColor(colors[row]);
        // A factor of 130 divides the brightness by 1.3, so the silver of 192 gets a border of
        // about 148.
        barSets_[row]->setBorderColor(colors[row].darker(130));
        barSeries_->append(barSets_[row]);
    }
    chart_->addSeries(barSeries_);
    categoryAxis_ = new QBarCategoryAxis;
    valueAxis_ = new QValueAxis;
    valueAxis_->setLabelFormat("%d");
    // An axis can be attached to a series only when the chart already holds both, hence addSeries,
    // addAxis and attachAxis in this order. The pie gets no axes because it has no use for them.
    chart_->addAxis(categoryAxis_, Qt::AlignLeft);
    chart_->addAxis(valueAxis_, Qt::AlignBottom);
    barSeries_->attachAxis(categoryAxis_);
    barSeries_->attachAxis(valueAxis_);
    ShowPie(false);

    chartView_ = new QChartView(chart_, splitter1_);
    chartView_->setObjectName("ChartView");
    chartView_->setRenderHint(QPainter::Antialiasing);
    splitter1_->addWidget(intelliList_);
    splitter1_->addWidget(chartView_);
    // Index 1 is the chart, added second. It takes the extra width when the window grows, while
    // the list keeps its own.
    splitter1_->setStretchFactor(1, 1);

    popupMenu1_ = new QMenu(this);
    popupMenu1_->addAction(ToQString(kSetPeriod), this, platform::ui::Guarded([this] { SetPeriod1Click(); }));
    popupMenu1_->addSeparator();
    popupMenu1_->addAction(ToQString(kCopy), this, platform::ui::Guarded([this] { Copy1Click(); }));
    popupMenu1_->addAction(ToQString(kSaveAs), this, platform::ui::Guarded([this] { SaveAs1Click(); }));
    // Without this policy the view would not emit customContextMenuRequested, and the menu would
    // not open.
    chartView_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(chartView_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { popupMenu1_->popup(chartView_->mapToGlobal(pos)); });

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter1_);
    resize(kDesignedWidth, kDesignedHeight);
    splitter1_->setSizes({kDesignedTocWidth, kDesignedWidth - kDesignedTocWidth});
}

TChartForm::~TChartForm() = default;

void TChartForm::ShowCharts(const std::string& iniFile, const std::string& journalFolder,
                            const std::string& hallFolder, const std::string& codesFolder, int year,
                            bool hiddenExcluded) {
    // Setting this also lets done write the layout; a form closed without ShowCharts has no ini
    // file to write to.
    iniFile_ = iniFile;
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    // Without a screen the window's own size stands in for the available area, and the move below
    // is skipped.
    const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, width(), height());
    // A list not yet shown has no width of its own: it stands at its designed width.
    const TChartLayout current{height(), width(), isVisible() ? intelliList_->width() : kDesignedTocWidth};
    const TChartLayout layout = ReadChartLayout(iniFile, current, available.width(), available.height());
    resize(layout.Width, layout.Height);
    // The chart gets what the list leaves. Should the list's width equal the window's, as with 640
    // and 640, the rest of 0 is raised to 1.
    splitter1_->setSizes({layout.TocWidth, std::max(layout.Width - layout.TocWidth, 1)});
    // Subtracting half the window's size from the middle of the screen gives the top left corner
    // that centres it. This must follow resize, since rect() has to hold the new size.
    if (screen) move(available.center() - rect().center());

    barSets_[kUserRow]->setLabel(ToQString(LastFolderName(iniFile)));

    module_->Prepare(journalFolder, hallFolder, codesFolder, year, hiddenExcluded);
    setWindowTitle(ToQString(module_->Caption()));

    // "Bars" under "Character": selected from here, so the list reports nothing.
    openingLine_ = 2;
    intelliList_->SetItemIndex(openingLine_);
    selection_ = std::make_pair(ChartChapters()[0].Title, 1);
    DrawSelection();
}

void TChartForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (openingLine_ >= 0 && intelliList_->ItemIndex() != openingLine_) intelliList_->SetItemIndex(openingLine_);
    // Cleared after the first show, so that a later show event leaves the line the user has chosen
    // since.
    openingLine_ = -1;
}

void TChartForm::IntelliListSelChanged(QObject*, controls::TChapter* chapter, int index) {
    // Without a chapter there is no line to remember, so the selection and the chart stay as they
    // were.
    if (chapter == nullptr) return;
    selection_ = std::make_pair(chapter->Title, index);
    DrawSelection();
}

// Opening the window, choosing a line and changing the period all end here. When the line has no
// chart, the one drawn last stays.
void TChartForm::DrawSelection() {
    if (!selection_) return;
    if (const auto kind = ChartOfLine(selection_->first, selection_->second)) DrawChart(*kind);
}

// The legend has one marker for each slice of the pie, so DrawChart calls this after refilling the
// series; called earlier, it would miss the markers of the new slices.
void TChartForm::ShowPie(bool pie) {
    series1_->setVisible(pie);
    barSeries_->setVisible(!pie);
    categoryAxis_->setVisible(!pie);
    valueAxis_->setVisible(!pie);
    for (QLegendMarker* marker : chart_->legend()->markers(series1_)) marker->setVisible(pie);
    for (QLegendMarker* marker : chart_->legend()->markers(barSeries_)) marker->setVisible(!pie);
    // A pie's legend names up to nine categories: in one line above the chart each name was cut
    // to a few letters, in a column beside it each shows whole. The three bar series fit above.
    chart_->legend()->setAlignment(pie ? Qt::AlignRight : Qt::AlignTop);
}

void TChartForm::DrawChart(TChartKind kind) {
    const TChartDrawing drawing = module_->Drawing(kind);
    chart_->setTitle(ToQString(drawing.Title));
    if (drawing.Pie) {
        // Only the series about to be shown is refilled. The other keeps its former data and is
        // hidden by ShowPie.
        series1_->clear();
        for (std::size_t i = 0; i < drawing.Categories.size(); ++i) {
            // PieValues and PieColors are read with the index of Categories, so the module has to
            // deliver at least as many of each.
            QPieSlice* slice = series1_->append(ToQString(drawing.Categories[i]), drawing.PieValues[i]);
            slice->setColor(platform::ui::ToQColor(drawing.PieColors[i]));
            slice->setBorderColor(Qt::black);
            slice->setLabelVisible(false);
        }
    } else {
        QStringList categories;
        for (const std::string& c : drawing.Categories) categories << ToQString(c);
        int largest = 0;
        for (int row = 0; row < kCountRows; ++row) {
            QBarSet* set = barSets_[row];
            // Old values must go first: append adds at the end, and leftovers would stand under
            // the new chart's categories.
            set->remove(0, set->count());
            for (std::int32_t value : drawing.BarValues[static_cast<std::size_t>(row)]) {
                set->append(value);
                largest = std::max(largest, static_cast<int>(value));
            }
        }
        categoryAxis_->setCategories(categories);
        // The lower limit of 1 keeps the axis from shrinking to a range of 0 to 0 when all bars
        // are zero. applyNiceNumbers then widens the range just set to round steps, so with five
        // ticks 0 to 37 becomes 0 to 40.
        valueAxis_->setRange(0, std::max(largest, 1));
        valueAxis_->applyNiceNumbers();
    }
    ShowPie(drawing.Pie);
    drawnChart_ = kind;
    ++drawCount_;
}

void TChartForm::SetPeriod1Click() {
    TIntervalDlg dialog(this);
    dialog.Setup(module_->FirstYear(), module_->LastYear(), module_->PeriodYear());
    if (dialog.exec() != QDialog::Accepted || !dialog.PeriodChanged()) return;
    // The module must have its new period first, because the caption and the drawing are both read
    // from it.
    module_->SetPeriod(dialog.SelectedYear());
    setWindowTitle(ToQString(module_->Caption()));
    DrawSelection();
}

void TChartForm::Copy1Click() { QApplication::clipboard()->setPixmap(chartView_->grab()); }

void TChartForm::SaveAs1Click() {
    const QString file =
        platform::ui::AskSaveFileName(this, "Save As", charttexts::kBitmapFilter, ToQString(charttexts::kBitmapExtension));
    if (!file.isEmpty()) SaveChartBitmap(platform::ui::FromQString(file));
}

bool TChartForm::SaveChartBitmap(const std::string& fileName) {
    // The picture has the size of the view on screen. "BMP" is named outright, so the extension of
    // the file name does not decide the format.
    if (chartView_->grab().save(ToQString(fileName), "BMP")) return true;
    platform::ui::MessageDlg(platform::Format(charttexts::kBitmapNotSaved, {fileName}), platform::ui::TMsgDlgType::mtError,
                             platform::ui::mbOK, this);
    return false;
}

// Accepting, rejecting and closing the window all come through here, and the sizes are read before
// the base class hides it. An error in writing goes to HandleCurrentException; if it escaped,
// QDialog::done would be skipped and the window would stay open.
void TChartForm::done(int result) {
    if (!iniFile_.empty()) {
        try {
            WriteChartLayout(iniFile_, TChartLayout{height(), width(), intelliList_->width()});
        } catch (...) {
            platform::HandleCurrentException();
        }
    }
    QDialog::done(result);
}

}  // namespace journal
