#include "supervisor/repair/TableRepair.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <tuple>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/datafile/DataFile.h"
#include "engine/dataset/StrataTable.h"
#include "engine/files/BlobFile.h"
#include "engine/base/EngineError.h"
#include "engine/recordset/IndexFileConnector.h"
#include "engine/files/IndexFile.h"
#include "engine/files/IndexFormat.h"
#include "engine/files/RollbackJournal.h"
#include "platform/core/ScopeExit.h"
#include "platform/core/time/DateTime.h"
#include "platform/core/files/FileSystem.h"
#include "platform/core/text/Locale.h"
#include "platform/core/text/Paths.h"
#include "supervisor/repair/HeaderRepair.h"
#include "supervisor/repair/KeyFields.h"
#include "supervisor/repair/LayoutChoice.h"
#include "supervisor/repair/OldIndexEntries.h"
#include "supervisor/repair/TableCheck.h"
#include "supervisor/repair/TableHeaderFiles.h"

namespace supervisor::repair {

namespace {

using engine::EStrataEngineError;
using engine::TBlobFile;
using engine::TDataFile;
using engine::TRecord;

void Log(TDataFile& file, const char* line, std::uint32_t recordNo, const char* outcome = "error fixed") {
    file.LogRepairMessage(std::string(line) + std::to_string(recordNo) + ", " + outcome);
}

// A field value as the log shows it (Windows-1252).
std::string ValueText(const engine::TFieldDef& def, const std::uint8_t* value) {
    namespace type = engine::FieldType;
    switch (def.FieldType()) {
        case type::String:
            return std::string(reinterpret_cast<const char*>(value), ::strnlen(reinterpret_cast<const char*>(value), def.PhysicalSize()));
        case type::Date: {
            // A day number outside the calendar, as damage can leave one, is shown as the number it is.
            static const std::int32_t lastDay = static_cast<std::int32_t>(platform::EncodeDate(9999, 12, 31)) + platform::DateDelta;
            const auto day = static_cast<std::int32_t>(engine::ReadU32(value));
            if (day < 1 || day > lastDay) return std::to_string(day);
            return platform::FormatDateTime("yyyy-mm-dd", day - platform::DateDelta);
        }
        case type::Time: {
            const std::uint32_t ms = engine::ReadU32(value);
            char text[16];
            std::snprintf(text, sizeof text, "%02u:%02u:%02u", ms / 3600000 % 100, ms / 60000 % 60, ms / 1000 % 60);
            return text;
        }
        case type::Boolean: return engine::ReadU16(value) != 0 ? "True" : "False";
        case type::SmallInt: return std::to_string(static_cast<std::int16_t>(engine::ReadU16(value)));
        case type::Word: return std::to_string(engine::ReadU16(value));
        case type::Integer: return std::to_string(static_cast<std::int32_t>(engine::ReadU32(value)));
        case type::Cardinal: return std::to_string(engine::ReadU32(value));
        case type::Float: {
            double number = 0;
            std::memcpy(&number, value, sizeof number);
            char text[32];
            std::snprintf(text, sizeof text, "%.15g", number);
            return text;
        }
        default: {
            static const char digits[] = "0123456789ABCDEF";
            std::string text;
            for (std::uint8_t i = 0; i < def.PhysicalSize(); ++i) {
                text += digits[value[i] >> 4];
                text += digits[value[i] & 15];
            }
            return text;
        }
    }
}

// Holds a pinned blob block and releases it.
class TBlockHold {
public:
    TBlockHold(TBlobFile& blob, engine::TBlock* block) noexcept : blob_(blob), block_(block) {}
    ~TBlockHold() { blob_.ReleaseBlock(block_); }
    TBlockHold(const TBlockHold&) = delete;
    TBlockHold& operator=(const TBlockHold&) = delete;
    engine::TBlock* operator->() const noexcept { return block_; }
    engine::TBlock* get() const noexcept { return block_; }
    void Reset(engine::TBlock* block) noexcept {
        blob_.ReleaseBlock(block_);
        block_ = block;
    }

private:
    TBlobFile& blob_;
    engine::TBlock* block_;
};

// An offset at which the blob file holds a block: on the grid behind the header, before the end.
bool IsBlockOffset(const TBlobFile& blob, std::uint32_t offset) {
    return offset >= engine::kBlobHeaderSize && offset < blob.GetEndOffset() &&
           (offset - engine::kBlobHeaderSize) % blob.GetBlockSize() == 0;
}

// The block at offset (a block offset), pinned; null when its image does not load (a byte count
// beyond the block). Every other failure is raised.
engine::TBlock* LoadBlock(TBlobFile& blob, std::uint32_t offset) {
    try {
        return blob.GetBlock(offset);
    } catch (const EStrataEngineError& e) {
        if (e.Code() == engine::kErrBlobBuffersCorrupt) return nullptr;
        throw;
    }
}

// Frees the blocks of the chain at first that record recordNo owns, up to the first link that
// is outside the file's blocks, repeats a block, does not load or leads to another record's
// block; nothing is logged. A deleted slot keeps the first block of a value freed long ago, whose
// blocks may since have gone to the free chain or to other values: only what the slot still
// owns is freed.
void FreeOwnedChain(TBlobFile& blob, std::uint32_t first, std::uint32_t recordNo) {
    std::vector<std::uint32_t> chain;
    std::unordered_set<std::uint32_t> visited;
    const std::uint32_t blockCount = blob.BlockCount();
    for (std::uint32_t at = first; at != 0 && IsBlockOffset(blob, at) && !visited.count(at) && chain.size() < blockCount;) {
        engine::TBlock* block = LoadBlock(blob, at);
        if (block == nullptr) break;
        const bool owned = block->RecordNumber() == recordNo;
        const std::uint32_t next = block->NextBlock();
        blob.ReleaseBlock(block);
        if (!owned) break;
        visited.insert(at);
        chain.push_back(at);
        at = next;
    }
    for (const std::uint32_t at : chain) {
        TBlockHold block(blob, blob.GetBlock(at));
        blob.FreeBlock(block.get());
    }
}

// A blob field of the record: where its flag byte stands.
struct TBlobField {
    std::uint16_t FieldNo;
    std::uint16_t Offset;
};

std::vector<TBlobField> BlobFields(TDataFile& file) {
    std::vector<TBlobField> fields;
    if (file.Header().BlobFieldCount() == 0) return fields;
    for (int i = 1; i <= file.GetFieldCount(); ++i) {
        const engine::TFieldDef& def = file.FieldDef(engine::kStoredFieldDefs, i);
        if (def.FieldType() == engine::FieldType::Blob && !def.NotStored())
            fields.push_back({static_cast<std::uint16_t>(i), def.Offset()});
    }
    return fields;
}

// The first block a blob field holds (0 when null).
std::int32_t BlobPointer(const TRecord& record, const TBlobField& field) {
    const std::uint8_t* at = record.GetBuffer() + field.Offset;
    return at[0] == 0 ? 0 : static_cast<std::int32_t>(engine::ReadU32(at + 1));
}

// A null blob field whose value bytes are not 0 (the engine would still take them for a first
// block): the bytes are cleared. Answers whether they were.
bool ClearNullBlobField(TRecord& record, const TBlobField& field) {
    std::uint8_t* at = record.GetBuffer() + field.Offset;
    if (at[0] != 0 || engine::ReadU32(at + 1) == 0) return false;
    engine::WriteU32(at + 1, 0);
    record.SetModified(true);
    return true;
}

void SetBlobPointer(TRecord& record, const TBlobField& field, std::uint32_t offset) {
    std::uint8_t* at = record.GetBuffer() + field.Offset;
    at[0] = 1;
    engine::WriteU32(at + 1, offset);
    record.SetModified(true);
}

// Writes the data header with last as its record-ID counter. The data file keeps no setter for
// the counter, so the header as it stands in memory is written, the counter patched on disk and
// the header read back.
void StoreLastRecordID(TDataFile& file, std::int32_t last) {
    file.WriteHeader();
    engine::TDataHeader header = file.Header();
    header.SetLastRecordID(last);
    file.Seek(0, 0);
    file.Write(header.Bytes(), static_cast<std::int32_t>(engine::kHeaderSize));
    file.ReadHeader();
}

// The header stage on the data file that Open holds exclusively, with the index and blob files
// opened beside it: checked on copies, then mended and written back.
void RepairHeaders(TDataFile& file, const TTemplateTable* table) {
    if (file.ReadOnly()) engine::RaiseEngineError(engine::kErrAccessDenied, file.FileName());
    auto open = [&](const char* extension) {
        auto handler = std::make_unique<engine::TFileHandler>();
        handler->SetFileName(platform::ChangeFileExt(file.FileName(), extension));
        handler->SetExclusive(true);
        return handler;
    };
    std::unique_ptr<engine::TFileHandler> index = open(".IDX");
    index->Open();
    if (index->ReadOnly()) engine::RaiseEngineError(engine::kErrAccessDenied, index->FileName());
    std::unique_ptr<engine::TFileHandler> blob = open(".BLB");
    if (blob->Exists()) {
        blob->Open();
        if (blob->ReadOnly()) engine::RaiseEngineError(engine::kErrAccessDenied, blob->FileName());
    } else {
        blob.reset();
    }
    const TRepairLog log = [&](const std::string& line) { file.LogRepairMessage(line); };
    TTableHeaders headers = ReadTableHeaders(file, *index, blob.get());
    // The layout and the blob block size that the records and the blob file vouch for are
    // chosen first; their lines are logged with the header stage's own, once nothing refuses.
    std::vector<std::string> chosen;
    const TRepairLog choice = [&](const std::string& line) { chosen.push_back(line); };
    const TTableBytes bytes{ReaderOf(file), blob ? ReaderOf(*blob) : TByteReader{}};
    ChooseFieldLayout(headers, bytes, choice, table);
    MendFieldNames(headers, table, choice);
    ChooseBlobBlockSize(headers, bytes, choice);
    RecoverIndexCount(headers, choice);
    SettleKeyFields(headers, bytes, table, choice, log);
    CheckRepairable(headers, log);
    // The engine opens no table whose locale is not installed: refused before anything is written.
    if (headers.Data.LocaleLanguage() != 0 &&
        !platform::IsLocaleInstalled(headers.Data.LocaleLanguage(), headers.Data.LocaleSort()))
        engine::RaiseEngineError(engine::kErrLanguageDriver, file.FileName());
    // Other processes see the file as changed: the counter moves by a tick count.
    const auto tick = static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                     std::chrono::steady_clock::now().time_since_epoch())
                                                     .count());
    // What the engine's opening would still refuse after the mends is refused now, on a copy and
    // before any line is logged, so that such a table keeps its files as they are.
    TTableHeaders trial = headers;
    const TRepairLog silent = [](const std::string&) {};
    RepairDataHeader(trial, tick, silent);
    RepairIndexDefinitions(trial, silent);
    RepairBlobHeader(trial, silent);
    if (engine::CheckStoredLayout(trial.Data, trial.Fields).Any())
        engine::RaiseEngineError(engine::kErrFileHeader, file.FileName());
    if (!engine::TIndexFile::HeaderIsSound(trial.Index.data(), static_cast<std::uint16_t>(trial.Fields.size())))
        engine::RaiseEngineError(engine::kErrIndexBuffersCorrupt, index->FileName());
    for (const std::string& line : chosen) log(line);
    RepairDataHeader(headers, tick, log);
    RepairIndexDefinitions(headers, log);
    RepairBlobHeader(headers, log);
    WriteTableHeaders(headers, file, *index, blob.get());
}

// The record pass over the opened table.
class TRecordPass {
public:
    // Keys of one record, each with its index number.
    using TKeys = std::vector<std::pair<int, std::vector<std::uint8_t>>>;

    TRecordPass(TDataFile& file, const TOldIndexEntries& old)
        : file_(file),
          old_(old),
          index_(dynamic_cast<engine::TIndexFileConnector*>(file.IndexFile())),
          blob_(file.Header().BlobFieldCount() > 0 ? dynamic_cast<TBlobFile*>(file.BlobFile()) : nullptr),
          blobFields_(blob_ ? BlobFields(file) : std::vector<TBlobField>{}),
          key_(engine::kMaxIndexKeySize, 0) {
        if (!index_) engine::RaiseEngineError(engine::kErrFileHeader, file.FileName());
        primary_ = index_->HasPrimaryIndex();
        if (primary_) indexes_.push_back(0);
        for (int k = 1; k <= index_->GetIndexCount(); ++k) indexes_.push_back(k);
    }

    void Run() {
        file_.SetCurrentRecord(nullptr);
        const std::uint32_t slots = file_.GetSlotCount();
        const std::uint32_t readAhead = std::max<std::uint32_t>(file_.ReadAheadCount(), 1);
        ChooseTwins(slots);
        RelaxRepeatingUniqueIndexes(slots);
        for (std::uint32_t n = 1; n <= slots; ++n) {
            // The slots the pass changed are written before each read ahead: the cache keeps
            // modified records until they are written, and a cache full of them would cut every
            // read ahead down to the few entries it can still give up.
            if (n > 1 && (n - 1) % readAhead == 0) file_.FlushRecords();
            WithRecord(n, true, [&](TRecord& record) { Visit(record); });
            DoRepairProgress(file_, static_cast<std::int32_t>(n),
                             static_cast<std::uint16_t>(static_cast<std::uint64_t>(n) * 100 / slots));
        }
        // A counter below an ID the table holds would hand that ID out again; one at the highest
        // ID there is, above every ID the table holds, was damaged and would hand out none: the
        // next ID after it overflows.
        const bool exhausted = file_.Header().LastRecordID() == std::numeric_limits<std::int32_t>::max() &&
                               maxID_ < std::numeric_limits<std::int32_t>::max() && !renumbered_.empty();
        if (file_.Header().LastRecordID() < maxID_ || exhausted) {
            file_.LogRepairMessage(exhausted ? kRecordIdCounterLoweredLine : kRecordIdCounterLine);
            StoreLastRecordID(file_, maxID_);
        }
        // The records without a usable ID get theirs now, above every ID the table holds; when
        // the table holds the highest ID there is, the lowest IDs it does not hold.
        std::int32_t spare = 1;
        auto newID = [&] {
            if (file_.Header().LastRecordID() < std::numeric_limits<std::int32_t>::max()) return file_.NextRecordID();
            while (liveIDs_.count(spare) != 0 || deletedIDs_.count(spare) != 0) ++spare;
            return spare++;
        };
        for (const auto& slot : renumbered_) {
            const bool live = slot.second;
            WithRecord(slot.first, false, [&](TRecord& record) {
                Log(file_, kRecordIdLine, record.RecordNo());
                // A live record takes back the ID the old record-ID index held for its slot, where
                // no other record holds it.
                const std::int32_t old = live ? old_.RecordID(record.RecordNo()) : 0;
                const bool takesOld =
                    old > 0 && old <= file_.Header().LastRecordID() && !liveIDs_.count(old) && !deletedIDs_.count(old);
                record.SetRecordID(takesOld ? old : newID());
                if (live && !takesOld) ++result_.Renumbered;
                record.SetModified(true);
                if (!live) {
                    InsertDeletedKey(record);
                } else if (!InsertKeys(record)) {
                    DeleteLive(record);
                } else {
                    liveIDs_.insert(record.GetRecordID());
                }
            });
        }
        index_->File().SetRecordCount(live_);
    }

    // What the pass did to the records (after Run).
    const TRepairResult& Result() const noexcept { return result_; }

private:
    // Runs fn on slot n's record, held for the call and let go however fn ends.
    template <typename Fn>
    void WithRecord(std::uint32_t n, bool readAhead, Fn&& fn) {
        TRecord* record = file_.GetRecord(n, readAhead);
        try {
            fn(*record);
        } catch (...) {
            file_.ReleaseRecord(record);
            throw;
        }
        file_.ReleaseRecord(record);
    }

    // The index definitions live only in the index file: a damaged unique flag, or a unique
    // index's key field turned into another field's number, reads as a definition like any
    // other, and would cost every record whose key the records never kept unique. So before the record pass, the keys
    // of the records it will keep are tried against each unique secondary index, and an index
    // whose keys repeat is made non-unique (and logged) instead: the pass then keeps all of them.
    // The keys tried are inserted into the emptied indexes and emptied again afterwards.
    void RelaxRepeatingUniqueIndexes(std::uint32_t slots) {
        engine::TIndexFile& indexFile = index_->File();
        std::vector<int> unique;
        for (int k = 1; k <= index_->GetIndexCount(); ++k)
            if (indexFile.GetUnique(k)) unique.push_back(k);
        if (unique.empty()) return;
        std::vector<bool> repeats(unique.size(), false);
        std::unordered_set<std::int32_t> ids;
        auto tryRecord = [&](const TRecord& record) {
            // As the record pass: a repeated ID, a repeated primary key or a key the bytes do
            // not give deletes the record whatever its unique keys are. A record without an ID
            // gets its keys after the pass, with its new ID, and is not tried.
            const std::int32_t id = record.GetRecordID();
            if (record.GetStatus() != engine::kRecordLive || id <= 0 || ids.count(id) ||
                newIDs_.count(record.RecordNo()) || twinOf_.count(record.RecordNo()))
                return;
            TKeys keys;
            if (!BuildKeys(record, keys)) return;
            auto keyOf = [&](int k) -> const std::vector<std::uint8_t>* {
                for (const auto& [index, key] : keys)
                    if (index == k) return &key;
                return nullptr;
            };
            const std::vector<std::uint8_t>* primaryKey = primary_ ? keyOf(0) : nullptr;
            if (primaryKey && KeyRepeats(0, *primaryKey)) return;
            ids.insert(id);
            if (primaryKey) index_->InsertKey(primaryKey->data(), record.RecordNo());
            for (std::size_t u = 0; u < unique.size(); ++u) {
                const std::vector<std::uint8_t>* key = keyOf(unique[u]);
                if (repeats[u] || key == nullptr) continue;
                if (KeyRepeats(unique[u], *key)) repeats[u] = true;
                else index_->InsertKey(key->data(), record.RecordNo());
            }
        };
        for (std::uint32_t n = 1; n <= slots; ++n) {
            WithRecord(n, true, tryRecord);
        }
        indexFile.EmptyIndexes();
        std::vector<std::uint8_t> header(indexFile.HeaderImage(), indexFile.HeaderImage() + engine::kIndexHeaderSize);
        bool relaxed = false;
        for (std::size_t u = 0; u < unique.size(); ++u) {
            if (!repeats[u]) continue;
            std::uint8_t* descriptor = engine::DescriptorBytes(header.data(), unique[u]);
            const std::vector<std::uint16_t> fields = indexFile.GetKeyFields(unique[u]);
            descriptor[engine::kDescUnique] = 0;
            // A key that is not unique is completed by the record number.
            engine::WriteU16(descriptor + engine::kDescKeySize,
                           static_cast<std::uint16_t>(engine::ReadU16(descriptor + engine::kDescKeySize) + 4));
            descriptor[engine::kDescCompressed] =
                indexFile.CalcKeyFlag(static_cast<int>(fields.size()), fields.data(), false) ? 1 : 0;
            file_.LogRepairMessage(std::string(kNonUniqueIndexLine) +
                                   engine::ReadShortString(descriptor + engine::kDescName, engine::kIndexNameMax) +
                                   kNonUniqueIndexOutcome);
            relaxed = true;
        }
        if (relaxed) indexFile.RestoreHeader(header);
    }

    // Of live records that claim one record ID, and then (with a primary index) of those that
    // claim one primary key, one keeps it: damage to an earlier slot can make it repeat an
    // untouched later record's ID or key, so the first is not kept for being first. The keeper
    // is the record the old indexes vouch for (the fewest of its keys differing from the entries
    // they held for its slot, then the most agreeing), then the one whose values check (field
    // limits, flag bytes, memos that read, keys that build), then the first. The others of an ID
    // get another ID in the record pass (newIDs_); the others of a primary key are deleted there,
    // logged with the key (twinOf_).
    void ChooseTwins(std::uint32_t slots) {
        std::unordered_map<std::int32_t, std::vector<std::uint32_t>> byID;
        for (std::uint32_t n = 1; n <= slots; ++n) {
            WithRecord(n, true, [&](const TRecord& record) {
                if (record.GetStatus() == engine::kRecordLive && record.GetRecordID() > 0)
                    byID[record.GetRecordID()].push_back(n);
            });
        }
        for (const auto& [id, group] : byID) {
            if (group.size() < 2) continue;
            const std::uint32_t keeper = Keeper(group);
            for (const std::uint32_t n : group)
                if (n != keeper) newIDs_.insert(n);
        }
        if (!primary_) return;
        std::map<std::vector<std::uint8_t>, std::vector<std::uint32_t>> byKey;
        for (std::uint32_t n = 1; n <= slots; ++n) {
            WithRecord(n, false, [&](const TRecord& record) {
                if (record.GetStatus() != engine::kRecordLive || record.GetRecordID() <= 0 || newIDs_.count(n)) return;
                std::fill(key_.begin(), key_.end(), 0);
                std::uint16_t size = 0;
                try {
                    size = file_.BuildKey(record.GetBuffer(), key_.data(), 0);
                } catch (const EStrataEngineError&) {
                    return;
                }
                if (size > 0) byKey[std::vector<std::uint8_t>(key_.begin(), key_.begin() + size)].push_back(n);
            });
        }
        for (const auto& [key, group] : byKey) {
            if (group.size() < 2) continue;
            const std::uint32_t keeper = Keeper(group);
            for (const std::uint32_t n : group)
                if (n != keeper) twinOf_.emplace(n, keeper);
        }
    }

    // The record of group (slot numbers, ascending) that keeps what they all claim.
    std::uint32_t Keeper(const std::vector<std::uint32_t>& group) {
        struct TRank {
            int Differing = 0;
            int Agreeing = 0;
            int Faults = 0;
            std::uint32_t RecordNo = 0;
            bool operator<(const TRank& other) const {
                return std::tie(Differing, other.Agreeing, Faults, RecordNo) <
                       std::tie(other.Differing, Agreeing, other.Faults, other.RecordNo);
            }
        };
        std::optional<TRank> best;
        for (const std::uint32_t n : group) {
            TRank rank;
            rank.RecordNo = n;
            WithRecord(n, false, [&](const TRecord& record) {
                TKeys keys;
                rank.Faults = Faults(record, keys);
                if (primary_) {
                    std::vector<std::uint8_t> idKey(engine::kMaxIndexKeySize, 0);
                    TDataFile::BuildRecordIDKey(record.GetBuffer(), idKey.data());
                    idKey.resize(engine::kRecordIdKeySize);
                    keys.emplace_back(engine::kRecordIdIndex, std::move(idKey));
                }
                for (const auto& [k, key] : keys) {
                    const int vouches = old_.Vouches(k, n, key.data(), static_cast<std::uint16_t>(key.size()));
                    rank.Differing += vouches < 0;
                    rank.Agreeing += vouches > 0;
                }
            });
            if (!best || rank < *best) best = rank;
        }
        return best->RecordNo;
    }

    // How many of the record's values do not check: flag bytes other than 0 and 1, the field
    // limits, a memo that does not read whole as the record's, keys that do not build. keys
    // receives the keys that build.
    int Faults(const TRecord& record, TKeys& keys) {
        int faults = 0;
        const std::uint8_t* bytes = record.GetBuffer();
        for (int f = 1; f <= file_.GetFieldCount(); ++f) {
            const engine::TFieldDef& def = file_.FieldDef(engine::kStoredFieldDefs, f);
            if (!def.NotStored() && !def.IsAutoIncrement() && bytes[def.Offset()] > 1) ++faults;
        }
        try {
            file_.ValidateRecord(bytes);
        } catch (const EStrataEngineError&) {
            ++faults;
        }
        if (!BuildKeys(record, keys)) ++faults;
        for (const TBlobField& field : blobFields_) {
            const std::int32_t pointer = BlobPointer(record, field);
            if (pointer == 0) continue;
            if (pointer < 0 || !ReadBlobValue(*blob_, static_cast<std::uint32_t>(pointer), field.FieldNo, record.RecordNo()).empty())
                ++faults;
        }
        return faults;
    }

    // The record's primary key as its fields' values, for the log.
    std::string KeyText(const TRecord& record) {
        std::string text;
        for (const std::uint16_t fieldNo : index_->File().GetKeyFields(0)) {
            const engine::TFieldDef& def = file_.FieldDef(engine::kStoredFieldDefs, fieldNo);
            std::uint8_t value[engine::kMaxFieldValueSize] = {};
            const bool isNull = file_.GetField(engine::kStoredFieldDefs, fieldNo, record.GetBuffer(), value);
            if (!text.empty()) text += "; ";
            text += def.Name() + "=" + (isNull ? std::string() : ValueText(def, value));
        }
        return text;
    }

    void Visit(TRecord& record) {
        const std::int32_t id = record.GetRecordID();
        if (id > 0) maxID_ = std::max(maxID_, id);
        if (record.GetStatus() == engine::kRecordLive) {
            ++live_;
            ++result_.Records;
            RepairBlobs(record);
            if (id <= 0 || newIDs_.count(record.RecordNo())) {
                renumbered_.emplace_back(record.RecordNo(), true);
            } else if (const auto twin = twinOf_.find(record.RecordNo()); twin != twinOf_.end()) {
                DeleteLive(record, " - primary key " + KeyText(record) + " kept by physical record # " +
                                       std::to_string(twin->second));
            } else if (liveIDs_.count(id) || !InsertKeys(record)) {
                DeleteLive(record);
            } else {
                liveIDs_.insert(id);
            }
            return;
        }
        file_.FreeRecord(&record);
        record.SetModified(true);
        FreeBlobs(record);
        if (id <= 0 || deletedIDs_.count(id)) {
            renumbered_.emplace_back(record.RecordNo(), false);
        } else {
            InsertDeletedKey(record);
        }
    }

    // The keys of a record's indexes (0 with a primary index, 1 to N), each with its index
    // number; an index whose key the record gives empty has none. False when the record's bytes
    // give no key.
    bool BuildKeys(const TRecord& record, TKeys& keys) {
        try {
            for (const int k : indexes_) {
                std::fill(key_.begin(), key_.end(), 0);
                const std::uint16_t size = file_.BuildKey(record.GetBuffer(), key_.data(), k);
                if (size == 0) continue;
                keys.emplace_back(k, std::vector<std::uint8_t>(key_.begin(), key_.begin() + size));
            }
        } catch (const EStrataEngineError&) {
            return false;
        }
        return true;
    }

    // Whether key repeats one that index k holds and keeps unique.
    bool KeyRepeats(int k, const std::vector<std::uint8_t>& key) {
        index_->SelectIndex(k);
        try {
            index_->CheckDuplicateKey(key.data());
        } catch (const EStrataEngineError& e) {
            if (e.Code() == engine::kErrDuplicateKey) return true;
            throw;
        }
        return false;
    }

    // Every key of a live record, all checked before any is inserted; false when one repeats an
    // earlier record's in an index that keeps keys unique, or the record's bytes give none.
    bool InsertKeys(TRecord& record) {
        TKeys keys;
        if (!BuildKeys(record, keys)) return false;
        if (primary_) {
            std::vector<std::uint8_t> idKey(engine::kMaxIndexKeySize, 0);
            TDataFile::BuildRecordIDKey(record.GetBuffer(), idKey.data());
            keys.emplace_back(engine::kRecordIdIndex, std::move(idKey));
        }
        for (const auto& [k, key] : keys)
            if (KeyRepeats(k, key)) return false;
        for (const auto& [k, key] : keys) {
            index_->SelectIndex(k);
            index_->InsertKey(key.data(), record.RecordNo());
        }
        return true;
    }

    // A deleted slot's entry in the record-ID index (tables with a primary index only).
    void InsertDeletedKey(TRecord& record) {
        deletedIDs_.insert(record.GetRecordID());
        if (!primary_) return;
        std::fill(key_.begin(), key_.end(), 0);
        TDataFile::BuildRecordIDKey(record.GetBuffer(), key_.data());
        index_->SelectIndex(engine::kRecordIdIndex);
        index_->InsertKey(key_.data(), record.RecordNo());
    }

    // A live record whose keys cannot be kept: logged (why, when given, after the outcome), its
    // blob values emptied, its slot freed.
    void DeleteLive(TRecord& record, const std::string& why = {}) {
        Log(file_, kRecordKeysLine, record.RecordNo(), ("error fixed but physical record deleted" + why).c_str());
        --live_;
        ++result_.Removed;
        if (blob_) EmptyBlobFields(file_, record);
        file_.FreeRecord(&record);
        record.SetModified(true);
        const std::int32_t id = record.GetRecordID();
        if (id <= 0 || deletedIDs_.count(id)) {
            renumbered_.emplace_back(record.RecordNo(), false);
        } else {
            InsertDeletedKey(record);
        }
    }

    void RepairBlobs(TRecord& record) {
        for (const TBlobField& field : blobFields_) {
            if (ClearNullBlobField(record, field)) Log(file_, kBlobOffsetLine, record.RecordNo());
            const std::int32_t pointer = BlobPointer(record, field);
            if (pointer == 0) continue;
            std::uint32_t offset = static_cast<std::uint32_t>(pointer);
            if (pointer < 0 || offset >= blob_->GetEndOffset()) {
                Log(file_, kBlobOffsetLine, record.RecordNo());
                offset = 0;
            } else {
                RepairBlobChain(file_, *blob_, offset, record.RecordNo());
            }
            if (offset != static_cast<std::uint32_t>(pointer)) SetBlobPointer(record, field, offset);
        }
    }

    // The chains a deleted slot still owns go to the free chain.
    void FreeBlobs(TRecord& record) {
        for (const TBlobField& field : blobFields_) {
            ClearNullBlobField(record, field);
            const std::int32_t pointer = BlobPointer(record, field);
            if (pointer == 0) continue;
            if (pointer > 0) FreeOwnedChain(*blob_, static_cast<std::uint32_t>(pointer), record.RecordNo());
            SetBlobPointer(record, field, 0);
        }
    }

    TDataFile& file_;
    const TOldIndexEntries& old_;
    engine::TIndexFileConnector* index_;
    TBlobFile* blob_;
    std::vector<TBlobField> blobFields_;
    std::vector<std::uint8_t> key_;
    bool primary_ = false;
    std::vector<int> indexes_;                                   // 0 (with a primary index), 1 to N
    std::uint32_t live_ = 0;
    TRepairResult result_;
    std::int32_t maxID_ = 0;
    std::unordered_set<std::int32_t> liveIDs_;                   // IDs of the live records kept
    std::unordered_set<std::int32_t> deletedIDs_;                // IDs in the record-ID index as deleted
    std::vector<std::pair<std::uint32_t, bool>> renumbered_;     // slots waiting for an ID; live?
    std::unordered_set<std::uint32_t> newIDs_;                   // live slots whose ID another one keeps
    std::unordered_map<std::uint32_t, std::uint32_t> twinOf_;    // live slot -> the slot keeping its primary key
};

// The lines for what the table's own check finds wrong with the indexes, the index header's record
// count and the chain of deleted records, all of which the repair builds anew. A table the engine
// does not open as it stands is left to the header stage, whose lines tell what it mends (a
// damaged index page on the way to the first entry gives one line for the index file).
// The entries the indexes hold go to old.
std::vector<std::string> IndexLines(TDataFile& file, TOldIndexEntries& old) {
    std::vector<std::string> lines;
    // A unit a killed writer left unfinished is rolled back, or a torn one discarded, by the
    // opening.
    engine::TRollbackJournal journal;
    journal.SetFileName(engine::TRollbackJournal::NameFor(file.FileName()));
    bool unfinished = false;
    try {
        unfinished = platform::FileExists(journal.FileName()) && journal.HasContent();
    } catch (const EStrataEngineError&) {
    }
    journal.Close();
    try {
        file.Open();
        if (unfinished) lines.push_back(kUnfinishedChangeLine);
    } catch (const EStrataEngineError& e) {
        // A refused password ends the repair here, before anything changes.
        if (e.Code() == engine::kErrPasswordRequired || e.Code() == engine::kErrInvalidPassword) throw;
        if (e.Code() == engine::kErrIndexBuffersCorrupt) lines.push_back(kIndexFileRebuiltLine);
        // The index file may still be whole where the data file's header keeps the table from
        // opening: its entries are read as they are stored.
        try {
            ReadOldIndexFile(file.FileName(), old);
        } catch (const EStrataEngineError&) {
        }
        return lines;
    }
    // Closed however the check ends: the repair opens the file anew.
    platform::TScopeExit close{[&file]() noexcept {
        try {
            file.Close();
        } catch (...) {
        }
    }};
    try {
        auto* connector = dynamic_cast<engine::TIndexFileConnector*>(file.IndexFile());
        const int secondaries = connector ? connector->GetIndexCount() : 0;
        const TEntryVisitor keep = [&](int k, std::uint32_t recordNo, const std::uint8_t* key, std::uint16_t size) {
            old.Add(k, recordNo, key, size);
        };
        for (const TTableFinding& finding : CheckOpenTable(file, keep)) {
            // A definition past the last secondary index is cleared, and logged, by the header stage.
            if (finding.IndexNo > secondaries && finding.IndexNo != engine::kRecordIdIndex) continue;
            const std::string index = finding.IndexNo == 0 ? std::string("primary index")
                                      : finding.IndexNo == engine::kRecordIdIndex
                                          ? std::string("index ") + engine::kRecordIdIndexName
                                          : "secondary index " + finding.IndexName;
            switch (finding.Kind) {
            case TFindingKind::IndexPages: lines.push_back(kIndexPagesLine + index + kIndexRebuiltOutcome); break;
            case TFindingKind::IndexEntries: lines.push_back(kIndexEntriesLine + index + kIndexRebuiltOutcome); break;
            case TFindingKind::RecordCount: lines.push_back(kIndexRecordCountLine); break;
            case TFindingKind::FreeChain: lines.push_back(kFreeChainLine); break;
            default: break;  // the record pass logs what it mends of records and blob values
            }
        }
    } catch (const EStrataEngineError&) {
        lines.push_back(kIndexFileRebuiltLine);
    }
    return lines;
}

// The table as the repair left it, opened as a program opens it and checked, every memo read as
// a reader reads it: what the check still finds is logged and raised, so that a table the repair
// could not mend is never reported repaired.
void CheckRepaired(TDataFile& file) {
    std::vector<TTableFinding> findings;
    file.Open();
    try {
        findings = CheckOpenTable(file);
    } catch (...) {
        file.Close();
        throw;
    }
    file.Close();
    if (findings.empty()) return;
    const TTableFinding& finding = findings.front();
    file.LogRepairMessage(kCheckAfterRepairLine + finding.Text + ", error not fixed");
    const std::uint16_t code = finding.Kind == TFindingKind::Blob ? engine::kErrBlobBuffersCorrupt
                               : finding.Kind == TFindingKind::IndexPages || finding.Kind == TFindingKind::IndexEntries ||
                                       finding.Kind == TFindingKind::RecordCount
                                   ? engine::kErrIndexBuffersCorrupt
                                   : engine::kErrRecordBuffersCorrupt;
    engine::RaiseEngineError(code, file.FileName());
}

}  // namespace

void DoRepairProgress(TDataFile& file, std::int32_t currentRecord, std::uint16_t percentDone) {
    if (file.OnRepairProgress) file.OnRepairProgress(file.Owner(), currentRecord, percentDone);
}

void EmptyBlobFields(TDataFile& file, TRecord& record) {
    auto* blob = dynamic_cast<TBlobFile*>(file.BlobFile());
    if (!blob || !blob->IsOpen()) return;
    for (const TBlobField& field : BlobFields(file)) {
        ClearNullBlobField(record, field);
        const std::int32_t pointer = BlobPointer(record, field);
        if (pointer == 0) continue;
        if (pointer > 0) FreeOwnedChain(*blob, static_cast<std::uint32_t>(pointer), record.RecordNo());
        SetBlobPointer(record, field, 0);
    }
}

void RepairBlobChain(TDataFile& file, TBlobFile& blob, std::uint32_t& offset, std::uint32_t recordNo) {
    if (offset == 0) return;
    engine::TBlock* firstBlock = IsBlockOffset(blob, offset) ? LoadBlock(blob, offset) : nullptr;
    if (firstBlock == nullptr || firstBlock->RecordNumber() != recordNo) {
        blob.ReleaseBlock(firstBlock);
        Log(file, kBlobOffsetLine, recordNo);
        offset = 0;
        return;
    }
    TBlockHold first(blob, firstBlock);
    const std::uint32_t total = first->TotalLength();
    first->SetPrevBlock(0);
    // The blocks of the chain up to its first bad link, first first, with the bytes each holds.
    std::vector<std::pair<std::uint32_t, std::uint16_t>> chain{{offset, first->BytesUsed()}};
    std::unordered_set<std::uint32_t> visited{offset};
    const std::uint32_t blockCount = blob.BlockCount();
    {
        TBlockHold current(blob, nullptr);
        engine::TBlock* at = first.get();
        while (at->NextBlock() != 0) {
            const std::uint32_t next = at->NextBlock();
            const char* fault = nullptr;
            engine::TBlock* nextBlock = nullptr;
            if (static_cast<std::int32_t>(next) < 0 || !IsBlockOffset(blob, next) || visited.size() >= blockCount) {
                fault = engine::kInvalidBlockLine;
            } else if (visited.count(next)) {
                fault = engine::kRecursiveBlockLine;
            } else if ((nextBlock = LoadBlock(blob, next)) == nullptr || nextBlock->RecordNumber() != recordNo) {
                blob.ReleaseBlock(nextBlock);
                fault = engine::kInvalidBlockLine;
            }
            if (fault) {
                Log(file, fault, recordNo);
                at->SetNextBlock(0);
                break;
            }
            nextBlock->SetPrevBlock(at->BlockOffset());
            visited.insert(next);
            chain.emplace_back(next, nextBlock->BytesUsed());
            current.Reset(nextBlock);
            at = nextBlock;
        }
    }
    // A reader takes a block's bytes only while every block before it was full: it stops at the
    // first block that is not. Every block but the last is full in a chain the engine writes.
    const std::uint32_t dataSize = blob.GetBlockDataSize();
    std::uint64_t whole = 0;  // the chain's bytes with every block but the last counted full
    std::size_t stop = chain.size();  // the first block before the last that is not full
    for (std::size_t i = 0; i < chain.size(); ++i) {
        const bool last = i + 1 == chain.size();
        whole += last ? chain[i].second : dataSize;
        if (!last && chain[i].second < dataSize && stop == chain.size()) stop = i;
    }
    if (stop < chain.size() && whole == total) {
        // The value's length vouches for the blocks being full: only their byte counts were
        // damaged, and each is set back to a full block (the data bytes are its own).
        for (std::size_t i = stop; i + 1 < chain.size(); ++i) {
            if (chain[i].second == dataSize) continue;
            TBlockHold block(blob, blob.GetBlock(chain[i].first));
            const std::vector<std::uint8_t> bytes(block->Data(), block->Data() + dataSize);
            block->WriteData(0, dataSize, bytes.data());
        }
        Log(file, kBlobLengthLine, recordNo);
        return;
    }
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < chain.size() && i <= stop; ++i) sum += chain[i].second;
    if (stop + 1 < chain.size()) {
        // Cut where the reader stops; the blocks behind stay where they are.
        TBlockHold block(blob, blob.GetBlock(chain[stop].first));
        block->SetNextBlock(0);
    }
    if (sum != total) {
        first->SetBlobSize(static_cast<std::uint32_t>(sum));
        Log(file, kBlobLengthLine, recordNo);
    }
}

TRepairResult RepairFiles(TDataFile& file, const TTemplateTable* table) {
    if (file.InMemory()) return {};
    if (file.IsOpen()) engine::RaiseEngineError(engine::kErrFileInUse, file.FileName());
    if (!file.Exclusive()) engine::RaiseEngineError(engine::kErrNeedExclusive, file.FileName());
    if (file.ReadOnly()) engine::RaiseEngineError(engine::kErrAccessDenied, file.FileName());
    // The indexes are built anew whatever they held: what was wrong with them is found first, so
    // that the log tells what the rebuild mends.
    TOldIndexEntries old;
    const std::vector<std::string> indexLines = IndexLines(file, old);
    file.SetRepairMode(true);
    file.OnRepairOpen = [table](TDataFile& opened) { RepairHeaders(opened, table); };
    TRepairResult result;
    try {
        file.Open();
        file.OnRepairOpen = nullptr;
        for (const std::string& line : indexLines) file.LogRepairMessage(line);
        file.InvalidateRecords();
        TRecordPass pass(file, old);
        pass.Run();
        result = pass.Result();
        file.FlushAll(false);
        file.WriteHeader();
        file.IndexFile()->WriteIndexHeader();
        if (auto* blob = dynamic_cast<TBlobFile*>(file.BlobFile()); blob && blob->IsOpen()) blob->WriteHeader();
        file.Close();
    } catch (...) {
        file.OnRepairOpen = nullptr;
        // What was not written yet is forgotten: a second repair starts from what the files hold.
        try {
            if (file.IsOpen()) file.DiscardAll(false);
        } catch (...) {
        }
        try {
            file.Close();
        } catch (...) {
        }
        file.SetRepairMode(false);
        throw;
    }
    file.SetRepairMode(false);
    CheckRepaired(file);
    return result;
}

TRepairResult RepairTable(engine::TStrataTable& table, const TTemplateTable* templateTable) {
    TRepairResult result;
    table.RunMaintenance([&](TDataFile& file) { result = RepairFiles(file, templateTable); });
    return result;
}

}  // namespace supervisor::repair
