// The journey's steps in the order a new user takes them, each in its own file under
// tests/e2e/road/. Between steps the main program runs (dravona_, its window main_) with the
// main window active and no dialog open, so a step can be tried on its own after the first run.
#pragma once

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "engine/dataset/StrataTable.h"
#include "tests/e2e/support/Journey.h"
#include "tools/datagen/DataGen.h"

namespace e2etest {

// Whether LIST (the analysis list's rows) shows ITEM in the group titled GROUP.
inline bool InGroup(const std::vector<std::string>& list, const std::string& group, const std::string& item) {
    const auto title = std::find(list.begin(), list.end(), group);
    if (title == list.end()) return false;
    for (auto row = title + 1; row != list.end() && row->empty() == false && row->back() != ':'; ++row)
        if (*row == item) return true;
    return false;
}

class TRoad : public TJourney {
public:
    using TStep = void (TRoad::*)();

    void FirstRun();       // 1: the New User Wizard and the tour; the main window shows
    void Dream();          // 2: the first dream through "Dream Properties"; a cancelled one adds nothing
    void Text();           // 3: its description typed, one word made bold
    void Theme();          // 4: advanced mode and a personal theme
    void Coding();         // 5: a character and an own emotion dragged out of the text
    void MoreEntries();    // 6: a second dream and a diary entry
    void Search();         // 7: "water" on the Journal page, then on the Dream page; both marked
    void SymbolPage();     // 8: DOG and WATER linked, "water" bold, the explanation of "dog"
    void Charts();         // 9: the user's Family bar is 100; the Emotion pie shows Happy
    void Preview();        // 10: both dreams previewed, saved and printed; Ctrl+P prints one
    void Companions();     // 11: Help Index opens the manuals; the reminder's settings and check
    void Restart();        // 12: the window moved, resized and split; it comes back so
    void BackupRestore();  // 13: backup, the journal lost, restore; the main program restarts
    void End();            // 14: the main program closes; the action log; nothing left running

    // The end of the road: the main program closes as a user closes it.
    void Leave();

protected:
    // Clicks the middle of the main window's widget at PATH ("DravonaApp/SearchEdit"), where
    // the link says it shows.
    ::testing::AssertionResult ClickWidget(const std::string& path);
    using TJourney::ClickWidget;  // a companion's widget, through its link
    // Clicks into the corner of WINDOW (an X window id) and waits until it has the keys: with no
    // window manager nothing else gives a window the focus.
    ::testing::AssertionResult Activate(const std::string& window, const std::string& what);
    // Clicks the page tab of that caption and waits until it is the current one.
    ::testing::AssertionResult ClickTab(const std::string& caption);
    // Types QUERY into the search box in place of its text and presses Enter; waits until the
    // status line's second panel shows RESULT.
    ::testing::AssertionResult SearchFor(const std::string& query, const std::string& result);
    // The main window's "<x> <y> <width> <height>", as its link answers.
    std::string MainBounds();
    // Gives WINDOW the keys by a click at X, Y inside it.
    ::testing::AssertionResult Focus(const std::string& window, int x, int y);
    // The administration program, started by the user, listing Robin: its link; WINDOW its main
    // window, PROCESS the program.
    testsupport::TProgramLink& StartSupervisor(std::string& window, testsupport::TChildProcess*& process);
    // Once the administration program's windows are painted and drawn.
    ::testing::AssertionResult Painted(testsupport::TProgramLink& supervisor);
    // OK to the administration program's message box over WINDOW.
    ::testing::AssertionResult AnswerBox(testsupport::TProgramLink& supervisor, const std::string& window);
    // PATH typed into the administration program's file dialog TITLE.
    ::testing::AssertionResult ChooseFile(testsupport::TProgramLink& program, const std::string& title,
                                          const std::string& path);
    // PATH given to the question a print to a file asks ("Print to File"), which then closes.
    ::testing::AssertionResult PrintFile(const std::string& path);

    // ---- hands and eyes for the steps: where things show, through the link ----

    // The screen rectangle in a link answer's field FIELD ("<x> <y> <width> <height>").
    static bool ParseRect(const std::string& answer, size_t field, int& x, int& y, int& w, int& h) {
        const std::vector<std::string> fields = Fields(answer);
        if (fields.size() <= field) return false;
        std::istringstream rect(fields[field]);
        return static_cast<bool>(rect >> x >> y >> w >> h) && w > 0 && h > 0;
    }
    // Ticks the check box or radio button at PATH where a user does: on its box (a click on the
    // empty rest of a wide row does nothing).
    ::testing::AssertionResult ClickBox(const std::string& path) {
        int x = 0, y = 0, w = 0, h = 0;
        const std::string answer = Ask("widget " + path);
        if (!ParseRect(answer, 2, x, y, w, h)) return x_->Fail("\"" + path + "\" does not show: " + answer);
        x_->Click(x + std::min(8, w / 2), y + h / 2);
        return ::testing::AssertionSuccess();
    }
    // Where TEXT shows in the widget at PATH (a word of an editor, a row of a list, a caption).
    ::testing::AssertionResult Where(const std::string& path, const std::string& text, int& x, int& y, int& w,
                                     int& h) {
        const std::string answer = Ask("where " + path + "\t" + text);
        if (!ParseRect(answer, 1, x, y, w, h)) return x_->Fail("\"" + text + "\" does not show in " + path + ": " + answer);
        return ::testing::AssertionSuccess();
    }
    // Clicks (COUNT times) the middle of TEXT where it shows in the widget at PATH.
    ::testing::AssertionResult ClickOn(const std::string& path, const std::string& text, int button = 1, int count = 1) {
        int x = 0, y = 0, w = 0, h = 0;
        if (auto found = Where(path, text, x, y, w, h); !found) return found;
        x_->Click(x + w / 2, y + h / 2, button, count);
        return ::testing::AssertionSuccess();
    }
    // The text the widget at PATH shows ("" when it does not show).
    std::string TextOf(const std::string& path) {
        const std::vector<std::string> fields = Fields(Ask("widget " + path));
        return fields.size() > 4 ? fields[4] : "";
    }
    // Waits until the widget at PATH shows TEXT.
    ::testing::AssertionResult WaitText(const std::string& path, const std::string& text, int timeoutMs = 30000) {
        return x_->WaitFor("\"" + text + "\" in " + path, [&] { return TextOf(path) == text; }, timeoutMs);
    }
    // The main window's entry-count text, without the blank the panel puts in front of it.
    std::string HelpText() {
        const std::string text = TextOf("DravonaApp/HelpPanel");
        return text.rfind(' ', 0) == 0 ? text.substr(1) : text;
    }
    ::testing::AssertionResult WaitHelpText(const std::string& text) {
        return x_->WaitFor("\"" + text + "\" in the status bar", [&] { return HelpText() == text; });
    }
    // The main program's window titled TITLE shows and takes the keys (there is no window
    // manager: a click into its corner gives it the focus).
    ::testing::AssertionResult Focus(const std::string& title, std::string& window) {
        if (auto shown = WaitWindow(title, window); !shown) return shown;
        x_->ClickIn(window, 3, 3);
        return x_->WaitFor("\"" + title + "\" to take the keys", [&] { return x_->HasFocus(window); });
    }
    // Waits until no window titled TITLE shows.
    ::testing::AssertionResult WaitGone(const std::string& title) {
        return x_->WaitFor("\"" + title + "\" to close", [&] { return x_->VisibleWindow("^" + title + "$").empty(); });
    }
    // The main window takes the keys (again, after a dialog): a click on its status text, which
    // moves no focus inside the window.
    ::testing::AssertionResult BackToMain() {
        if (auto clicked = ClickWidget("DravonaApp/HelpPanel"); !clicked) return clicked;
        return x_->WaitFor("the main window to take the keys", [&] { return x_->HasFocus(main_); });
    }

    // The rows of the user's table FOLDER/NAME ("Journal", "Journal.DAT"), each as the texts of
    // FIELDS, read beside the running program without changing anything.
    std::vector<std::vector<std::string>> Rows(const std::string& folder, const std::string& name,
                                               const std::vector<std::string>& fields) {
        engine::TStrataTable table(nullptr);
        table.SetDatabaseName(Users() + "Robin/" + folder);
        table.SetTableName(name);
        table.SetReadOnly(true);
        table.Open();
        std::vector<std::vector<std::string>> rows;
        for (table.First(); !table.Eof(); table.Next()) {
            std::vector<std::string> row;
            for (const std::string& field : fields) row.push_back(table.FieldByName(field)->AsString());
            rows.push_back(row);
        }
        table.Close();
        return rows;
    }

    // For a test that starts on a user of its own instead of the road's first run: screens go to
    // test-artifacts/ARTIFACTS, and the user "Robin" with the demo dreams, the tour seen, is made
    // in the program folder; answers the user's folder.
    std::string MakeDemoUser(const std::string& artifacts) {
        x_ = std::make_unique<testsupport::TXDriver>(*server_, std::string(DRAVONA_DIST_DIR) + "/../test-artifacts/" +
                                                                  artifacts);
        EXPECT_EQ(::mkdir(Users().c_str(), 0700), 0);
        datagen::TNewUserOptions options;
        options.EntriesFile = std::string(DRAVONA_SOURCE_DIR) + "/data/demo/entries.txt";
        options.Dist = Program();
        options.TourSeen = true;
        return datagen::CreateUser(Users(), "Robin", options);
    }

    // Selects WORD in the description editor and drags it with the right button onto the
    // analysis list's group GROUP (Coding.cpp).
    ::testing::AssertionResult DragWordOnto(const std::string& word, const std::string& group);

    testsupport::TChildProcess* dravona_ = nullptr;
    std::string main_;  // the main window's id
};

}  // namespace e2etest
