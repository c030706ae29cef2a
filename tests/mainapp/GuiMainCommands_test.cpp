// The Symbol, Scale, Options and Help menus of the real program on a private X server, used as
// a new user does: the tour at the first start, the charts, the dictionary windows, the
// overviews, the wizards, the font and language settings, the manual viewer and the About box.
// Each window is found by its title and photographed into build/test-artifacts/mainapp/.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>

#include <chrono>
#include <string>
#include <thread>

#include "tests/mainapp/support/DravonaProgramTest.h"

namespace {

class GuiMainCommands : public mainapptest::TDravonaProgramTest {
protected:
    GuiMainCommands() : TDravonaProgramTest("dravona-commands") {}
    void SetUp() override {
        MakeProgramFolder(true);  // the user has not seen the tour yet
        if (IsSkipped()) return;
        StartDisplay();
    }

    // The screen once it stopped changing (two reads a moment apart agree).
    QImage Settled() const {
        QImage last = server_->Screen();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            QImage now = server_->Screen();
            if (!now.isNull() && now == last) return now;
            last = now;
        }
        return last;
    }
    void Shot(const std::string& name) const {
        const std::string artifacts = std::string(DRAVONA_DIST_DIR) + "/../test-artifacts/mainapp";
        QDir().mkpath(QString::fromStdString(artifacts));
        Settled().save(QString::fromStdString(artifacts + "/GuiMainCommands-" + name + ".png"));
    }
    // Focuses the main window and sends it the keys; answers the window whose title matches. On
    // a loaded machine a menu may open after the next key went by: the menus are closed and the
    // keys sent once more.
    std::string Open(const std::string& keys, const std::string& title) const {
        for (int attempt = 0; attempt < 2; ++attempt) {
            Xdo("windowfocus --sync " + main_);
            Xdo("key --delay 120 " + keys);
            const std::string window = server_->FindWindow(title, true, 20000);
            if (!window.empty()) return window;
            Xdo("windowfocus --sync " + main_);
            Xdo("key --delay 200 Escape Escape Escape");
        }
        return "";
    }
    // Closes a dialog with Escape and waits until it is gone.
    void Close(const std::string& window, const std::string& title) const {
        Xdo("windowfocus --sync " + window);
        Xdo("key Escape");
        Gone(title);
    }
    void Gone(const std::string& title) const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!server_->FindWindow(title, true, 0).empty() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(server_->FindWindow(title, true, 0), "") << title << " is still open";
    }

    std::string main_;
};

TEST_F(GuiMainCommands, TheMenusOfANewUser) {
    if (IsSkipped()) return;
    auto dravona = Start();
    // The first start shows the tour; its box switched off is written when it closes.
    const std::string tour = server_->FindWindow("^Try A Demo!$", true, 60000);
    ASSERT_NE(tour, "");
    Shot("tour");
    EXPECT_EQ(mainapptest::ReadFile(Ini()).find("[Startup]"), std::string::npos);
    Xdo("windowfocus --sync " + tour);
    Xdo("key --delay 120 Tab space");
    Close(tour, "^Try A Demo!$");
    main_ = WaitForNotice();
    ASSERT_NE(main_, "");
    EXPECT_NE(mainapptest::ReadFile(Ini()).find("Demo=0"), std::string::npos) << mainapptest::ReadFile(Ini());
    Shot("main");

    // F8: the charts of the demo dreams.
    std::string w = Open("F8", "^Dream Charts");
    ASSERT_NE(w, "");
    Shot("charts");
    Close(w, "^Dream Charts");

    // F4: the dictionary; in the system's symbols "DO" moves to DOCTOR, "DOG" to DOG.
    w = Open("F4", "^Browse Dictionary$");
    ASSERT_NE(w, "");
    // The system's "Dream Symbols" follows the user's own empty title in the title box.
    Xdo("mousemove --window " + w + " 150 78 click 1");  // the incremental search box
    Xdo("key --delay 120 shift+Tab Down");
    Xdo("mousemove --window " + w + " 150 78 click 1");
    Xdo("type --delay 60 DO");
    Shot("browse-dictionary-do");
    Xdo("type G");
    Shot("browse-dictionary");
    Close(w, "^Browse Dictionary$");

    w = Open("alt+m d", "^Dictionary Titles$");
    ASSERT_NE(w, "");
    Shot("dictionary-titles");
    Close(w, "^Dictionary Titles$");

    // The character wizard stores a new character: its name, a known person, male, Finish.
    w = Open("alt+s Return Return", "^Character Wizard$");
    ASSERT_NE(w, "");
    Xdo("windowfocus --sync " + w);
    Xdo("key Tab");
    Xdo("type --delay 60 Rose");
    Shot("wizard-character-name");
    Xdo("key Return");
    Shot("wizard-character-relationship");
    Xdo("key Return");
    Shot("wizard-character-sex");
    Xdo("key Return");
    Gone("^Character Wizard$");
    w = Open("alt+s Down Return", " 1 Items$");
    ASSERT_NE(w, "") << "the characters overview lists Rose";
    Shot("overview-characters-rose");
    Close(w, " Items$");

    // The Scale menu: the three overviews, the social one and the four wizards.
    struct TItem {
        const char* keys;
        const char* title;
        const char* shot;
    };
    const TItem items[] = {
        {"alt+s Down Return", " Items$", "overview-characters"},
        {"alt+s Down Down Return", " Items$", "overview-emotions"},
        {"alt+s Down Down Down Return", " Items$", "overview-objects"},
        {"alt+s Down Down Down Down Return", "^Social Interactions Overview", "overview-social"},
        {"alt+s Return Return", "^Character Wizard$", "wizard-character"},
        {"alt+s Return Down Return", "^Emotion Wizard$", "wizard-emotion"},
        {"alt+s Return Down Down Return", "^Object Wizard$", "wizard-object"},
        {"alt+s Return Down Down Down Return", "^Social Interactions Wizard$", "wizard-social"},
    };
    for (const TItem& item : items) {
        SCOPED_TRACE(item.shot);
        w = Open(item.keys, item.title);
        ASSERT_NE(w, "");
        Shot(item.shot);
        Close(w, item.title);
    }

    // Options: fonts and languages, each confirmed with OK.
    w = Open("alt+o f", "^Used Fonts$");
    ASSERT_NE(w, "");
    Shot("fonts");
    Xdo("windowfocus --sync " + w);
    Xdo("key Return");
    Gone("^Used Fonts$");
    EXPECT_NE(mainapptest::ReadFile(Ini()).find("[Fonts]"), std::string::npos);
    w = Open("alt+o l", "^Languages$");
    ASSERT_NE(w, "");
    Shot("languages");
    Xdo("windowfocus --sync " + w);
    Xdo("key Return");
    Gone("^Languages$");
    EXPECT_NE(mainapptest::ReadFile(Ini()).find("[Language]"), std::string::npos);

    // Help: the manual viewer runs as its own program; the About box shows the acknowledgements.
    w = Open("alt+h i", "^Leafshow - Dravona Suite Manuals$");
    ASSERT_NE(w, "");
    Shot("leafshow");
    Xdo("windowfocus --sync " + w);
    Xdo("key ctrl+q");
    Gone("^Leafshow - Dravona Suite Manuals$");
    w = Open("alt+h a", "^About$");
    ASSERT_NE(w, "");
    Shot("about");
    Close(w, "^About$");

    Xdo("windowfocus --sync " + main_);
    Xdo("key ctrl+q");
    EXPECT_EQ(dravona->Wait(20000), 0);
}

}  // namespace
