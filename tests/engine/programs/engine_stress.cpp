// Several processes writing one shared table (primary index, a non-unique secondary index and a
// memo field), then checks that nothing acknowledged was lost.
//
//   engine_stress [--procs N] [--seconds S] [--seed X] [--readers R] [--kill] [--unsafe-counter]
//                 [--folder F]
//
// Writers (N, forked and executed as "engine_stress --worker ...") insert, change and delete
// records under their own key prefix and increment one shared counter record; each writes a log
// of what it tried ("T ...") and whether the engine acknowledged it ("A") or refused it for
// contention ("R": 0x2812, 0x2801, 0x2809, counted and tried again later). Readers run the table
// checker while holding the header lock. Any other error, or an operation stuck for 30 s (an
// alarm), fails the run. At the end: each writer's records equal a replay of its log, the counter
// equals the acknowledged increments (a lost update shows here) and the table checker finds the
// table sound.
//
// --kill: SIGKILLs a random writer at random moments and starts a fresh one in its place; only
// the victim's operation in flight may then be present or not, and the table must still open.
// --unsafe-counter: writers increment the counter from a value read without the record lock and
// without the change check, which loses updates: it shows that the end check catches them.
//
// Prints the seed first; exit code 0 when every check held, 1 when one failed, 2 on bad usage.

#include <signal.h>
#include <stdlib.h>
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
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/datafile/DataFile.h"
#include "engine/datafile/LockBrackets.h"
#include "engine/files/BlobFile.h"
#include "engine/files/EngineError.h"
#include "engine/files/FileSession.h"
#include "engine/files/IndexFileConnector.h"
#include "engine/files/KeyEncoding.h"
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
    bool Kill = false;
    bool UnsafeCounter = false;
    std::string Folder;
    // worker side
    int Worker = -1;
    bool Reader = false;
};

std::string TablePath(const std::string& folder) { return folder + "/Stress"; }
std::string LogPath(const std::string& folder, int worker) { return folder + "/writer-" + std::to_string(worker) + ".log"; }

std::string MemoOf(std::int32_t key, std::size_t length) {
    std::string text(length, ' ');
    for (std::size_t k = 0; k < length; ++k) text[k] = static_cast<char>('A' + (k * 7 + static_cast<std::size_t>(key)) % 26);
    return text;
}

bool IsContention(std::uint16_t code) {
    return code == engine::kErrRecordLocked || code == engine::kErrFileLocked || code == engine::kErrLockFailure;
}

// The errors of a damaged table: after a kill, what the victim left half-written.
bool IsDamage(std::uint16_t code) {
    return code == engine::kErrRecordBuffersCorrupt || code == engine::kErrBlobBuffersCorrupt ||
           code == engine::kErrIndexBuffersCorrupt || code == engine::kErrInvalidBlobOffset ||
           code == engine::kErrEndOfBlob || code == engine::kErrFileHeader || code == engine::kErrRead;
}

// A writer's exit code when, in a kill run, it stopped at a change a victim left torn.
constexpr int kStoppedOnDamage = 4;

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
        file_.SetLockRetryCount(15);
        file_.SetLockWaitTime(20);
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
            if (!counterRecord_) counterRecord_ = Fetch(kCounterKey);
            engine::TRecord* record = file_.GetRecord(counterRecord_);
            std::memcpy(buffer_.data(), record->GetBuffer(), buffer_.size());
            file_.SetCurrentRecord(record);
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
            std::uint8_t value[engine::kMaxFieldValueSize] = {};
            file_.GetField(engine::kStoredFieldDefs, kId, copy.data(), &key);
            if (key == kCounterKey) {
                file_.GetField(engine::kStoredFieldDefs, kCount, copy.data(), &counter);
                continue;
            }
            file_.GetField(engine::kStoredFieldDefs, kName, copy.data(), value);
            std::string memo;
            std::uint32_t first = 0;
            if (!file_.GetField(engine::kStoredFieldDefs, kNotes, copy.data(), &first) && first != 0) {
                std::int32_t handle = 0;
                if (blob_->OpenBlob(first, kNotes, handle) == 0) {
                    std::uint32_t size = 0, count = 0;
                    blob_->GetBlobSize(handle, size);
                    memo.resize(size);
                    blob_->ReadBlob(handle, 0, size, count, memo.data());
                    blob_->CloseBlob(handle);
                }
            }
            records[key] = {reinterpret_cast<const char*>(value), memo};
        }
        return records;
    }

private:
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
        return o.Kill && IsDamage(e.Code()) ? kStoppedOnDamage : 1;
    }
    TTable& table = *opened;
    std::vector<std::int32_t> mine;
    std::int32_t next = o.Worker * kPrefix + 1;
    const auto end = Clock::now() + std::chrono::seconds(o.Seconds);
    long contention = 0, done = 0;
    while (Clock::now() < end) {
        const unsigned pick = random() % 10;
        char op = 'C';
        std::int32_t key = kCounterKey;
        std::string name;
        std::size_t memo = 0;
        if (o.UnsafeCounter || pick < 3) {
            op = 'C';
        } else if (pick < 6 || mine.size() < 3) {
            op = 'I';
            key = next;
            name = "w" + std::to_string(o.Worker) + "n" + std::to_string(random() % 50);
            memo = random() % 3 == 0 ? 1 + random() % 1500 : 0;
        } else if (pick < 9) {
            op = 'U';
            key = mine[random() % mine.size()];
            name = "w" + std::to_string(o.Worker) + "u" + std::to_string(random() % 50);
            memo = random() % 2000;
        } else {
            op = 'D';
            const std::size_t at = random() % mine.size();
            key = mine[at];
        }
        std::fprintf(log, "T %c %d %s %zu\n", op, key, name.empty() ? "-" : name.c_str(), memo);
        ::alarm(kOperationAlarm);
        try {
            switch (op) {
                case 'I': table.Insert(key, name, memo); break;
                case 'U': table.Modify(key, name, memo); break;
                case 'D': table.Delete(key); break;
                default: table.Increment(o.UnsafeCounter); break;
            }
            std::fputs("A\n", log);
            ++done;
            if (op == 'I') {
                mine.push_back(key);
                ++next;
            } else if (op == 'D') {
                mine.erase(std::find(mine.begin(), mine.end(), key));
            }
        } catch (const engine::EStrataEngineError& e) {
            if (!IsContention(e.Code())) {
                std::fprintf(log, "F %s\n", e.what());
                std::fprintf(stderr, "writer %d: %c %d failed: %s\n", o.Worker, op, key, e.what());
                return o.Kill && IsDamage(e.Code()) ? kStoppedOnDamage : 1;
            }
            std::fputs("R\n", log);
            ++contention;
        }
        ::alarm(0);
    }
    std::fprintf(stderr, "writer %d: %ld changes, %ld refused for contention\n", o.Worker, done, contention);
    std::fclose(log);
    return 0;
}

// ---- a reader: the table checker under the header lock ----

int RunReader(const TOptions& o) {
    engine::StartEngineSession();
    const auto end = Clock::now() + std::chrono::seconds(o.Seconds);
    int checks = 0;
    while (Clock::now() < end) {
        ::alarm(kOperationAlarm * 4);
        std::vector<std::string> problems;
        try {
            // Opened afresh for every check: opening while the writers change the table is a
            // case of its own.
            TTable table(TablePath(o.Folder));
            table.File().LockHeader();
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
        } catch (const engine::EStrataEngineError& e) {
            if (!IsContention(e.Code())) {
                std::fprintf(stderr, "reader: %s\n", e.what());
                if (!o.Kill) return 1;
            }
        }
        ::alarm(0);
        ++checks;
        if (!problems.empty()) {
            std::fprintf(stderr, "reader: the checker found, in check %d:\n%s", checks, enginetest::Findings(problems).c_str());
            if (!o.Kill) return 1;  // after a kill, only the victim's torn change may show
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
};

TReplay Replay(const std::string& path) {
    TReplay r;
    std::ifstream in(path);
    std::string line;
    char op = 0;
    std::int32_t key = 0;
    std::string name;
    std::size_t memo = 0;
    bool open = false;
    while (std::getline(in, line)) {
        if (line.rfind("T ", 0) == 0) {
            std::istringstream fields(line.substr(2));
            fields >> op >> key >> name >> memo;
            open = true;
        } else if (line == "A" && open) {
            open = false;
            if (op == 'C') ++r.Increments;
            else if (op == 'D') r.Records.erase(key);
            else r.Records[key] = {name, memo};
        } else if (line == "R") {
            open = false;
        }
    }
    if (open) {
        if (op == 'C') ++r.InFlightIncrements;
        else r.InFlight.insert(key);
    }
    return r;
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
    long increments = 0, inFlightIncrements = 0;
    for (int w = 1; w <= writers; ++w) {
        const TReplay r = Replay(LogPath(o.Folder, w));
        increments += r.Increments;
        if (!r.InFlight.empty() || r.InFlightIncrements > 0) {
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
        if (killed.empty()) ++failures;  // a kill may leave the victim's change torn
    }
    engine::EndEngineSession();
    std::printf("%zu records, counter %d, %ld acknowledged increments\n", records.size(), counter, increments);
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
    auto nextKill = Clock::now() + std::chrono::milliseconds(300 + random() % 700);
    const auto killsEnd = Clock::now() + std::chrono::seconds(std::max(1, o.Seconds - 1));
    while (!writers.empty() || !readers.empty()) {
        int status = 0;
        const pid_t pid = ::waitpid(-1, &status, WNOHANG);
        if (pid > 0) {
            const bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
            if (writers.count(pid)) {
                if (o.Kill && WIFEXITED(status) && WEXITSTATUS(status) == kStoppedOnDamage) {
                    std::printf("writer %d stopped at a change a victim left torn\n", writers[pid]);
                    killed.insert(writers[pid]);  // its last change counts as one in flight
                } else if (!ok && !killed.count(writers[pid])) {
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
            nextKill = Clock::now() + std::chrono::milliseconds(300 + random() % 700);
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
        else if (arg == "--folder") o.Folder = value();
        else if (arg == "--kill") o.Kill = true;
        else if (arg == "--unsafe-counter") o.UnsafeCounter = true;
        else if (arg == "--worker") o.Worker = std::atoi(value().c_str());
        else if (arg == "--reader") {
            value();
            o.Reader = true;
        } else {
            std::fprintf(stderr,
                         "usage: engine_stress [--procs N] [--seconds S] [--seed X] [--readers R] [--kill] "
                         "[--unsafe-counter] [--folder F]\n");
            return 2;
        }
    }
    try {
        if (o.Reader) return RunReader(o);
        if (o.Worker >= 0) return RunWriter(o);
        std::printf("engine_stress: seed %u, %d writers, %d readers, %d s%s%s\n", o.Seed, o.Procs, o.Readers, o.Seconds,
                    o.Kill ? ", kill runs" : "", o.UnsafeCounter ? ", unsafe counter" : "");
        std::fflush(stdout);
        return RunAll(std::filesystem::canonical("/proc/self/exe").string(), o);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "engine_stress: %s\n", e.what());
        return 1;
    }
}
