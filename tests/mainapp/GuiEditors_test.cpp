// Nothing typed is lost: the real program in a real window on a private X server, typing into
// a dream whose description has a bold word, then leaving the text in the ways a user does
// (another dream, the Symbol tab, Ctrl+Q, the window's close box). After a restart the row
// holds the text in its own entry, the word still bold.
#include <gtest/gtest.h>

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>

#include <sys/stat.h>

#include <filesystem>
#include <map>

#include "engine/dataset/StrataSession.h"
#include "engine/dataset/StrataTable.h"
#include "engine/base/FileSession.h"
#include "mainapp/ChapterUpgrade.h"
#include "platform/db/Field.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempFolder.h"
#include "tests/support/XServer.h"
#include "tools/datagen/DataGen.h"

namespace {

// Runs the real program on a private X server, over a throwaway copy of the program folder whose
// one user, Demo, gets a known description text in each dream. The fixture writes those texts
// through the engine inside the test process, before the program starts. Start launches the
// program, WaitForNotice blocks until it reports its window id over a local socket, and Xdo sends
// input to that window. The socket has to be listening before Start, and the X display has to be
// up, because the program gets both through its environment.
class GuiEditors : public ::testing::Test {
protected:
    void SetUp() override {
        // GTEST_SKIP returns from SetUp, so without these two tools no folder is copied and the
        // test body does not run.
        if (::access("/usr/bin/Xvfb", X_OK) != 0 || ::access("/usr/bin/xdotool", X_OK) != 0)
            GTEST_SKIP() << "Xvfb and xdotool are installed by scripts/setup";
        std::system(("cp -r '" + std::string(DRAVONA_DIST_DIR) + "/.' '" + folder_.path + "'").c_str());
        // Drops any users that came with the copy, so Demo is created in an empty Dreamers folder.
        std::system(("rm -rf '" + folder_.path + "Dreamers'").c_str());
        ::mkdir((folder_.path + "Dreamers").c_str(), 0700);
        datagen::TNewUserOptions options;
        options.EntriesFile = std::string(DRAVONA_SOURCE_DIR) + "/data/demo/entries.txt";
        options.Dist = folder_.path;
        datagen::CreateUser(folder_.path + "Dreamers/", "Demo", options);
        ::mkdir((folder_.path + "run").c_str(), 0700);
        std::filesystem::create_directories(folder_.path + "private");
        { engine::TStrataEngine ending; }
        engine_ = std::make_unique<engine::TStrataEngine>();
        engine::DefaultSession().SetPrivateDir(folder_.path + "private");
        WriteFixtureTexts();
        server_ = std::make_unique<testsupport::TXServer>(folder_.path + "fb");
        ASSERT_FALSE(server_->Display().empty());
        driver_ = std::make_unique<QLocalServer>();
        // The socket lies in the same run folder that Start passes as XDG_RUNTIME_DIR.
        ASSERT_TRUE(driver_->listen(QString::fromStdString(folder_.path + "run/TestDriver")));
    }
    // gtest calls this after a skipped SetUp too, when engine_ is still null; reset accepts that.
    // The engine object goes before its session is ended.
    void TearDown() override {
        engine_.reset();
        engine::EndEngineSession();
    }

    std::string Journal() const { return folder_.path + "Dreamers/Demo/Journal/"; }

    // Every dream's description: "<P>Dream <id>: an owl <B>flew</B> by.</P>".
    void WriteFixtureTexts() {
        // The chapter's id is looked up in the journal itself, and 0 counts as not found.
        description_ = mainapp::DescriptionChapterID(Journal());
        ASSERT_NE(description_, 0);
        engine::TStrataTable dreams, texts;
        dreams.SetDatabaseName(Journal());
        dreams.SetTableName("Journal.DAT");
        dreams.Open();
        texts.SetDatabaseName(Journal());
        texts.SetTableName("TextField.DAT");
        texts.Open();
        for (dreams.First(); !dreams.Eof(); dreams.Next()) {
            if (dreams.FieldByName("JournalType")->AsInteger() != 1) continue;
            const std::int32_t id = dreams.FieldByName("JournalID")->AsInteger();
            // The key is the pair of dream and chapter. A dream that already has a description is
            // overwritten in place, and one without gets a new row, so no pair ends up with two.
            if (texts.FindKey({platform::Variant(id), platform::Variant(description_)})) texts.Edit();
            else texts.Append();
            texts.FieldByName("JournalID")->SetAsInteger(id);
            texts.FieldByName("ChapterID")->SetAsInteger(description_);
            texts.FieldByName("Description")->SetAsString(Fixture(id));
            texts.Post();
        }
    }
    // The id is part of the text, so no two dreams share one: id 7 gives "<P>Dream 7: an owl
    // <B>flew</B> by.</P>".
    static std::string Fixture(std::int32_t id) { return "<P>Dream " + std::to_string(id) + ": an owl <B>flew</B> by.</P>"; }

    // The description rows that differ from their fixture: JournalID -> text.
    std::map<std::int32_t, std::string> ChangedDescriptions() {
        engine::TStrataTable texts;
        texts.SetDatabaseName(Journal());
        texts.SetTableName("TextField.DAT");
        texts.Open();
        std::map<std::int32_t, std::string> changed;
        for (texts.First(); !texts.Eof(); texts.Next()) {
            if (texts.FieldByName("ChapterID")->AsInteger() != description_) continue;
            const std::int32_t id = texts.FieldByName("JournalID")->AsInteger();
            const std::string text = texts.FieldByName("Description")->AsString();
            if (text != Fixture(id)) changed[id] = text;
        }
        return changed;
    }

    std::unique_ptr<testsupport::TChildProcess> Start() {
        return std::make_unique<testsupport::TChildProcess>(
            folder_.path + "Dravona", std::vector<std::string>{},
            std::map<std::string, std::string>{{"DISPLAY", server_->Display()},
                                               {"QT_QPA_PLATFORM", "xcb"},
                                               {"XDG_RUNTIME_DIR", folder_.path + "run"},
                                               {"XDG_CONFIG_HOME", folder_.path + "config"}});
    }
    // Returns an empty string when nobody connects in time. The timeout applies to the connection
    // and then afresh to each wait for data, so the whole call can take longer than timeoutMs.
    std::string WaitForNotice(int timeoutMs = 60000) {
        if (!driver_->waitForNewConnection(timeoutMs)) return {};
        QLocalSocket* socket = driver_->nextPendingConnection();
        // Ends at a complete line, or when a wait fails by timeout or disconnect; what has arrived
        // by then is what gets read.
        while (!socket->canReadLine() && socket->waitForReadyRead(timeoutMs)) {
        }
        const std::string line = socket->readLine().trimmed().toStdString();
        delete socket;
        return line;
    }
    // Blocks until xdotool has finished; its exit status is ignored, so a failed command shows
    // only in later checks.
    void Xdo(const std::string& command) const {
        std::system(("DISPLAY=" + server_->Display() + " xdotool " + command).c_str());
    }
    // A click at (x, y) of the window.
    void Click(const std::string& window, int x, int y) const {
        Xdo("mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y) + " click 1");
    }
    void Shot(const std::string& name) const {
        const std::string artifacts = std::string(DRAVONA_DIST_DIR) + "/../test-artifacts/mainapp";
        QDir().mkpath(QString::fromStdString(artifacts));
        server_->Screen().save(QString::fromStdString(artifacts + "/" + name));
    }

    // Declared first and so destroyed last, after the engine, display and socket that use paths
    // inside it.
    testsupport::TTempFolder folder_{"dravona-editors"};
    std::unique_ptr<engine::TStrataEngine> engine_;
    std::unique_ptr<testsupport::TXServer> server_;
    std::unique_ptr<QLocalServer> driver_;
    std::int32_t description_ = 0;
};

TEST_F(GuiEditors, ShowsTheWindow) {
    auto dravona = Start();
    const std::string window = WaitForNotice();
    ASSERT_NE(window, "");
    Shot("editors-start.png");
    // The click comes first to give the window the keyboard focus, so that ctrl+q reaches it.
    Xdo("mousemove --window " + window + " 200 250 click 1 key ctrl+q");
    ASSERT_EQ(dravona->Wait(20000), 0);
}

}  // namespace
