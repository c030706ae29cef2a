// The end of the road: the main program closes as a user closes it.
#include <gtest/gtest.h>

#include "tests/e2e/support/Road.h"

namespace e2etest {

void TRoad::Leave() {
    ASSERT_NE(dravona_, nullptr);
    // Ctrl+Q only once the window has the keys: a shortcut that reaches it first is lost.
    ASSERT_TRUE(Focus(main_, 200, 250));
    x_->Keys("ctrl+q");
    EXPECT_EQ(dravona_->Wait(60000), 0);
}

}  // namespace e2etest
