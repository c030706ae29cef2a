// The real Dravona program under test: a copy of the program folder with the demo user, a
// private X server, and the socket the program links to the test on, its window id first.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/base/FileSession.h"
#include "engine/dataset/StrataSession.h"
#include "engine/dataset/StrataTable.h"
#include "journal/LabelModule.h"
#include "journal/analysis/HallRegister.h"
#include "journal/analysis/HallTypes.h"
#include "journal/analysis/TypeModule.h"
#include "journal/shared/DefLang.h"
#include "platform/core/settings/IniFile.h"
#include "platform/core/time/DateTime.h"
#include "platform/db/Field.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/DriverSocket.h"
#include "tests/support/ReadFile.h"
#include "tests/support/TempFolder.h"
#include "tests/support/XDriver.h"
#include "tests/support/XServer.h"
#include "tools/datagen/DataGen.h"

namespace mainapptest {

using testsupport::ReadFile;

class TDravonaProgramTest : public ::testing::Test {
protected:
    explicit TDravonaProgramTest(const char* folderName) : folder_(folderName), name_(folderName) {}

    // The program folder: the built distribution without its users, then the user "Demo" with
    // the demo dreams, whose window is the designed 567 x 441 window centred on the private
    // 800 x 600 screen (the places the tests click are measured in it). Skips the test (check
    // IsSkipped()) where the X tools are missing. Unless tour is true, the user has switched the
    // start-up tour off.
    void MakeProgramFolder(bool tour = false) {
        SKIP_WITHOUT_X_SERVER();
        std::system(("cp -r '" + std::string(DRAVONA_DIST_DIR) + "/.' '" + folder_.path + "'").c_str());
        std::system(("rm -rf '" + folder_.path + "Dreamers'").c_str());
        ::mkdir((folder_.path + "Dreamers").c_str(), 0700);
        datagen::TNewUserOptions options;
        options.EntriesFile = std::string(DRAVONA_SOURCE_DIR) + "/data/demo/entries.txt";
        options.Dist = folder_.path;
        options.TourSeen = !tour;
        datagen::CreateUser(folder_.path + "Dreamers/", "Demo", options);
        {
            platform::TIniFile ini(Ini());
            for (const auto& [key, value] : {std::pair{"Left", 116}, {"Top", 79}, {"Width", 567}, {"Height", 441}})
                ini.WriteInteger("General Layout", key, value);
        }
        ::mkdir((folder_.path + "run").c_str(), 0700);
    }
    // What CodeDemoDreams gave the user: the register's names of each kind (what the overviews
    // count) and the dreams of the journal's last year (the charts' first period) coded with them.
    struct TDemoCoding {
        int Characters = 0, Emotions = 0, Objects = 0, Interactions = 0;
        int Year = 0;
        std::vector<std::int32_t> Dreams;
        std::int32_t Theme = 0;  // the personal theme "Water", attached to the first two
    };
    // Codes the demo user's dreams as a user would through the wizards and the analysis list,
    // before the program starts: people of two relations, two own emotions, a location and a
    // friendly interaction in the register, each dream of the last year coded with some of them,
    // and a personal theme. Only the test that calls it gets a coded user.
    TDemoCoding CodeDemoDreams() {
        TDemoCoding made;
        const std::string user = folder_.path + "Dreamers/Demo/";
        std::filesystem::create_directories(folder_.path + "private");
        engine::TStrataEngine session;  // the outermost one ends the engine when it goes
        engine::DefaultSession().SetPrivateDir(folder_.path + "private");

        // The dreams of the last year of the journal, diary entries left out.
        std::map<int, std::vector<std::int32_t>> dreamsByYear;
        {
            engine::TStrataTable journal;
            journal.SetDatabaseName(user + "Journal/");
            journal.SetTableName("Journal.DAT");
            journal.Open();
            for (journal.First(); !journal.Eof(); journal.Next()) {
                if (journal.FieldByName("JournalType")->AsInteger() != 1) continue;
                int year = 0, month = 0, day = 0;
                platform::DecodeDate(journal.FieldByName("Date")->AsDateTime(), year, month, day);
                dreamsByYear[year].push_back(journal.FieldByName("JournalID")->AsInteger());
            }
        }
        if (dreamsByYear.empty()) {
            ADD_FAILURE() << "the demo user has no dreams";
            return made;
        }
        made.Year = dreamsByYear.rbegin()->first;
        made.Dreams = dreamsByYear.rbegin()->second;

        const std::string hall = user + "Hall/";
        const int person = journal::EncodeGroupAnimal(false, false);
        auto save = [&](int hallID, const char* flag, const char* name, journal::THallCoding coding) {
            journal::THallRegister names(hallID, flag);
            names.OpenTables(hall);
            names.SetMode(journal::kWizardNew);
            EXPECT_TRUE(names.Save(name, coding)) << name;
            return names.SavedNameID();
        };
        const std::int32_t mother = save(journal::kHallCharacter, "IsCharacter", "Mother", {person, 1, 0});
        const std::int32_t teacher = save(journal::kHallCharacter, "IsCharacter", "Teacher", {person, 11, 0});
        const std::int32_t joy = save(journal::kHallEmotion, "IsEmotion", "Joy", {4, 0, 0});
        const std::int32_t fear = save(journal::kHallEmotion, "IsEmotion", "Fear", {1, 0, 0});
        const std::int32_t beach = save(journal::kHallLocation, "IsLocation", "Beach", {50, 0, 0});
        const std::int32_t hug = save(journal::kHallInteraction, "IsInteraction", "Hug", {1, 2, 0});
        made.Characters = 2;
        made.Emotions = 2;
        made.Objects = 1;
        made.Interactions = 1;

        journal::TTypeModule types;
        types.OpenTables(hall);
        for (std::size_t i = 0; i < made.Dreams.size(); ++i) {
            const std::int32_t dream = made.Dreams[i];
            types.AddCharacter(dream, mother);
            if (i % 2 == 0) types.AddCharacter(dream, teacher);
            types.AddOwnEmotion(dream, i % 2 == 0 ? joy : fear);
            if (i == 0) {
                types.AddObject(dream, beach);
                types.AddInteraction(dream, hug);
            }
        }
        types.CloseTables();

        engine::TStrataTable labels;
        labels.SetDatabaseName(user + "Labels/");
        labels.SetTableName("Labels.DAT");
        labels.Open();
        labels.Append();
        labels.FieldByName("LabelID")->SetAsInteger(journal::TLabelModule::kPersonalTheme);
        labels.FieldByName("Name")->SetAsString("Water");
        labels.Post();
        made.Theme = labels.FieldByName("OwnID")->AsInteger();
        labels.Close();
        journal::TLabelModule attachments;
        attachments.OpenTables(user + "Labels/");
        for (std::size_t i = 0; i < made.Dreams.size() && i < 2; ++i)
            attachments.AttachLabel(made.Dreams[i], made.Theme, journal::TLabelModule::kPersonalTheme);
        return made;
    }

    // Gives entries of the user "Demo" a text: Text(dream, id) answers the chapter and the text
    // for the entry (a dream or a diary entry) of that JournalID, chapter 0 for none. The entry's
    // row of that chapter is changed, or added when it has none. REQUIRES: OpenEngine.
    void WriteEntryTexts(
        const std::function<std::pair<std::int32_t, std::string>(bool Dream, std::int32_t ID)>& Text) {
        const std::string journal = folder_.path + "Dreamers/Demo/Journal/";
        engine::TStrataTable entries, texts;
        entries.SetDatabaseName(journal);
        entries.SetTableName("Journal.DAT");
        entries.Open();
        texts.SetDatabaseName(journal);
        texts.SetTableName("TextField.DAT");
        texts.Open();
        for (entries.First(); !entries.Eof(); entries.Next()) {
            const std::int32_t id = entries.FieldByName("JournalID")->AsInteger();
            const auto [chapter, text] = Text(entries.FieldByName("JournalType")->AsInteger() == 1, id);
            if (chapter == 0) continue;
            if (texts.FindKey({platform::Variant(id), platform::Variant(chapter)})) texts.Edit();
            else texts.Append();
            texts.FieldByName("JournalID")->SetAsInteger(id);
            texts.FieldByName("ChapterID")->SetAsInteger(chapter);
            texts.FieldByName("Description")->SetAsString(text);
            texts.Post();
        }
    }

    // The private X server, and the listener the program tells when its window shows.
    void StartDisplay() {
        server_ = std::make_unique<testsupport::TXServer>(folder_.path + "fb");
        ASSERT_FALSE(server_->Display().empty());
        x_ = std::make_unique<testsupport::TXDriver>(*server_, std::string(DRAVONA_DIST_DIR) +
                                                                   "/../test-artifacts/mainapp/" + name_);
        ASSERT_TRUE(driver_.Listen(folder_.path + "run/TestDriver"));
    }

    std::string Ini() const { return folder_.path + "Dreamers/Demo/Dravona.ini"; }

    std::unique_ptr<testsupport::TChildProcess> Start(std::map<std::string, std::string> environment = {}) {
        environment.insert({{"DISPLAY", server_->Display()},
                            {"QT_QPA_PLATFORM", "xcb"},
                            {"XDG_RUNTIME_DIR", folder_.path + "run"},
                            {"XDG_CONFIG_HOME", folder_.path + "config"}});
        return std::make_unique<testsupport::TChildProcess>(folder_.path + "Dravona", std::vector<std::string>{},
                                                            environment);
    }

    // Whether a link's first line is the main program's: its window id. The companion programs
    // it starts connect to the same socket with their name first.
    static bool IsMainWindow(const std::string& first) { return !first.empty() && first[0] >= '0' && first[0] <= '9'; }
    // The window id the program sent once its window showed, waited for up to TIMEOUTMS (0: among
    // the links that have come); empty when none came.
    std::string WaitForNotice(int timeoutMs = 60000) {
        std::string window;
        driver_.Next(IsMainWindow, window, timeoutMs);
        return window;
    }

    // The main window's id once the program told it and the window is mapped: the program
    // sends the notice right after asking for the window to show, and on a loaded machine keys
    // and clicks sent before the X server mapped the window are lost.
    std::string WaitForMainWindow() {
        const std::string window = WaitForNotice();
        if (window.empty()) return window;
        const bool viewable = testsupport::WaitUntil([&] { return server_->IsViewable(window); }, 60000, 50);
        return viewable ? window : "";
    }
    // Clicks into the window (there is no window manager to give it the focus) and presses keys
    // once the window has the keyboard (a key that comes first is lost to its shortcuts).
    void Key(const std::string& window, const std::string& keys, int x = 200, int y = 250) const {
        x_->ClickIn(window, x, y);
        EXPECT_TRUE(server_->WaitForFocus(window)) << "window " << window << " did not take the keyboard for " << keys;
        x_->Keys(keys);
    }

    // The window's place on the screen: x, y, width, height.
    std::array<int, 4> Geometry(const std::string& window) const {
        const testsupport::TWindowGeometry place = server_->Geometry(window);
        return {place.X, place.Y, place.Width, place.Height};
    }
    // An engine session of the test's own for reading the user's tables beside the program,
    // with its private folder inside the test's folder; CloseEngine ends it.
    void OpenEngine() {
        std::filesystem::create_directories(folder_.path + "private");
        { engine::TStrataEngine ending; }
        engine_ = std::make_unique<engine::TStrataEngine>();
        engine::DefaultSession().SetPrivateDir(folder_.path + "private");
    }
    void CloseEngine() {
        engine_.reset();
        engine::EndEngineSession();
    }

    testsupport::TTempFolder folder_;
    std::string name_;  // the folder's name, and where a failed wait leaves the screen
    std::unique_ptr<testsupport::TXServer> server_;
    std::unique_ptr<testsupport::TXDriver> x_;  // keys, text and clicks on server_, as a user gives them
    testsupport::TDriverSocket driver_;  // the programs' links
    std::unique_ptr<engine::TStrataEngine> engine_;
};

}  // namespace mainapptest
