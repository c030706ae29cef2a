/*
 * Fills a list with one line for all dreams followed by the years of a span in rising order, and
 * turns the chosen row back into a year. Setup has to run before the dialog is shown, as the
 * constructor leaves the list empty. The year 0 stands for all dreams, both going in and coming
 * out.
 */
#include "journal/dialogs/charts/IntervalDlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "journal/analysis/ChartTexts.h"
#include "platform/ui/QtText.h"

namespace journal {

using platform::ui::ToQString;

namespace {
constexpr int kItemHeight = 18;
constexpr int kFontPixels = 16;
}  // namespace

TIntervalDlg::TIntervalDlg(QWidget* parent) : QDialog(parent) {
    using namespace charttexts;
    setWindowTitle(ToQString(kIntervalCaption));
    label1_ = new QLabel(ToQString(kIntervalPrompt), this);
    listBox1_ = new QListWidget(this);
    QFont font("Arial");
    font.setPixelSize(kFontPixels);
    listBox1_->setFont(font);
    listBox1_->setUniformItemSizes(true);
    okBtn_ = new QPushButton(ToQString(kOK), this);
    okBtn_->setDefault(true);
    cancelBtn_ = new QPushButton(ToQString(kCancel), this);
    connect(okBtn_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelBtn_, &QPushButton::clicked, this, &QDialog::reject);
    // The first click has already made the line current, so SelectedYear returns the line that was
    // double-clicked.
    connect(listBox1_, &QListWidget::itemDoubleClicked, this, [this] { accept(); });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(okBtn_);
    buttons->addWidget(cancelBtn_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label1_);
    layout->addWidget(listBox1_);
    layout->addLayout(buttons);
    resize(260, 300);
    okBtn_->setFocus();
}

void TIntervalDlg::Setup(int firstYear, int lastYear, int currentYear) {
    currentYear_ = currentYear;
    listBox1_->clear();
    auto* allDreams = new QListWidgetItem(ToQString(charttexts::kAllDreams), listBox1_);
    allDreams->setSizeHint(QSize(0, kItemHeight));
    for (int year = firstYear; year <= lastYear; ++year) {
        auto* item = new QListWidgetItem(QString::number(year), listBox1_);
        item->setSizeHint(QSize(0, kItemHeight));
    }
    const bool inSpan = currentYear >= firstYear && currentYear <= lastYear;
    // Row 0 is taken by the line for all dreams, so a year's row is its distance from firstYear
    // plus 1: in a span from 1998 to 2003, 2001 is on row 4.
    listBox1_->setCurrentRow(inSpan ? currentYear - firstYear + 1 : 0);
    okBtn_->setFocus();
}

int TIntervalDlg::SelectedYear() const {
    const int row = listBox1_->currentRow();
    // currentRow is -1 when nothing is selected, so this test covers that case along with row 0.
    if (row <= 0) return 0;
    return listBox1_->item(row)->text().toInt();
}

}  // namespace journal
