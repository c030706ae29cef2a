/*
 * Nests two wait cursor guards and leaves the outer one by an exception, to check that the cursor
 * lasts until then and no longer.
 */
#include "platform/ui/WaitCursor.h"

#include <gtest/gtest.h>

#include <stdexcept>

using platform::ui::TWaitCursor;

TEST(WaitCursor, ShowsTheHourglassUntilTheOutermostGuardGoesAlsoOnAnException) {
    // A cursor left over from earlier would falsify the checks below.
    ASSERT_EQ(QGuiApplication::overrideCursor(), nullptr);
    try {
        TWaitCursor outer;
        {
            TWaitCursor inner;
        }
        ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
        throw std::runtime_error("the step failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}
