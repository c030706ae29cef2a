// links: platform_core
// The file layer's hot paths as the engine uses them: an uncontended lock-unlock pair of one
// record byte, and 4 KB page reads and writes at explicit offsets. Each benchmark reports the
// layer's counters per iteration, so a change that adds calls shows up beside the time.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <string>

#include "bench/ScratchFolder.h"
#include "platform/core/files/FileSystem.h"
#include "platform/core/files/WinFile.h"

namespace {

using namespace platform;

constexpr std::int64_t kPageSize = 4096;
constexpr std::int64_t kPages = 256;  // a 1 MB file

// A scratch table file for one benchmark run, deleted afterwards.
class TScratchFile {
public:
    TScratchFile() {
        const std::string folder = bench::NewTemporaryFolder("dravona-bench");
        folder_ = folder;
        name_ = folder + "/Bench.DAT";
        if (file_.Create(name_, TFileShare::DenyNone).Failed()) std::abort();
        std::array<char, kPageSize> page{};
        for (std::int64_t i = 0; i < kPages; ++i) file_.Write(page.data(), page.size());
    }
    ~TScratchFile() {
        file_.Close();
        DeleteFile(name_);
        RemoveFolder(folder_);
    }
    TWinFile& File() { return file_; }

private:
    std::string folder_;
    std::string name_;
    TWinFile file_;
};

void ReportCounters(benchmark::State& state) {
    TFileCounters c = FileCounters();
    auto perIteration = [&](std::uint64_t n) {
        return benchmark::Counter(static_cast<double>(n), benchmark::Counter::kAvgIterations);
    };
    state.counters["reads"] = perIteration(c.Reads);
    state.counters["writes"] = perIteration(c.Writes);
    state.counters["flushes"] = perIteration(c.Flushes);
    state.counters["locks"] = perIteration(c.Locks);
    state.counters["unlocks"] = perIteration(c.Unlocks);
}

void BM_LockUnlockPair(benchmark::State& state) {
    TScratchFile scratch;
    TWinFile& file = scratch.File();
    ResetFileCounters();
    for (auto _ : state) {
        if (file.Lock(2147483646 - 17, 1).Failed()) state.SkipWithError("lock failed");
        if (file.Unlock(2147483646 - 17, 1).Failed()) state.SkipWithError("unlock failed");
    }
    ReportCounters(state);
}
BENCHMARK(BM_LockUnlockPair);

void BM_PositionedRead4K(benchmark::State& state) {
    TScratchFile scratch;
    TWinFile& file = scratch.File();
    std::array<char, kPageSize> page{};
    std::int64_t n = 0;
    ResetFileCounters();
    for (auto _ : state) {
        std::size_t done = 0;
        file.ReadAt((n++ % kPages) * kPageSize, page.data(), page.size(), done);
        benchmark::DoNotOptimize(page.data());
    }
    state.SetBytesProcessed(state.iterations() * kPageSize);
    ReportCounters(state);
}
BENCHMARK(BM_PositionedRead4K);

void BM_PositionedWrite4K(benchmark::State& state) {
    TScratchFile scratch;
    TWinFile& file = scratch.File();
    std::array<char, kPageSize> page{};
    std::int64_t n = 0;
    ResetFileCounters();
    for (auto _ : state) {
        page[0] = static_cast<char>(n);
        if (file.WriteAt((n++ % kPages) * kPageSize, page.data(), page.size()).Failed())
            state.SkipWithError("write failed");
    }
    state.SetBytesProcessed(state.iterations() * kPageSize);
    ReportCounters(state);
}
BENCHMARK(BM_PositionedWrite4K);

// Opening and closing a table file shared: resolve the name, open, share lock, identity check.
void BM_OpenClose(benchmark::State& state) {
    TScratchFile scratch;
    const std::string name = scratch.File().FileName();
    for (auto _ : state) {
        TWinFile file;
        if (file.Open(name, TFileAccess::ReadWrite, TFileShare::DenyNone).Failed()) state.SkipWithError("open failed");
    }
}
BENCHMARK(BM_OpenClose);

}  // namespace

BENCHMARK_MAIN();
