// The main window in the test's own process, on a program folder of its own: the built program's
// shared folders linked in, a users folder with the user "Ann" and the dreams the test gives, the
// program, resource and settings folders pointed there, and every message recorded instead of
// waiting for an answer. TearDown points everything back.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

#include "journal/shared/UiHooks.h"
#include "platform/core/text/Paths.h"
#include "platform/ui/dialogs/MessageDialogs.h"
#include "platform/ui/Resources.h"
#include "tests/support/TempFolder.h"
#include "tools/datagen/DataGen.h"

namespace mainapptest {

class TInProcessProgramTest : public ::testing::Test {
protected:
    explicit TInProcessProgramTest(const char* folderName) : folder_(folderName) {}

    // Makes the program folder: SHARED linked in from the built program, Dreamers with the user
    // Ann holding ENTRIES (the entries format of dravona-datagen; the start-up tour switched off,
    // since it would wait for an answer), and the program pointed at it with its messages
    // recorded.
    void MakeUser(const std::string& entries,
                  std::initializer_list<const char*> shared = {"Database", "Database template", "Exercises", "Resources",
                                                               "Manual"}) {
        for (const char* folder : shared) {
            const std::string target = std::string(DRAVONA_DIST_DIR) + "/" + folder;
            ASSERT_EQ(::symlink(target.c_str(), (folder_.path + folder).c_str()), 0) << folder;
        }
        ::mkdir((folder_.path + "Dreamers").c_str(), 0700);
        folder_.Write("entries.txt", entries);
        datagen::TNewUserOptions options;
        options.EntriesFile = folder_.path + "entries.txt";
        options.Dist = DRAVONA_DIST_DIR;
        options.TourSeen = true;
        datagen::CreateUser(folder_.path + "Dreamers/", "Ann", options);
        ::setenv("XDG_CONFIG_HOME", (folder_.path + "config").c_str(), 1);
        platform::SetProgramFolder(folder_.path);
        platform::ui::SetResourceFolder(folder_.path + "Resources/");
        RecordMessages();
    }

    // Messages are recorded in messages_, never shown (a shown one would wait for an answer).
    void RecordMessages() {
        if (recording_) return;
        recording_ = true;
        previousPresenter_ = platform::ui::SetMessagePresenter([this](const platform::ui::TMessageRequest& r) {
            messages_.push_back(r.Text);
            return static_cast<int>(platform::ui::mrOk);
        });
        journal::UiHooks().ShowMessage = [this](const std::string& text, bool) { messages_.push_back(text); };
    }

    void TearDown() override {
        platform::SetProgramFolder("");
        platform::ui::SetResourceFolder("");
        if (recording_) platform::ui::SetMessagePresenter(previousPresenter_);
        journal::UiHooks() = journal::TUiHooks{};
    }

    testsupport::TTempFolder folder_;
    std::vector<std::string> messages_;

private:
    platform::ui::MessagePresenter previousPresenter_;
    bool recording_ = false;
};

}  // namespace mainapptest
