#pragma once
// The journal module's one-shot timer (journal::ITimer) as a platform timer of the UI thread.
// With a mark name, a test driver's link sees "<name> due" each time the idle timer is started
// and "<name>" after each run, so a benchmark can count the runs a burst of changes gives.

#include <string>
#include <utility>

#include "journal/JournalServices.h"
#include "platform/ui/program/TestDriverLink.h"
#include "platform/ui/Timer.h"

namespace mainapp {

class TTimerAdapter : public journal::ITimer {
public:
    explicit TTimerAdapter(std::string markName = {}) : markName_(std::move(markName)) {
        timer_.OnTimer = [this] {
            if (OnTimer) OnTimer();
            if (!markName_.empty()) platform::ui::TTestDriverLink::Mark(markName_);
        };
    }
    void SetInterval(std::uint32_t milliseconds) override { timer_.SetInterval(milliseconds); }
    bool Enabled() const override { return timer_.Enabled(); }
    void SetEnabled(bool enabled) override {
        if (enabled && !timer_.Enabled() && !markName_.empty()) platform::ui::TTestDriverLink::Mark(markName_ + " due");
        timer_.SetEnabled(enabled);
    }

private:
    platform::ui::TTimer timer_;
    std::string markName_;  // empty: no marks
};

}  // namespace mainapp
