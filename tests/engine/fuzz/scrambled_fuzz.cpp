// links: supervisor_repair engine platform_db platform_core
// libFuzzer target: damage to a scrambled sample table whose password the session knows, so the
// run goes past the password check into descrambled records, keys and memos (build with
// -DDRAVONA_FUZZ=ON and clang; run build-fuzz/fuzz/fuzz_scrambled_fuzz). The input is a list of
// damages to the valid table (TableFuzzCheck.h); the replay test runs the same check over the
// corpus in tests/engine/corpus/scrambled_fuzz and over fixed-seed random damage in every run.

#include <cstdio>
#include <cstdlib>

#include "tests/engine/fuzz/TableFuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string problem = enginetest::fuzz::CheckScrambledInput(data, size);
    if (!problem.empty()) {
        std::fprintf(stderr, "%s\n", problem.c_str());
        std::abort();
    }
    return 0;
}
