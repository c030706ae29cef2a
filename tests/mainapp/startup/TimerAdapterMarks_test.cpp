// The side views' timer as a benchmark counts it on the test-driver link: "<name> due" each time
// the idle timer is started, "<name>" after each run, so a burst of changes shows as one of each.

#include <gtest/gtest.h>

#include <QLocalServer>
#include <QTest>
#include <QWidget>

#include <map>
#include <sstream>
#include <string>

#include "mainapp/startup/TimerAdapter.h"
#include "platform/ui/program/TestDriverLink.h"
#include "tests/support/TempFolder.h"

namespace {

using platform::ui::TTestDriverLink;

// The count of each mark in the link's "marks" answer ("<name> <ms> <count>" per mark).
std::map<std::string, long long> Counts(const std::string& answer) {
    std::map<std::string, long long> counts;
    std::istringstream fields(answer);
    for (std::string field; std::getline(fields, field, '\t');) {
        const std::size_t countAt = field.rfind(' ');
        if (countAt == std::string::npos || countAt == 0) continue;
        const std::size_t msAt = field.rfind(' ', countAt - 1);
        if (msAt == std::string::npos) continue;
        counts[field.substr(0, msAt)] = std::stoll(field.substr(countAt + 1));
    }
    return counts;
}

TEST(TimerAdapterMarks, ABurstOfStartsIsOneDueAndOneRun) {
    QWidget owner;
    QLocalServer server;
    testsupport::TTempFolder folder("timer-marks");
    ASSERT_TRUE(server.listen(QString::fromStdString(folder.path + "TestDriver")));
    TTestDriverLink* link = TTestDriverLink::Connect(folder.path + "TestDriver", "1", &owner);
    ASSERT_NE(link, nullptr);

    mainapp::TTimerAdapter timer("burst views");
    int runs = 0;
    timer.OnTimer = [&] {
        timer.SetEnabled(false);  // as the journal's refresh does
        ++runs;
    };
    timer.SetInterval(20);
    // Starting a running timer again is no new refresh (the journal starts it only when idle,
    // and a second start while it runs is not marked either).
    for (int i = 0; i < 5; ++i) timer.SetEnabled(true);
    auto counts = Counts(link->Answer("marks"));
    EXPECT_EQ(counts["burst views due"], 1);
    EXPECT_EQ(counts.count("burst views"), 0u);
    ASSERT_TRUE(QTest::qWaitFor([&] { return runs == 1; }, 10000));
    counts = Counts(link->Answer("marks"));
    EXPECT_EQ(counts["burst views"], 1);
    EXPECT_EQ(counts["burst views due"], 1);

    // Stopped before it ran: due once more, no run.
    timer.SetEnabled(true);
    timer.SetEnabled(false);
    counts = Counts(link->Answer("marks"));
    EXPECT_EQ(counts["burst views due"], 2);
    EXPECT_EQ(counts["burst views"], 1);

    // A timer without a mark name makes no marks.
    mainapp::TTimerAdapter silent;
    silent.SetInterval(1000);
    silent.SetEnabled(true);
    silent.SetEnabled(false);
    EXPECT_EQ(Counts(link->Answer("marks")).count(" due"), 0u);
}

}  // namespace
