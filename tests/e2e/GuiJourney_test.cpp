// The suite end to end, as a new user meets it: the real programs on a private screen, every key
// and click through the X server, a screenshot per step, and each step checked through the main
// program's test-driver link and the tables themselves. The steps are in tests/e2e/road/.
#include <gtest/gtest.h>

#include "tests/e2e/support/Road.h"

namespace {

class GuiJourney : public e2etest::TRoad {};

TEST_F(GuiJourney, FromTheFirstRun) {
    for (TStep step : {&TRoad::FirstRun, &TRoad::Dream, &TRoad::Text, &TRoad::Theme, &TRoad::Coding, &TRoad::MoreEntries,
                       &TRoad::Search, &TRoad::SymbolPage, &TRoad::Charts, &TRoad::Preview, &TRoad::Companions, &TRoad::Restart, &TRoad::BackupRestore, &TRoad::End}) {
        (this->*step)();
        if (HasFatalFailure()) return;
    }
}

}  // namespace
