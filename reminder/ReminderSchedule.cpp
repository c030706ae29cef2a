/*
 * Turns the interval settings into a timer period, counts nested suspensions and picks the anchor
 * for a check. The timer is held by reference and must outlive the schedule.
 */
#include "reminder/ReminderSchedule.h"

#include <algorithm>

namespace reminder {

TReminderSchedule::TReminderSchedule(ICheckTimer& timer, TRandom random)
    : timer_(timer), random_(std::move(random)) {}

// The order of the bounds does not matter: 5, 20 and 20, 5 both give 5 + random(15).
int TReminderSchedule::RandomBetween(int a, int b, const TRandom& random) {
    if (a == b) return a;
    if (a < b) return a + random(b - a);
    return b + random(a - b);
}

uint32_t TReminderSchedule::SetTimerInterval(const TTimerSettings& settings) {
    int minutes = settings.FixedChosen ? settings.FixedInterval
                                       : RandomBetween(settings.MinimumInterval, settings.MaximumInterval, random_);
    // A negative value becomes 0 here, before the unsigned cast could make it huge; 5 minutes give
    // 300000 ms.
    minutes = std::clamp(minutes, 0, kMaxIntervalMinutes);
    const uint32_t ms = static_cast<uint32_t>(minutes) * 60000u;
    timer_.SetInterval(ms);
    return ms;
}

void TReminderSchedule::SuspendTimer() {
    ++suspendCount_;
    timer_.SetEnabled(false);
}

// Two suspensions need two resumes. A surplus resume leaves the count at 0 and still enables the
// timer.
void TReminderSchedule::ResumeTimer() {
    if (suspendCount_ > 0) --suspendCount_;
    if (suspendCount_ == 0) timer_.SetEnabled(true);
}

TCheck PickAnchor(const TAnchors& anchors, int anchorsUsed, bool anchorsFileExists, std::string& pickedAnswer) {
    TCheck check;
    if (!anchorsFileExists) {
        check.Text = kMissingFileText;
        check.MissingFile = true;
        return check;
    }
    std::string text;
    bool isQuestion = false;
    switch (anchorsUsed) {
        case 1:
            anchors.RandomTask(text);
            if (anchors.Tasks().empty()) check.EmptyList = true;
            break;
        case 2:
            anchors.RandomAnchor(text, isQuestion);
            if (anchors.Questions().empty() && anchors.Tasks().empty()) check.EmptyList = true;
            break;
        // Any value other than 1 or 2 means questions.
        default:
            isQuestion = true;
            anchors.RandomQuestion(text);
            if (anchors.Questions().empty()) check.EmptyList = true;
            break;
    }
    if (check.EmptyList) {
        check.Text = kEmptyListText;
        return check;
    }
    // For tasks, empty lists and a missing file, pickedAnswer keeps its former value.
    if (isQuestion) SplitAnswer(text, pickedAnswer);
    check.Text = text;
    check.IsQuestion = isQuestion;
    return check;
}

}  // namespace reminder
