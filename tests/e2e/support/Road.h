// The journey's steps in the order a new user takes them, each in its own file under
// tests/e2e/road/. Between steps the main program runs (dravona_, its window main_) with the
// main window active and no dialog open, so a step can be tried on its own after the first run.
#pragma once

#include <string>

#include "tests/e2e/support/Journey.h"

namespace e2etest {

class TRoad : public TJourney {
public:
    using TStep = void (TRoad::*)();

    void FirstRun();  // 1: the New User Wizard and the tour; the main window shows

    // The end of the road: the main program closes as a user closes it.
    void Leave();

protected:
    testsupport::TChildProcess* dravona_ = nullptr;
    std::string main_;  // the main window's id
};

}  // namespace e2etest
