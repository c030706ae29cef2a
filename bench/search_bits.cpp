// links: search
// Throughput of the word index's bit lists and word cache: Pack and Unpack of lists over a
// 100,000-row range (12.5 KB plain) at several densities, and the cache's block allocation and
// release with its own memory manager on and off.

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "search/words/CacheBits.h"
#include "search/words/WiBits.h"

namespace {

constexpr std::int32_t kRange = 99999;  // bits 0..99,999: 12,500 bytes

// A list with about `perMillion` set bits per million, spread at random (fixed seed).
search::TwiBits MakeList(std::int64_t perMillion, bool clustered) {
    search::TwiBits bits(kRange);
    std::mt19937 random(42);
    if (clustered) {
        // The same number of bits in runs of about 50 rows, as words of one period of a journal.
        const std::int64_t total = (kRange + 1) * perMillion / 1000000;
        while (bits.Count() < total) {
            const auto start = static_cast<std::int32_t>(random() % (kRange + 1u));
            for (std::int32_t n = start; n <= kRange && n < start + 50 && bits.Count() < total; ++n) bits.SetBit(n);
        }
    } else {
        for (std::int32_t n = 0; n <= kRange; ++n)
            if (random() % 1000000 < static_cast<std::uint64_t>(perMillion)) bits.SetBit(n);
    }
    return bits;
}

void BM_Pack(benchmark::State& state) {
    const search::TwiBits bits = MakeList(state.range(0), state.range(1) != 0);
    std::vector<std::uint8_t> buffer(bits.PackBufferSize());
    std::int32_t size = 0;
    for (auto _ : state) {
        size = bits.Pack(buffer.data(), buffer.size(), 0);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(state.iterations() * bits.ByteSize());
    state.counters["packed_bytes"] = size;
    state.counters["set_bits"] = bits.Count();
}

void BM_Unpack(benchmark::State& state) {
    const search::TwiBits bits = MakeList(state.range(0), state.range(1) != 0);
    std::vector<std::uint8_t> buffer(bits.PackBufferSize());
    const std::int32_t size = bits.Pack(buffer.data(), buffer.size(), 0);
    search::TwiBits target(kRange);
    for (auto _ : state) {
        target.Unpack(buffer.data(), static_cast<std::size_t>(size));
        benchmark::DoNotOptimize(target.Storage());
    }
    state.SetBytesProcessed(state.iterations() * bits.ByteSize());
    state.counters["packed_bytes"] = size;
}

// Densities in set bits per million rows: 3 bits in all, 0.01 %, 0.1 %, 1 %, 10 %, 50 %; scattered
// and clustered.
void Densities(benchmark::internal::Benchmark* b) {
    for (std::int64_t clustered : {0, 1})
        for (std::int64_t perMillion : {30, 100, 1000, 10000, 100000, 500000}) b->Args({perMillion, clustered});
    b->ArgNames({"per_million", "clustered"});
}

BENCHMARK(BM_Pack)->Apply(Densities);
BENCHMARK(BM_Unpack)->Apply(Densities);

// Allocation and release of cache blocks in the mix a build sees: mostly small plain and packed
// lists, some large ones.
void BM_AllocRelease(benchmark::State& state) {
    search::TCacheBits cache(16);
    cache.SetAltMemMgr(state.range(0) != 0);
    std::mt19937 random(7);
    std::vector<std::int32_t> sizes(4096);
    for (auto& s : sizes) s = random() % 10 ? 24 + static_cast<std::int32_t>(random() % 100) : 200 + static_cast<std::int32_t>(random() % 12500);
    std::vector<std::uint8_t*> live(256, nullptr);
    std::vector<std::int32_t> liveSize(256, 0);
    std::size_t i = 0;
    for (auto _ : state) {
        const std::size_t slot = i % live.size();
        cache.Release(live[slot], liveSize[slot]);
        liveSize[slot] = sizes[i % sizes.size()];
        live[slot] = cache.Alloc(liveSize[slot]);
        ++i;
    }
    for (std::size_t s = 0; s < live.size(); ++s) cache.Release(live[s], liveSize[s]);
    state.SetItemsProcessed(state.iterations());
    state.counters["peak_bytes"] = static_cast<double>(cache.PeakMemory());
}
BENCHMARK(BM_AllocRelease)->Arg(0)->Arg(1)->ArgName("alt_mem_mgr");

}  // namespace

BENCHMARK_MAIN();
