// The administration program's tests run its windows offscreen under the suite's application
// object.
#include <gtest/gtest.h>

#include "platform/ui/program/Application.h"

int main(int argc, char** argv) {
    // Listing the tests happens outside ctest's environment too.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    platform::ui::TApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
