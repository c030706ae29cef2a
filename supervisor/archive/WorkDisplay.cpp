/*
 * Brackets one job between BeginWork and EndWork on a display that may be null. End clears the
 * pointer, so the destructor cannot end the job a second time.
 */
#include "supervisor/archive/WorkDisplay.h"

namespace supervisor {

TWorkScope::TWorkScope(TWorkDisplay* display, const std::string& label) : display_(display) {
    if (display_ != nullptr) display_->BeginWork(label);
}

TWorkScope::~TWorkScope() { End(); }

TProgress TWorkScope::Progress() const {
    if (display_ == nullptr) return {};
    // The callback captures the display and not this scope, so it needs only the display to stay
    // alive.
    TWorkDisplay* display = display_;
    return [display](int percent) { display->SetPercent(percent); };
}

void TWorkScope::End() {
    if (display_ != nullptr) display_->EndWork();
    display_ = nullptr;
}

}  // namespace supervisor
