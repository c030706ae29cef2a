#pragma once
// The reminder's own ini file beside the program: [Timer] and [Anchors].
//
// Booleans are stored as 1 and 0. [Timer] "Random" holds the state of the "Fixed interval:"
// choice, so 1 selects the fixed interval; files already written rely on that meaning.

#include <string>

#include "reminder/ReminderSchedule.h"

namespace reminder {

TTimerSettings ReadTimerSettings(const std::string& iniFile);
// Writes the keys in the order Random, Fixed Interval, Minimum Interval, Maximum Interval.
void WriteTimerSettings(const std::string& iniFile, const TTimerSettings& settings);

// [Anchors] Used: 0 questions only, 1 tasks only, 2 both. Any other value reads as 0 and 0 is
// written back at once.
int ReadAnchorsUsed(const std::string& iniFile);
void WriteAnchorsUsed(const std::string& iniFile, int used);

}  // namespace reminder
