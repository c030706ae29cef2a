// A restore while another program has the user's journal open: the engine's table peer, a real
// process, holds Journal.DAT as the main program would. The swap must fail and leave every file of
// the user as it was; once the peer has closed the table, the same archive restores.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>

#include "platform/ui/dialogs/MessageDialogs.h"
#include "supervisor/archive/UserArchive.h"
#include "supervisor/repair/TableCheck.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempFolder.h"
#include "tests/supervisor/support/FolderSnapshot.h"
#include "tools/datagen/DataGen.h"

namespace {

namespace fs = std::filesystem;
using supervisor::TUnzipOutcome;

constexpr int kAnswerLimitMs = 10000;

TEST(RestorePeerTest, TableOpenInAnotherProgramFailsTheSwapAndChangesNothing) {
    testsupport::TTempFolder temp("supervisor_peer");
    const std::string users = temp.path + "users/";
    fs::create_directories(users);
    {
        // The new user's message boxes are answered by nobody here.
        auto quiet = platform::ui::SetMessagePresenter([](const platform::ui::TMessageRequest&) { return 1; });
        datagen::CreateUser(users, "Anna");
        platform::ui::SetMessagePresenter(quiet);
    }
    const std::string zip = temp.path + "anna.zip";
    ASSERT_TRUE(supervisor::WriteBackup(users + "Anna", zip).Ok);
    const auto atBackup = supervisortest::FolderSnapshot(users);

    // The user works on: the journal and the ini change after the backup.
    {
        std::ofstream(users + "Anna/Dravona.ini", std::ios::app) << "[Later]\nChanged=1\n";
    }
    testsupport::TChildProcess peer(std::string(DRAVONA_TEST_PROGRAMS_DIR) + "/strata_table_peer", {});
    ASSERT_EQ(peer.ReadLine(kAnswerLimitMs), "ready");
    peer.WriteLine("open shared " + users + "Anna/Journal/Journal");
    ASSERT_EQ(peer.ReadLine(kAnswerLimitMs), "ok");
    const auto before = supervisortest::FolderSnapshot(users, true);

    const auto refused = supervisor::RestoreUser(zip, users, {}, supervisor::repair::CheckTableFile);
    EXPECT_EQ(refused.Outcome, TUnzipOutcome::FileError);
    EXPECT_NE(refused.Detail.find("Journal.DAT"), std::string::npos) << refused.Detail;
    EXPECT_EQ(supervisortest::FolderSnapshot(users, true), before);
    // The peer still works on its table.
    peer.WriteLine("first");
    EXPECT_EQ(peer.ReadLine(kAnswerLimitMs), "ok");

    peer.WriteLine("close");
    ASSERT_EQ(peer.ReadLine(kAnswerLimitMs), "ok");
    const auto restored = supervisor::RestoreUser(zip, users, {}, supervisor::repair::CheckTableFile);
    ASSERT_EQ(restored.Outcome, TUnzipOutcome::Done) << restored.Detail;
    std::ifstream ini(users + "Anna/Dravona.ini");
    const std::string text((std::istreambuf_iterator<char>(ini)), {});
    EXPECT_EQ(text.find("[Later]"), std::string::npos);
    // Every file as it was backed up, to the second of its time (the archive keeps no finer one).
    EXPECT_EQ(supervisortest::FolderSnapshot(users), atBackup);
}

}  // namespace
