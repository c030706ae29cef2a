#pragma once
// A user's home for a test: HOME in a folder of the test's, holding "Documents", with no
// documents folder named in XDG_CONFIG_HOME's user-dirs.dirs, and the current folder elsewhere,
// as a program started from a source checkout has it. Everything is put back when it goes.
// Header-only.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace testsupport {

class TTempHome {
public:
    // folder ends with "/"; the home is folder + "home", the current folder folder + "started-here".
    explicit TTempHome(const std::string& folder)
        : home_(folder + "home"), start_(folder + "started-here"), oldHome_(Get("HOME")),
          oldConfig_(Get("XDG_CONFIG_HOME")), oldCwd_(std::filesystem::current_path()) {
        std::filesystem::create_directories(home_ + "/Documents");
        std::filesystem::create_directories(home_ + "/.config");
        std::filesystem::create_directories(start_);
        ::setenv("HOME", home_.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (home_ + "/.config").c_str(), 1);
        std::filesystem::current_path(start_);
    }
    ~TTempHome() {
        std::filesystem::current_path(oldCwd_);
        Put("HOME", oldHome_);
        Put("XDG_CONFIG_HOME", oldConfig_);
    }
    TTempHome(const TTempHome&) = delete;
    TTempHome& operator=(const TTempHome&) = delete;

    const std::string& Home() const { return home_; }
    std::string Documents() const { return home_ + "/Documents"; }
    // The current folder while it lives.
    const std::string& StartFolder() const { return start_; }

private:
    static std::optional<std::string> Get(const char* name) {
        const char* value = std::getenv(name);
        return value == nullptr ? std::nullopt : std::optional<std::string>(value);
    }
    static void Put(const char* name, const std::optional<std::string>& value) {
        if (value) ::setenv(name, value->c_str(), 1);
        else ::unsetenv(name);
    }

    std::string home_, start_;
    std::optional<std::string> oldHome_, oldConfig_;
    std::filesystem::path oldCwd_;
};

}  // namespace testsupport
