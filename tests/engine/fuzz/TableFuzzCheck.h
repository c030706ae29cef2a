#pragma once
// The check that the damaged-table fuzz targets and their corpus replay test run over one input:
// the input is one file of the sample table (".DAT", ".IDX" or ".BLB"), put beside the two other
// files of the intact sample table. Whatever its bytes, opening the table, reading every record
// slot, walking every index both ways, positioning by number and by key, reading every memo,
// running the index and blob checkers, a few key and blob changes and closing each either work
// or end in an engine error: never another exception, a crash, a hang or a read or write outside
// a buffer (the sanitizers catch those). Returns an empty text when all held, else what went
// wrong.
//
// Each step runs in its own try block and the next step still runs after an engine error, as the
// programs go on with a table after a failed operation; only the record walk stops at its first
// error, since its bound comes from the damaged header.

#include <algorithm>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

#include "engine/base/EngineError.h"
#include "engine/base/FileSession.h"
#include "engine/files/IndexFormat.h"
#include "tests/engine/support/BlobTestSupport.h"
#include "tests/engine/support/IndexTestSupport.h"
#include "tests/engine/support/SampleTable.h"
#include "supervisor/repair/TableRepair.h"
#include "tests/engine/support/TableChecker.h"

namespace enginetest::fuzz {

enum class TDamagedFile { Data, Index, Blob };

inline const char* Extension(TDamagedFile kind) {
    return kind == TDamagedFile::Data ? ".DAT" : kind == TDamagedFile::Index ? ".IDX" : ".BLB";
}

// The password the scrambled sample table is made with.
inline constexpr const char* kScrambledPassword = "moon";

// Walk bounds: far above anything the sample table holds, so only a damaged file reaches them.
inline constexpr std::uint32_t kMaxSlotsWalked = 2000;
inline constexpr std::uint32_t kMaxIndexSteps = 2000;

// The intact sample table's files, made once per process in a scratch folder that goes with the
// process.
struct TSampleFiles {
    std::string Folder;
    std::vector<std::uint8_t> Data, Index, Blob;
    // The same table scrambled under kScrambledPassword.
    std::vector<std::uint8_t> ScrambledData, ScrambledIndex, ScrambledBlob;

    TSampleFiles() = default;
    TSampleFiles(const TSampleFiles&) = delete;
    ~TSampleFiles() {
        std::error_code ec;
        if (!Folder.empty()) std::filesystem::remove_all(Folder, ec);
    }

    const std::vector<std::uint8_t>& Of(TDamagedFile kind, bool scrambled = false) const {
        if (scrambled)
            return kind == TDamagedFile::Data ? ScrambledData : kind == TDamagedFile::Index ? ScrambledIndex : ScrambledBlob;
        return kind == TDamagedFile::Data ? Data : kind == TDamagedFile::Index ? Index : Blob;
    }
};

inline std::string ScratchRoot() {
    std::error_code ec;
    if (std::filesystem::is_directory("/dev/shm", ec)) return "/dev/shm";
    return std::filesystem::temp_directory_path().string();
}

inline const TSampleFiles& SampleFiles() {
    static TSampleFiles files;
    static const bool made = [] {
        TSampleFiles& f = files;
        f.Folder = ScratchRoot() + "/dravona-tablefuzz-" + std::to_string(::getpid());
        std::filesystem::remove_all(f.Folder);
        std::filesystem::create_directories(f.Folder + "/intact");
        engine::StartEngineSession();
        BuildSampleTable(f.Folder + "/intact/Sample");
        engine::EndEngineSession();
        f.Data = ReadFileBytes(f.Folder + "/intact/Sample.DAT");
        f.Index = ReadFileBytes(f.Folder + "/intact/Sample.IDX");
        f.Blob = ReadFileBytes(f.Folder + "/intact/Sample.BLB");
        engine::StartEngineSession();
        BuildSampleTable(f.Folder + "/intact/Scrambled", 480, kScrambledPassword);
        engine::EndEngineSession();
        f.ScrambledData = ReadFileBytes(f.Folder + "/intact/Scrambled.DAT");
        f.ScrambledIndex = ReadFileBytes(f.Folder + "/intact/Scrambled.IDX");
        f.ScrambledBlob = ReadFileBytes(f.Folder + "/intact/Scrambled.BLB");
        std::filesystem::remove_all(f.Folder + "/intact");
        return true;
    }();
    (void)made;
    return files;
}

class TDamagedTableRun {
public:
    std::string Problem;

    // Runs step; an engine error is an accepted outcome (answers false), anything else is noted.
    template <typename Step>
    bool Try(const char* what, Step&& step) {
        try {
            step();
            return true;
        } catch (const engine::EStrataEngineError& e) {
            if (e.Code() == engine::kErrNotInitialized) Note(what, "engine not started");
            return false;
        } catch (const std::exception& e) {
            Note(what, std::string("unexpected exception: ") + e.what());
        } catch (...) {
            Note(what, "unexpected exception of an unknown type");
        }
        return false;
    }
    void Note(const char* what, const std::string& text) {
        if (Problem.empty()) Problem = std::string(what) + ": " + text;
    }
};

// Reads every slot; collects the memo references of live records. Stops at the first error.
inline void WalkRecords(TDamagedTableRun& run, TTableFiles& t, std::vector<TBlobValueRef>& memos) {
    engine::TDataFile& data = *t.Data;
    const bool hasMemo = data.GetFieldCount() >= sample::kNotes &&
                         data.FieldDef(engine::kStoredFieldDefs, sample::kNotes).FieldType() == engine::FieldType::Blob;
    const std::uint32_t slots = std::min(data.GetSlotCount(), kMaxSlotsWalked);
    run.Try("record walk", [&] {
        std::uint8_t value[engine::kMaxFieldValueSize];
        for (std::uint32_t n = 1; n <= slots; ++n) {
            engine::TRecord* record = data.GetRecord(n, true);
            struct TRelease {
                engine::TDataFile& Data;
                engine::TRecord* Record;
                ~TRelease() { Data.ReleaseRecord(Record); }
            } release{data, record};
            for (int f = 1; f <= data.GetFieldCount(); ++f) data.GetField(engine::kStoredFieldDefs, f, record->GetBuffer(), value);
            if (hasMemo && record->GetStatus() == engine::kRecordLive) {
                std::uint32_t first = 0;
                if (!data.GetField(engine::kStoredFieldDefs, sample::kNotes, record->GetBuffer(), &first) && first != 0)
                    memos.push_back({n, first});
            }
        }
    });
    // Random access as a cursor does it: the last slot, then the first again.
    if (slots > 0) {
        run.Try("record by number", [&] { data.ReleaseRecord(data.GetRecord(slots, true, false, 0)); });
        run.Try("record by number", [&] { data.ReleaseRecord(data.GetRecord(1)); });
    }
}

// Walks index indexNo forwards and backwards, then positions by number and by key.
inline void WalkIndex(TDamagedTableRun& run, engine::TIndexFile& index, int indexNo) {
    if (!run.Try("select index", [&] { index.SetCurrentIndex(indexNo); })) return;
    run.Try("index forward", [&] {
        index.First();
        for (std::uint32_t steps = 0; !index.AtEOF() && steps < kMaxIndexSteps; ++steps) {
            index.GetRecordNumber();
            index.MoveBy(1);
        }
    });
    run.Try("index backward", [&] {
        index.Last();
        for (std::uint32_t steps = 0; !index.AtBOF() && steps < kMaxIndexSteps; ++steps) {
            index.GetRecordNumber();
            index.MoveBy(-1);
        }
    });
    std::uint32_t count = 0;
    run.Try("record count", [&] { count = index.GetRecordCount(); });
    for (const std::uint32_t n : {1u, count / 2, count, count + 1, 0xFFFFFFFFu})
        run.Try("SetRecordNumber", [&] {
            index.SetRecordNumber(n);
            index.GetPosition();
        });
    const std::uint16_t keySize = index.KeySize();
    if (keySize == 0) return;
    std::vector<std::uint8_t> key(keySize, 0);
    for (const std::uint8_t fill : {0x00, 0x01, 0x80, 0xFF}) {
        std::fill(key.begin(), key.end(), fill);
        run.Try("FindKey", [&] { index.FindKey(key.data(), true, false); });
        run.Try("FindKey exact", [&] { index.FindKey(key.data(), false, true); });
    }
    run.Try("range", [&] {
        std::fill(key.begin(), key.end(), 0x01);
        index.SetRangeStartKey(key.data());
        std::fill(key.begin(), key.end(), 0xC0);
        index.SetRangeEndKey(key.data());
        index.ActivateRange();
        index.ComputeRangePositions();
        index.First();
        for (std::uint32_t steps = 0; !index.AtEOF() && steps < kMaxIndexSteps; ++steps) index.MoveBy(1);
    });
    run.Try("clear range", [&] { index.ClearRange(); });
}

// Reads every memo whole.
inline void ReadMemos(TDamagedTableRun& run, engine::TBlobFile& blob, const std::vector<TBlobValueRef>& memos) {
    for (const TBlobValueRef& memo : memos) {
        std::int32_t handle = 0;
        if (!run.Try("open memo", [&] { blob.OpenBlob(memo.FirstBlock, sample::kNotes, handle); }) || handle <= 0)
            continue;
        run.Try("read memo", [&] {
            std::uint32_t size = 0;
            if (blob.GetBlobSize(handle, size) != 0) return;
            std::vector<std::uint8_t> value(size);
            std::uint32_t count = 0;
            blob.ReadBlob(handle, 0, size, count, value.data());
        });
        run.Try("close memo", [&] { blob.CloseBlob(handle); });
    }
}

// Record changes as the data set makes them: an insert with a memo, a change of the first live
// record's indexed fields and the deletion of another. Each failure must leave no open value.
inline void ChangeRecords(TDamagedTableRun& run, TTableFiles& t, const std::vector<TBlobValueRef>& memos) {
    engine::TDataFile& data = *t.Data;
    if (data.GetFieldCount() < sample::kNotes) return;
    std::vector<std::uint8_t> buffer(data.GetRecordSize());
    run.Try("insert record", [&] {
        data.InitRecord(buffer.data());
        const std::int32_t id = 1000001;
        char name[engine::kMaxFieldValueSize] = "Zelda";
        data.PutField(engine::kStoredFieldDefs, sample::kId, buffer.data(), &id);
        data.PutField(engine::kStoredFieldDefs, sample::kName, buffer.data(), name);
        if (t.Blob->IsOpen()) {
            std::int32_t handle = 0;
            if (t.Blob->OpenBlob(0, sample::kNotes, handle) == 0) {
                const std::string memo = SampleMemo(700, 3);
                t.Blob->WriteBlob(handle, 0, static_cast<std::uint32_t>(memo.size()), memo.data());
                const std::int32_t negated = -handle;
                data.PutField(engine::kWorkingFieldDefs, sample::kNotes, buffer.data(), &negated, true);
            }
        }
        data.InsertRecord(buffer.data());
    });
    if (t.Blob->IsOpen()) t.Blob->FreeAllBlobs();
    // The live records the walk found memos for are the ones to change and delete.
    if (memos.size() < 2) return;
    run.Try("modify record", [&] {
        data.SetCurrentRecord(data.GetRecord(memos.front().RecordNumber));
        std::memcpy(buffer.data(), data.CurrentRecord()->GetBuffer(), buffer.size());
        const std::int32_t day = 1;
        char name[engine::kMaxFieldValueSize] = "Aaron";
        data.PutField(engine::kStoredFieldDefs, sample::kDay, buffer.data(), &day);
        data.PutField(engine::kStoredFieldDefs, sample::kName, buffer.data(), name);
        data.ModifyRecord(buffer.data(), false);
    });
    run.Try("delete record", [&] {
        data.SetCurrentRecord(data.GetRecord(memos.back().RecordNumber));
        data.DeleteRecord();
    });
    run.Try("no current record", [&] { data.SetCurrentRecord(nullptr); });
}

// A few raw changes on the damaged files: a key into and out of every index, a new memo and one
// freed, a slot taken and freed; then everything written back.
inline void ChangeFiles(TDamagedTableRun& run, TTableFiles& t, const std::vector<TBlobValueRef>& memos) {
    engine::TIndexFile& index = t.Index->File();
    const int indexes = index.IsOpen() ? std::min(index.GetIndexCount(), 30) : -1;
    for (int n = 0; n <= indexes; ++n) {
        if (!run.Try("select index", [&] { index.SetCurrentIndex(n); })) continue;
        const std::uint16_t keySize = index.KeySize();
        if (keySize == 0) continue;
        std::vector<std::uint8_t> key(keySize, 0x7E);
        run.Try("insert key", [&] { index.InsertKey(key.data(), 1); });
        run.Try("delete key", [&] { index.DeleteKey(key.data()); });
        run.Try("first key", [&] {
            index.First();
            if (!index.AtEOF() && index.CurrentKey() != nullptr) {
                const std::vector<std::uint8_t> first(index.CurrentKey(), index.CurrentKey() + keySize);
                index.DeleteKey(first.data());
            }
        });
    }
    if (t.Blob->IsOpen()) {
        run.Try("write memo", [&] {
            std::int32_t handle = 0;
            if (t.Blob->OpenBlob(0, sample::kNotes, handle) != 0) return;
            const std::string memo = SampleMemo(1500, 5);
            t.Blob->WriteBlob(handle, 0, static_cast<std::uint32_t>(memo.size()), memo.data());
            t.Blob->SetBlobRecordNumber(1);
            t.Blob->SaveBlobs();
            t.Blob->CloseBlob(handle);
        });
        if (!memos.empty())
            run.Try("free memo", [&] {
                std::uint32_t first = memos.back().FirstBlock;
                t.Blob->FreeBlob(first, memos.back().RecordNumber);
            });
    }
    run.Try("new slot", [&] {
        engine::TRecord* record = t.Data->AllocRecord();
        record->Clear(true);
        t.Data->FreeRecord(record);
        t.Data->ReleaseRecord(record);
    });
    run.Try("write back", [&] { t.Data->FlushAll(false); });
}

// The table repair over a copy of the damaged table (name: its path without extension). A
// refusal (an engine error) must leave the three files byte-identical; a completed repair must
// give a table the checker finds sound and a second repair that logs nothing. When only the index
// file was damaged, every live record keeps its values: the data and blob files were intact, so
// their record IDs and the keys of the sample's primary index (the ID) were unique. The index
// definitions, though, live only in the index file, and damage that turned the primary index's
// key into another field reads as a sound definition: of the records that repeat such a key the
// repair keeps the first and deletes the others, each with its record keys line. Only those may
// go.
inline void RepairDamagedCopy(TDamagedTableRun& run, const std::string& name, TDamagedFile kind, bool scrambled) {
    auto files = [&] {
        std::vector<std::vector<std::uint8_t>> bytes;
        for (const TDamagedFile k : {TDamagedFile::Data, TDamagedFile::Index, TDamagedFile::Blob})
            bytes.push_back(ReadFileBytes(name + Extension(k)));
        return bytes;
    };
    auto repairOnce = [&](std::vector<std::string>& lines) {
        engine::TDataFile file;
        file.SetFileName(name);
        file.SetExclusive(true);
        file.OnRepairLog = [&](platform::TComponent*, const std::string& line) { lines.push_back(line); };
        supervisor::repair::RepairFiles(file);
    };
    const auto before = files();
    std::vector<std::string> lines;
    try {
        repairOnce(lines);
    } catch (const engine::EStrataEngineError& e) {
        if (files() != before) run.Note("repair", std::string("a refused repair changed the files: ") + e.what());
        return;
    } catch (const std::exception& e) {
        run.Note("repair", std::string("unexpected exception: ") + e.what());
        return;
    }
    const std::vector<std::string> firstLines = lines;
    const std::vector<std::string> problems = CheckTable(name, scrambled ? kScrambledPassword : "");
    if (!problems.empty()) {
        run.Note("repair", "the repaired table is not sound: " + Findings(problems));
        return;
    }
    lines.clear();
    run.Try("second repair", [&] { repairOnce(lines); });
    if (!lines.empty()) run.Note("second repair", "logged " + lines.front());
    if (kind == TDamagedFile::Index && !scrambled) {
        std::vector<std::uint16_t> primaryKey;
        run.Try("primary key fields", [&] {
            TTableFiles t = MakeTableFiles(name, false);
            t.Data->Open();
            if (t.Index->HasPrimaryIndex()) primaryKey = t.Index->File().GetKeyFields(0);
            t.Data->Close();
        });
        const bool keyChanged = primaryKey != std::vector<std::uint16_t>{sample::kId};
        auto deletedAndLogged = [&](std::uint32_t n) {
            const std::string line = supervisor::repair::kRecordKeysLine + std::to_string(n) + ", error fixed but physical record deleted";
            // The line may go on to name the key and the record that keeps it.
            return keyChanged && std::any_of(firstLines.begin(), firstLines.end(),
                                             [&](const std::string& l) { return l.rfind(line, 0) == 0; });
        };
        const std::map<std::uint32_t, std::string> values = SampleRecordValues(name);
        static const std::map<std::uint32_t, std::string> intact = [] {
            const std::string copy = SampleFiles().Folder + "/Intact";
            for (const TDamagedFile k : {TDamagedFile::Data, TDamagedFile::Index, TDamagedFile::Blob})
                WriteFileBytes(copy + Extension(k), SampleFiles().Of(k, false).data(), SampleFiles().Of(k, false).size());
            return SampleRecordValues(copy);
        }();
        for (const auto& [n, text] : intact) {
            const auto kept = values.find(n);
            if (kept == values.end() ? !deletedAndLogged(n) : kept->second != text)
                run.Note("repair", "record " + std::to_string(n) + " lost its values although only the index was damaged");
        }
        for (const auto& [n, text] : values)
            if (intact.count(n) == 0) run.Note("repair", "deleted record " + std::to_string(n) + " came back although only the index was damaged");
    }
}

// The whole check over one damaged file, the table opened exclusively or shared. A scrambled
// table's password is known to the session, so the check goes past the password into the
// descrambled records, keys and memos.
inline std::string CheckDamagedTable(TDamagedFile kind, const std::uint8_t* bytes, std::size_t size,
                                     bool exclusive = true, bool scrambled = false) {
    const TSampleFiles& sample = SampleFiles();
    const std::string name = sample.Folder + "/Sample";
    // A journal an earlier input left (its change failing part-way) belongs to other files.
    std::filesystem::remove(name + ".JNL");
    std::filesystem::remove(sample.Folder + "/Repair.JNL");
    for (const TDamagedFile k : {TDamagedFile::Data, TDamagedFile::Index, TDamagedFile::Blob}) {
        const std::string path = name + Extension(k);
        if (k == kind) WriteFileBytes(path, bytes, size);
        else WriteFileBytes(path, sample.Of(k, scrambled).data(), sample.Of(k, scrambled).size());
    }

    // The repair works on a copy, since the checks below change the table.
    const std::string repairName = sample.Folder + "/Repair";
    for (const TDamagedFile k : {TDamagedFile::Data, TDamagedFile::Index, TDamagedFile::Blob}) {
        const std::vector<std::uint8_t> copy = ReadFileBytes(name + Extension(k));
        WriteFileBytes(repairName + Extension(k), copy.data(), copy.size());
    }

    TDamagedTableRun run;
    engine::StartEngineSession();
    if (scrambled) engine::GetEngineSession().AddPassword(kScrambledPassword);
    {
        TTableFiles t = MakeTableFiles(name, exclusive);
        t.Index->File().SetLockAttempts(2);
        t.Blob->SetLockAttempts(2);
        t.Data->SetLockRetryCount(1);
        t.Data->SetLockWaitTime(1);
        if (run.Try("open", [&] { t.Data->Open(); })) {
            std::vector<TBlobValueRef> memos;
            WalkRecords(run, t, memos);
            engine::TIndexFile& index = t.Index->File();
            const int indexes = std::min(index.GetIndexCount(), 30);
            for (int n = 0; n <= indexes; ++n) WalkIndex(run, index, n);
            WalkIndex(run, index, engine::kRecordIdIndex);
            if (t.Blob->IsOpen()) ReadMemos(run, *t.Blob, memos);
            run.Try("table checker", [&] { CheckTable(*t.Data); });
            run.Try("index checker", [&] { CheckIndexFile(index); });
            if (t.Blob->IsOpen()) run.Try("blob checker", [&] { CheckBlobFile(*t.Blob, memos); });
            ChangeRecords(run, t, memos);
            ChangeFiles(run, t, memos);
            run.Try("close", [&] { t.Data->Close(); });
        }
    }
    RepairDamagedCopy(run, repairName, kind, scrambled);
    engine::EndEngineSession();
    return run.Problem;
}

// The scrambled-table target's input: its first byte chooses the file of the scrambled sample
// table (data, index or blob); every further five bytes are one damage, a 32-bit offset (little
// endian, taken modulo the file's size) and a byte that is added to the byte there. So the fuzzer
// works on a valid scrambled table, most of whose damage lies past the password check.
struct TScrambledDamage {
    TDamagedFile Kind = TDamagedFile::Data;
    std::vector<std::uint8_t> Bytes;
};

inline TScrambledDamage ApplyScrambledDamage(const std::uint8_t* input, std::size_t size) {
    TScrambledDamage damage;
    if (size == 0) {
        damage.Bytes = SampleFiles().Of(TDamagedFile::Data, true);
        return damage;
    }
    damage.Kind = input[0] % 3 == 0 ? TDamagedFile::Data : input[0] % 3 == 1 ? TDamagedFile::Index : TDamagedFile::Blob;
    damage.Bytes = SampleFiles().Of(damage.Kind, true);
    if (damage.Bytes.empty()) return damage;
    for (std::size_t at = 1; at + 5 <= size; at += 5) {
        const std::uint32_t offset = static_cast<std::uint32_t>(input[at]) | static_cast<std::uint32_t>(input[at + 1]) << 8 |
                                     static_cast<std::uint32_t>(input[at + 2]) << 16 |
                                     static_cast<std::uint32_t>(input[at + 3]) << 24;
        damage.Bytes[offset % damage.Bytes.size()] += input[at + 4];
    }
    return damage;
}

inline std::string CheckScrambledInput(const std::uint8_t* input, std::size_t size, bool exclusive = true) {
    const TScrambledDamage damage = ApplyScrambledDamage(input, size);
    return CheckDamagedTable(damage.Kind, damage.Bytes.data(), damage.Bytes.size(), exclusive, true);
}

}  // namespace enginetest::fuzz
