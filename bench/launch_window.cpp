// links: datagen Qt6::Network Qt6::Gui
// The main program's launch as a user meets it: from starting build/dist/Dravona to its window
// showing (the test-driver notice the program sends once its window is on the screen), on a
// private X server, for a journal of 10,000 indexed dreams. The goal is 0.8 s. As baseline the
// same launch with a journal of 10 dreams: the ratio is what the journal's size costs. The first
// start of each user builds the word index and is reported apart. Prints the best and the median
// of five launches per journal; nothing about speed is asserted.
//
//   bench_launch_window [--dreams N]

#include <QCoreApplication>
#include <QLocalServer>
#include <QLocalSocket>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/HelpOption.h"
#include "bench/ScratchFolder.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/XServer.h"
#include "tools/datagen/DataGen.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRuns = 5;

// N dreams over the years 1996 to 2025, each with a title and two paragraphs drawn from a small
// vocabulary (a fixed seed, so every run indexes the same words).
std::string Dreams(int count) {
    static const char* const words[] = {
        "harbour", "dog",    "moon",   "bridge", "flying", "village", "church", "tower",  "green",  "sky",
        "water",   "train",  "forest", "mother", "school", "teacher", "stairs", "door",   "garden", "snow",
        "house",   "window", "letter", "island", "storm",  "boat",    "market", "friend", "mirror", "clock"};
    std::uint32_t seed = 12345;
    const auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7FFF;
    };
    const auto sentence = [&](int length) {
        std::string text;
        for (int i = 0; i < length; ++i) text += std::string(i == 0 ? "" : " ") + words[next() % 30];
        return text + ".";
    };
    std::string file;
    char date[32];
    for (int i = 0; i < count; ++i) {
        std::snprintf(date, sizeof date, "%04d-%02d-%02d 07:%02d", 1996 + i % 30, 1 + i % 12, 1 + i % 28, i % 60);
        file += std::string("@DREAM ") + date + "\ntitle: " + sentence(4) + "\n\n" + sentence(30) + "\n\n" +
                sentence(20) + "\n\n";
    }
    return file;
}

class TLauncher {
public:
    TLauncher(const std::string& folder, const testsupport::TXServer& server) : folder_(folder), server_(server) {
        ::mkdir((folder_ + "run").c_str(), 0700);
        driver_.listen(QString::fromStdString(folder_ + "run/TestDriver"));
    }
    bool Listening() const { return driver_.isListening(); }

    // Starts the program, waits for its notice, ends it with Ctrl+Q; the seconds to the notice,
    // or a negative number when no window showed.
    double Launch() {
        const Clock::time_point start = Clock::now();
        testsupport::TChildProcess dravona(folder_ + "Dravona", {},
                                           {{"DISPLAY", server_.Display()},
                                            {"QT_QPA_PLATFORM", "xcb"},
                                            {"XDG_RUNTIME_DIR", folder_ + "run"},
                                            {"XDG_CONFIG_HOME", folder_ + "config"}});
        if (!driver_.waitForNewConnection(600000)) return -1;
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        QLocalSocket* socket = driver_.nextPendingConnection();
        while (!socket->canReadLine() && socket->waitForReadyRead(5000)) {
        }
        const std::string window = socket->readLine().trimmed().toStdString();
        delete socket;
        server_.Xdotool("mousemove --window " + window + " 200 250 click 1 key ctrl+q");
        if (dravona.Wait(60000) != 0) return -1;
        return seconds;
    }

private:
    std::string folder_;
    const testsupport::TXServer& server_;
    QLocalServer driver_;
};

struct TResult {
    double first = 0, best = 0, median = 0;
};

bool Measure(const testsupport::TXServer& server, int dreams, TResult& result) {
    const bench::TScratchFolder scratch("dravona-launch");
    const std::string folder = scratch.Slash();
    const std::string dist = datagen::BuildDistFolder();
    std::system(("cp -r '" + dist + "/.' '" + folder + "' && rm -rf '" + folder + "Dreamers'").c_str());
    ::mkdir((folder + "Dreamers").c_str(), 0700);
    std::ofstream(folder + "entries.txt", std::ios::binary) << Dreams(dreams);
    datagen::TNewUserOptions options;
    options.EntriesFile = folder + "entries.txt";
    options.Dist = folder;
    options.TourSeen = true;  // the start-up tour would wait for an answer
    datagen::CreateUser(folder + "Dreamers/", "Bench", options);
    TLauncher launcher(folder, server);
    if (!launcher.Listening()) return false;
    result.first = launcher.Launch();
    if (result.first < 0) return false;
    std::vector<double> times;
    for (int i = 0; i < kRuns; ++i) {
        const double t = launcher.Launch();
        if (t < 0) return false;
        times.push_back(t);
    }
    std::sort(times.begin(), times.end());
    result.best = times.front();
    result.median = times[times.size() / 2];
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (bench::AskedForHelp(argc, argv, "usage: bench_launch_window [--dreams N]\n")) return 0;
    int dreams = 10000;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--dreams") dreams = std::atoi(argv[i + 1]);
    QCoreApplication app(argc, argv);
    const bench::TScratchFolder screen("dravona-launch-x");
    testsupport::TXServer server(screen.Slash() + "fb");
    if (server.Display().empty()) {
        std::fprintf(stderr, "no private X server (Xvfb and xdotool are installed by scripts/setup)\n");
        return 1;
    }
    TResult small, large;
    if (!Measure(server, 10, small) || !Measure(server, dreams, large)) {
        std::fprintf(stderr, "the program did not show its window\n");
        return 1;
    }
    std::printf("%-28s %12s %10s %10s\n", "journal", "first start", "best", "median");
    std::printf("%-28s %11.3fs %9.3fs %9.3fs\n", "10 dreams", small.first, small.best, small.median);
    std::printf("%-28s %11.3fs %9.3fs %9.3fs\n", (std::to_string(dreams) + " dreams").c_str(), large.first, large.best,
                large.median);
    std::printf("launch to window, %d dreams: best %.3f s (goal 0.8 s), %.2fx the 10-dream launch\n", dreams,
                large.best, large.best / small.best);
    return 0;
}
