/*
 * Shows a job's progress in a window that is painted from within the job itself. Between BeginWork
 * and EndWork each SetPercent moves the bar and lets Pump handle waiting events. No timer drives
 * the picture: the indicator works out its sheet's place from the clock whenever it is painted, so
 * it moves only as often as the job reports.
 */
#include "supervisor/archive/dialogs/ArchiveProgressDlg.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QVBoxLayout>

#include "platform/ui/QtText.h"

namespace supervisor {

namespace {

// A folder shape at x, y.
void DrawFolder(QPainter& p, int x, int y) {
    p.setPen(QColor(120, 90, 20));
    p.setBrush(QColor(240, 200, 80));
    p.drawRect(x, y + 4, 36, 26);
    p.drawRect(x, y, 14, 4);
}

// How often at most the window is painted while working: more would only cost time.
constexpr std::chrono::milliseconds kPaintInterval(40);

}  // namespace

// The fixed width of 272 is what the positions in paintEvent are reckoned from.
TBusyIndicator::TBusyIndicator(QWidget* parent) : QWidget(parent) { setFixedSize(272, 60); }

void TBusyIndicator::Start() {
    running_ = true;
    started_ = std::chrono::steady_clock::now();
    update();
}

void TBusyIndicator::Stop() {
    running_ = false;
    update();
}

void TBusyIndicator::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, false);
    DrawFolder(p, 8, 20);
    DrawFolder(p, width() - 44, 20);
    if (!running_) return;
    // One sheet crosses in a second, rising and falling on its way.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started_).count();
    // Runs from 0 to just under 1 and starts again each second.
    const double t = static_cast<double>(ms % 1000) / 1000.0;
    // The width less both margins and both folders: 272 - 44 - 8 - 36 = 184, so x goes from 32 to
    // 215.
    const int span = width() - 44 - 8 - 36;
    const int x = 8 + 24 + static_cast<int>(t * span);
    // 4t(1 - t) is 0 at the ends and 1 halfway, so the sheet rises from y = 20 to y = 4 at t = 0.5
    // and sinks back.
    const int y = 20 - static_cast<int>(16.0 * 4.0 * t * (1.0 - t));
    p.setPen(Qt::darkGray);
    p.setBrush(Qt::white);
    p.drawRect(x, y, 16, 20);
    for (int line = 0; line < 3; ++line) p.drawLine(x + 3, y + 5 + line * 4, x + 12, y + 5 + line * 4);
}

TArchiveProgressDlg::TArchiveProgressDlg(const char* caption, const char* label, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint) {
    setWindowTitle(caption);
    MainPanel = new QWidget(this);
    auto* main = new QVBoxLayout(MainPanel);
    Animate1 = new TBusyIndicator(MainPanel);
    Label1 = new QLabel(label, MainPanel);
    Label1->setWordWrap(true);
    main->addWidget(Animate1, 0, Qt::AlignHCenter);
    main->addWidget(Label1);
    StatusPanel = new QWidget(this);
    auto* status = new QHBoxLayout(StatusPanel);
    ProgressBar1 = new QProgressBar(StatusPanel);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    status->addWidget(ProgressBar1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(MainPanel);
    layout->addWidget(StatusPanel);
    // The window keeps to its layout's size, so it adapts when BeginWork sets a longer label, and
    // the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void TArchiveProgressDlg::BeginWork(const std::string& label) {
    Label1->setText(platform::ui::ToQString(label));
    ProgressBar1->setValue(0);
    // Set before show, because Qt does not apply a change of modality to a window already visible.
    setWindowModality(Qt::ApplicationModal);
    Animate1->Start();
    show();
    // Back to the clock's epoch, so that an earlier job's last paint does not hold up the first
    // one of this job.
    lastPaint_ = {};
    Pump();
}

void TArchiveProgressDlg::SetPercent(int percent) {
    ProgressBar1->setValue(percent);
    Pump();
}

void TArchiveProgressDlg::EndWork() {
    Animate1->Stop();
    hide();
}

void TArchiveProgressDlg::Pump() {
    const auto now = std::chrono::steady_clock::now();
    // With reports 10 ms apart about every fourth one is painted. 100 gets through regardless of
    // the interval, since no later report may come to show the full bar.
    if (now - lastPaint_ < kPaintInterval && ProgressBar1->value() < 100) return;
    lastPaint_ = now;
    // update only asks for a paint; the event handling that follows carries it out while the job
    // still holds the thread.
    Animate1->update();
    // The window system's expose and paint events only: keys and clicks wait until the work is done.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

}  // namespace supervisor
