// Several processes writing one shared table (primary index, a non-unique secondary index and a
// memo field), then checks that nothing acknowledged was lost.
//
//   engine_stress [--procs N] [--seconds S | --operations K] [--seed X] [--readers R] [--kill]
//                 [--unsafe-counter] [--folder F]
//
// Writers (N, forked and executed as "engine_stress --worker ...") insert, change and delete
// records under their own key prefix and increment one shared counter record, one change at a
// time or several inside a file transaction (TDataFile::StartTransaction) that is committed or,
// as planned beforehand, rolled back. Each writer logs what it tried and what became of it:
//   T op key name memo    a single change           X c|r n   a transaction of n steps follows,
//   t op key name memo    one step of it                      planned to commit or roll back
//   K                     Commit is called          A         acknowledged (Commit returned)
//   R code                refused for contention (0x2812, 0x2801, 0x2809): counted and tried
//                         again later; a transaction meeting one mid-way is rolled back and
//                         tried again as a whole
//   B                     rolled back as planned, after the writer checked that none of its
//                         steps can be seen any more
// A transaction's steps count only once Commit returned; the keys of its inserts are never used
// again, so a rolled-back insert that stayed shows at the end. Readers run the table checker
// while holding the header lock. Any other error, or an operation stuck for 30 s (an alarm),
// fails the run. At the end: each writer's records equal a replay of its log, the counter equals
// the acknowledged increments (a lost update shows here) and the table checker finds the table
// sound.
//
// --kill: SIGKILLs a random writer about every half second and starts a fresh one in its place;
// only the victim's single change in flight, or the transaction whose Commit it was inside, may
// then be present or absent, never half there; a transaction killed before its Commit must have
// left nothing. After every kill the table checker, run under the header lock by this process
// (which rolls back what the victim left in the journal), must find the table sound; so must
// every reader and the end check, with no repair; a repair run at the end must find nothing to
// mend.
// --unsafe-counter: writers increment the counter from a value read without the record lock and
// without the change check, which loses updates: it shows that the end check catches them.
// --operations K: each writer makes K attempts (a change or a transaction) instead of running for
// S seconds, every fourth a transaction and every third transaction rolled back, each tried until
// it is not refused, so a run holds commits and rollbacks whatever the machine's speed; readers
// make K / 4 checks. With --unsafe-counter the writers meet between reading the counter and
// writing it back, so every increment of a round starts from the same value and updates are lost
// in every run.
//
// Prints the seed first; exit code 0 when every check held, 1 when one failed, 2 on bad usage.

#include <signal.h>
#include <stdlib.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/datafile/DataFile.h"
#include "engine/datafile/LockBrackets.h"
#include "engine/files/BlobFile.h"
#include "engine/base/EngineError.h"
#include "engine/base/FileSession.h"
#include "engine/recordset/IndexFileConnector.h"
#include "engine/files/KeyEncoding.h"
#include "supervisor/repair/TableRepair.h"
#include "tests/engine/support/BlobTestSupport.cpp"
#include "tests/engine/support/IndexTestSupport.cpp"
#include "tests/engine/support/TableChecker.cpp"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint16_t kId = 1, kName = 2, kCount = 3, kNotes = 4;
constexpr std::int32_t kCounterKey = 0;
constexpr std::int32_t kPrefix = 1000000;  // writer w owns keys w * kPrefix + 1 ...
constexpr unsigned kOperationAlarm = 30;   // seconds one operation may take

struct TOptions {
    int Procs = 4;
    int Seconds = 5;
    unsigned Seed = 0;
    int Readers = 1;
    int Operations = 0;  // > 0: attempts per writer, instead of Seconds
    bool Kill = false;
    bool UnsafeCounter = false;
    std::string Folder;
    // worker side
    int Worker = -1;
    bool Reader = false;
};

std::string TablePath(const std::string& folder) { return folder + "/Stress"; }
std::string LogPath(const std::string& folder, int worker) { return folder + "/writer-" + std::to_string(worker) + ".log"; }
std::string BarrierPath(const std::string& folder) { return folder + "/counter-barrier"; }

// Where the writers of an unsafe counter run with a fixed number of operations meet between
// reading the counter and writing it back: a barrier shared through a file.
pthread_barrier_t* gCounterBarrier = nullptr;

pthread_barrier_t* MapBarrier(const std::string& path, bool create) {
    const int fd = ::open(path.c_str(), create ? O_RDWR | O_CREAT | O_TRUNC : O_RDWR, 0600);
    if (fd < 0) return nullptr;
    if (create && ::ftruncate(fd, sizeof(pthread_barrier_t)) != 0) {
        ::close(fd);
        return nullptr;
    }
    void* at = ::mmap(nullptr, sizeof(pthread_barrier_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::close(fd);
    return at == MAP_FAILED ? nullptr : static_cast<pthread_barrier_t*>(at);
}

std::string MemoOf(std::int32_t key, std::size_t length) {
    std::string text(length, ' ');
    for (std::size_t k = 0; k < length; ++k) text[k] = static_cast<char>('A' + (k * 7 + static_cast<std::size_t>(key)) % 26);
    return text;
}

bool IsContention(std::uint16_t code) {
    return code == engine::kErrRecordLocked || code == engine::kErrFileLocked || code == engine::kErrLockFailure;
}

// ---- the table ----

void CreateTable(const std::string& path) {
    auto field = [](std::uint16_t no, const char* name, std::uint8_t type, std::uint8_t size = 0, std::uint8_t sub = 0) {
        engine::TFieldDef f;
        f.SetFieldNo(no);
        f.SetName(name);
        f.SetFieldType(type);
        f.SetSize(size);
        f.SetSubType(sub);
        return f;
    };
    namespace FT = engine::FieldType;
    engine::TTableDefinition d;
    d.Fields = {field(kId, "ID", FT::Integer), field(kName, "Name", FT::String, 20), field(kCount, "Count", FT::Integer),
                field(kNotes, "Notes", FT::Blob, 0, engine::FieldSubType::Memo)};
    d.Indexes.resize(2);
    d.Indexes[0].FieldNumbers[0] = kId;
    d.Indexes[1].Name = "ByName";
    d.Indexes[1].FieldNumbers[0] = kName;
    d.LastIndexNumber = 1;
    engine::TDataFile file;
    file.SetFileName(path);
    file.SetExclusive(true);
    file.CreateTable(d);
    file.Open();
    std::vector<std::uint8_t> buffer(file.GetRecordSize());
    file.InitRecord(buffer.data());
    const std::int32_t zero = 0;
    file.PutField(engine::kStoredFieldDefs, kId, buffer.data(), &kCounterKey);
    file.PutField(engine::kStoredFieldDefs, kCount, buffer.data(), &zero);
    file.InsertRecord(buffer.data());
    file.Close();
}

class TTable {
public:
    explicit TTable(const std::string& path) {
        file_.SetFileName(path);
        file_.SetExclusive(false);
        // Short record-lock waits: a transaction holds the header lock while it locks records,
        // a single edit locks its record before it waits for the header lock, so the two can
        // meet crosswise; the transaction's record lock then gives up, it rolls back and tries
        // again, and the whole table waits for as long as it tried.
        file_.SetLockRetryCount(4);
        file_.SetLockWaitTime(5);
        file_.Open();
        index_ = &dynamic_cast<engine::TIndexFileConnector*>(file_.IndexFile())->File();
        blob_ = dynamic_cast<engine::TBlobFile*>(file_.BlobFile());
        buffer_.assign(file_.GetRecordSize(), 0);
    }
    engine::TDataFile& File() { return file_; }

    // The record number of key under the primary index (0 when none); inside a read bracket.
    std::uint32_t Find(std::int32_t key) {
        index_->SetCurrentIndex(0);
        std::uint8_t bytes[engine::kMaxKeySize] = {};
        bytes[0] = 1;
        const auto value = engine::EncodeIntegerKey(key);
        std::memcpy(bytes + 1, value.data(), 4);
        return index_->FindKey(bytes, false, false) ? index_->GetRecordNumber() : 0;
    }
    void Insert(std::int32_t key, const std::string& name, std::size_t memo) {
        file_.InitRecord(buffer_.data());
        file_.PutField(engine::kStoredFieldDefs, kId, buffer_.data(), &key);
        PutName(name);
        if (memo > 0) AttachMemo(0, MemoOf(key, memo));
        Finish([&] { file_.InsertRecord(buffer_.data()); });
    }
    void Modify(std::int32_t key, const std::string& name, std::size_t memo) {
        const std::uint32_t recordNo = Fetch(key);
        file_.LockRecord(recordNo);
        Finish([&] {
            std::memcpy(buffer_.data(), file_.CurrentRecord()->GetBuffer(), buffer_.size());
            PutName(name);
            std::uint32_t first = 0;
            if (file_.GetField(engine::kStoredFieldDefs, kNotes, buffer_.data(), &first)) first = 0;
            AttachMemo(first, MemoOf(key, memo));
            file_.ModifyRecord(buffer_.data(), true);
        });
    }
    void Delete(std::int32_t key) {
        Fetch(key);
        Finish([&] { file_.DeleteRecord(); });
    }
    // Adds one to the counter: under its record lock, from the value read after the change
    // check; unsafe: from the value cached earlier, without either.
    void Increment(bool unsafe) {
        if (unsafe) {
            try {
                if (!counterRecord_) counterRecord_ = Fetch(kCounterKey);
                engine::TRecord* record = file_.GetRecord(counterRecord_);
                std::memcpy(buffer_.data(), record->GetBuffer(), buffer_.size());
                file_.SetCurrentRecord(record);
            } catch (...) {
                // The others wait for this writer's round all the same.
                if (gCounterBarrier != nullptr) ::pthread_barrier_wait(gCounterBarrier);
                throw;
            }
            if (gCounterBarrier != nullptr)
                ::pthread_barrier_wait(gCounterBarrier);  // every writer has read the same value
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        } else {
            const std::uint32_t recordNo = Fetch(kCounterKey);
            file_.LockRecord(recordNo);
            Finish([&] {
                engine::TReadBracket read(file_);
                file_.RefetchCurrentRecord();
                std::memcpy(buffer_.data(), file_.CurrentRecord()->GetBuffer(), buffer_.size());
            });
        }
        std::int32_t count = 0;
        file_.GetField(engine::kStoredFieldDefs, kCount, buffer_.data(), &count);
        ++count;
        file_.PutField(engine::kStoredFieldDefs, kCount, buffer_.data(), &count);
        Finish([&] { file_.ModifyRecord(buffer_.data(), !unsafe); });
    }
    // The live records: key -> (name, memo).
    std::map<std::int32_t, std::pair<std::string, std::string>> Records(std::int32_t& counter) {
        engine::TReadBracket read(file_);
        std::map<std::int32_t, std::pair<std::string, std::string>> records;
        for (std::uint32_t n = 1; n <= file_.GetSlotCount(); ++n) {
            engine::TRecord* record = file_.GetRecord(n);
            std::vector<std::uint8_t> copy(record->GetBuffer(), record->GetBuffer() + buffer_.size());
            const bool live = record->GetStatus() == engine::kRecordLive;
            file_.ReleaseRecord(record);
            if (!live) continue;
            std::int32_t key = 0;
            file_.GetField(engine::kStoredFieldDefs, kId, copy.data(), &key);
            if (key == kCounterKey) {
                file_.GetField(engine::kStoredFieldDefs, kCount, copy.data(), &counter);
                continue;
            }
            records[key] = ValueOf(copy.data());
        }
        return records;
    }
    // The record of key as this data file sees it now (name, memo); nothing when it has none.
    std::optional<std::pair<std::string, std::string>> Lookup(std::int32_t key) {
        engine::TReadBracket read(file_);
        const std::uint32_t recordNo = Find(key);
        if (recordNo == 0) return std::nullopt;
        engine::TRecord* record = file_.GetRecord(recordNo);
        std::vector<std::uint8_t> copy(record->GetBuffer(), record->GetBuffer() + buffer_.size());
        file_.ReleaseRecord(record);
        return ValueOf(copy.data());
    }

private:
    // Name and memo of a record image; inside a read bracket.
    std::pair<std::string, std::string> ValueOf(const std::uint8_t* image) {
        std::uint8_t value[engine::kMaxFieldValueSize] = {};
        file_.GetField(engine::kStoredFieldDefs, kName, image, value);
        std::string memo;
        std::uint32_t first = 0;
        if (!file_.GetField(engine::kStoredFieldDefs, kNotes, image, &first) && first != 0) {
            std::int32_t handle = 0;
            if (blob_->OpenBlob(first, kNotes, handle) == 0) {
                std::uint32_t size = 0, count = 0;
                blob_->GetBlobSize(handle, size);
                memo.resize(size);
                blob_->ReadBlob(handle, 0, size, count, memo.data());
                blob_->CloseBlob(handle);
            }
        }
        return {reinterpret_cast<const char*>(value), memo};
    }
    void PutName(const std::string& name) {
        char text[engine::kMaxFieldValueSize] = {};
        std::strncpy(text, name.c_str(), 20);
        file_.PutField(engine::kStoredFieldDefs, kName, buffer_.data(), text);
    }
    void AttachMemo(std::uint32_t first, const std::string& memo) {
        std::int32_t handle = 0;
        if (const std::uint16_t code = blob_->OpenBlob(first, kNotes, handle)) throw engine::EStrataEngineError(code);
        blob_->SetBlobSize(handle, 0);
        blob_->WriteBlob(handle, 0, static_cast<std::uint32_t>(memo.size()), memo.data());
        const std::int32_t negated = -handle;
        file_.PutField(engine::kWorkingFieldDefs, kNotes, buffer_.data(), &negated, true);
    }
    // Makes key's record current (read fresh); 0x2206 when it is not there.
    std::uint32_t Fetch(std::int32_t key) {
        engine::TReadBracket read(file_);
        const std::uint32_t recordNo = Find(key);
        if (recordNo == 0) throw engine::EStrataEngineError(engine::kErrRecordNotFound);
        file_.SetCurrentRecord(file_.GetRecord(recordNo));
        return recordNo;
    }
    // Runs a step; whatever happens, no open value and no current record stay behind, and a
    // failure releases the record lock.
    template <typename Step>
    void Finish(Step&& step) {
        try {
            step();
        } catch (...) {
            blob_->FreeAllBlobs();
            file_.UnlockAllRecords();
            file_.SetCurrentRecord(nullptr);
            throw;
        }
        blob_->FreeAllBlobs();
    }

    engine::TDataFile file_;
    engine::TIndexFile* index_ = nullptr;
    engine::TBlobFile* blob_ = nullptr;
    std::vector<std::uint8_t> buffer_;
    std::uint32_t counterRecord_ = 0;
};

// ---- a writer ----

// One change: 'C' increments the counter, 'I' inserts, 'U' changes the name and memo, 'D'
// deletes.
struct TStep {
    char Op = 'C';
    std::int32_t Key = kCounterKey;
    std::string Name;
    std::size_t Memo = 0;
};

struct TWriterState {
    std::map<std::int32_t, std::pair<std::string, std::size_t>> Records;  // acknowledged: name, memo length
    std::vector<std::int32_t> Mine;  // their keys
    std::int32_t Next = 0;           // the next key never used
};

void LogStep(std::FILE* log, char tag, const TStep& step) {
    std::fprintf(log, "%c %c %d %s %zu\n", tag, step.Op, step.Key, step.Name.empty() ? "-" : step.Name.c_str(), step.Memo);
}

// A change that the writer can make on top of the keys it has (keys: the records it would see);
// next: the next unused key.
TStep PlanStep(std::mt19937& random, int worker, std::vector<std::int32_t>& keys, std::int32_t& next, unsigned pick) {
    TStep step;
    if (pick < 3) return step;
    if (pick < 6 || keys.size() < 3) {
        step.Op = 'I';
        step.Key = next++;
        step.Name = "w" + std::to_string(worker) + "n" + std::to_string(random() % 50);
        step.Memo = random() % 3 == 0 ? 1 + random() % 1500 : 0;
        keys.push_back(step.Key);
    } else if (pick < 9) {
        step.Op = 'U';
        step.Key = keys[random() % keys.size()];
        step.Name = "w" + std::to_string(worker) + "u" + std::to_string(random() % 50);
        step.Memo = random() % 2000;
    } else {
        step.Op = 'D';
        const std::size_t at = random() % keys.size();
        step.Key = keys[at];
        keys.erase(keys.begin() + static_cast<long>(at));
    }
    return step;
}

void RunStep(TTable& table, const TStep& step, bool unsafeCounter) {
    switch (step.Op) {
        case 'I': table.Insert(step.Key, step.Name, step.Memo); break;
        case 'U': table.Modify(step.Key, step.Name, step.Memo); break;
        case 'D': table.Delete(step.Key); break;
        default: table.Increment(unsafeCounter); break;
    }
}

void Acknowledge(TWriterState& state, const TStep& step) {
    if (step.Op == 'I') {
        state.Records[step.Key] = {step.Name, step.Memo};
        state.Mine.push_back(step.Key);
    } else if (step.Op == 'U') {
        state.Records[step.Key] = {step.Name, step.Memo};
    } else if (step.Op == 'D') {
        state.Records.erase(step.Key);
        state.Mine.erase(std::find(state.Mine.begin(), state.Mine.end(), step.Key));
    }
}

// After a rollback: what this process sees of the transaction's records must be what was
// acknowledged before it. Returns what differs (empty when nothing).
std::string CheckRolledBack(TTable& table, const TWriterState& state, const std::vector<TStep>& steps) {
    std::string differences;
    std::set<std::int32_t> seen;
    for (const TStep& step : steps) {
        if (step.Op == 'C' || !seen.insert(step.Key).second) continue;
        const auto now = table.Lookup(step.Key);
        const auto before = state.Records.find(step.Key);
        if (before == state.Records.end()) {
            if (now) differences += " record " + std::to_string(step.Key) + " stayed;";
        } else if (!now) {
            differences += " record " + std::to_string(step.Key) + " is gone;";
        } else if (now->first != before->second.first || now->second != MemoOf(step.Key, before->second.second)) {
            differences += " record " + std::to_string(step.Key) + " kept the rolled-back change;";
        }
    }
    return differences;
}

int RunWriter(const TOptions& o) {
    std::mt19937 random(o.Seed);
    std::FILE* log = std::fopen(LogPath(o.Folder, o.Worker).c_str(), "a");
    if (!log) return 3;
    std::setvbuf(log, nullptr, _IONBF, 0);  // every line reaches the file at once (kill runs)
    engine::StartEngineSession();
    std::unique_ptr<TTable> opened;
    try {
        opened = std::make_unique<TTable>(TablePath(o.Folder));
    } catch (const engine::EStrataEngineError& e) {
        std::fprintf(stderr, "writer %d: the table does not open: %s\n", o.Worker, e.what());
        return 1;
    }
    TTable& table = *opened;
    engine::TDataFile& file = table.File();
    TWriterState state;
    state.Next = o.Worker * kPrefix + 1;
    const auto end = Clock::now() + std::chrono::seconds(o.Seconds);
    const bool counted = o.Operations > 0;
    if (counted && o.UnsafeCounter) {
        gCounterBarrier = MapBarrier(BarrierPath(o.Folder), false);
        if (gCounterBarrier == nullptr) return 3;
    }
    long contention = 0, done = 0, commits = 0, rollbacks = 0, retries = 0, attempts = 0;
    auto failed = [&](const engine::EStrataEngineError& e, const std::string& what) {
        std::fprintf(log, "F %s\n", e.what());
        std::fprintf(stderr, "writer %d: %s failed: %s\n", o.Worker, what.c_str(), e.what());
        return 1;
    };
    while (counted ? attempts < o.Operations : Clock::now() < end) {
        ++attempts;
        const unsigned pick = random() % 12;
        const bool single = counted ? attempts % 4 != 0 : pick < 10;
        if (o.UnsafeCounter || single) {
            TStep step;
            std::vector<std::int32_t> keys = state.Mine;
            std::int32_t next = state.Next;  // an insert's key is taken once acknowledged
            if (!o.UnsafeCounter) step = PlanStep(random, o.Worker, keys, next, pick % 10);
            LogStep(log, 'T', step);
            ::alarm(kOperationAlarm);
            try {
                RunStep(table, step, o.UnsafeCounter);
                std::fputs("A\n", log);
                ++done;
                Acknowledge(state, step);
                state.Next = next;
            } catch (const engine::EStrataEngineError& e) {
                if (!IsContention(e.Code())) return failed(e, std::string(1, step.Op) + " " + std::to_string(step.Key));
                std::fprintf(log, "R %u\n", e.Code());
                ++contention;
            }
            ::alarm(0);
            continue;
        }
        // A transaction of two to five steps on this writer's own records and the counter,
        // committed or (one in three) rolled back. Its insert keys are never used again.
        const bool commit = counted ? (attempts / 4) % 3 != 2 : random() % 3 != 0;
        std::vector<TStep> steps;
        std::vector<std::int32_t> keys = state.Mine;
        const unsigned count = 2 + random() % 4;
        for (unsigned n = 0; n < count; ++n) steps.push_back(PlanStep(random, o.Worker, keys, state.Next, random() % 10));
        for (;;) {
            std::fprintf(log, "X %c %zu\n", commit ? 'c' : 'r', steps.size());
            for (const TStep& step : steps) LogStep(log, 't', step);
            ::alarm(kOperationAlarm);
            bool refused = false;
            unsigned refusal = 0;
            try {
                file.StartTransaction();
                try {
                    for (const TStep& step : steps) {
                        RunStep(table, step, false);
                        // Other processes get time to come between the steps.
                        std::this_thread::sleep_for(std::chrono::microseconds(random() % 1000));
                    }
                } catch (const engine::EStrataEngineError& e) {
                    if (!IsContention(e.Code())) throw;
                    refused = true;
                    refusal = e.Code();
                    file.Rollback();
                }
                if (refused) {
                    std::fprintf(log, "R %u\n", refusal);
                    ++contention;
                } else if (commit) {
                    std::fputs("K\n", log);
                    file.Commit();
                    std::fputs("A\n", log);
                    for (const TStep& step : steps) Acknowledge(state, step);
                    ++commits;
                    done += static_cast<long>(steps.size());
                } else {
                    file.Rollback();
                    const std::string differences = CheckRolledBack(table, state, steps);
                    if (!differences.empty()) {
                        std::fprintf(log, "F rolled back, yet%s\n", differences.c_str());
                        std::fprintf(stderr, "writer %d: after a rollback%s\n", o.Worker, differences.c_str());
                        return 1;
                    }
                    std::fputs("B\n", log);
                    ++rollbacks;
                }
            } catch (const engine::EStrataEngineError& e) {
                if (!IsContention(e.Code())) return failed(e, "a transaction");
                // Commit met contention taking the write locks: it forgot the transaction.
                std::fprintf(log, "R %u\n", e.Code());
                ++contention;
                refused = true;
                if (file.InTransaction()) file.Rollback();
            }
            ::alarm(0);
            if (!refused || (!counted && Clock::now() >= end)) break;
            ++retries;
            std::this_thread::sleep_for(std::chrono::milliseconds(20 + random() % 60));
        }
    }
    std::fprintf(stderr,
                 "writer %d: %ld changes, %ld commits, %ld planned rollbacks, %ld refused for contention "
                 "(%ld transactions tried again)\n",
                 o.Worker, done, commits, rollbacks, contention, retries);
    std::fclose(log);
    return 0;
}

// ---- a reader: the table checker under the header lock ----

// Opens the table afresh, takes the header lock (which rolls back what a killed writer left in
// the journal) and runs the table checker; its findings.
std::vector<std::string> CheckUnderHeaderLock(const std::string& path) {
    TTable table(path);
    table.File().LockHeader();
    std::vector<std::string> problems;
    try {
        engine::TReadBracket read(table.File());
        table.File().BlobFile()->CheckHeaderChanged();
        problems = enginetest::CheckTable(table.File());
    } catch (...) {
        try {
            table.File().UnlockHeader();
        } catch (...) {
        }
        throw;
    }
    table.File().UnlockHeader();
    return problems;
}

int RunReader(const TOptions& o) {
    engine::StartEngineSession();
    const auto end = Clock::now() + std::chrono::seconds(o.Seconds);
    int checks = 0;
    while (o.Operations > 0 ? checks < std::max(1, o.Operations / 4) : Clock::now() < end) {
        ::alarm(kOperationAlarm * 4);
        std::vector<std::string> problems;
        try {
            // Opened afresh for every check: opening while the writers change the table is a
            // case of its own.
            problems = CheckUnderHeaderLock(TablePath(o.Folder));
        } catch (const engine::EStrataEngineError& e) {
            if (!IsContention(e.Code())) {
                std::fprintf(stderr, "reader: %s\n", e.what());
                return 1;
            }
        }
        ::alarm(0);
        ++checks;
        if (!problems.empty()) {
            std::fprintf(stderr, "reader: the checker found, in check %d:\n%s", checks, enginetest::Findings(problems).c_str());
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::fprintf(stderr, "reader: %d checks\n", checks);
    return 0;
}

// ---- the end checks ----

struct TReplay {
    std::map<std::int32_t, std::pair<std::string, std::size_t>> Records;  // key -> name, memo length
    long Increments = 0;
    std::set<std::int32_t> InFlight;  // a change tried, neither acknowledged nor refused
    long InFlightIncrements = 0;
    bool Unfinished = false;  // the log ends inside a change or a transaction
    long Commits = 0, Rollbacks = 0;
};

TReplay Replay(const std::string& path) {
    TReplay r;
    std::ifstream in(path);
    std::string line;
    std::vector<TStep> pending;  // the single change or the transaction's steps
    bool open = false, transaction = false, committing = false;
    auto apply = [&r](const TStep& step) {
        if (step.Op == 'C') ++r.Increments;
        else if (step.Op == 'D') r.Records.erase(step.Key);
        else r.Records[step.Key] = {step.Name, step.Memo};
    };
    while (std::getline(in, line)) {
        if (line.rfind("T ", 0) == 0 || line.rfind("t ", 0) == 0) {
            if (line[0] == 'T') {
                pending.clear();
                open = true;
                transaction = committing = false;
            }
            TStep step;
            std::istringstream fields(line.substr(2));
            fields >> step.Op >> step.Key >> step.Name >> step.Memo;
            if (step.Name == "-") step.Name.clear();
            pending.push_back(step);
        } else if (line.rfind("X ", 0) == 0) {
            pending.clear();
            open = transaction = true;
            committing = false;
        } else if (line == "K" && open) {
            committing = true;
        } else if (line == "A" && open) {
            for (const TStep& step : pending) apply(step);
            if (transaction) ++r.Commits;
            open = false;
        } else if (line.rfind("R ", 0) == 0 || line == "B") {
            if (line == "B") ++r.Rollbacks;
            open = false;
        }
    }
    if (open) {
        r.Unfinished = true;
        // A single change, or a Commit that had begun, may have reached the table in part; a
        // transaction that never reached its Commit must have left nothing.
        if (!transaction || committing)
            for (const TStep& step : pending) {
                if (step.Op == 'C') ++r.InFlightIncrements;
                else r.InFlight.insert(step.Key);
            }
    }
    return r;
}

// Repairs the table at path; the number of lines it logged, or -1 (printed) when it failed.
int RepairTable(const std::string& path) {
    int lines = 0;
    try {
        engine::TDataFile file;
        file.SetFileName(path);
        file.SetExclusive(true);
        file.OnRepairLog = [&](platform::TComponent*, const std::string& line) {
            std::printf("repair: %s\n", line.c_str());
            ++lines;
        };
        supervisor::repair::RepairFiles(file);
    } catch (const engine::EStrataEngineError& e) {
        std::printf("the repair failed: %s\n", e.what());
        return -1;
    }
    return lines;
}

int CheckEnd(const TOptions& o, int writers, const std::set<int>& killed) {
    int failures = 0;
    engine::StartEngineSession();
    std::int32_t counter = -1;
    std::map<std::int32_t, std::pair<std::string, std::string>> records;
    try {
        TTable table(TablePath(o.Folder));
        records = table.Records(counter);
    } catch (const engine::EStrataEngineError& e) {
        std::printf("the table does not open or read: %s\n", e.what());
        engine::EndEngineSession();
        return 1;
    }
    long increments = 0, inFlightIncrements = 0, commits = 0, rollbacks = 0;
    for (int w = 1; w <= writers; ++w) {
        const TReplay r = Replay(LogPath(o.Folder, w));
        increments += r.Increments;
        commits += r.Commits;
        rollbacks += r.Rollbacks;
        if (r.Unfinished) {
            if (!killed.count(w)) {
                std::printf("writer %d left a change unfinished without being killed\n", w);
                ++failures;
            }
            inFlightIncrements += r.InFlightIncrements;
        }
        for (auto it = records.lower_bound(w * kPrefix); it != records.end() && it->first < (w + 1) * kPrefix; ++it) {
            if (r.InFlight.count(it->first)) continue;
            const auto found = r.Records.find(it->first);
            if (found == r.Records.end()) {
                std::printf("writer %d: record %d is in the table but not in the log\n", w, it->first);
                ++failures;
            } else if (found->second.first != it->second.first ||
                       it->second.second != MemoOf(it->first, found->second.second)) {
                std::printf("writer %d: record %d differs from the log\n", w, it->first);
                ++failures;
            }
        }
        for (const auto& [key, value] : r.Records)
            if (!records.count(key) && !r.InFlight.count(key)) {
                std::printf("writer %d: acknowledged record %d is missing\n", w, key);
                ++failures;
            }
    }
    if (counter < increments || counter > increments + inFlightIncrements) {
        std::printf("lost update: the counter is %d, the writers acknowledged %ld increments\n", counter, increments);
        ++failures;
    }
    const auto problems = enginetest::CheckTable(TablePath(o.Folder));
    if (!problems.empty()) {
        std::printf("the table checker found:\n%s", enginetest::Findings(problems).c_str());
        ++failures;
    }
    // Nothing a victim did is left to mend.
    if (o.Kill && RepairTable(TablePath(o.Folder)) != 0) {
        std::printf("the repair found something to mend\n");
        ++failures;
    }
    engine::EndEngineSession();
    std::printf("%zu records, counter %d, %ld acknowledged increments, %ld transactions committed, %ld rolled back\n",
                records.size(), counter, increments, commits, rollbacks);
    return failures == 0 ? 0 : 1;
}

// ---- the run ----

pid_t Start(const std::string& self, const TOptions& o, int worker, bool reader, unsigned seed) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::vector<std::string> args = {self,        reader ? "--reader" : "--worker", std::to_string(worker),
                                         "--seconds", std::to_string(o.Seconds),        "--seed",
                                         std::to_string(seed), "--folder", o.Folder};
        if (o.UnsafeCounter) args.push_back("--unsafe-counter");
        if (o.Kill) args.push_back("--kill");
        if (o.Operations > 0) {
            args.push_back("--operations");
            args.push_back(std::to_string(o.Operations));
        }
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(self.c_str(), argv.data());
        ::_exit(127);
    }
    return pid;
}

int RunAll(const std::string& self, TOptions o) {
    bool ownFolder = false;
    if (o.Folder.empty()) {
        std::string pattern = std::filesystem::temp_directory_path().string() + "/dravona-stress-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) return 1;
        o.Folder = pattern;
        ownFolder = true;
    }
    engine::StartEngineSession();
    CreateTable(TablePath(o.Folder));
    engine::EndEngineSession();
    if (o.Operations > 0 && o.UnsafeCounter) {
        pthread_barrier_t* barrier = MapBarrier(BarrierPath(o.Folder), true);
        pthread_barrierattr_t shared;
        ::pthread_barrierattr_init(&shared);
        ::pthread_barrierattr_setpshared(&shared, PTHREAD_PROCESS_SHARED);
        if (barrier == nullptr || ::pthread_barrier_init(barrier, &shared, static_cast<unsigned>(o.Procs)) != 0) return 1;
        ::pthread_barrierattr_destroy(&shared);
    }

    std::mt19937 random(o.Seed);
    std::map<pid_t, int> writers;  // pid -> writer number
    std::set<pid_t> readers;
    int lastWriter = 0;
    for (int i = 0; i < o.Procs; ++i) {
        ++lastWriter;
        writers[Start(self, o, lastWriter, false, o.Seed + static_cast<unsigned>(lastWriter))] = lastWriter;
    }
    for (int i = 0; i < o.Readers; ++i) readers.insert(Start(self, o, 0, true, o.Seed));

    std::set<int> killed;
    int failures = 0;
    const auto deadline = Clock::now() + std::chrono::seconds(o.Seconds + 90);  // the watchdog
    auto nextKill = Clock::now() + std::chrono::milliseconds(250 + random() % 500);
    const auto killsEnd = Clock::now() + std::chrono::seconds(std::max(1, o.Seconds - 1));
    while (!writers.empty() || !readers.empty()) {
        int status = 0;
        const pid_t pid = ::waitpid(-1, &status, WNOHANG);
        if (pid > 0) {
            const bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
            if (writers.count(pid)) {
                if (!ok && !killed.count(writers[pid])) {
                    std::printf("writer %d failed (%s %d)\n", writers[pid], WIFSIGNALED(status) ? "signal" : "exit",
                                WIFSIGNALED(status) ? WTERMSIG(status) : WEXITSTATUS(status));
                    ++failures;
                }
                writers.erase(pid);
            } else if (readers.erase(pid) && !ok) {
                std::printf("a reader failed\n");
                ++failures;
            }
            continue;
        }
        if (Clock::now() > deadline) {
            std::printf("watchdog: the run is stuck\n");
            for (const auto& [p, w] : writers) ::kill(p, SIGKILL);
            for (pid_t p : readers) ::kill(p, SIGKILL);
            while (::waitpid(-1, nullptr, 0) > 0) {
            }
            return 1;
        }
        if (o.Kill && Clock::now() > nextKill && Clock::now() < killsEnd && !writers.empty()) {
            auto victim = writers.begin();
            std::advance(victim, static_cast<long>(random() % writers.size()));
            ::kill(victim->first, SIGKILL);
            killed.insert(victim->second);
            std::printf("killed writer %d\n", victim->second);
            ++lastWriter;
            TOptions rest = o;
            rest.Seconds = std::max(1, static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(killsEnd - Clock::now()).count()));
            writers[Start(self, rest, lastWriter, false, o.Seed + static_cast<unsigned>(lastWriter))] = lastWriter;
            nextKill = Clock::now() + std::chrono::milliseconds(250 + random() % 500);
            // The table is sound at once, before any repair.
            engine::StartEngineSession();
            try {
                const std::vector<std::string> problems = CheckUnderHeaderLock(TablePath(o.Folder));
                if (!problems.empty()) {
                    std::printf("after killing writer %d the checker found:\n%s", victim->second,
                                enginetest::Findings(problems).c_str());
                    ++failures;
                }
            } catch (const engine::EStrataEngineError& e) {
                std::printf("after killing writer %d the table does not check: %s\n", victim->second, e.what());
                ++failures;
            }
            engine::EndEngineSession();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    failures += CheckEnd(o, lastWriter, killed);
    if (ownFolder && failures == 0) std::filesystem::remove_all(o.Folder);
    else if (failures != 0) std::printf("the table and logs stay in %s\n", o.Folder.c_str());
    std::printf("%s\n", failures == 0 ? "PASS" : "FAIL");
    return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    TOptions o;
    o.Seed = static_cast<unsigned>(std::random_device()());
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "engine_stress: %s needs a value\n", arg.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        if (arg == "--procs") o.Procs = std::max(1, std::atoi(value().c_str()));
        else if (arg == "--seconds") o.Seconds = std::max(1, std::atoi(value().c_str()));
        else if (arg == "--seed") o.Seed = static_cast<unsigned>(std::strtoul(value().c_str(), nullptr, 10));
        else if (arg == "--readers") o.Readers = std::max(0, std::atoi(value().c_str()));
        else if (arg == "--operations") o.Operations = std::max(0, std::atoi(value().c_str()));
        else if (arg == "--folder") o.Folder = value();
        else if (arg == "--kill") o.Kill = true;
        else if (arg == "--unsafe-counter") o.UnsafeCounter = true;
        else if (arg == "--worker") o.Worker = std::atoi(value().c_str());
        else if (arg == "--reader") {
            value();
            o.Reader = true;
        } else {
            std::fprintf(stderr,
                         "usage: engine_stress [--procs N] [--seconds S | --operations K] [--seed X] [--readers R] "
                         "[--kill] [--unsafe-counter] [--folder F]\n");
            return 2;
        }
    }
    try {
        if (o.Reader) return RunReader(o);
        if (o.Worker >= 0) return RunWriter(o);
        const std::string length =
            o.Operations > 0 ? std::to_string(o.Operations) + " operations each" : std::to_string(o.Seconds) + " s";
        std::printf("engine_stress: seed %u, %d writers, %d readers, %s%s%s\n", o.Seed, o.Procs, o.Readers,
                    length.c_str(), o.Kill ? ", kill runs" : "", o.UnsafeCounter ? ", unsafe counter" : "");
        std::fflush(stdout);
        return RunAll(std::filesystem::canonical("/proc/self/exe").string(), o);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "engine_stress: %s\n", e.what());
        return 1;
    }
}
