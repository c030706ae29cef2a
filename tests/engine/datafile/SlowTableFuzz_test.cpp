// The fuzzers for a bounded time each (label slow): the damaged and scrambled tables', the ini
// reader's and the hostile pages' of the HTML view and the viewer's link reader. Configures and builds the
// separate clang tree with the fuzz targets (DRAVONA_FUZZ, address and undefined-behaviour
// sanitizers), then runs each target over its corpus under a watchdog. A finding fails the test
// and names the input the fuzzer saved; it belongs in the target's corpus folder once the fault
// is mended, so the normal run replays it.
//
// DRAVONA_FUZZ_SECONDS sets the time per target (60), DRAVONA_FUZZ_TREE the build tree
// (build-fuzz in the source folder).

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "tests/engine/support/TimedProcess.h"

namespace enginetest {
namespace {

std::string Setting(const char* name, const std::string& fallback) {
    const char* value = std::getenv(name);
    return value && *value ? value : fallback;
}

TEST(SlowTableFuzz, EachTargetRunsWithoutFinding) {
    const std::string source = DRAVONA_SOURCE_DIR;
    const std::string tree = Setting("DRAVONA_FUZZ_TREE", source + "/build-fuzz");
    const int seconds = std::max(1, std::atoi(Setting("DRAVONA_FUZZ_SECONDS", "60").c_str()));
    const std::filesystem::path scratch =
        std::filesystem::temp_directory_path() / ("dravona-slowfuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(scratch);
    const std::string log = (scratch / "build.log").string();

    const TTimedExit configured = RunTimed(
        {"cmake", "-S", source, "-B", tree, "-G", "Ninja", "-DCMAKE_CXX_COMPILER=clang++", "-DDRAVONA_FUZZ=ON",
         "-DDRAVONA_SANITIZE=ON", "-DDRAVONA_BENCH=OFF"},
        std::chrono::minutes(10), log);
    ASSERT_TRUE(configured.Succeeded()) << "configure: " << configured.Describe() << "\n" << LogTail(log);

    // Each target with its committed corpus.
    const std::vector<std::pair<std::string, std::string>> targets = {
        {"datafile_fuzz", "tests/engine/corpus/datafile_fuzz"},
        {"indexfile_fuzz", "tests/engine/corpus/indexfile_fuzz"},
        {"blobfile_fuzz", "tests/engine/corpus/blobfile_fuzz"},
        {"scrambled_fuzz", "tests/engine/corpus/scrambled_fuzz"},
        {"ini_fuzz", "tests/platform/core/corpus/ini_fuzz"},
        {"hostile_page_fuzz", "tests/manualviewer/corpus/hostile_page_fuzz"},
    };
    std::vector<std::string> build = {"cmake", "--build", tree, "-j3", "--target"};
    for (const auto& t : targets) build.push_back("fuzz_" + t.first);
    const TTimedExit built = RunTimed(build, std::chrono::minutes(40), log);
    ASSERT_TRUE(built.Succeeded()) << "build: " << built.Describe() << "\n" << LogTail(log);

    for (const auto& [target, corpus] : targets) {
        SCOPED_TRACE(target);
        // New inputs go to a scratch corpus; the committed corpus is read only.
        const std::filesystem::path work = scratch / target;
        std::filesystem::create_directories(work / "corpus");
        const std::string runLog = (work / "run.log").string();
        const TTimedExit run = RunTimed(
            {tree + "/fuzz/fuzz_" + target, "-max_total_time=" + std::to_string(seconds), "-timeout=30",
             "-malloc_limit_mb=128", "-rss_limit_mb=2048", "-print_final_stats=1",
             "-artifact_prefix=" + (work / "finding-").string(), (work / "corpus").string(),
             source + "/" + corpus},
            std::chrono::seconds(seconds + 180), runLog);
        std::string findings;
        for (const auto& entry : std::filesystem::directory_iterator(work))
            if (entry.path().filename().string().rfind("finding-", 0) == 0) findings += entry.path().string() + "\n";
        EXPECT_TRUE(run.Succeeded() && findings.empty())
            << run.Describe() << "\nfindings (mend the fault, then copy into " << corpus << "/):\n" << findings << LogTail(runLog);
        if (run.Succeeded() && findings.empty()) std::filesystem::remove_all(work);
    }
    if (!::testing::Test::HasFailure()) std::filesystem::remove_all(scratch);
}

}  // namespace
}  // namespace enginetest
