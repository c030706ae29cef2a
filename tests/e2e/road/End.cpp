// Step 14, the end of the journey: the main program closes; the action log holds the user's
// actions in the order they were taken, and no program of the suite and none of its locks is left.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/e2e/support/Road.h"

namespace e2etest {

namespace {

namespace fs = std::filesystem;

// The processes whose program file lies in FOLDER.
std::vector<std::string> ProgramsRunningFrom(const std::string& folder) {
    std::vector<std::string> running;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        std::error_code error;
        const fs::path program = fs::read_symlink(entry.path() / "exe", error);
        if (error || program.string().rfind(folder, 0) != 0) continue;
        // A zombie has ended; only its parent has not asked yet.
        const std::string stat = ReadFile(entry.path().string() + "/stat");
        const auto close = stat.rfind(')');
        if (close != std::string::npos && stat.compare(close + 2, 1, "Z") == 0) continue;
        running.push_back(pid + " " + program.string());
    }
    return running;
}

// Whether some process holds a lock on FILE.
bool Locked(const std::string& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    flock lock{};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    const bool held = ::fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
    ::close(fd);
    return held;
}

}  // namespace

void TRoad::End() {
    ASSERT_NE(dravona_, nullptr);
    Step(14, "end");
    Screenshot();
    Leave();

    // The actions, in the order of the steps that took them; "Exit Dravona" closes the road.
    const std::map<int, std::string> actions = {{2, "Entering new dream"},
                                                {6, "Entering new diary entry"},
                                                {9, "Show Hall charts"},
                                                {10, "Launching preview window"},
                                                {11, "Launch manuals"}};
    std::vector<std::string> expected;
    for (const int step : steps_)
        if (const auto action = actions.find(step); action != actions.end()) expected.push_back(action->second);
    expected.push_back("Exit Dravona");
    std::vector<std::string> logged;
    for (const std::string& line : LogLines())
        if (line.rfind("Action: ", 0) == 0) logged.push_back(line.substr(8));
    std::size_t found = 0;
    for (const std::string& action : logged)
        if (found < expected.size() && action == expected[found]) ++found;
    EXPECT_EQ(found, expected.size()) << "the action log missed \"" << expected[std::min(found, expected.size() - 1)]
                                      << "\" after its actions in order";
    ASSERT_FALSE(logged.empty());
    EXPECT_EQ(logged.back(), "Exit Dravona");

    // Nothing of the suite runs any more, no single-copy lock is held, and no table kept a
    // rollback journal beside it.
    EXPECT_EQ(ProgramsRunningFrom(Program()), std::vector<std::string>{});
    for (const auto& entry : fs::directory_iterator(Runtime()))
        if (entry.path().extension() == ".lock") {
            EXPECT_FALSE(Locked(entry.path().string())) << entry.path();
        }
    for (const auto& entry : fs::recursive_directory_iterator(Users())) {
        EXPECT_NE(entry.path().extension(), ".JNL") << entry.path();
        if (entry.is_regular_file()) {
            EXPECT_FALSE(Locked(entry.path().string())) << entry.path();
        }
    }
}

}  // namespace e2etest
