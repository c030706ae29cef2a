/*
 * Checks when the next reality check comes and what it shows: drawing an interval, turning
 * settings into milliseconds, nested suspension, and choosing an anchor. A fake timer records what
 * the schedule sets, and a fixed random source makes each draw predictable, so these tests need no
 * waiting. Only the last test uses the real timer, and it pumps the Qt event loop itself.
 */
#include "reminder/ReminderSchedule.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include "TestFolder.h"
#include "platform/core/settings/IniFile.h"
#include "platform/ui/Timer.h"
#include "reminder/ReminderSettings.h"

using namespace reminder;

namespace {

struct TFakeTimer : ICheckTimer {
    void SetInterval(uint32_t ms) override { interval = ms; }
    void SetEnabled(bool on) override {
        enabled = on;
        ++switches;
    }
    // Starts at a value no case expects, so even an interval of 0 has to be set by the schedule.
    uint32_t interval = 1000;
    bool enabled = false;
    int switches = 0;
};

TRandom Fixed(int value) {
    // The remainder keeps the draw in 0 to n - 1, as a real source would; n must not be zero.
    return [value](int n) { return value % n; };
}

}  // namespace

// The lower bound counts as reachable, the upper one not, in whichever order they come. For 20 and
// 5 the span is 15, so a draw of 14 gives 5 + 14 = 19. For 5 and 20 a draw of 15 wraps to 0 and
// gives 5.
TEST(ReminderSchedule, RandomBetween) {
    EXPECT_EQ(TReminderSchedule::RandomBetween(7, 7, Fixed(3)), 7);
    EXPECT_EQ(TReminderSchedule::RandomBetween(20, 5, Fixed(0)), 5);
    EXPECT_EQ(TReminderSchedule::RandomBetween(20, 5, Fixed(14)), 19);
    EXPECT_EQ(TReminderSchedule::RandomBetween(5, 20, Fixed(15)), 5);  // 20 is never reached
    EXPECT_EQ(TReminderSchedule::RandomBetween(30, 10, Fixed(19)), 29);
}

TEST(ReminderSchedule, IntervalFromSettings) {
    TFakeTimer timer;
    TReminderSchedule schedule(timer, Fixed(0));
    // The first value true takes the fixed minutes, so 10 gives 600000 ms; false draws between the
    // last two. 71582 minutes is the most that fits: it makes 4294920000 ms, and one minute more
    // would pass the 32-bit limit of 4294967295. Negative minutes become 0.
    struct Case {
        TTimerSettings settings;
        uint32_t ms;
    } cases[] = {
        {{true, 10, 5, 20}, 600000u},
        {{true, 0, 5, 20}, 0u},  // never fires
        {{false, 10, 20, 5}, 300000u},
        {{false, 10, 7, 7}, 420000u},
        {{true, 100000, 5, 20}, 71582u * 60000u},  // clamped, no wrap
        {{true, -3, 5, 20}, 0u},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(schedule.SetTimerInterval(c.settings), c.ms);
        EXPECT_EQ(timer.interval, c.ms);
    }
}

TEST(ReminderSchedule, SuspensionNests) {
    TFakeTimer timer;
    TReminderSchedule schedule(timer, Fixed(0));
    schedule.ResumeTimer();  // the start
    EXPECT_TRUE(timer.enabled);
    // Two suspensions need two resumes, so an inner dialog that closes cannot restart the timer
    // under an outer one.
    schedule.SuspendTimer();
    schedule.SuspendTimer();
    schedule.ResumeTimer();
    EXPECT_FALSE(timer.enabled);
    schedule.ResumeTimer();
    EXPECT_TRUE(timer.enabled);
    EXPECT_EQ(schedule.SuspendCount(), 0);
}

TEST(ReminderSchedule, PickAnchorByKind) {
    TAnchors anchors;
    const TLines questions{"Can I fly?;No"}, tasks{"Look at your hands."};
    anchors.SetLists(&questions, &tasks);
    anchors.SetRandom(Fixed(0));
    std::string answer = "earlier";

    TCheck check = PickAnchor(anchors, 1, true, answer);
    EXPECT_EQ(check.Text, "Look at your hands.");
    EXPECT_FALSE(check.IsQuestion);
    EXPECT_EQ(answer, "earlier");  // a task keeps the earlier answer

    check = PickAnchor(anchors, 5, true, answer);  // unknown kinds draw questions
    EXPECT_EQ(check.Text, "Can I fly?");
    EXPECT_TRUE(check.IsQuestion);
    EXPECT_EQ(answer, "No");

    // A missing file wins over the lists, which still hold entries here.
    check = PickAnchor(anchors, 0, false, answer);
    EXPECT_TRUE(check.MissingFile);
    EXPECT_EQ(check.Text, kMissingFileText);

    TAnchors empty;
    check = PickAnchor(empty, 2, true, answer);
    EXPECT_TRUE(check.EmptyList);
    EXPECT_FALSE(check.IsQuestion);
    EXPECT_EQ(check.Text, kEmptyListText);
}

TEST(ReminderSettings, BadAnchorsUsedIsRewrittenAsZero) {
    TTestFolder folder;
    folder.Write("Tessaly.ini", "[Anchors]\r\nUsed=5\r\n");
    EXPECT_EQ(ReadAnchorsUsed(folder.path + "Tessaly.ini"), 0);
    EXPECT_EQ(folder.Read("Tessaly.ini"), "[Anchors]\r\nUsed=0\r\n");
    // Reading a missing file gives the defaults and must not create it.
    EXPECT_EQ(ReadTimerSettings(folder.path + "missing.ini").MaximumInterval, 20);
    EXPECT_FALSE(folder.Exists("missing.ini"));
}

TEST(Timer, ZeroNeverFiresAndLongIntervalsAreChained) {
    platform::ui::TTimer timer;
    int fired = 0;
    timer.OnTimer = [&]() { ++fired; };
    timer.SetInterval(0);
    timer.SetEnabled(true);
    QElapsedTimer clock;
    // Qt timers fire only while events are processed, so the loop pumps them for 100 ms to give a
    // wrong tick its chance.
    clock.start();
    while (clock.elapsed() < 100) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(fired, 0);

    // With waits of at most 30 ms, an interval of 100 ms is four waits and one tick.
    platform::ui::TTimer::SetLongestWaitForTests(30);
    timer.SetInterval(100);
    clock.restart();
    while (fired == 0 && clock.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_EQ(fired, 1);
    // The lower bound of 95 allows for a timer that wakes slightly early, yet still fails if the
    // tick came after a single wait of 30 ms.
    EXPECT_GE(clock.elapsed(), 95);
    timer.SetEnabled(false);
    // The limit is static and shared by all timers in the process, so it is reset for the tests
    // that follow.
    platform::ui::TTimer::SetLongestWaitForTests(0);
}
