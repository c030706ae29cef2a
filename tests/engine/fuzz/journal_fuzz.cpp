// links: supervisor_repair engine platform_db platform_core
// libFuzzer target: a damaged or made-up rollback journal (".JNL") beside the intact sample table
// (build with -DDRAVONA_FUZZ=ON and clang; run build-fuzz/fuzz/fuzz_journal_fuzz). The corpus
// replay test runs the same check over every input of tests/engine/corpus/journal_fuzz in every
// test run.

#include <cstdio>
#include <cstdlib>

#include "tests/engine/fuzz/JournalFuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string problem = enginetest::fuzz::CheckJournal(data, size);
    if (!problem.empty()) {
        std::fprintf(stderr, "%s\n", problem.c_str());
        std::abort();
    }
    return 0;
}
