// What the application object lets through to the terminal.
#include <gtest/gtest.h>

#include <QtGlobal>

#include <string>

namespace {

// What one warning leaves on standard error.
std::string StderrOf(const char* warning) {
    ::testing::internal::CaptureStderr();
    qWarning("%s", warning);
    return ::testing::internal::GetCapturedStderr();
}

TEST(ApplicationMessages, HeadlessNoticesStayOffTheTerminal) {
    // What a session without a display or a sound server lacks says nothing.
    EXPECT_EQ(StderrOf("This plugin does not support raise()"), "");
    EXPECT_EQ(StderrOf("This plugin does not support propagateSizeHints()"), "");
    EXPECT_EQ(StderrOf("PulseAudioService: pa_context_connect() failed"), "");
    EXPECT_EQ(StderrOf("QStandardPaths: XDG_RUNTIME_DIR not set, defaulting to '/tmp/runtime-root'"), "");
    // Everything else still does.
    EXPECT_NE(StderrOf("QPainter::begin: Paint device returned engine == 0").find("QPainter::begin"),
              std::string::npos);
    EXPECT_NE(StderrOf("Some plugin does not support raise()").find("Some plugin"), std::string::npos);
}

}  // namespace
