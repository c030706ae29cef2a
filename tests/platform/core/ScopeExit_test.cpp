/*
 * Checks that scope guards run their actions once, last declared first, whether the scope ends
 * normally or by an exception.
 */
#include "platform/core/ScopeExit.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

using platform::TScopeExit;

TEST(ScopeExit, RunsOnceOnEveryWayOutInReverseOrder) {
    std::string steps;
    auto leave = [&](bool raise) {
        TScopeExit first{[&] { steps += "1"; }};
        TScopeExit second{[&] { steps += "2"; }};
        steps += "body ";
        if (raise) throw std::runtime_error("out");
        steps += "end ";
    };
    leave(false);
    EXPECT_EQ(steps, "body end 21");
    steps.clear();
    EXPECT_THROW(leave(true), std::runtime_error);
    // Throwing skips "end ", but unwinding still runs both guards.
    EXPECT_EQ(steps, "body 21");
}
