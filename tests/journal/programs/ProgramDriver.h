#pragma once
// What the journal's test programs share: a line to the test driver on standard output, and a
// watch that runs an action once after the next paint of the widget it filters.

#include <QEvent>
#include <QObject>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <string>
#include <utility>

namespace programdriver {

// Writes LINE to standard output at once, so the driver reads it while the program runs.
inline void Say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// Runs OnPainted once, DELAYMS after the next paint event of a widget it is installed on.
class TPaintWatch : public QObject {
public:
    explicit TPaintWatch(int delayMs = 0) : delayMs_(delayMs) {}
    std::function<void()> OnPainted;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && OnPainted) {
            auto painted = std::move(OnPainted);
            OnPainted = nullptr;
            QTimer::singleShot(delayMs_, painted);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    int delayMs_;  // wait after the paint before the action runs
};

}  // namespace programdriver
