// links: supervisor_repair engine platform_db platform_core
// libFuzzer target: a damaged ".DAT" beside the intact files of the sample table (build with
// -DDRAVONA_FUZZ=ON and clang; run build-fuzz/fuzz/fuzz_datafile_fuzz). The corpus replay test runs
// the same check over every input of tests/engine/corpus/datafile_fuzz in every test run.

#include <cstdio>
#include <cstdlib>

#include "tests/engine/fuzz/TableFuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string problem =
        enginetest::fuzz::CheckDamagedTable(enginetest::fuzz::TDamagedFile::Data, data, size);
    if (!problem.empty()) {
        std::fprintf(stderr, "%s\n", problem.c_str());
        std::abort();
    }
    return 0;
}
