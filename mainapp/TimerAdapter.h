#pragma once
// The journal module's one-shot timer (journal::ITimer) as a platform timer of the UI thread.

#include "journal/JournalServices.h"
#include "platform/ui/Timer.h"

namespace mainapp {

class TTimerAdapter : public journal::ITimer {
public:
    TTimerAdapter() {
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

}  // namespace mainapp
