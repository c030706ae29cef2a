#pragma once
// A job's progress as the caller's TProgress sees it: percentages between 0 and 100 that only go
// forward, each told once.

#include "supervisor/archive/UserArchive.h"

namespace supervisor::archive {

class TProgressReport {
public:
    // progress (which may be empty) outlives this report.
    explicit TProgressReport(const TProgress& progress) : progress_(progress) {}

    // Tells progress percent, held between 0 and 100, when it moved on from the last one told.
    void Reach(int percent);

private:
    const TProgress& progress_;
    int last_ = -1;  // the last percentage told, -1 before the first
};

}  // namespace supervisor::archive
