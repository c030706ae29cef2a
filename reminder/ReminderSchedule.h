#pragma once
// When the reminder shows a check and what it shows: the interval drawn from the settings, the
// nested suspension of the timer while a dialog is open, and the draw of the next anchor.

#include <cstdint>
#include <string>

#include "reminder/Anchors.h"

namespace reminder {

// The text a check shows while the anchors file is missing; the file's path follows it.
inline constexpr const char* kMissingFileText = "Can not find the file containing the reality checks: ";
// The text a check shows when the list it draws from is empty.
inline constexpr const char* kEmptyListText = "No reality checks to show yet. Add some with Edit Anchors...";

// The most minutes an unsigned 32-bit count of milliseconds can hold.
inline constexpr int kMaxIntervalMinutes = 71582;

// The stored [Timer] settings. FixedChosen is the key "Random": true selects the fixed interval.
struct TTimerSettings {
    bool FixedChosen = false;
    int FixedInterval = 5;
    int MinimumInterval = 5;
    int MaximumInterval = 20;
};

// What the schedule needs of a timer.
class ICheckTimer {
public:
    virtual ~ICheckTimer() = default;
    virtual void SetInterval(uint32_t milliseconds) = 0;  // 0: never fires
    virtual void SetEnabled(bool enabled) = 0;            // on: a full interval from now
};

class TReminderSchedule {
public:
    TReminderSchedule(ICheckTimer& timer, TRandom random);

    // Draws the interval from the settings and gives it to the timer; answers the milliseconds.
    // Minutes are clamped to 0..71,582 so the product never wraps.
    uint32_t SetTimerInterval(const TTimerSettings& settings);

    // Nested switching off and on of the timer; switching on starts a full interval.
    void SuspendTimer();
    void ResumeTimer();
    int SuspendCount() const { return suspendCount_; }  // test hook

    // A = B gives A; otherwise the smaller bound plus a whole number from 0 to |A - B| - 1.
    static int RandomBetween(int a, int b, const TRandom& random);

private:
    ICheckTimer& timer_;
    TRandom random_;
    int suspendCount_ = 1;  // the start resumes once
};

// One check to show.
struct TCheck {
    std::string Text;
    bool IsQuestion = false;
    bool MissingFile = false;  // Text is the missing-file text: smaller font, path appended, no sound
    bool EmptyList = false;    // nothing to draw from: Close only, no sound
};

// Draws the next check. AnchorsUsed: 0 questions, 1 tasks, 2 both. PickedAnswer receives the
// answer of a question drawn and keeps its earlier value otherwise.
TCheck PickAnchor(const TAnchors& anchors, int anchorsUsed, bool anchorsFileExists, std::string& pickedAnswer);

}  // namespace reminder
