// Tessaly as a user meets it: the real program in a real window on a private X server.
#include <gtest/gtest.h>

#include <QDir>

#include <sys/stat.h>

#include "TestFolder.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/XServer.h"

namespace {

class GuiTessalyProgram : public ::testing::Test {
protected:
    void SetUp() override {
        SKIP_WITHOUT_X_SERVER();
        // A copy of the program folder, so the test's settings never touch the build's.
        std::system(("cp -r '" + std::string(DRAVONA_DIST_DIR) + "/.' '" + folder_.path + "'").c_str());
        ::mkdir((folder_.path + "run").c_str(), 0700);
        server_ = std::make_unique<testsupport::TXServer>(folder_.path + "fb");
        ASSERT_FALSE(server_->Display().empty());
    }

    std::map<std::string, std::string> Environment() const {
        return {{"DISPLAY", server_->Display()},
                {"QT_QPA_PLATFORM", "xcb"},
                {"XDG_RUNTIME_DIR", folder_.path + "run"},
                {"XDG_CONFIG_HOME", folder_.path + "config"},
                {"TESSALY_TEST_MINUTE_MS", "300"}};
    }

    std::unique_ptr<testsupport::TChildProcess> Start() {
        return std::make_unique<testsupport::TChildProcess>(folder_.path + "Tessaly", std::vector<std::string>{},
                                                            Environment());
    }

    TTestFolder folder_;
    std::unique_ptr<testsupport::TXServer> server_;
};

TEST_F(GuiTessalyProgram, ShowsAQuestionAtTheInterval) {
    folder_.Write("Tessaly.ini", "[Timer]\r\nRandom=1\r\nFixed Interval=1\r\n[Anchors]\r\nUsed=0\r\n");
    auto tessaly = Start();
    // Without a notification area the stand-in window carries the commands.
    EXPECT_NE(server_->FindWindow("^Tessaly - Reminder$", true), "");
    ASSERT_NE(server_->FindWindow("^Tessaly$", true), "");
    // The check window is centred: once drawn, the middle of the screen shows the picture, not
    // the bare black screen (the pointer, which rests there, and the question's text cover only
    // a small part of it).
    auto blackShare = [](const QImage& s) {
        int black = 0;
        for (int y = 250; y < 350; ++y)
            for (int x = 300; x < 500; ++x) black += QColor(s.pixel(x, y)) == QColor(Qt::black) ? 1 : 0;
        return black / 20000.0;
    };
    const QImage screen =
        server_->ScreenWhen([&](const QImage& s) { return !s.isNull() && blackShare(s) < 0.1; });
    ASSERT_FALSE(screen.isNull());
    const std::string artifacts = std::string(DRAVONA_DIST_DIR) + "/../test-artifacts/reminder";
    QDir().mkpath(QString::fromStdString(artifacts));
    screen.save(QString::fromStdString(artifacts + "/check.png"));
    EXPECT_LT(blackShare(screen), 0.1);
}

TEST_F(GuiTessalyProgram, SecondStartOpensTheSettingsInTheRunningCopy) {
    folder_.Write("Tessaly.ini", "[Timer]\r\nRandom=1\r\nFixed Interval=0\r\n");
    auto first = Start();
    ASSERT_NE(server_->FindWindow("^Tessaly - Reminder$", true), "");
    auto second = Start();
    EXPECT_EQ(second->Wait(5000), 0);
    EXPECT_NE(server_->FindWindow("^Tessaly - Interval settings$", true), "");
}

}  // namespace
