/*
 * Times a job from construction or the latest Start; reading the elapsed text does not stop the
 * watch.
 */
#include "journal/StopWatch.h"

#include <utility>

namespace journal {

// An empty std::function would throw when called, so the steady clock takes its place.
TStopWatch::TStopWatch(TClock clock) : clock_(clock ? std::move(clock) : TClock(&std::chrono::steady_clock::now)) {
    start_ = clock_();
}

void TStopWatch::Start() { start_ = clock_(); }

std::string TStopWatch::ElapsedText() {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(clock_() - start_).count();
    return std::to_string((ms / 1000) % 60) + "sec" + std::to_string(ms % 1000);
}

}  // namespace journal
