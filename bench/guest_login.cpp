// links: journal_shared
// The guest login's key derivation (Argon2id at libsodium's interactive limits): one guest
// password checked against a sealed record, right and wrong. Goal: 300 ms or less per check,
// so a guest waits no more than a moment after OK.
#include <benchmark/benchmark.h>

#include <string>

#include "journal/shared/GuestRecord.h"

namespace {

void BM_GuestCheck(benchmark::State& state, const char* typed) {
    const std::string record = journal::MakeGuestRecord("guest word", "table word");
    for (auto _ : state) {
        std::string password;
        benchmark::DoNotOptimize(journal::CheckGuestRecord(record, typed, password));
        journal::WipeString(password);
    }
}

BENCHMARK_CAPTURE(BM_GuestCheck, guest_password, "guest word")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GuestCheck, other_text, "table word")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
