// links: engine platform_db platform_core
// The index B+-tree at size: random exact lookups in an index of 1,000,000 integer keys, with
// the tree's depth beside the page reads each lookup costs (the cache of 31 pages keeps the
// upper levels), and the insertion of 100,000 keys into a string index under a locale.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/base/FileSession.h"
#include "engine/files/IndexFile.h"
#include "engine/files/KeyEncoding.h"

namespace {

// Describes the fields for both benchmarks. With Locale 0 each field reports type 6 and 4 bytes,
// as the integer index uses; any other Locale turns field 1 into type 1 with 21 bytes and leaves
// field 2 as it was.
class TBenchOwner : public engine::TPlainIndexOwner {
public:
    std::uint32_t Locale = 0;
    std::uint16_t GetFieldCount() const override { return 2; }
    std::uint8_t GetFieldType(std::uint16_t n) const override { return n == 1 && Locale ? 1 : 6; }
    std::uint16_t GetFieldSize(std::uint16_t n) const override { return n == 1 && Locale ? 21 : 4; }
    std::uint32_t GetLocale() const override { return Locale; }
};

// The folder is created on the first call and the same path is returned afterwards. The process
// number in its name keeps simultaneous runs apart.
std::string Folder() {
    static const std::string folder = [] {
        auto path = std::filesystem::temp_directory_path() / ("dravona-bench-index-" + std::to_string(::getpid()));
        std::filesystem::create_directories(path);
        return path.string() + "/";
    }();
    return folder;
}

// The fill value 1 survives only in the leading byte; the encoded integer overwrites the other
// four. The total of 5 is the key length given to DefinePrimaryIndex.
std::vector<std::uint8_t> IntegerKey(std::int32_t value) {
    std::vector<std::uint8_t> key(5, 1);
    const auto bytes = engine::EncodeIntegerKey(value);
    std::copy(bytes.begin(), bytes.end(), key.begin() + 1);
    return key;
}

// The owner is declared before the file that receives its address, so it is built first and
// destroyed last.
struct TBigIndex {
    TBenchOwner owner;
    std::unique_ptr<engine::TIndexFile> file;
    int depth = 0;
    TBigIndex() {
        engine::StartEngineSession();
        file = std::make_unique<engine::TIndexFile>(&owner);
        file->SetFileName(Folder() + "Million.DAT");
        file->SetExclusive(true);
        file->CreateFile();
        const std::uint16_t fields[] = {1};
        file->DefinePrimaryIndex(5, 1, fields, nullptr, false, false);
        // Keys go in ascending order, and record numbers start at 1: key 0 belongs to record 1,
        // key 999,999 to record 1,000,000.
        for (std::int32_t v = 0; v < 1000000; ++v) {
            file->InsertKey(IntegerKey(v).data(), static_cast<std::uint32_t>(v + 1));
            file->IncRecordCount();
        }
        file->FlushPages();
        file->WriteHeader();
        engine::TPageRef page = file->GetRootPage();
        // Follows the first child from the root down to a leaf, counting the root as 1. All leaves
        // of a B+-tree lie at the same depth, so one path is enough.
        for (depth = 1; !page->IsLeaf(); ++depth) page = file->GetPage(page->Ref(0));
    }
};

void BM_RandomLookupInMillionKeys(benchmark::State& state) {
    // The benchmark library may call this function several times with different iteration counts;
    // the static index is built only on the first call, outside the timed loop.
    static TBigIndex index;
    std::mt19937 rng(1);
    // The file's counters already include the building of the index, so only the differences from
    // here on are divided by the iterations.
    const auto readsBefore = index.file->PageReads();
    const auto requestsBefore = index.file->PageRequests();
    for (auto _ : state) {
        const auto key = IntegerKey(static_cast<std::int32_t>(rng() % 1000000));
        benchmark::DoNotOptimize(index.file->FindExactKey(key.data()));
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["depth"] = index.depth;
    state.counters["page_reads_per_lookup"] = static_cast<double>(index.file->PageReads() - readsBefore) / n;
    state.counters["page_requests_per_lookup"] = static_cast<double>(index.file->PageRequests() - requestsBefore) / n;
}
BENCHMARK(BM_RandomLookupInMillionKeys);

void BM_InsertLocaleStrings(benchmark::State& state) {
    engine::StartEngineSession();
    std::mt19937 rng(2);
    int run = 0;
    for (auto _ : state) {
        // Creating the file and preparing the keys stay outside the measured time.
        state.PauseTiming();
        TBenchOwner owner;
        owner.Locale = 0x0407;
        engine::TIndexFile file(&owner);
        file.SetFileName(Folder() + "Words" + std::to_string(run++) + ".DAT");
        file.SetExclusive(true);
        file.CreateFile();
        const std::uint16_t fields[] = {1, 2};
        // The 27 bytes are a leading byte 1, 21 bytes for the mapped word, another byte 1 at
        // offset 22 and the 4-byte integer from offset 23.
        file.DefinePrimaryIndex(27, 2, fields, nullptr, false, false);
        std::vector<std::vector<std::uint8_t>> keys;
        keys.reserve(100000);
        // The literal is split after \xFC because the letters b, c and d are hexadecimal digits
        // and would otherwise be read as part of the escape.
        const char* letters = "aeinorstu\xE4\xF6\xFC" "bcdghklm";
        for (std::int32_t i = 0; i < 100000; ++i) {
            std::string word;
            const int length = 3 + static_cast<int>(rng() % 12);
            for (int c = 0; c < length; ++c) word += letters[rng() % 21];
            std::vector<std::uint8_t> key(27, 0);
            key[0] = 1;
            engine::MapStringKey(word, key.data() + 1, 21, 0x0407, 0, false);
            key[22] = 1;
            // The running number as second field keeps keys distinct when the same word is drawn
            // twice.
            const auto id = engine::EncodeIntegerKey(i);
            std::copy(id.begin(), id.end(), key.begin() + 23);
            keys.push_back(std::move(key));
        }
        state.ResumeTiming();
        // The measured part ends with writing the pages and the header, not with the last
        // insertion.
        for (std::size_t i = 0; i < keys.size(); ++i) file.InsertKey(keys[i].data(), static_cast<std::uint32_t>(i + 1));
        file.FlushPages();
        file.WriteHeader();
    }
    state.counters["keys"] = 100000;
}
BENCHMARK(BM_InsertLocaleStrings)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

// Written out in place of BENCHMARK_MAIN so that the folder can be removed after the benchmarks.
// The error code overload reports a failed removal without throwing, and the result is ignored.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    std::filesystem::remove_all(Folder(), ignored);
    return 0;
}
