/*
 * Clamping comes before the comparison, so anything past 100 is told once, as 100, and repeats are
 * dropped.
 */
#include "supervisor/archive/ProgressReport.h"

#include <algorithm>

namespace supervisor::archive {

void TProgressReport::Reach(int percent) {
    percent = std::clamp(percent, 0, 100);
    if (percent <= last_) return;
    last_ = percent;
    if (progress_) progress_(percent);
}

}  // namespace supervisor::archive
