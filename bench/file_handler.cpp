// links: engine platform_db platform_core
// The file handler as the index and blob layers use it: appending 4 KB pages to a new file and
// reading a page back after a seek, on disk and in memory, and the lock-unlock pair of a record
// byte. In-memory files grow in steps of 65,535 bytes, so appending pages must not copy the
// contents on every write; the in-memory append shows that beside the disk one.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/ScratchFolder.h"
#include "engine/base/FileSession.h"
#include "engine/files/FileHandler.h"

namespace {

using namespace engine;

constexpr std::int32_t kPageSize = 4096;
constexpr std::int32_t kPages = 256;  // a 1 MB file

class TScratch {
public:
    TScratch() {
        const std::string folder = bench::NewTemporaryFolder("dravona-bench");
        folder_ = folder;
        StartEngineSession();
    }
    ~TScratch() {
        EndEngineSession();
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    std::string Name() const { return folder_ + "/Bench.IDX"; }

private:
    std::string folder_;
};

void CreateHandler(TFileHandler& handler, const TScratch& scratch, bool inMemory) {
    handler.SetInMemory(inMemory);
    handler.SetExclusive(true);
    handler.SetFileName(scratch.Name());
    handler.CreateFile();
}

void BM_AppendPages(benchmark::State& state) {
    const bool inMemory = state.range(0) != 0;
    TScratch scratch;
    std::array<char, kPageSize> page{};
    for (auto _ : state) {
        TFileHandler handler;
        CreateHandler(handler, scratch, inMemory);
        for (std::int32_t i = 0; i < kPages; ++i) handler.Write(page.data(), kPageSize);
        handler.Close();
    }
    state.SetBytesProcessed(state.iterations() * kPages * kPageSize);
    state.SetLabel(inMemory ? "in memory" : "on disk");
}
BENCHMARK(BM_AppendPages)->Arg(0)->Arg(1);

void BM_SeekAndReadPage(benchmark::State& state) {
    const bool inMemory = state.range(0) != 0;
    TScratch scratch;
    TFileHandler handler;
    CreateHandler(handler, scratch, inMemory);
    std::array<char, kPageSize> page{};
    for (std::int32_t i = 0; i < kPages; ++i) handler.Write(page.data(), kPageSize);
    std::int32_t n = 0;
    for (auto _ : state) {
        handler.Seek((n++ % kPages) * kPageSize, 0);
        benchmark::DoNotOptimize(handler.Read(page.data(), kPageSize));
    }
    state.SetLabel(inMemory ? "in memory" : "on disk");
}
BENCHMARK(BM_SeekAndReadPage)->Arg(0)->Arg(1);

void BM_LockUnlockRecordByte(benchmark::State& state) {
    const bool inMemory = state.range(0) != 0;
    TScratch scratch;
    TFileHandler handler;
    CreateHandler(handler, scratch, inMemory);
    handler.Close();
    handler.SetExclusive(false);  // exclusive handlers do not lock at all
    handler.Open();
    for (auto _ : state) {
        benchmark::DoNotOptimize(handler.LockRegion(0x7FFFFFF0, 1, true));
        benchmark::DoNotOptimize(handler.LockRegion(0x7FFFFFF0, 1, false));
    }
    state.SetLabel(inMemory ? "in memory" : "on disk");
}
BENCHMARK(BM_LockUnlockRecordByte)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
