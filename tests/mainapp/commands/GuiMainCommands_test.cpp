// The Symbol, Scale, Options and Help menus of the real program on a private X server, used as
// a new user does: the tour at the first start, the charts, the dictionary windows, the
// overviews, the wizards, the font and language settings, the manual viewer and the About box.
// The user has coded dreams of the journal's last year, so the charts show the user's bars and
// the overviews count the coded names. Each window is found by its title and photographed into
// build/test-artifacts/mainapp/.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <sstream>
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
        coding_ = CodeDemoDreams();
        StartDisplay();
    }

    // The screen once it stopped changing (two reads a moment apart agree).
    QImage Settled() const {
        QImage last;
        testsupport::WaitUntil(
            [&] {
                const QImage now = server_->Screen();
                const bool same = !now.isNull() && now == last;
                last = now;
                return same;
            },
            15000, 150);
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
            x_->Focus(main_);
            x_->Keys(keys, 120);
            const std::string window = server_->FindWindow(title, true, 20000);
            if (!window.empty()) return window;
            x_->Focus(main_);
            x_->Keys("Escape Escape Escape", 200);
        }
        return "";
    }
    // The longest horizontal run of pixels of colour inside the window: a bar of the charts'
    // user series is far longer than its legend marker.
    int LongestRun(const QImage& screen, const std::string& window, QRgb colour) const {
        const std::array<int, 4> place = Geometry(window);
        int longest = 0;
        for (int y = std::max(place[1], 0); y < std::min(place[1] + place[3], screen.height()); ++y) {
            int run = 0;
            for (int x = std::max(place[0], 0); x < std::min(place[0] + place[2], screen.width()); ++x) {
                run = (screen.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF) ? run + 1 : 0;
                longest = std::max(longest, run);
            }
        }
        return longest;
    }

    // Closes a dialog with Escape and waits until it is gone.
    void Close(const std::string& window, const std::string& title) const {
        x_->Focus(window);
        x_->Keys("Escape");
        Gone(title);
    }
    // Whether the user's ini file comes to hold text: the program writes a dialog's settings once
    // the dialog is gone, so a test that saw it go waits for them.
    bool IniComesToHold(const std::string& text) const {
        return testsupport::WaitUntil([&] { return mainapptest::ReadFile(Ini()).find(text) != std::string::npos; },
                                      10000);
    }
    void Gone(const std::string& title) const {
        EXPECT_TRUE(server_->WaitWindowGone(title, 20000)) << title << " is still open";
    }

    std::string main_;
    TDemoCoding coding_;
};

TEST_F(GuiMainCommands, TheMenusOfANewUser) {
    if (IsSkipped()) return;
    auto dravona = Start();
    // The first start shows the tour; its box switched off is written when it closes.
    const std::string tour = server_->FindWindow("^Try A Demo!$", true, 60000);
    ASSERT_NE(tour, "");
    Shot("tour");
    EXPECT_EQ(mainapptest::ReadFile(Ini()).find("[Startup]"), std::string::npos);
    x_->Focus(tour);
    x_->Keys("Tab space", 120);
    Close(tour, "^Try A Demo!$");
    main_ = WaitForNotice();
    ASSERT_NE(main_, "");
    EXPECT_TRUE(IniComesToHold("Demo=0")) << mainapptest::ReadFile(Ini());
    Shot("main");

    // F8: the charts of the coded dreams of the journal's last year; the first chart, the
    // characters' bars, draws the user's series (silver) beside the norms.
    ASSERT_FALSE(coding_.Dreams.empty());
    std::string w = Open("F8", "^Dream Charts - " + std::to_string(coding_.Year) + "$");
    ASSERT_NE(w, "");
    Shot("charts");
    EXPECT_GT(LongestRun(Settled(), w, qRgb(192, 192, 192)), 60) << "no bar of the user's series";
    Close(w, "^Dream Charts");

    // F4: the dictionary; in the system's symbols "DO" moves to DOCTOR, "DOG" to DOG.
    w = Open("F4", "^Browse Dictionary$");
    ASSERT_NE(w, "");
    // The system's "Dream Symbols" follows the user's own empty title in the title box.
    x_->ClickIn(w, 150, 78);  // the incremental search box
    x_->Keys("shift+Tab Down", 120);
    x_->ClickIn(w, 150, 78);
    x_->Type("DO", 60);
    Shot("browse-dictionary-do");
    x_->Type("G");
    Shot("browse-dictionary");
    Close(w, "^Browse Dictionary$");

    w = Open("alt+m d", "^Dictionary Titles$");
    ASSERT_NE(w, "");
    Shot("dictionary-titles");
    Close(w, "^Dictionary Titles$");

    // The character wizard stores a new character: its name, a known person, male, Finish.
    w = Open("alt+s Return Return", "^Character Wizard$");
    ASSERT_NE(w, "");
    x_->Focus(w);
    x_->Keys("Tab");
    x_->Type("Rose", 60);
    Shot("wizard-character-name");
    x_->Keys("Return");
    Shot("wizard-character-relationship");
    x_->Keys("Return");
    Shot("wizard-character-sex");
    x_->Keys("Return");
    Gone("^Character Wizard$");
    const std::string characters = "^Characters Overview - " + std::to_string(coding_.Characters + 1) + " Items$";
    w = Open("alt+s Down Return", characters);
    ASSERT_NE(w, "") << "the characters overview lists Rose beside the coded characters";
    Shot("overview-characters-rose");
    Close(w, " Items$");

    // The Scale menu: the three overviews, the social one and the four wizards.
    struct TItem {
        const char* keys;
        const char* title;
        const char* shot;
    };
    // Each overview counts the register's names of its kind.
    const std::string emotions = "^Emotions Overview - " + std::to_string(coding_.Emotions) + " Items$";
    const std::string objects = "^Objects \\(locations\\) Overview - " + std::to_string(coding_.Objects) + " Items$";
    const std::string social = "^Social Interactions Overview: " + std::to_string(coding_.Interactions) + " Items$";
    const TItem items[] = {
        {"alt+s Down Return", characters.c_str(), "overview-characters"},
        {"alt+s Down Down Return", emotions.c_str(), "overview-emotions"},
        {"alt+s Down Down Down Return", objects.c_str(), "overview-objects"},
        {"alt+s Down Down Down Down Return", social.c_str(), "overview-social"},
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
    x_->Focus(w);
    x_->Keys("Return");
    Gone("^Used Fonts$");
    EXPECT_TRUE(IniComesToHold("[Fonts]")) << mainapptest::ReadFile(Ini());
    w = Open("alt+o l", "^Languages$");
    ASSERT_NE(w, "");
    Shot("languages");
    x_->Focus(w);
    x_->Keys("Return");
    Gone("^Languages$");
    EXPECT_TRUE(IniComesToHold("[Language]")) << mainapptest::ReadFile(Ini());

    // Help: the manual viewer runs as its own program; the About box shows the acknowledgements.
    w = Open("alt+h i", "^Leafshow - Dravona Suite Manuals$");
    ASSERT_NE(w, "");
    Shot("leafshow");
    x_->Focus(w);
    x_->Keys("ctrl+q");
    Gone("^Leafshow - Dravona Suite Manuals$");
    w = Open("alt+h a", "^About$");
    ASSERT_NE(w, "");
    Shot("about");
    Close(w, "^About$");

    x_->Focus(main_);
    x_->Keys("ctrl+q");
    EXPECT_EQ(dravona->Wait(20000), 0);
}

}  // namespace
