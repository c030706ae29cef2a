// links: engine platform_db platform_core
// libFuzzer target over filter texts and expression buffers: parsing against a fixed field list,
// then compiling and evaluating what was accepted (build with -DDRAVONA_FUZZ=ON and clang; run
// build-fuzz/fuzz/fuzz_filter_parser). The replay test runs the same check over fixed inputs in
// every test run.

#include <cstdio>
#include <cstdlib>

#include "tests/engine/fuzz/FilterParserFuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string problem = engine::fuzz::CheckFilterParserInput(data, size);
    if (!problem.empty()) {
        std::fprintf(stderr, "%s\n", problem.c_str());
        std::abort();
    }
    return 0;
}
