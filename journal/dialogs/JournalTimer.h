#pragma once
// The journal module's timer on platform::ui::TTimer: fires once per enabling, an interval after
// it, through the message loop.

#include "journal/JournalServices.h"
#include "platform/ui/Timer.h"

namespace journal {

class TJournalTimer : public ITimer {
public:
    TJournalTimer() {
        timer_.OnTimer = [this] {
            if (OnTimer) OnTimer();
        };
    }
    void SetInterval(std::uint32_t milliseconds) override { timer_.SetInterval(milliseconds); }
    bool Enabled() const override { return timer_.Enabled(); }
    void SetEnabled(bool enabled) override { timer_.SetEnabled(enabled); }

private:
    platform::ui::TTimer timer_;
};

}  // namespace journal
