// links: search
// libFuzzer target over the settings stream of a words table's Properties record (build with
// -DDRAVONA_FUZZ=ON and clang; run build-fuzz/fuzz/fuzz_properties_fuzz). The replay test runs
// the same check over fixed inputs in every test run.

#include <cstdio>
#include <cstdlib>

#include "tests/search/fuzz/PropertiesFuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string problem = search::fuzz::CheckPropertiesInput(data, size);
    if (!problem.empty()) {
        std::fprintf(stderr, "%s\n", problem.c_str());
        std::abort();
    }
    return 0;
}
