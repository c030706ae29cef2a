// links: platform_core
// The ini file as the programs use it: reading a value of a settings file of some hundred keys
// (each read looks whether the file changed on disk), and one write (temporary file, sync,
// rename). Writes are bound by the disk's sync; reads should stay far below a millisecond.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "bench/ScratchFolder.h"
#include "platform/core/settings/IniFile.h"

namespace {

using namespace platform;

// A settings file of 10 sections with 20 keys each, deleted afterwards.
class TScratchIni {
public:
    TScratchIni() {
        const std::string folder = bench::NewTemporaryFolder("dravona-bench");
        folder_ = folder;
        file_ = folder_ + "/Dravona.ini";
        std::FILE* out = std::fopen(file_.c_str(), "wb");
        if (out == nullptr) std::abort();
        for (int s = 0; s < 10; ++s) {
            std::fprintf(out, "[Section %d]\r\n", s);
            for (int k = 0; k < 20; ++k) std::fprintf(out, "Key%d=Value of key %d\r\n", k, k);
            std::fprintf(out, "\r\n");
        }
        std::fclose(out);
    }
    ~TScratchIni() {
        ::unlink(file_.c_str());
        ::rmdir(folder_.c_str());
    }
    const std::string& File() const { return file_; }

private:
    std::string folder_;
    std::string file_;
};

void BM_ReadString(benchmark::State& state) {
    TScratchIni scratch;
    TIniFile ini(scratch.File());
    for (auto _ : state) benchmark::DoNotOptimize(ini.ReadString("section 9", "key19", ""));
}
BENCHMARK(BM_ReadString);

void BM_WriteString(benchmark::State& state) {
    TScratchIni scratch;
    TIniFile ini(scratch.File());
    int i = 0;
    for (auto _ : state) ini.WriteInteger("Section 5", "Counter", ++i);
}
BENCHMARK(BM_WriteString);

}  // namespace

BENCHMARK_MAIN();
