// links: journal journal_shared engine platform_db platform_core
// libFuzzer target over dictionary exchange files: loading, scanning, classifying, the languages of
// every entry and reading each entry per language (build with -DDRAVONA_FUZZ=ON and clang; run
// build-fuzz/fuzz/fuzz_exchange_fuzz tests/journal/corpus/exchange_fuzz). The replay test runs the
// same check over the committed corpus in every test run.

#include <cstdio>
#include <cstdlib>

#include "tests/journal/fuzz/ExchangeFuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string problem = journal::fuzz::CheckExchangeInput(data, size);
    if (!problem.empty()) {
        std::fprintf(stderr, "%s\n", problem.c_str());
        std::abort();
    }
    return 0;
}
