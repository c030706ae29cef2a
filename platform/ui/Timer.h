#pragma once
// A timer with the suite's conventions: the interval is an unsigned 32-bit count of
// milliseconds, an interval of 0 never fires, and intervals beyond Qt's range are reached by
// chaining shorter waits. Enabling (or changing the interval of) a running timer starts a full
// interval from that moment.

#include <QObject>

#include <cstdint>
#include <functional>

class QTimer;

namespace platform::ui {

class TTimer : public QObject {
public:
    explicit TTimer(QObject* parent = nullptr);
    ~TTimer() override;

    uint32_t Interval() const { return interval_; }
    void SetInterval(uint32_t milliseconds);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);

    std::function<void()> OnTimer;

    // Tests shorten the longest single wait (0 restores it) to watch long intervals chain.
    static void SetLongestWaitForTests(uint64_t milliseconds);

private:
    void Restart();
    void Step();

    QTimer* timer_;
    uint32_t interval_ = 1000;
    bool enabled_ = false;
    uint64_t remaining_ = 0;  // of the current interval, while it is chained
};

}  // namespace platform::ui
