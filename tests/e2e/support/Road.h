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

    void FirstRun();       // 1: the New User Wizard and the tour; the main window shows
    void Search();         // 7: "water" on the Journal page, then on the Dream page; both marked
    void SymbolPage();     // 8: DOG and WATER linked, "water" bold, the explanation of "dog"
    void Charts();         // 9: the user's Family bar is 100; the Emotion pie shows Happy
    void Preview();        // 10: both dreams previewed, saved and printed; Ctrl+P prints one
    void Companions();     // 11: Help Index opens the manuals; the reminder's settings and check
    void Restart();        // 12: the window moved, resized and split; it comes back so
    void BackupRestore();  // 13: backup, the journal lost, restore; the main program restarts
    void End();            // 14: the main program closes; the action log; nothing left running

    // The end of the road: the main program closes as a user closes it.
    void Leave();

protected:
    // Clicks the middle of the main window's widget at PATH ("DravonaApp/SearchEdit"), where
    // the link says it shows.
    ::testing::AssertionResult ClickWidget(const std::string& path);
    using TJourney::ClickWidget;  // a companion's widget, through its link
    // Clicks into the corner of WINDOW (an X window id) and waits until it has the keys: with no
    // window manager nothing else gives a window the focus.
    ::testing::AssertionResult Activate(const std::string& window, const std::string& what);
    // Clicks the page tab of that caption and waits until it is the current one.
    ::testing::AssertionResult ClickTab(const std::string& caption);
    // Types QUERY into the search box in place of its text and presses Enter; waits until the
    // status line's second panel shows RESULT.
    ::testing::AssertionResult SearchFor(const std::string& query, const std::string& result);
    // The main window's "<x> <y> <width> <height>", as its link answers.
    std::string MainBounds();
    // Gives WINDOW the keys by a click at X, Y inside it.
    ::testing::AssertionResult Focus(const std::string& window, int x, int y);
    // The administration program, started by the user, listing Robin; WINDOW its main window.
    testsupport::TChildProcess& StartSupervisor(std::string& window);
    // Once the administration program's windows are painted and drawn.
    ::testing::AssertionResult Painted(testsupport::TChildProcess& supervisor);
    // OK to the administration program's message box over WINDOW.
    ::testing::AssertionResult AnswerBox(testsupport::TChildProcess& supervisor, const std::string& window);
    // PATH typed into the administration program's file dialog TITLE.
    ::testing::AssertionResult ChooseFile(testsupport::TChildProcess& program, const std::string& title,
                                          const std::string& path);

    testsupport::TChildProcess* dravona_ = nullptr;
    std::string main_;  // the main window's id
};

}  // namespace e2etest
