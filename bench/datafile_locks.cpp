// links: engine platform_db platform_core
// The cost of the locks between processes on a shared table without contention: a record lock
// with its unlock, a header lock with its unlock (which includes the change check), the change
// check before every read, and a whole read bracket. A second data file of the same table is
// open, so the locks are real system locks.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/ScratchFolder.h"
#include "engine/base/FileSession.h"
#include "engine/datafile/DataFile.h"
#include "engine/datafile/LockBrackets.h"

namespace {

using namespace engine;

class TSharedTable {
public:
    TSharedTable() {
        const std::string folder = bench::NewTemporaryFolder("dravona-bench");
        folder_ = folder;
        StartEngineSession();
        TTableDefinition definition;
        TFieldDef number;
        number.SetFieldNo(1);
        number.SetName("Number");
        number.SetFieldType(FieldType::Integer);
        definition.Fields = {number};
        definition.Indexes.resize(1);
        TDataFile maker;
        maker.SetFileName(folder_ + "/locks");
        maker.SetExclusive(true);
        maker.CreateTable(definition);
        maker.Open();
        for (int n = 1; n <= 10; ++n) {
            TRecord* record = maker.AllocRecord();
            record->Clear(true);
            maker.ReleaseRecord(record);
        }
        maker.Close();
        for (TDataFile* file : {&file_, &other_}) {
            file->SetFileName(folder_ + "/locks");
            file->Open();
        }
    }
    ~TSharedTable() {
        file_.Close();
        other_.Close();
        std::filesystem::remove_all(folder_);
    }
    TDataFile& File() { return file_; }

private:
    std::string folder_;
    TDataFile file_;
    TDataFile other_;
};

TSharedTable& Table() {
    static TSharedTable table;
    return table;
}

void BM_RecordLockPair(benchmark::State& state) {
    TDataFile& file = Table().File();
    for (auto _ : state) {
        file.LockRecord(5);
        file.UnlockRecord(5);
    }
}
BENCHMARK(BM_RecordLockPair);

void BM_HeaderLockPair(benchmark::State& state) {
    TDataFile& file = Table().File();
    for (auto _ : state) {
        file.LockHeader();
        file.UnlockHeader();
    }
}
BENCHMARK(BM_HeaderLockPair);

void BM_HeaderCheckPerRead(benchmark::State& state) {
    TDataFile& file = Table().File();
    for (auto _ : state) file.CheckHeader();
}
BENCHMARK(BM_HeaderCheckPerRead);

void BM_ReadBracket(benchmark::State& state) {
    TDataFile& file = Table().File();
    for (auto _ : state) {
        TReadBracket bracket(file);
        TRecord* record = file.GetRecord(5);
        file.ReleaseRecord(record);
    }
}
BENCHMARK(BM_ReadBracket);

}  // namespace

BENCHMARK_MAIN();
