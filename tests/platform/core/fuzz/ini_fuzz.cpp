// links: platform_core
// libFuzzer target over the bytes of an ini file (build with -DDRAVONA_FUZZ=ON and clang; run
// build-fuzz/fuzz/fuzz_ini_fuzz). The replay test runs the same check over the corpus in
// tests/platform/core/corpus/ini_fuzz and over fixed-seed random files in every test run.

#include <cstdio>
#include <cstdlib>

#include "tests/platform/core/fuzz/IniFuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string problem = platformtest::fuzz::CheckIniInput(data, size);
    if (!problem.empty()) {
        std::fprintf(stderr, "%s\n", problem.c_str());
        std::abort();
    }
    return 0;
}
