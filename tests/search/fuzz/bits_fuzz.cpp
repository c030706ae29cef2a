// links: search
// libFuzzer target over stored word records, run-length data and stored bit sets (build with
// -DDRAVONA_FUZZ=ON and clang; run build-fuzz/fuzz/fuzz_bits_fuzz). The replay test runs the
// same check over fixed inputs in every test run.

#include <cstdio>
#include <cstdlib>

#include "tests/search/fuzz/BitsFuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string problem = search::fuzz::CheckBitsInput(data, size);
    if (!problem.empty()) {
        std::fprintf(stderr, "%s\n", problem.c_str());
        std::abort();
    }
    return 0;
}
