#pragma once
// The folder a benchmark writes in: a new folder under the system's temporary folder (TMPDIR, else
// /tmp), removed with everything in it when the benchmark ends, or a folder the caller names,
// which is made when missing and kept. Benchmarks write nowhere else.

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace bench {

// A new, empty folder PREFIX-XXXXXX (six random characters) under the temporary folder, TMPDIR or
// /tmp; ends the process with a message when it cannot be made. The caller removes it.
inline std::string NewTemporaryFolder(const std::string& prefix) {
    const std::filesystem::path temporary = std::filesystem::temp_directory_path();
    std::string pattern = (temporary / (prefix + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::fprintf(stderr, "no scratch folder under %s\n", temporary.c_str());
        std::exit(2);
    }
    return pattern;
}

class TScratchFolder {
public:
    // A new folder PREFIX + six random characters under the temporary folder; ends the process
    // with a message when it cannot be made.
    explicit TScratchFolder(const std::string& prefix) : path_(NewTemporaryFolder(prefix)), owned_(true) {}
    // GIVEN when it is not empty (made when missing, kept at the end), else a new folder as above.
    TScratchFolder(const std::string& prefix, const std::string& given)
        : path_(given.empty() ? NewTemporaryFolder(prefix) : given), owned_(given.empty()) {
        std::error_code error;
        if (!owned_) std::filesystem::create_directories(path_, error);
    }
    ~TScratchFolder() {
        std::error_code error;
        if (owned_) std::filesystem::remove_all(path_, error);
    }
    TScratchFolder(const TScratchFolder&) = delete;
    TScratchFolder& operator=(const TScratchFolder&) = delete;

    // The folder, without a trailing "/".
    const std::string& Path() const { return path_; }
    // The folder with a trailing "/".
    std::string Slash() const { return path_ + "/"; }

private:
    std::string path_;
    bool owned_ = false;  // made here, so removed at the end
};

}  // namespace bench
