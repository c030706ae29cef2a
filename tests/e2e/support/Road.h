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
    void Search();    // 7: "water" on the Journal page, then on the Dream page; both marked

    // The end of the road: the main program closes as a user closes it.
    void Leave();

protected:
    // Clicks the middle of the main window's widget at PATH ("DravonaApp/SearchEdit"), where
    // the link says it shows.
    ::testing::AssertionResult ClickWidget(const std::string& path);
    // Clicks the page tab of that caption and waits until it is the current one.
    ::testing::AssertionResult ClickTab(const std::string& caption);
    // Types QUERY into the search box in place of its text and presses Enter; waits until the
    // status line's second panel shows RESULT.
    ::testing::AssertionResult SearchFor(const std::string& query, const std::string& result);

    testsupport::TChildProcess* dravona_ = nullptr;
    std::string main_;  // the main window's id
};

}  // namespace e2etest
