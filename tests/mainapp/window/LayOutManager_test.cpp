// The layout keeper over a fake window: what it reads and applies, what it writes (compared with
// literal ini files), when it switches between the normal and the maximised layout, and the
// diagnostic lines it sends to the action log's listener.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "journal/PondLog.h"
#include "mainapp/window/LayOutManager.h"
#include "platform/core/settings/IniFile.h"
#include "tests/support/FileFaults.h"
#include "tests/support/TempFolder.h"

namespace {

using mainapp::TLayoutPart;
using mainapp::TLayoutWindowState;
using mainapp::TLayOutManager;
using P = TLayoutPart;
using S = TLayoutWindowState;

// A window whose panes behave like the real one: each splitter stands at the size of the pane
// before it; setting the pane after it moves the splitter. Sizes are clamped at 0.
class TFakeWindow : public mainapp::ILayoutGeometry {
public:
    S state = S::Normal;
    // Nothing recomputes one size from another: a test that changes clientHeight must set
    // mainNotebook too, as 620 - 30 - 20 = 570 for the maximised window.
    int clientHeight = 420, toolbar = 30, status = 20, handle = 4;
    int mainNotebook = 370;   // client - toolbar - status
    int dreamTitle = 140;     // HorzDescriptionSplitter's top
    // The two list widths and diaryList are pane widths, while tocTop, dictTop and dayTop are tops
    // of splitters. Together with dreamTitle they are the seven values that Layout() returns.
    int descriptionLists = 150, notesList = 124, tocTop = 120, dictTop = 230, dayTop = 140, diaryList = 124;

    // What the title pane and its splitter leave of the main notebook, at first 370 - 140 - 4 =
    // 226. It shrinks as dreamTitle grows, so it is worked out on each call and not stored.
    int DreamNotebook() const { return mainNotebook - dreamTitle - handle; }

    S WindowState() const override { return state; }
    int ClientHeight() const override { return clientHeight; }
    int ScreenHeight() const override { return 600; }
    int Top(P part) const override {
        switch (part) {
            case P::HorzDescriptionSplitter: return dreamTitle;
            case P::TocSplitter: return tocTop;
            case P::DictSplitter: return dictTop;
            case P::DaySplitter: return dayTop;
            default: return 0;
        }
    }
    // A vertical splitter's left edge is the width of the list before it, so both read the same
    // field and cannot disagree.
    int Left(P part) const override {
        switch (part) {
            case P::AnalysisSplitter: return notesList;
            case P::DiaryTocSplitter: return diaryList;
            default: return 0;
        }
    }
    int Width(P part) const override {
        switch (part) {
            case P::DescriptionListsPanel: return descriptionLists;
            case P::NotesListPanel: return notesList;
            case P::DiaryPanel: return diaryList;
            default: return 0;
        }
    }
    int Height(P part) const override {
        switch (part) {
            case P::Toolbar: return toolbar;
            case P::StatusPanel: return status;
            case P::MainNotebook: return mainNotebook;
            case P::DreamNotebook: return DreamNotebook();
            case P::DreamTitlePanel: return dreamTitle;
            case P::HorzDescriptionSplitter:
            case P::TocSplitter:
            case P::DictSplitter:
            case P::DaySplitter: return handle;
            default: return 0;
        }
    }
    // Parts other than these three are ignored without an error, so a width set on the wrong pane
    // shows up only as an unchanged Layout().
    void SetWidth(P part, int value) override {
        value = std::max(value, 0);
        if (part == P::DescriptionListsPanel) descriptionLists = value;
        if (part == P::NotesListPanel) notesList = value;
        if (part == P::DiaryPanel) diaryList = value;
    }
    // The exercise panel and MorveViewer lie below their splitters, so their height is turned into
    // a splitter top by subtraction. With dreamTitle at 100 the dream notebook is 266 high, and an
    // exercise panel of 202 puts tocTop at 266 - 202 - 4 = 60. The title pane and the diary grid
    // lie above theirs, so there the height is the top itself.
    void SetHeight(P part, int value) override {
        value = std::max(value, 0);
        if (part == P::DreamTitlePanel) dreamTitle = value;
        if (part == P::ExcercisePanel) tocTop = std::max(DreamNotebook() - value - handle, 0);
        if (part == P::MorveViewer) dictTop = std::max(mainNotebook - value - handle, 0);
        if (part == P::DiaryGrid) dayTop = value;
    }
    // The seven values in the keeper's key order.
    std::vector<int> Layout() const { return {dreamTitle, descriptionLists, notesList, tocTop, dictTop, dayTop, diaryList}; }
};

// A listener named in the fixture's "Dravona.cfg"; Lines() ends the log and reads what came.
class TLogListener {
public:
    // The order matters: the configuration must name the socket, and the socket must be listening,
    // before the log is constructed from that configuration. A connection made from then on waits
    // in the backlog until Lines() accepts it.
    explicit TLogListener(const testsupport::TTempFolder& folder) {
        const std::string socket = folder.path + "pond.sock";
        folder.Write("Dravona.cfg", "[Diagnostics]\r\nLogServer=" + socket + "\r\n");
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The address was zeroed above and one byte is held back, so the copied path stays
        // null-terminated.
        std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(fd_, 1);
        log = std::make_unique<journal::TPondLog>(folder.path + "Dravona.cfg");
    }
    ~TLogListener() { ::close(fd_); }
    // The log is destroyed first so that its end of the connection closes and the read loop meets
    // end of file instead of waiting for more. It works once per listener, since a second accept
    // would find no new connection, and nothing may log through the destroyed object afterwards.
    std::vector<std::string> Lines() {
        log.reset();
        const int client = ::accept(fd_, nullptr, nullptr);
        std::string text;
        char buffer[4096];
        // A stream socket can cut the text at any byte, so all of it is gathered before it is
        // split into lines.
        for (ssize_t n; (n = ::read(client, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
        ::close(client);
        std::vector<std::string> lines;
        std::istringstream in(text);
        // An empty line stays in the result as an empty string, which the expected lists rely on.
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    std::unique_ptr<journal::TPondLog> log;

private:
    int fd_ = -1;
};

// Builds the literal text of one ini section. Key i takes v[i], in the order of
// TFakeWindow::Layout(), so a layout's values can be passed straight in; v may hold at most as
// many values as there are keys. The text ends after the last pair, without a blank line.
std::string Section(const char* name, const std::vector<int>& v) {
    const char* const keys[] = {"HorzDescriptionSplitter", "ScalesListWidth", "AnalysisSplitter", "ExercisesSplitter",
                                "DictionarySplitter", "HorzDiarySplitter", "VertDiarySplitter"};
    std::string text = std::string("[") + name + "]\r\n";
    for (size_t i = 0; i < v.size(); ++i) text += std::string(keys[i]) + "=" + std::to_string(v[i]) + "\r\n";
    return text;
}

// Each test gets its own folder, window and log, so no ini file or pane position carries over from
// one test to the next.
class LayOutManager : public ::testing::Test {
protected:
    std::string Ini() const { return folder.path + "Dravona.ini"; }
    testsupport::TTempFolder folder{"dravona-layout"};
    TFakeWindow window;
    // Its configuration file does not exist, so there is no LogServer entry to name a listener.
    journal::TPondLog silent{"/nonexistent/Dravona.cfg"};
};

// With no ini file, the expected layout equals the fake's starting sizes. The save must then write
// all seven keys, including those that nobody changed.
TEST_F(LayOutManager, FirstRunKeepsTheDesignedSplittersAndGivesTheListsTheirWidths) {
    TLayOutManager keeper(window, silent, Ini());
    keeper.RestoreSplitters();
    EXPECT_EQ(window.Layout(), (std::vector<int>{140, 150, 124, 120, 230, 140, 124}));
    EXPECT_EQ(keeper.AnalysisListWidth, 124);
    EXPECT_EQ(keeper.LastExerciseSplitt(), 120);
    keeper.SaveSplitters();
    EXPECT_EQ(folder.Read("Dravona.ini"), Section("Normal Layout", {140, 150, 124, 120, 230, 140, 124}));
}

TEST_F(LayOutManager, EachSectionRoundTrips) {
    for (const S state : {S::Normal, S::Maximized}) {
        const char* name = state == S::Normal ? "Normal Layout" : "Maximized Layout";
        SCOPED_TRACE(name);
        const std::string stored = Section(name, {100, 180, 90, 60, 200, 110, 95});
        // The unrelated section in front shows that the keys are looked up under the layout's own
        // section and not simply at the top of the file.
        folder.Write("Dravona.ini", "[Other]\r\nKept=1\r\n" + stored);
        TFakeWindow w;
        w.state = state;
        TLayOutManager keeper(w, silent, Ini());
        keeper.SetWindowState(state);
        keeper.RestoreSplitters();
        // Every stored value differs from the fake's starting one, so a key that was not applied
        // would be noticed.
        EXPECT_EQ(w.Layout(), (std::vector<int>{100, 180, 90, 60, 200, 110, 95}));
        // The file is emptied so that the text compared next can only come from the save, not from
        // what was stored before.
        folder.Write("Dravona.ini", "");
        keeper.SaveSplitters();
        EXPECT_EQ(folder.Read("Dravona.ini"), stored);
    }
}

// Each case stores a single key, or none, and checks the one pane that key governs. The pane is
// named by a pointer to a member of the fake, so one loop serves them all.
TEST_F(LayOutManager, BadValuesTakeTheRules) {
    struct TCase {
        const char* key;
        const char* value;  // nullptr: the key is missing
        int expected;       // the pane it sets
        int TFakeWindow::*pane;
    };
    // For the analysis list a number below 1 gives 150, but text that is no number gives 124, so
    // the two kinds of bad value are kept apart. A number with trailing letters counts as
    // unreadable: "9x" leaves the diary splitter at 140 and does not become 9.
    const TCase cases[] = {
        {"AnalysisSplitter", "0", 150, &TFakeWindow::notesList},
        {"AnalysisSplitter", "-5", 150, &TFakeWindow::notesList},
        {"AnalysisSplitter", "1", 1, &TFakeWindow::notesList},
        {"AnalysisSplitter", "wide", 124, &TFakeWindow::notesList},
        {"VertDiarySplitter", "0", 150, &TFakeWindow::diaryList},
        {"VertDiarySplitter", "-5", 150, &TFakeWindow::diaryList},
        {"VertDiarySplitter", "1", 1, &TFakeWindow::diaryList},
        {"ScalesListWidth", nullptr, 150, &TFakeWindow::descriptionLists},
        {"ScalesListWidth", "x", 150, &TFakeWindow::descriptionLists},
        {"ExercisesSplitter", "2", 120, &TFakeWindow::tocTop},  // below 3: the current position
        {"ExercisesSplitter", "-1", 120, &TFakeWindow::tocTop},
        {"ExercisesSplitter", "3", 3, &TFakeWindow::tocTop},
        {"ExercisesSplitter", "", 120, &TFakeWindow::tocTop},
        {"DictionarySplitter", "", 230, &TFakeWindow::dictTop},
        {"HorzDescriptionSplitter", "abc", 140, &TFakeWindow::dreamTitle},
        {"HorzDiarySplitter", "9x", 140, &TFakeWindow::dayTop},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + (c.value ? c.value : "(missing)"));
        folder.Write("Dravona.ini", c.value ? std::string("[Normal Layout]\r\n") + c.key + "=" + c.value + "\r\n" : "");
        TFakeWindow w;
        TLayOutManager keeper(w, silent, Ini());
        keeper.RestoreSplitters();
        EXPECT_EQ(w.*c.pane, c.expected);
    }
    // An exercise splitter below 3 is remembered at the current position too.
    folder.Write("Dravona.ini", "[Normal Layout]\r\nExercisesSplitter=2\r\n");
    // The cases above moved only their own windows, so this one still has its exercise splitter at
    // 120.
    TLayOutManager keeper(window, silent, Ini());
    keeper.RestoreSplitters();
    EXPECT_EQ(keeper.LastExerciseSplitt(), 120);
}

TEST_F(LayOutManager, MaximisingAndRestoringSwitchSectionsMinimisingNever) {
    folder.Write("Dravona.ini", Section("Maximized Layout", {200, 250, 180, 150, 400, 300, 200}));
    TLayOutManager keeper(window, silent, Ini());
    keeper.RestoreSplitters();
    // Only the remembered value changes; the fake's dictTop stays at 230. The normal section saved
    // later holds 210, which shows that saving takes the remembered values and does not measure
    // the window.
    keeper.SetLastDictSplitt(210);
    window.state = S::Minimized;
    EXPECT_FALSE(keeper.StateChanged());
    // Coming back from minimised is no change either, because the keeper went on holding Normal
    // meanwhile.
    window.state = S::Normal;
    EXPECT_FALSE(keeper.StateChanged());

    window.state = S::Maximized;
    // The window must have its new size before the switch applies the stored layout. In a notebook
    // of 370 the fake can put dictTop no lower than 370 - 0 - 4 = 366, so the stored 400 would not
    // fit.
    window.clientHeight = 620;
    window.mainNotebook = 570;
    ASSERT_TRUE(keeper.StateChanged());
    keeper.SwitchNormalMaximized();
    EXPECT_EQ(keeper.WindowState(), S::Maximized);
    EXPECT_EQ(window.Layout(), (std::vector<int>{200, 250, 180, 150, 400, 300, 200}));
    const std::string normal = Section("Normal Layout", {140, 150, 124, 120, 210, 140, 124});
    // The switch saves the layout being left, so the normal section is added after a blank line,
    // while the maximised one is read and stays as it was.
    EXPECT_EQ(folder.Read("Dravona.ini"), Section("Maximized Layout", {200, 250, 180, 150, 400, 300, 200}) + "\r\n" + normal);
    window.state = S::Minimized;
    EXPECT_FALSE(keeper.StateChanged());

    // Back to normal: the maximised layout is saved, the normal one applied.
    window.tocTop = 170;
    // Moving the fake's field tells the keeper nothing, so a dragged splitter takes both steps:
    // the new position and this call. The 170 then appears in the saved maximised section.
    keeper.SetLastExerciseSplitt(170);
    window.state = S::Normal;
    window.clientHeight = 420;
    window.mainNotebook = 370;
    ASSERT_TRUE(keeper.StateChanged());
    keeper.SwitchNormalMaximized();
    EXPECT_EQ(keeper.WindowState(), S::Normal);
    EXPECT_EQ(window.Layout(), (std::vector<int>{140, 150, 124, 120, 210, 140, 124}));
    EXPECT_EQ(folder.Read("Dravona.ini"), Section("Maximized Layout", {200, 250, 180, 170, 400, 300, 200}) + "\r\n" + normal);
}

// Minimised is not taken over as a layout state: the keeper stays at Normal, so the later
// maximising still counts as a change.
TEST_F(LayOutManager, AWindowStartedMinimisedSwitchesWhenMaximised) {
    TLayOutManager keeper(window, silent, Ini());
    window.state = S::Minimized;
    keeper.SetWindowState(window.WindowState());
    EXPECT_EQ(keeper.WindowState(), S::Normal);
    keeper.RestoreSplitters();
    window.state = S::Maximized;
    ASSERT_TRUE(keeper.StateChanged());
    keeper.SwitchNormalMaximized();
    EXPECT_EQ(keeper.SectionName(), "Maximized Layout");
    // A close while maximised writes the maximised section and leaves the normal one.
    keeper.SetLastHorzDescSplitt(99);
    // At this point the file holds the normal section written by the switch. Comparing it as a
    // prefix of the later text proves that the second save only added to it.
    const std::string before = folder.Read("Dravona.ini");
    keeper.SaveSplitters();
    const std::string after = folder.Read("Dravona.ini");
    EXPECT_NE(after.find("[Maximized Layout]\r\nHorzDescriptionSplitter=99\r\n"), std::string::npos) << after;
    EXPECT_EQ(after.substr(0, before.size()), before);
}

TEST_F(LayOutManager, AFailedWriteReachesTheCallerAndLeavesTheFile) {
    const std::string stored = Section("Normal Layout", {100, 180, 90, 60, 200, 110, 95});
    folder.Write("Dravona.ini", stored);
    TLayOutManager keeper(window, silent, Ini());
    // The changed value makes a successful save differ from the stored text, so the final
    // comparison would reveal one.
    keeper.SetLastHorzDescSplitt(50);
    // Set up only after the stored file is written, so that the failing write is the keeper's and
    // not the test's own.
    const platform::TFileFaultScope fullDisk(testsupport::ShortWriteAt(1));
    EXPECT_THROW(keeper.SaveSplitters(), std::exception);
    EXPECT_EQ(folder.Read("Dravona.ini"), stored);
}

TEST_F(LayOutManager, ReportsChangesReadsAndWritesToTheListener) {
    folder.Write("Dravona.ini", Section("Normal Layout", {100, 180, 90, 60, 200, 110, 95}));
    TLogListener listener(folder);
    // Stops the test here if the log is not connected, since Lines() would otherwise wait in
    // accept without end.
    ASSERT_TRUE(listener.log->Enabled());
    TLayOutManager keeper(window, *listener.log, Ini());
    // Logged at once as a change to 210, but the restore that follows reads 200 from the file, and
    // the later lines report 200.
    keeper.SetLastDictSplitt(210);
    keeper.RestoreSplitters();
    keeper.SaveSplitters();
    window.state = S::Maximized;
    // There is no maximised section yet, so the list width falls back to 150 while the splitters
    // keep their current 100, 60 and 200. The expected lines also fix the order: the old layout is
    // written before the new one is read.
    keeper.SwitchNormalMaximized();
    const std::vector<std::string> expected = {
        "LastDictSplitt changed to: 210",
        "Screenheight: 600", "", "Reading Normal Layout", "MainNotebook.height = 370", "Expected height = 370",
        "HorzDescriptionSplitter: 100", "ScalesListWidth: 180", "ExerciseSplitt: 60", "DictSplitt: 200",
        "", "Writing Normal Layout", "HorzDescriptionSplitter: 100", "ScalesListWidth: 180", "ExerciseSplitt: 60",
        "DictSplitt: 200",
        "SwitchNormalMaximized", "", "Writing Normal Layout", "HorzDescriptionSplitter: 100", "ScalesListWidth: 180",
        "ExerciseSplitt: 60", "DictSplitt: 200",
        // maximised: client 420 - tool bar 30 - status 20
        "Screenheight: 600", "", "Reading Maximized Layout", "MainNotebook.height = 370", "Expected height = 370",
        "HorzDescriptionSplitter: 100", "ScalesListWidth: 150", "ExerciseSplitt: 60", "DictSplitt: 200"};
    // Must come last, because it destroys the log that the keeper was given.
    EXPECT_EQ(listener.Lines(), expected);
}

}  // namespace
