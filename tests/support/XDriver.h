#pragma once
// Drives real programs on a private X server as a user would: every key, text, click and drag goes
// through the X server (xdotool), the screen is saved as PNG files, and every wait has a timeout.
// A wait that times out fails naming what it waited for, leaves FAILED-NN.png and FAILED-NN.txt
// (the visible windows) in the artifacts folder, and ends every program the driver was told of,
// with the programs those started, so nothing outlives the test. No retries.

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>

#include <sys/types.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/XServer.h"

namespace testsupport {

// Where a test program's widgets sit on the screen, as it reports them in lines
// "KIND NAME X Y" (KIND "at" unless a test names more).
class TPlaces {
public:
    // Keeps the place LINE reports when it starts with one of KINDS; whether it did.
    bool Note(const std::string& line, std::initializer_list<const char*> kinds = {"at"}) {
        std::istringstream in(line);
        std::string kind, name;
        in >> kind;
        for (const char* wanted : kinds)
            if (kind == wanted) {
                in >> name;
                in >> places_[name].first >> places_[name].second;
                return true;
            }
        return false;
    }
    void Set(const std::string& name, int x, int y) { places_[name] = {x, y}; }
    bool Has(const std::string& name) const { return places_.count(name) == 1; }
    // REQUIRES: Has(name).
    const std::pair<int, int>& At(const std::string& name) const { return places_.at(name); }
    void Clear() { places_.clear(); }

private:
    std::map<std::string, std::pair<int, int>> places_;
};

class TXDriver {
public:
    // REQUIRES: SERVER runs (its Display() is not empty) and outlives the driver. Screens go to
    // ARTIFACTS (made when missing).
    TXDriver(const TXServer& server, std::string artifacts) : server_(server), artifacts_(std::move(artifacts)) {
        if (!artifacts_.empty() && artifacts_.back() != '/') artifacts_ += '/';
        QDir().mkpath(QString::fromStdString(artifacts_));
    }
    TXDriver(const TXDriver&) = delete;
    TXDriver& operator=(const TXDriver&) = delete;

    // xdotool with ARGUMENTS on the driver's display; its standard output.
    std::string Xdotool(const std::string& arguments) const { return server_.Xdotool(arguments); }
    // Gives WINDOW (an id as xdotool prints it) the keyboard and returns once the X server has.
    void Focus(const std::string& window) const { Xdotool("windowfocus --sync " + window); }
    // Raises WINDOW and makes it the active one, as a window manager would on a click, and
    // returns once it is.
    void Activate(const std::string& window) const { Xdotool("windowactivate --sync " + window); }
    // Presses KEYS, key names as xdotool knows them, blank-separated ("ctrl+n", "Escape",
    // "Return"), DELAYMS apart, into the window that has the keyboard.
    void Keys(const std::string& keys, int delayMs = 30) const {
        Xdotool("key --delay " + std::to_string(delayMs) + " " + keys);
    }
    // Sends KEYS to WINDOW itself, whether it has the keyboard or not.
    void KeysTo(const std::string& window, const std::string& keys) const {
        Xdotool("key --window " + window + " " + keys);
    }
    // Types TEXT (UTF-8) into the window that has the keyboard, a character every DELAYMS.
    void Type(const std::string& text, int delayMs = 20) const {
        Xdotool("type --delay " + std::to_string(delayMs) + " " + Quoted(text));
    }
    // Types TEXT (UTF-8) into WINDOW itself, whether it has the keyboard or not.
    void TypeTo(const std::string& window, const std::string& text, int delayMs = 20) const {
        Xdotool("type --window " + window + " --delay " + std::to_string(delayMs) + " " + Quoted(text));
    }
    // Moves the pointer to X, Y of the screen and returns once it is there.
    void MoveTo(int x, int y) const { Xdotool("mousemove --sync " + std::to_string(x) + " " + std::to_string(y)); }
    // Moves the pointer to X, Y of WINDOW, wherever the window sits.
    void MoveIn(const std::string& window, int x, int y) const {
        Xdotool("mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y));
    }
    // Clicks BUTTON COUNT times, DELAYMS apart, where the pointer is.
    void ClickHere(int button = 1, int count = 1, int delayMs = 80) const {
        Xdotool("click --repeat " + std::to_string(count) + " --delay " + std::to_string(delayMs) + " " +
                std::to_string(button));
    }
    // Whether WINDOW is the one the X server gives the keys to now.
    bool HasFocus(const std::string& window) const { return Xdotool("getwindowfocus") == window + "\n"; }
    // Puts WINDOW at X, Y of the screen in WIDTH x HEIGHT, as a window manager would when the user
    // drags its frame.
    void Place(const std::string& window, int x, int y, int width, int height) const {
        Xdotool("windowmove " + window + " " + std::to_string(x) + " " + std::to_string(y) + " windowsize " + window +
                " " + std::to_string(width) + " " + std::to_string(height));
    }
    // Holds BUTTON down where the pointer is, and lets it go.
    void PressButton(int button = 1) const { Xdotool("mousedown " + std::to_string(button)); }
    void ReleaseButton(int button = 1) const { Xdotool("mouseup " + std::to_string(button)); }
    void Click(int x, int y, int button = 1, int count = 1) const {
        Xdotool("mousemove " + std::to_string(x) + " " + std::to_string(y) + " click --repeat " +
                std::to_string(count) + " --delay 80 " + std::to_string(button));
    }
    // Clicks BUTTON at X, Y of WINDOW (an id as xdotool prints it), wherever the window sits.
    void ClickIn(const std::string& window, int x, int y, int button = 1) const {
        Xdotool("mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y) + " click " +
                std::to_string(button));
    }
    // Clicks the place called NAME; a failure of the test when PLACES has none.
    void Click(const TPlaces& places, const std::string& name) const {
        if (!places.Has(name)) {
            ADD_FAILURE() << "the program reported no place called " << name;
            return;
        }
        Click(places.At(name).first, places.At(name).second);
    }
    // Presses BUTTON at FROM, moves to TO in STEPS moves (a drag starts only after the pointer
    // has travelled a little), and releases it there.
    void Drag(int fromX, int fromY, int toX, int toY, int button = 3, int steps = 10) const {
        std::string moves = "mousemove " + std::to_string(fromX) + " " + std::to_string(fromY) + " mousedown " +
                            std::to_string(button);
        for (int step = 1; step <= steps; ++step)
            moves += " mousemove " + std::to_string(fromX + (toX - fromX) * step / steps) + " " +
                     std::to_string(fromY + (toY - fromY) * step / steps) + " sleep 0.03";
        Xdotool(moves + " mouseup " + std::to_string(button));
    }

    // The program with that pid is ended (with what it started) when a wait fails or the driver
    // goes.
    void Watch(pid_t pid) {
        if (pid > 0) watched_.push_back(pid);
    }
    // Ends every watched program and every program those started, children first.
    void EndAll() {
        std::vector<pid_t> all;
        for (const pid_t pid : watched_) Collect(pid, all);
        for (auto it = all.rbegin(); it != all.rend(); ++it) EndProcess(*it);
        watched_.clear();
    }
    ~TXDriver() { EndAll(); }

    // Waits until READY holds, asking again every 20 ms. After TIMEOUTMS it fails naming WHAT,
    // saves the screen and the window list, and ends the watched programs.
    ::testing::AssertionResult WaitFor(const std::string& what, const std::function<bool()>& ready,
                                       int timeoutMs = 30000) {
        if (WaitUntil(ready, timeoutMs)) return ::testing::AssertionSuccess();
        return Fail("timed out after " + std::to_string(timeoutMs) + " ms waiting for " + what);
    }
    // A failure with TEXT that leaves the screen and the window list behind and ends the watched
    // programs (an unexpected message box, a wrong answer the rest of the road cannot follow).
    ::testing::AssertionResult Fail(const std::string& text) {
        char number[16];
        std::snprintf(number, sizeof number, "%02d", ++failures_);
        const std::string screen = artifacts_ + "FAILED-" + number + ".png";
        const std::string windows = artifacts_ + "FAILED-" + number + ".txt";
        server_.Screen().save(QString::fromStdString(screen));
        std::ofstream(windows) << WindowList();
        EndAll();
        return ::testing::AssertionFailure() << text << "; the screen is in " << screen << ", the windows in "
                                             << windows;
    }

    // The id of a visible window whose title matches PATTERN (a regular expression), other than
    // NOTWINDOW; "" when none shows now.
    std::string VisibleWindow(const std::string& pattern, const std::string& notWindow = {}) const {
        for (const std::string& id : VisibleWindows(pattern))
            if (id != notWindow) return id;
        return "";
    }
    // The ids of the visible windows whose titles match PATTERN (every one unless a test names it).
    std::vector<std::string> VisibleWindows(const std::string& pattern = "") const {
        std::vector<std::string> windows;
        std::istringstream ids(Xdotool("search --onlyvisible --name " + Quoted(pattern)));
        for (std::string id; std::getline(ids, id);)
            if (!id.empty()) windows.push_back(id);
        return windows;
    }
    // The place of WINDOW on the screen; all 0 when it does not show.
    TWindowGeometry Geometry(const std::string& window) const { return server_.Geometry(window); }
    // One line per visible window: id, geometry and title.
    std::string WindowList() const {
        std::string list;
        for (const std::string& id : VisibleWindows()) {
            std::string title = Xdotool("getwindowname " + id);
            if (!title.empty() && title.back() == '\n') title.pop_back();
            std::string geometry = Xdotool("getwindowgeometry " + id);
            for (char& c : geometry)
                if (c == '\n') c = ' ';
            list += id + " \"" + title + "\" " + geometry + "\n";
        }
        return list;
    }

    // Saves the root window as ARTIFACTS/NAME; answers the image saved.
    QImage SaveScreen(const std::string& name) const {
        const QImage screen = server_.Screen();
        screen.save(QString::fromStdString(artifacts_ + name));
        return screen;
    }
    // Whether IMAGE is empty or every pixel in it has one colour.
    static bool IsBlank(const QImage& image) {
        if (image.isNull()) return true;
        const QRgb first = image.pixel(0, 0);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) != first) return false;
        return true;
    }

    const std::string& Artifacts() const { return artifacts_; }

private:
    // TEXT as one word for the shell.
    static std::string Quoted(const std::string& text) {
        std::string quoted = "'";
        for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return quoted + "'";
    }
    static void Collect(pid_t pid, std::vector<pid_t>& all) {
        all.push_back(pid);
        for (const pid_t child : ChildrenOf(pid)) Collect(child, all);
    }

    const TXServer& server_;
    std::string artifacts_;       // ends with "/"
    std::vector<pid_t> watched_;  // programs ended when a wait fails
    int failures_ = 0;            // the NN of the last FAILED-NN.png
};

}  // namespace testsupport
