/*
 * Runs a repeating interval on a single-shot QTimer. Restart begins an interval, and Step answers
 * each timeout: it starts the next part of a long wait or, when nothing remains, begins a new
 * interval and calls the handler. The remaining_ field holds the milliseconds not yet handed to
 * QTimer.
 */
#include "platform/ui/Timer.h"

#include <QTimer>

#include <algorithm>

#include "platform/core/Exceptions.h"

namespace platform::ui {
namespace {
constexpr uint64_t kLongestWait = 0x3FFFFFFF;  // well inside QTimer's int range
uint64_t g_longestWait = kLongestWait;
}  // namespace

void TTimer::SetLongestWaitForTests(uint64_t milliseconds) {
    // Waits are cast to int for QTimer, so the value has to fit in one.
    g_longestWait = milliseconds == 0 ? kLongestWait : milliseconds;
}

TTimer::TTimer(QObject* parent) : QObject(parent), timer_(new QTimer(this)) {
    timer_->setSingleShot(true);
    timer_->setTimerType(Qt::CoarseTimer);
    QObject::connect(timer_, &QTimer::timeout, this, [this]() { Step(); });
}

TTimer::~TTimer() = default;

void TTimer::SetInterval(uint32_t milliseconds) {
    interval_ = milliseconds;
    Restart();
}

void TTimer::SetEnabled(bool enabled) {
    enabled_ = enabled;
    Restart();
}

void TTimer::Restart() {
    timer_->stop();
    if (!enabled_ || interval_ == 0) return;
    remaining_ = interval_;
    // With a longest wait of 1000, an interval of 2500 runs as 1000, 1000 and 500.
    const uint64_t wait = std::min(remaining_, g_longestWait);
    remaining_ -= wait;
    timer_->start(static_cast<int>(wait));
}

void TTimer::Step() {
    if (remaining_ > 0) {
        const uint64_t wait = std::min(remaining_, g_longestWait);
        remaining_ -= wait;
        timer_->start(static_cast<int>(wait));
        return;
    }
    // The next interval starts before the handler runs, so a slow handler keeps the rhythm.
    Restart();
    // The new interval is already running here, so a handler that disables the timer cancels it.
    if (OnTimer) {
        try {
            OnTimer();
        } catch (...) {
            platform::HandleCurrentException();
        }
    }
}

}  // namespace platform::ui
