#pragma once
// A small, fixed table for the damaged-file checks and their seed generator: an integer key, a
// name, a date, an amount and a memo, with a primary index and two secondary indexes ("ByName",
// case-insensitive, and "ByDay", both not unique), some deleted slots on the free chain and memo
// values of one and of several blocks. Built through the data file's record changes, so the data,
// index and blob files agree with each other and pass the table checker.
//
// Header-only: the seed generator program and the fuzz targets include it without the test
// binary's sources. The table is the same byte for byte on every build: the clock is fixed while
// it is made and the values come from a fixed sequence.

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/FileSession.h"
#include "engine/datafile/DataFile.h"
#include "engine/files/BlobFile.h"
#include "engine/recordset/IndexFileConnector.h"
#include "platform/core/time/DateTime.h"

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

// A data file with its own index and blob files; the pointers stay valid as long as Data.
struct TTableFiles {
    std::unique_ptr<engine::TDataFile> Data;
    engine::TIndexFileConnector* Index = nullptr;
    engine::TBlobFile* Blob = nullptr;
};

// The files of table name (a path without extension or with ".DAT"), not yet opened.
inline TTableFiles MakeTableFiles(const std::string& name, bool exclusive) {
    TTableFiles t;
    t.Data = std::make_unique<engine::TDataFile>();
    t.Index = dynamic_cast<engine::TIndexFileConnector*>(t.Data->IndexFile());
    t.Blob = dynamic_cast<engine::TBlobFile*>(t.Data->BlobFile());
    t.Data->SetFileName(name);
    t.Data->SetExclusive(exclusive);
    return t;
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
// With a password the table is scrambled under it (the password is added to the session).
inline void BuildSampleTable(const std::string& name, std::uint32_t records = 480, const std::string& password = {}) {
    platform::SetClock([] { return platform::EncodeDate(2026, 12, 14) + platform::EncodeTime(10, 30, 0, 0); });
    static const char* const names[] = {"Ada",   "beryl", "Cyrus", "Dora",  "elmo", "Fenna",
                                        "Gus",   "hilde", "Ivo",   "Juno",  "Kees", "lotte"};
    {
        TTableFiles t = MakeTableFiles(name, true);
        engine::TTableDefinition def = SampleDefinition();
        if (!password.empty()) {
            def.Encrypted = true;
            def.Password = password;
            engine::GetEngineSession().AddPassword(password);
        }
        t.Data->CreateTable(def);
        t.Data->Open();
        std::vector<std::uint8_t> buffer(t.Data->GetRecordSize());
        std::vector<std::uint32_t> slots;
        for (std::uint32_t i = 1; i <= records + records / 6; ++i) {
            t.Data->InitRecord(buffer.data());
            const std::int32_t id = static_cast<std::int32_t>(i * 3);
            const std::int32_t day = 739000 + static_cast<std::int32_t>((i * 37) % 400);
            const double amount = (static_cast<double>(i % 17) - 8.0) * 12.5;
            t.Data->PutField(engine::kStoredFieldDefs, sample::kId, buffer.data(), &id);
            if (i % 11 != 0) {
                // Values cross the field routines in buffers of the field's physical size.
                char text[engine::kMaxFieldValueSize] = {};
                std::strncpy(text, names[i % 12], sizeof text - 1);
                t.Data->PutField(engine::kStoredFieldDefs, sample::kName, buffer.data(), text);
            }
            t.Data->PutField(engine::kStoredFieldDefs, sample::kDay, buffer.data(), &day);
            t.Data->PutField(engine::kStoredFieldDefs, sample::kAmount, buffer.data(), &amount);
            if (i % 8 == 0) {
                // Every eighth record has a memo: short ones, and every 24th one of several
                // blocks. The record carries the open value's handle, negated, until stored.
                const std::string memo = SampleMemo(i % 24 == 0 ? 300 + (i % 40) * 10 : 10 + i % 60, i);
                std::int32_t handle = 0;
                t.Blob->OpenBlob(0, sample::kNotes, handle);
                t.Blob->WriteBlob(handle, 0, static_cast<std::uint32_t>(memo.size()), memo.data());
                const std::int32_t negated = -handle;
                t.Data->PutField(engine::kWorkingFieldDefs, sample::kNotes, buffer.data(), &negated, true);
            }
            t.Data->InsertRecord(buffer.data());
            t.Blob->FreeAllBlobs();
            slots.push_back(t.Data->CurrentRecord()->RecordNo());
        }
        // Delete every seventh record: keys out, memo freed, slot onto the free chain.
        for (std::size_t k = 6; k < slots.size(); k += 7) {
            t.Data->SetCurrentRecord(t.Data->GetRecord(slots[k]));
            t.Data->DeleteRecord();
        }
        t.Data->SetCurrentRecord(nullptr);
        t.Data->FlushAll(false);
        t.Data->Close();
    }
    platform::ResetClock();
}

// The values of every live slot of the sample table at name (read shared; the session must know
// a scrambled table's password): its four fields' stored bytes and its memo, by slot number. A
// memo that does not read counts as empty.
inline std::map<std::uint32_t, std::string> SampleRecordValues(const std::string& name) {
    std::map<std::uint32_t, std::string> values;
    TTableFiles t = MakeTableFiles(name, false);
    t.Data->Open();
    const std::uint16_t notesFlag = t.Data->FieldDef(engine::kStoredFieldDefs, sample::kNotes).Offset();
    for (std::uint32_t n = 1; n <= t.Data->GetSlotCount(); ++n) {
        engine::TRecord* record = t.Data->GetRecord(n);
        if (record->GetStatus() == engine::kRecordLive) {
            std::string text;
            for (std::uint16_t f = sample::kId; f < sample::kNotes; ++f) {
                std::uint8_t value[engine::kMaxFieldValueSize] = {};
                const bool isNull = t.Data->GetField(engine::kStoredFieldDefs, f, record->GetBuffer(), value);
                text += isNull ? std::string("<null>")
                               : std::string(reinterpret_cast<const char*>(value),
                                             t.Data->FieldDef(engine::kStoredFieldDefs, f).PhysicalSize());
                text += '|';
            }
            const std::uint8_t* notes = record->GetBuffer() + notesFlag;
            std::uint32_t first = 0;
            std::memcpy(&first, notes + 1, sizeof first);
            std::int32_t handle = 0;
            if (notes[0] != 0 && first != 0 && t.Blob->OpenBlob(first, sample::kNotes, handle) == 0) {
                std::uint32_t size = 0;
                t.Blob->GetBlobSize(handle, size);
                std::string memo(size, '\0');
                std::uint32_t count = 0;
                t.Blob->ReadBlob(handle, 0, size, count, memo.data());
                t.Blob->CloseBlob(handle);
                text += memo;
            }
            values[n] = text;
        }
        t.Data->ReleaseRecord(record);
    }
    t.Data->Close();
    return values;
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
