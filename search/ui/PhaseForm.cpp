/*
 * Turns the notifications of a running build into gauge positions and figures, and lets the
 * program handle its events along the way. The notification that starts the reading phase runs
 * Begin, which resets the display and remembers the maker. Later steps must pass RefreshDue, which
 * holds back drawing and event handling together. During a build a click on Cancel arrives inside
 * ProcessMessages with a step still on the stack, so CancelBuild marks the maker and returns. The
 * end of writing and a cancel both lead to Finish, which closes the window or leaves it open with
 * the Close button.
 */
#include "search/ui/PhaseForm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>

#include "platform/core/time/DateTime.h"
#include "platform/core/text/SysUtils.h"
#include "platform/db/DataSet.h"
#include "platform/ui/QtText.h"
#include "search/index/MakeDictionary.h"

namespace search::ui {

namespace {

constexpr double kMillisecondsPerDay = 86400000.0;

QProgressBar* MakeGauge(QWidget* parent) {
    auto* gauge = new QProgressBar(parent);
    gauge->setTextVisible(false);
    // A range of 0..0 would show Qt's busy animation; an empty gauge is 0 of 1.
    gauge->setRange(0, 1);
    gauge->setValue(0);
    gauge->setStyleSheet("QProgressBar { border: 1px solid gray; background: white; height: 14px; }"
                         "QProgressBar::chunk { background: red; }");
    return gauge;
}

// The format pads to a width of ten, and Trim takes the padding off again.
QString Number(std::int64_t value) {
    return platform::ui::ToQString(platform::Trim(platform::Format("%-10.0n", {static_cast<double>(value)})));
}

}  // namespace

TPhaseForm::TPhaseForm(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Building");
    // CustomizeWindowHint drops the default title bar buttons, so the window offers no close
    // button of its own and is left through Cancel, Close or Escape.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);
    // A steady clock does not jump when the system time is set, so intervals and elapsed time stay
    // right.
    Clock = [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    };
    ProcessMessages = [] { QApplication::processEvents(QEventLoop::AllEvents); };

    auto* layout = new QVBoxLayout(this);
    statistics_ = new QWidget(this);
    auto* grid = new QGridLayout(statistics_);
    grid->setContentsMargins(0, 0, 0, 0);
    auto addPair = [&](int row, int column, const char* caption, QLabel*& value) {
        auto* label = new QLabel(caption, statistics_);
        value = new QLabel(statistics_);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        value->setMinimumWidth(70);
        grid->addWidget(label, row, column);
        grid->addWidget(value, row, column + 1);
        // The labels cover most of the panel, so a double click on them has to be caught as well;
        // see eventFilter.
        label->installEventFilter(this);
        value->installEventFilter(this);
    };
    addPair(0, 0, "Word Count", wordCount_);
    addPair(0, 2, " Elapsed Time", elapsed_);
    addPair(1, 0, "Memory (kb)", memory_);
    addPair(1, 2, "Max Mem (kb)", maxMemory_);
    statistics_->installEventFilter(this);
    layout->addWidget(statistics_);

    auto* readingCaption = new QLabel("Reading", this);
    readingGauge_ = MakeGauge(this);
    auto* writingCaption = new QLabel("Writing", this);
    writingGauge_ = MakeGauge(this);
    for (QWidget* w : {static_cast<QWidget*>(readingCaption), static_cast<QWidget*>(writingCaption)}) w->installEventFilter(this);
    layout->addWidget(readingCaption);
    layout->addWidget(readingGauge_);
    layout->addWidget(writingCaption);
    layout->addWidget(writingGauge_);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    cancelButton_ = new QPushButton("Cancel", this);
    closeButton_ = new QPushButton("Close", this);
    closeButton_->hide();
    cancelButton_->setDefault(true);
    buttons->addWidget(cancelButton_);
    buttons->addWidget(closeButton_);
    buttons->addStretch();
    layout->addLayout(buttons);
    connect(cancelButton_, &QPushButton::clicked, this, [this] { CancelBuild(); });
    connect(closeButton_, &QPushButton::clicked, this, [this] { close(); });

    menu_ = new QMenu(this);
    expandAction_ = menu_->addAction("Expand");
    autoCloseAction_ = menu_->addAction("Auto Close");
    autoCloseAction_->setCheckable(true);
    connect(expandAction_, &QAction::triggered, this, [this] { SetExpanded(!expanded_); });
    connect(autoCloseAction_, &QAction::triggered, this, [this] { autoClose_ = !autoClose_; });
    // Caption and check mark are derived from the fields each time the menu opens, so the setters
    // need not touch the menu.
    connect(menu_, &QMenu::aboutToShow, this, [this] { UpdateMenu(); });

    setFixedWidth(320);
    adjustSize();
    // Created expanded, then collapsed: the collapsed height is the full one less the panel's.
    SetExpanded(false);
}

TPhaseForm::~TPhaseForm() = default;

// Collapsing is allowed whatever canExpand_ holds; SetExpanded refuses just the expanding.
void TPhaseForm::SetCanExpand(bool value) {
    if (!value) SetExpanded(false);
    canExpand_ = value;
}

void TPhaseForm::SetExpanded(bool value) {
    if (value == expanded_ || (!canExpand_ && value)) return;
    // The panel's share is its own height plus one layout gap. With a panel of 40 and a window of
    // 200, collapsing gives 160 and expanding again gives 200, but never less than the layout's
    // minimum.
    const int panel = statistics_->sizeHint().height() + layout()->spacing();
    statistics_->setVisible(value);
    expanded_ = value;
    const int height = std::max(minimumSizeHint().height(), this->height() + (value ? panel : -panel));
    setFixedHeight(height);
}

void TPhaseForm::UpdateMenu() {
    expandAction_->setText(expanded_ ? "Shrink" : "Expand");
    autoCloseAction_->setChecked(autoClose_);
}

// exec runs its own event loop until the menu closes, so a build on this thread waits while the
// menu is open.
void TPhaseForm::contextMenuEvent(QContextMenuEvent* event) { menu_->exec(event->globalPos()); }

void TPhaseForm::mouseDoubleClickEvent(QMouseEvent*) { SetExpanded(!expanded_); }

bool TPhaseForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonDblClick) {
        SetExpanded(!expanded_);
        // The event ends here: passed on, it could climb from the label to mouseDoubleClickEvent
        // and toggle the panel a second time.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TPhaseForm::reject() {
    // Escape means Cancel while a build runs, Close afterwards.
    if (cancelButton_->isVisible())
        CancelBuild();
    else
        close();
}

void TPhaseForm::closeEvent(QCloseEvent* event) {
    event->accept();
    // The progress component answers with deleteLater, so the window is not destroyed inside this
    // call and the callers up the stack can still return through it.
    if (OnClose) OnClose(this);
}

// Tells whether this step may refresh, and if so restarts the interval. The comparison is strict:
// with 500 ms, a step 500 ms after the last refresh is held back and one after 501 ms passes. The
// end of a phase always passes, so the final figures are shown.
bool TPhaseForm::RefreshDue(const TAbstractDictionary& maker) {
    const std::int64_t now = Clock();
    if (refreshPending_ || now - lastRefresh_ > refreshInterval_ || maker.HasStatus(stPhaseEnd)) {
        refreshPending_ = false;
        lastRefresh_ = now;
        return true;
    }
    return false;
}

void TPhaseForm::Begin(TMakeDictionary& maker) {
    closeButton_->hide();
    cancelButton_->show();
    cancelButton_->setDefault(true);
    for (QLabel* label : {wordCount_, elapsed_, memory_, maxMemory_}) label->clear();
    for (QProgressBar* gauge : {readingGauge_, writingGauge_}) {
        gauge->setRange(0, 1);
        gauge->setValue(0);
    }
    // A window can follow a second build, so what the last one left behind must go; with
    // finishing_ still set, Finish would do nothing.
    cancelRequested_ = false;
    finishing_ = false;
    maker_ = &maker;
    std::int64_t records = maker.DataSet() != nullptr ? maker.DataSet()->RecordCount() : 0;
    // A limit of 0 means no limit. 5000 records with a limit of 1000 give a gauge of 0..1000; no
    // records give 0..1, which keeps the gauge from turning into a busy animation.
    if (maker.RecordLimit() != 0) records = std::min<std::int64_t>(records, maker.RecordLimit());
    readingGauge_->setRange(0, static_cast<int>(std::max<std::int64_t>(records, 1)));
    readingGauge_->setValue(0);
    startTick_ = Clock();
    refreshPending_ = true;
    // Qt applies a changed modality when a window is next shown, so a visible window is hidden
    // first.
    if (windowModality() != Qt::ApplicationModal) {
        hide();
        setWindowModality(Qt::ApplicationModal);
    }
    show();
    // Paints at once, as the build holds the thread and no event loop may run for a while.
    repaint();
}

void TPhaseForm::Refresh(TMakeDictionary& maker, bool reading, bool forced) {
    ++refreshCount_;
    if (statistics_->isVisible() || forced) {
        // Elapsed time as a fraction of a day, up to the refresh just granted: 90000 ms / 86400000
        // is about 0.00104, or 00:01:30.
        const platform::TDateTime elapsed = static_cast<double>(lastRefresh_ - startTick_) / kMillisecondsPerDay;
        elapsed_->setText(platform::ui::ToQString(platform::FormatDateTime("hh:nn:ss", elapsed)));
        memory_->setText(Number(maker.MemoryUsage() / 1024));
        maxMemory_->setText(Number(maker.MaxMemory() / 1024));
        // While writing, the count reached in the reading phase stays; it is filled in then just
        // when the label is still empty, as after a build with the panel collapsed.
        if (reading || wordCount_->text().isEmpty()) {
            const std::int64_t words = std::max<std::int64_t>(0, std::int64_t(maker.WordCount()) - std::int64_t(maker.OmitList().size()));
            wordCount_->setText(Number(words));
        }
    }
    if (reading)
        readingGauge_->setValue(std::min(readingGauge_->maximum(), maker.RecordsRead()));
    else
        writingGauge_->setValue(std::min(writingGauge_->maximum(), maker.DiskInserts()));
}

void TPhaseForm::ReadingStep(TAbstractDictionary* sender) {
    auto* maker = dynamic_cast<TMakeDictionary*>(sender);
    if (maker == nullptr) return;
    if (maker->Status() == (stReading | stPhaseStart)) Begin(*maker);
    if (!RefreshDue(*maker)) return;
    // A minimized window skips the drawing until the phase ends, but events are still handled, so
    // it can be restored.
    if (!(isMinimized() && !maker->HasStatus(stPhaseEnd))) Refresh(*maker, true, false);
    ProcessMessages();
}

void TPhaseForm::WritingStep(TAbstractDictionary* sender) {
    auto* maker = dynamic_cast<TMakeDictionary*>(sender);
    if (maker == nullptr) return;
    if (maker->HasStatus(stPhaseStart)) {
        const std::int64_t words =
            std::int64_t(maker->WordCount()) + maker->DiskInserts() - std::int64_t(maker->OmitList().size());
        // The gauge's value is DiskInserts, so inserts made before this phase count in its range
        // too: 1000 words, 200 inserts and 50 omitted words give 0..1150.
        writingGauge_->setRange(0, static_cast<int>(std::max<std::int64_t>(words, 1)));
        writingGauge_->setValue(0);
        // Starts a fresh interval, so the next writing step draws nothing until it has passed or
        // the phase ends.
        lastRefresh_ = Clock();
        refreshPending_ = false;
        return;
    }
    if (!RefreshDue(*maker)) return;
    const bool ended = maker->HasStatus(stPhaseEnd);
    if (!(isMinimized() && !ended)) {
        Refresh(*maker, false, false);
        if (ended) Finish();
    }
    ProcessMessages();
}

void TPhaseForm::CancelBuild() {
    cancelRequested_ = true;
    if (maker_ != nullptr) maker_->AddStatus(stAbort);
    Finish();
}

void TPhaseForm::Finish() {
    // After an automatic close, a second call, such as a cancel followed by the end of the phase,
    // must not close again. Begin clears the flag.
    if (finishing_) return;
    if (autoClose_) {
        finishing_ = true;
        close();
        return;
    }
    // Forced, so that the statistics are filled even when collapsed and are there if the user
    // expands the window later.
    if (maker_ != nullptr) Refresh(*maker_, false, true);
    cancelButton_->hide();
    closeButton_->show();
    closeButton_->setDefault(true);
    // The build is over: the window no longer holds the program off.
    hide();
    setWindowModality(Qt::NonModal);
    show();
}

}  // namespace search::ui
