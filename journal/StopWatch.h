#pragma once
// A stop-watch for progress captions: it measures a job on the steady clock, which tests replace.

#include <chrono>
#include <functional>
#include <string>

namespace journal {

// Measures a job for its progress caption, on the steady clock (which tests replace), so it
// stays right across midnight.
class TStopWatch {
public:
    using TClock = std::function<std::chrono::steady_clock::time_point()>;
    explicit TStopWatch(TClock clock = nullptr);
    void Start();
    // Seconds + "sec" + milliseconds, without leading zeros: 7.045 s is "7sec45", 61.5 s
    // "1sec500" (hours and minutes are not shown).
    std::string ElapsedText();

private:
    TClock clock_;
    std::chrono::steady_clock::time_point start_;
};

}  // namespace journal
