#pragma once
// A private X server (Xvfb) for tests that run a program in a real window, with a way to find
// windows by title (xdotool) and to read the screen (Xvfb's frame-buffer file). There is no
// window manager: a window shows where the program puts it, and nothing gives it the focus.

#include <QImage>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/ChildProcess.h"

namespace testsupport {

// A window's place on the screen as xdotool reports it; all 0 when the window does not show.
struct TWindowGeometry {
    int X = 0, Y = 0, Width = 0, Height = 0;
    bool operator==(const TWindowGeometry&) const = default;
};

// Whether Xvfb and xdotool, which every test of a real window needs, are installed.
inline bool XToolsInstalled() {
    return ::access("/usr/bin/Xvfb", X_OK) == 0 && ::access("/usr/bin/xdotool", X_OK) == 0;
}

// Skips the test (from its body or its fixture's SetUp) where no private X server can start;
// for GoogleTest's tests only.
#define SKIP_WITHOUT_X_SERVER()                \
    if (!::testsupport::XToolsInstalled()) \
    GTEST_SKIP() << "Xvfb and xdotool are installed by scripts/setup"

class TXServer {
public:
    // Starts Xvfb with a screen of WIDTH x HEIGHT pixels at DEPTH bits (800 x 600 x 24 unless
    // a test asks for another); Display() is empty when that failed.
    explicit TXServer(const std::string& frameBufferFolder, int width = 800, int height = 600, int depth = 24)
        : folder_(frameBufferFolder) {
        const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x" + std::to_string(depth);
        if (::access("/usr/bin/Xvfb", X_OK) != 0) return;
        ::mkdir(folder_.c_str(), 0700);
        // Several tests may start servers at once: each tries display numbers from its own
        // starting point and takes the first whose server comes up.
        const int base = 100 + static_cast<int>(::getpid() % 400);
        for (int n = base; n < base + 20 && display_.empty(); ++n) {
            if (::access(("/tmp/.X" + std::to_string(n) + "-lock").c_str(), F_OK) == 0) continue;
            const std::string display = ":" + std::to_string(n);
            pid_ = ::fork();
            if (pid_ == 0) {
                const int null = ::open("/dev/null", O_WRONLY);
                ::dup2(null, 2);
                // -noreset: an X server resets when its last client goes, and a program that
                // connects during the reset (right after the readiness probe or a window search
                // by xdotool) is refused with "could not connect to display".
                ::execl("/usr/bin/Xvfb", "Xvfb", display.c_str(), "-screen", "0", screen.c_str(), "-fbdir",
                        folder_.c_str(), "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
                ::_exit(127);
            }
            const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
            for (int wait = 0; wait < 200; ++wait) {
                int status = 0;
                if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                    pid_ = -1;
                    break;
                }
                if (::access(socket.c_str(), F_OK) == 0 &&
                    CommandOutput("DISPLAY=" + display + " xdotool getdisplaygeometry 2>/dev/null").size() > 0) {
                    // The server that answers must be this one: another test (of this suite or
                    // of another checkout) may have taken the number at the same moment, and its
                    // server goes away with that test.
                    if (LockOwner(n) == pid_) display_ = display;
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            if (display_.empty() && pid_ > 0) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, nullptr, 0);
                pid_ = -1;
            }
        }
    }
    ~TXServer() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    const std::string& Display() const { return display_; }
    // The process id of the X server, -1 when none runs.
    pid_t Pid() const { return pid_; }

    // The id of a window whose title matches PATTERN (a regular expression), visible only when
    // asked; "" when none appears within the timeout.
    std::string FindWindow(const std::string& pattern, bool onlyVisible, int timeoutMs = 30000) const {
        std::string found;
        WaitUntil(
            [&] {
                const std::string out = Xdotool(std::string("search ") + (onlyVisible ? "--onlyvisible " : "") +
                                                "--name '" + pattern + "'");
                if (auto nl = out.find('\n'); nl != std::string::npos) found = out.substr(0, nl);
                return !found.empty();
            },
            timeoutMs, 100);
        return found;
    }
    // The id of a visible window whose title matches PATTERN other than NOTWINDOW (a message box
    // shares its title with the program's main window); "" when none appears within the timeout.
    std::string FindOtherWindow(const std::string& pattern, const std::string& notWindow,
                                int timeoutMs = 30000) const {
        std::string found;
        WaitUntil(
            [&] {
                std::istringstream ids(Xdotool("search --onlyvisible --name '" + pattern + "'"));
                for (std::string id; std::getline(ids, id) && found.empty();)
                    if (!id.empty() && id != notWindow) found = id;
                return !found.empty();
            },
            timeoutMs, 50);
        return found;
    }
    // Waits until no visible window's title matches PATTERN; false when one still shows after the
    // timeout.
    bool WaitWindowGone(const std::string& pattern, int timeoutMs = 60000) const {
        return WaitUntil([&] { return Xdotool("search --onlyvisible --name '" + pattern + "'").empty(); }, timeoutMs,
                         50);
    }

    // xdotool with ARGUMENTS on this display; its standard output.
    std::string Xdotool(const std::string& arguments) const {
        return CommandOutput("DISPLAY=" + display_ + " xdotool " + arguments + " 2>/dev/null");
    }

    // Whether the X server has mapped WINDOW (an id as xdotool prints it) and shows it.
    bool IsViewable(const std::string& window) const {
        return CommandOutput("DISPLAY=" + display_ + " xwininfo -id " + window + " 2>/dev/null").find("IsViewable") !=
               std::string::npos;
    }
    // The place of WINDOW (an id as xdotool prints it) on the screen.
    TWindowGeometry Geometry(const std::string& window) const {
        TWindowGeometry place;
        std::istringstream lines(Xdotool("getwindowgeometry --shell " + window));
        for (std::string line; std::getline(lines, line);) {
            const auto eq = line.find('=');
            if (eq == std::string::npos) continue;
            const int value = std::atoi(line.c_str() + eq + 1);
            const std::string key = line.substr(0, eq);
            if (key == "X") place.X = value;
            if (key == "Y") place.Y = value;
            if (key == "WIDTH") place.Width = value;
            if (key == "HEIGHT") place.Height = value;
        }
        return place;
    }

    // The environment a program under test needs to show its windows here, in the C locale.
    std::map<std::string, std::string> ProgramEnvironment() const {
        return {{"DISPLAY", display_}, {"QT_QPA_PLATFORM", "xcb"}, {"LC_ALL", "C"}};
    }

    // Waits until the X server gives WINDOW (an id as xdotool prints it) the keyboard; false
    // when it has not within the timeout. There is no window manager: a program asks for the
    // focus when a click reaches its window, and a key that gets to the server before that
    // request finds the window inactive, where its shortcuts ignore it.
    bool WaitForFocus(const std::string& window, int timeoutMs = 60000) const {
        return WaitUntil(
            [&] {
                std::string focus = Xdotool("getwindowfocus -f");
                while (!focus.empty() && (focus.back() == '\n' || focus.back() == ' ')) focus.pop_back();
                return focus == window;
            },
            timeoutMs);
    }

    // The screen once READY holds for it, read again as the program draws; the last screen
    // read when READY did not hold within the timeout.
    template <typename Ready>
    QImage ScreenWhen(Ready ready, int timeoutMs = 15000) const {
        QImage screen;
        WaitUntil(
            [&] {
                screen = Screen();
                return ready(screen);
            },
            timeoutMs);
        return screen;
    }

    // The screen as Xvfb last wrote it.
    QImage Screen() const {
        std::ifstream in(folder_ + "/Xvfb_screen0", std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        auto card = [&](size_t index) -> uint32_t {
            const size_t at = index * 4;
            if (at + 4 > bytes.size()) return 0;
            return (uint32_t(uint8_t(bytes[at])) << 24) | (uint32_t(uint8_t(bytes[at + 1])) << 16) |
                   (uint32_t(uint8_t(bytes[at + 2])) << 8) | uint32_t(uint8_t(bytes[at + 3]));
        };
        // The window-dump header: header size, version, format, depth, width, height, ...
        const uint32_t headerSize = card(0), width = card(4), height = card(5), bitsPerPixel = card(11),
                       bytesPerLine = card(12), colours = card(19);
        const size_t start = headerSize + size_t(colours) * 12;
        if (bitsPerPixel != 32 || width == 0 || start + size_t(bytesPerLine) * height > bytes.size()) return {};
        QImage image(int(width), int(height), QImage::Format_RGB32);
        for (uint32_t y = 0; y < height; ++y)
            std::memcpy(image.scanLine(int(y)), bytes.data() + start + size_t(y) * bytesPerLine, width * 4);
        return image;
    }

private:
    // The process that holds display N's lock file (written by the X server as its pid in
    // decimal), or -1.
    static pid_t LockOwner(int n) {
        std::ifstream lock("/tmp/.X" + std::to_string(n) + "-lock");
        long pid = -1;
        if (!(lock >> pid)) return -1;
        return static_cast<pid_t>(pid);
    }

    std::string folder_;
    std::string display_;
    pid_t pid_ = -1;
};

}  // namespace testsupport
