#pragma once
// A small, fixed table for the damaged-file checks and their seed generator: an integer key, a
// name, a date, an amount and a memo, with a primary index and two secondary indexes ("ByName",
// case-insensitive, and "ByDay", both not unique), some deleted slots on the free chain and memo
// values of one and of several blocks. Built through the file level (slots, field routines, index
// keys, blob chains), so the data, index and blob files agree with each other.
//
// Header-only: the seed generator program and the fuzz targets include it without the test
// binary's sources. The table is the same byte for byte on every build: the clock is fixed while
// it is made and the values come from a fixed sequence.

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/datafile/DataFile.h"
#include "engine/files/BlobFile.h"
#include "engine/files/IndexFileConnector.h"
#include "engine/files/KeyEncoding.h"
#include "platform/core/DateTime.h"

namespace enginetest {

namespace sample {
inline constexpr std::uint16_t kId = 1;
inline constexpr std::uint16_t kName = 2;
inline constexpr std::uint16_t kDay = 3;
inline constexpr std::uint16_t kAmount = 4;
inline constexpr std::uint16_t kNotes = 5;
inline constexpr int kIndexCount = 3;  // primary, ByName, ByDay
// Small blocks, so that memos of a few hundred bytes make chains of several blocks.
inline constexpr std::uint32_t kBlobBlockSize = 128;
}  // namespace sample

// Answers the blob file's questions from a data file made after it (the data file owns the blob
// file, so the blob file is constructed first).
class TDataFileLinkRelay : public engine::TDataFileLink {
public:
    engine::TDataFile* Target = nullptr;
    bool IsEncrypted() const override { return Target && Target->IsEncrypted(); }
    bool InTransaction() const override { return Target && Target->InTransaction(); }
    bool TransactionLocksHeld() const override { return Target && Target->TransactionLocksHeld(); }
    bool RepairMode() const override { return Target && Target->RepairMode(); }
    std::uint32_t GetSlotCount() const override { return Target ? Target->GetSlotCount() : 0; }
    std::uint32_t GetBlobBlockSize() const override { return Target ? Target->GetBlobBlockSize() : 512; }
};

// A data file with its real index and blob files; the pointers stay valid as long as Data.
struct TTableFiles {
    std::unique_ptr<TDataFileLinkRelay> Relay = std::make_unique<TDataFileLinkRelay>();
    engine::TIndexFileConnector* Index = nullptr;
    engine::TBlobFile* Blob = nullptr;
    std::unique_ptr<engine::TDataFile> Data;

    TTableFiles() = default;
    TTableFiles(TTableFiles&&) = default;
    TTableFiles& operator=(TTableFiles&&) = default;
    ~TTableFiles() { Data.reset(); }
};

// The files of table name (a path without extension or with ".DAT"), not yet opened.
inline TTableFiles MakeTableFiles(const std::string& name, bool exclusive) {
    TTableFiles t;
    auto index = std::make_unique<engine::TIndexFileConnector>();
    auto blob = std::make_unique<engine::TBlobFile>(t.Relay.get());
    t.Index = index.get();
    t.Blob = blob.get();
    t.Data = std::make_unique<engine::TDataFile>(nullptr, std::move(index), std::move(blob));
    t.Index->SetDataFile(t.Data.get());
    t.Relay->Target = t.Data.get();
    t.Data->SetFileName(name);
    t.Data->SetExclusive(exclusive);
    return t;
}

// The key of record under index indexNo of the sample table, as the engine builds keys: per key
// field a flag byte (1 = has a value) and the value in sortable form; a secondary index that is
// not unique ends with the record ID.
inline std::vector<std::uint8_t> SampleKey(engine::TDataFile& data, const std::uint8_t* record, int indexNo) {
    std::uint8_t value[engine::kMaxFieldValueSize];
    std::vector<std::uint8_t> key;
    const std::uint16_t field = indexNo == 0 ? sample::kId : indexNo == 1 ? sample::kName : sample::kDay;
    const bool null = data.GetField(engine::kStoredFieldDefs, field, record, value);
    key.push_back(null ? 0 : 1);
    if (field == sample::kName) {
        const std::size_t size = data.FieldDef(engine::kStoredFieldDefs, field).PhysicalSize();
        std::vector<std::uint8_t> text(size);
        engine::MapStringKey(std::string(reinterpret_cast<const char*>(value)), text.data(), size, 0, 0, true);
        key.insert(key.end(), text.begin(), text.end());
    } else {
        std::int32_t n = 0;
        std::memcpy(&n, value, 4);
        const auto bytes = engine::EncodeIntegerKey(n);
        key.insert(key.end(), bytes.begin(), bytes.end());
    }
    if (indexNo != 0) {
        std::int32_t id = 0;
        std::memcpy(&id, record + engine::RecordLayout::RecordID, 4);
        const auto bytes = engine::EncodeIntegerKey(id);
        key.insert(key.end(), bytes.begin(), bytes.end());
    }
    return key;
}

inline engine::TTableDefinition SampleDefinition() {
    namespace FT = engine::FieldType;
    auto field = [](const char* name, std::uint8_t type, std::uint8_t size = 0, std::uint8_t subType = 0) {
        engine::TFieldDef def;
        def.SetName(name);
        def.SetFieldType(type);
        def.SetSize(size);
        def.SetSubType(subType);
        return def;
    };
    engine::TTableDefinition d;
    d.Fields = {field("ID", FT::Integer), field("Name", FT::String, 30), field("Day", FT::Date),
                field("Amount", FT::Float), field("Notes", FT::Blob, 0, engine::FieldSubType::Memo)};
    for (std::size_t i = 0; i < d.Fields.size(); ++i) d.Fields[i].SetFieldNo(static_cast<std::uint16_t>(i + 1));
    d.Indexes.resize(3);
    d.Indexes[0].FieldNumbers[0] = sample::kId;
    d.Indexes[1].Name = "ByName";
    d.Indexes[1].CaseInsensitive = true;
    d.Indexes[1].FieldNumbers[0] = sample::kName;
    d.Indexes[2].Name = "ByDay";
    d.Indexes[2].FieldNumbers[0] = sample::kDay;
    d.LastIndexNumber = 2;
    d.BlobBlockSize = sample::kBlobBlockSize;
    return d;
}

// A memo value of length bytes, the same for the same seed.
inline std::string SampleMemo(std::uint32_t length, std::uint32_t seed) {
    std::string text(length, ' ');
    for (std::uint32_t i = 0; i < length; ++i) text[i] = static_cast<char>('a' + (i * 7 + seed) % 26);
    return text;
}

// Creates the sample table at name (".DAT", ".IDX", ".BLB") with records live records after
// deleting every seventh one (enough for index trees of two levels). The engine must be started; the clock is fixed meanwhile.
inline void BuildSampleTable(const std::string& name, std::uint32_t records = 480) {
    platform::SetClock([] { return platform::EncodeDate(2026, 12, 14) + platform::EncodeTime(10, 30, 0, 0); });
    static const char* const names[] = {"Ada",   "beryl", "Cyrus", "Dora",  "elmo", "Fenna",
                                        "Gus",   "hilde", "Ivo",   "Juno",  "Kees", "lotte"};
    {
        TTableFiles t = MakeTableFiles(name, true);
        engine::TTableDefinition def = SampleDefinition();
        t.Data->CreateTable(def);
        t.Data->Open();
        engine::TIndexFile& index = t.Index->File();
        std::vector<std::uint32_t> slots;
        for (std::uint32_t i = 1; i <= records + records / 6; ++i) {
            engine::TRecord* record = t.Data->AllocRecord();
            record->Clear(true);
            std::uint8_t* buffer = record->GetBuffer();
            const std::int32_t id = static_cast<std::int32_t>(i * 3);
            const std::int32_t day = 739000 + static_cast<std::int32_t>((i * 37) % 400);
            const double amount = (static_cast<double>(i % 17) - 8.0) * 12.5;
            t.Data->PutField(engine::kStoredFieldDefs, sample::kId, buffer, &id);
            if (i % 11 != 0) {
                // Values cross the field routines in buffers of the field's physical size.
                char name[engine::kMaxFieldValueSize] = {};
                std::strncpy(name, names[i % 12], sizeof name - 1);
                t.Data->PutField(engine::kStoredFieldDefs, sample::kName, buffer, name);
            }
            t.Data->PutField(engine::kStoredFieldDefs, sample::kDay, buffer, &day);
            t.Data->PutField(engine::kStoredFieldDefs, sample::kAmount, buffer, &amount);
            if (i % 8 == 0) {
                // Every eighth record has a memo: short ones, and every 24th one of several blocks.
                const std::string memo = SampleMemo(i % 24 == 0 ? 300 + (i % 40) * 10 : 10 + i % 60, i);
                std::int32_t handle = 0;
                t.Blob->OpenBlob(0, sample::kNotes, handle);
                t.Blob->WriteBlob(handle, 0, static_cast<std::uint32_t>(memo.size()), memo.data());
                t.Blob->SetBlobRecordNumber(record->RecordNo());
                t.Blob->SaveBlobs();
                t.Blob->CloseBlob(handle);
                const std::uint32_t first = static_cast<std::uint32_t>(handle);
                t.Data->PutField(engine::kStoredFieldDefs, sample::kNotes, buffer, &first);
            }
            for (int n = 0; n < sample::kIndexCount; ++n) {
                index.SetCurrentIndex(n);
                index.InsertKey(SampleKey(*t.Data, buffer, n).data(), record->RecordNo());
            }
            index.IncRecordCount();
            record->SetModified(true);
            slots.push_back(record->RecordNo());
            t.Data->ReleaseRecord(record);
        }
        // Delete every seventh record: keys out, memo freed, slot onto the free chain.
        for (std::size_t k = 6; k < slots.size(); k += 7) {
            engine::TRecord* record = t.Data->GetRecord(slots[k]);
            std::uint8_t* buffer = record->GetBuffer();
            for (int n = 0; n < sample::kIndexCount; ++n) {
                index.SetCurrentIndex(n);
                index.DeleteKey(SampleKey(*t.Data, buffer, n).data());
            }
            index.DecRecordCount();
            std::uint32_t first = 0;
            if (!t.Data->GetField(engine::kStoredFieldDefs, sample::kNotes, buffer, &first) && first != 0)
                t.Blob->FreeBlob(first, record->RecordNo());
            t.Data->FreeRecord(record);
            t.Data->ReleaseRecord(record);
        }
        index.SetCurrentIndex(0);
        t.Data->FlushAll(false);
        t.Data->Close();
    }
    platform::ResetClock();
}

inline std::vector<std::uint8_t> ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline void WriteFileBytes(const std::string& path, const std::uint8_t* data, std::size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

}  // namespace enginetest
