// links: supervisor_repair engine platform_db platform_core
// The table repair of 100,000 records with memos beside the restructure of the same table (a
// rebuild into a new table with another blob block size, which copies every record and memo),
// and the repair's record reads (TDataFile::IoCounters) against the slots it walks. Goals: the
// repair no slower than the restructure; reads at most slots / ReadAheadCount() + 1.
//
//   bench_repair [--records N] [--folder F]
//
// The table is the engine tests' sample table (tests/engine/support/SampleTable.h: key, name,
// date, amount, a memo on every eighth record, three indexes, every seventh record deleted).
// Nothing about speed is asserted.

#include <stdlib.h>
#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "bench/HelpOption.h"
#include "bench/ScratchFolder.h"
#include "engine/datafile/DataFile.h"
#include "engine/base/FileSession.h"
#include "supervisor/repair/TableRepair.h"
#include "tests/engine/support/SampleTable.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double CpuSeconds() {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

void CopyTable(const std::string& from, const std::string& to) {
    for (const char* extension : {".DAT", ".IDX", ".BLB"})
        fs::copy_file(from + extension, to + extension, fs::copy_options::overwrite_existing);
}

struct TTiming {
    double Wall = 0;
    double Cpu = 0;
};

template <typename F>
TTiming Measure(F action) {
    const auto start = Clock::now();
    const double cpu = CpuSeconds();
    action();
    return {std::chrono::duration<double>(Clock::now() - start).count(), CpuSeconds() - cpu};
}

}  // namespace

int main(int argc, char** argv) {
    if (bench::AskedForHelp(argc, argv, "usage: bench_repair [--records N] [--folder F]\n")) return 0;
    std::uint32_t records = 100000;
    std::string folder;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--records") == 0) records = static_cast<std::uint32_t>(std::atol(argv[i + 1]));
        if (std::strcmp(argv[i], "--folder") == 0) folder = argv[i + 1];
    }
    if (folder.empty()) {
        folder = bench::NewTemporaryFolder("dravona-bench-repair");
    }
    engine::StartEngineSession();
    const std::string pristine = folder + "/Pristine";
    std::printf("building the sample table of %u live records ...\n", records);
    enginetest::BuildSampleTable(pristine, records);

    // The restructure: the same fields and indexes with a blob block size of 256.
    CopyTable(pristine, folder + "/Restructured");
    const TTiming restructure = Measure([&] {
        enginetest::TTableFiles t = enginetest::MakeTableFiles(folder + "/Restructured", true);
        engine::TTableDefinition definition = enginetest::SampleDefinition();
        definition.BlobBlockSize = 256;
        t.Data->RestructureTable(definition);
    });

    // The repair of the same table.
    CopyTable(pristine, folder + "/Repaired");
    engine::TDataFile file;
    file.SetFileName(folder + "/Repaired");
    file.SetExclusive(true);
    std::uint32_t readAhead = 0;
    std::uint32_t slots = 0;
    std::uint64_t lines = 0;
    file.OnRepairProgress = [&](platform::TComponent*, std::int32_t n, std::uint16_t) {
        if (readAhead == 0) readAhead = file.ReadAheadCount();
        slots = static_cast<std::uint32_t>(n);
    };
    file.OnRepairLog = [&](platform::TComponent*, const std::string&) { ++lines; };
    const TTiming repairTime = Measure([&] { supervisor::repair::RepairFiles(file); });
    const std::uint64_t reads = file.IoCounters().RecordReads;

    std::printf("%-34s %10s %10s\n", "", "wall s", "cpu s");
    std::printf("%-34s %10.3f %10.3f\n", "restructure (rebuild)", restructure.Wall, restructure.Cpu);
    std::printf("%-34s %10.3f %10.3f\n", "repair", repairTime.Wall, repairTime.Cpu);
    std::printf("%-34s %10.2f %10.2f   (goal: at most 1)\n", "repair / restructure", repairTime.Wall / restructure.Wall,
                repairTime.Cpu / restructure.Cpu);
    const std::uint64_t readGoal = readAhead == 0 ? 1 : slots / readAhead + 1;
    std::printf("slots %u, read-ahead %u records, record reads %llu (goal: at most %llu), lines logged %llu\n", slots,
                readAhead, static_cast<unsigned long long>(reads), static_cast<unsigned long long>(readGoal),
                static_cast<unsigned long long>(lines));
    engine::EndEngineSession();
    fs::remove_all(folder);
    return 0;
}
