#include "supervisor/repair/TableCheck.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <unordered_set>

#include "engine/base/EngineError.h"
#include "engine/base/FileSession.h"
#include "engine/base/LittleEndian.h"
#include "engine/datafile/DataFile.h"
#include "engine/datafile/TableDefinition.h"
#include "engine/files/BlobFile.h"
#include "engine/files/BlobFormat.h"
#include "engine/files/IndexFile.h"
#include "engine/files/IndexFormat.h"
#include "engine/recordset/IndexFileConnector.h"
#include "platform/core/text/Paths.h"
#include "supervisor/repair/HeaderRepair.h"
#include "supervisor/repair/TableHeaderFiles.h"

namespace supervisor::repair {

namespace {

using engine::TDataFile;

std::string SlotWords(std::uint32_t n) { return "physical record # " + std::to_string(n); }

std::string IndexWords(int k, const std::string& name) {
    if (k == 0) return "primary index";
    if (k == engine::kRecordIdIndex) return "record ID index";
    return "secondary index " + name;
}

// What a slot holds, as far as the check needs it.
struct TSlot {
    std::uint8_t Status = 0;
    std::uint32_t NextFree = 0;
    std::vector<std::uint8_t> Buffer;
};

class TCheck {
public:
    TCheck(TDataFile& file, const TEntryVisitor& onEntry)
        : file_(file),
          onEntry_(onEntry),
          connector_(dynamic_cast<engine::TIndexFileConnector*>(file.IndexFile())),
          table_(platform::ExtractFileName(file.FileName())) {}

    std::vector<TTableFinding> Run() {
        if (connector_ == nullptr) engine::RaiseEngineError(engine::kErrFileHeader, file_.FileName());
        ScanSlots();
        engine::TIndexFile& index = connector_->File();
        if (index.GetHeaderRecordCount() != live_)
            Add(TFindingKind::RecordCount, "the index file counts " + std::to_string(index.GetHeaderRecordCount()) +
                                               " records, the data file holds " + std::to_string(live_));
        const bool primary = connector_->HasPrimaryIndex();
        engine::TIndexDef definition;
        for (int k = primary ? 0 : 1; k < engine::kRecordIdIndex; ++k) {
            if (!connector_->GetIndexDef(k, definition)) continue;
            CheckIndex(k, definition.Name, false);
        }
        if (primary) {
            CheckIndex(engine::kRecordIdIndex, {}, true);
            CheckFreeChain();
        }
        CheckBlobs();
        return std::move(findings_);
    }

private:
    void Add(TFindingKind kind, std::string text, int indexNo = -1, std::string indexName = {}) {
        findings_.push_back({kind, indexNo, std::move(indexName), std::move(text)});
    }

    void ScanSlots() {
        std::unordered_set<std::int32_t> ids;
        const std::uint32_t slots = file_.GetSlotCount();
        for (std::uint32_t n = 1; n <= slots; ++n) {
            engine::TRecord* record = file_.GetRecord(n, true);
            TSlot slot;
            slot.Status = record->GetStatus();
            slot.NextFree = record->GetNextFree();
            const std::int32_t id = record->GetRecordID();
            slot.Buffer.assign(record->GetBuffer(), record->GetBuffer() + record->Size());
            file_.ReleaseRecord(record);
            if (slot.Status == engine::kRecordLive) {
                ++live_;
                if (id <= 0) Add(TFindingKind::Records, SlotWords(n) + " has no record ID");
                else if (!ids.insert(id).second) Add(TFindingKind::Records, SlotWords(n) + " repeats record ID " + std::to_string(id));
            } else if (slot.Status != engine::kRecordDeleted) {
                Add(TFindingKind::Records, SlotWords(n) + " is neither live nor deleted");
            }
            slots_.emplace(n, std::move(slot));
        }
    }

    // Walks index k in key order: each entry on a slot that may have one (a live one, or any in
    // the record-ID index), keying as its record does, and each such slot giving a key met once.
    // The walk reads the leaves themselves, not through the index's cursor: the cursor answers no
    // entry while the header counts no live record, and the record-ID index keeps an entry for
    // every deleted slot too.
    void CheckIndex(int k, const std::string& name, bool everySlot) {
        engine::TIndexFile& index = connector_->File();
        std::map<std::uint32_t, int> seen;
        std::vector<std::uint8_t> key(engine::kMaxIndexKeySize);
        bool sound = true;
        try {
            index.SetCurrentIndex(k);
            const std::uint16_t keySize = index.KeySize();
            std::uint32_t offset = index.GetRootOffset();
            // Down the first entries to the first leaf, then along the leaves' links.
            for (int level = 0; offset != 0; ++level) {
                if (level >= engine::kMaxTreeDepth) engine::RaiseEngineError(engine::kErrIndexBuffersCorrupt, index.FileName());
                engine::TPageRef page = index.GetPage(offset);
                if (page->IsLeaf()) break;
                offset = page->Count() > 0 ? page->Ref(0) : 0;
            }
            // Every entry is one slot's: a walk longer than the slots is a damaged tree. The
            // leaves are walked as pages too, each at most once and no more of them than the
            // file holds: an empty leaf that links back to itself has no entry to count.
            std::size_t steps = 0;
            const std::uint32_t pages = (std::max(index.GetEndOffset(), engine::kIndexHeaderSize) - engine::kIndexHeaderSize) /
                                        engine::kIndexPageSize;
            std::unordered_set<std::uint32_t> leaves;
            // With a visitor every entry is visited, also behind the first that does not match.
            const bool visiting = static_cast<bool>(onEntry_);
            bool overlong = false;
            while (offset != 0 && (sound || visiting) && !overlong) {
                if (!leaves.insert(offset).second || leaves.size() > pages) {
                    Add(TFindingKind::IndexPages, "the leaf pages of the " + IndexWords(k, name) + " of " + table_ +
                        " link back to a page met before", k, name);
                    return;
                }
                engine::TPageRef page = index.GetPage(offset);
                if (!page->IsLeaf()) engine::RaiseEngineError(engine::kErrIndexBuffersCorrupt, index.FileName());
                for (int i = 0; i < page->Count() && (sound || visiting); ++i) {
                    if (++steps > slots_.size()) {
                        sound = false;
                        overlong = true;
                        break;
                    }
                    const std::uint32_t recordNo = page->Ref(i);
                    if (visiting) onEntry_(k, recordNo, page->Key(i), keySize);
                    const auto slot = slots_.find(recordNo);
                    if (slot == slots_.end() || (!everySlot && slot->second.Status != engine::kRecordLive)) {
                        sound = false;
                    } else {
                        ++seen[recordNo];
                        if (!sound) continue;
                        std::fill(key.begin(), key.end(), std::uint8_t{0});
                        const std::uint16_t size = file_.BuildKey(slot->second.Buffer.data(), key.data(), k);
                        if (size == 0 || size > keySize || std::memcmp(page->Key(i), key.data(), size) != 0) sound = false;
                    }
                }
                offset = page->NextPage();
            }
        } catch (const engine::EStrataEngineError& e) {
            Add(TFindingKind::IndexPages, "the pages of the " + IndexWords(k, name) + " are damaged (" + e.Message() + ")", k, name);
            return;
        }
        for (const auto& [n, slot] : slots_) {
            if (!everySlot && slot.Status != engine::kRecordLive) continue;
            const auto found = seen.find(n);
            const int count = found == seen.end() ? 0 : found->second;
            if (count == 1) continue;
            // A slot whose key the record gives empty has no entry in a secondary index.
            if (count == 0 && k != 0 && !everySlot) {
                std::fill(key.begin(), key.end(), std::uint8_t{0});
                try {
                    if (file_.BuildKey(slot.Buffer.data(), key.data(), k) == 0) continue;
                } catch (const engine::EStrataEngineError&) {
                }
            }
            sound = false;
            break;
        }
        if (!sound) Add(TFindingKind::IndexEntries, "the entries of the " + IndexWords(k, name) + " do not match the records", k, name);
    }

    void CheckFreeChain() {
        std::set<std::uint32_t> chain;
        for (std::uint32_t at = file_.Header().FreeChainHead(); at != 0;) {
            const auto slot = slots_.find(at);
            if (slot == slots_.end() || slot->second.Status != engine::kRecordDeleted || !chain.insert(at).second) {
                Add(TFindingKind::FreeChain, "the chain of deleted records is broken");
                return;
            }
            at = slot->second.NextFree;
        }
        for (const auto& [n, slot] : slots_) {
            if (slot.Status == engine::kRecordDeleted && !chain.count(n)) {
                Add(TFindingKind::FreeChain, "the chain of deleted records leaves out " + SlotWords(n));
                return;
            }
        }
    }

    // Every blob value of a live record is read whole, as a reader of the record reads it: a
    // chain the reader stops in before the value's length, that loops, or that runs into another
    // record's blocks, is one finding. The reader's own walk is bounded by the file's blocks.
    void CheckBlobs() {
        if (file_.Header().BlobFieldCount() == 0) return;
        auto* blob = dynamic_cast<engine::TBlobFile*>(file_.BlobFile());
        if (blob == nullptr || !blob->IsOpen()) {
            Add(TFindingKind::Blob, "the BLOB file is missing");
            return;
        }
        std::vector<std::pair<std::uint16_t, std::uint16_t>> fields;  // (field number, offset)
        for (int f = 1; f <= file_.GetFieldCount(); ++f) {
            const engine::TFieldDef& def = file_.FieldDef(engine::kStoredFieldDefs, f);
            if (def.FieldType() == engine::FieldType::Blob && !def.NotStored())
                fields.emplace_back(static_cast<std::uint16_t>(f), def.Offset());
        }
        for (const auto& [n, slot] : slots_) {
            if (slot.Status != engine::kRecordLive) continue;
            for (const auto& [fieldNo, offset] : fields) {
                const std::uint8_t* at = slot.Buffer.data() + offset;
                if (at[0] == 0) continue;
                const std::uint32_t first = engine::ReadU32(at + 1);
                if (first == 0) continue;
                const std::string problem = ReadBlobValue(*blob, first, fieldNo, n);
                if (problem.empty()) continue;
                Add(TFindingKind::Blob, "a BLOB value of " + SlotWords(n) + " does not read (" + problem + ")");
                return;
            }
        }
    }

    TDataFile& file_;
    const TEntryVisitor& onEntry_;
    engine::TIndexFileConnector* connector_;
    std::string table_;  // the data file's name, without its folder
    std::map<std::uint32_t, TSlot> slots_;
    std::uint32_t live_ = 0;
    std::vector<TTableFinding> findings_;
};

// A companion file of dataFile (extension as given), opened shared and read-only; null when the
// table has none.
std::unique_ptr<engine::TFileHandler> OpenCompanion(const std::string& dataFile, const char* extension) {
    auto file = std::make_unique<engine::TFileHandler>();
    file->SetFileName(platform::ChangeFileExt(dataFile, extension));
    file->SetReadOnly(true);
    if (!file->Exists()) return nullptr;
    file->Open();
    return file;
}

// The headers as the files hold them, before the engine is asked to open the table: what the
// engine would refuse, and what it takes on trust (a version byte, the record count against the
// file's length, the blob file's end).
std::string CheckHeaders(const std::string& dataFile) {
    engine::TFileHandler data;
    data.SetFileName(dataFile);
    data.SetReadOnly(true);
    data.Open();
    std::unique_ptr<engine::TFileHandler> index = OpenCompanion(dataFile, ".IDX");
    if (!index) return "its index file is missing";
    std::unique_ptr<engine::TFileHandler> blob = OpenCompanion(dataFile, ".BLB");
    TTableHeaders headers = ReadTableHeaders(data, *index, blob.get());
    if (headers.Data.BlobFieldCount() > 0 && !blob) return "its BLOB file is missing";
    CheckRepairable(headers, {});
    if (headers.Data.Version() != engine::kDataFileVersion || headers.Index[engine::kHdrVersion] != engine::kIndexFileVersion ||
        (headers.Data.BlobFieldCount() > 0 && headers.Blob[engine::kBlobHdrVersion] != engine::kBlobFileVersion))
        return "its files are of another version";
    if (engine::CheckStoredLayout(headers.Data, headers.Fields).Any()) return "its field definitions are damaged";
    if (!engine::TIndexFile::HeaderIsSound(headers.Index.data(), static_cast<std::uint16_t>(headers.Fields.size())))
        return "its index file's header is damaged";
    const std::uint64_t start = engine::RecordsOffset(headers.Fields.size());
    const std::uint64_t recordSize = engine::EffectiveRecordSize(headers.Data);
    if (headers.DataFileSize < start || (headers.DataFileSize - start) % recordSize != 0 ||
        (headers.DataFileSize - start) / recordSize + 1 != headers.Data.NextRecordNo())
        return "its data file does not hold the records its header counts";
    if (headers.Data.BlobFieldCount() > 0) {
        const std::uint32_t end = engine::ReadU32(&headers.Blob[engine::kBlobHdrEndOffset]);
        if (end < engine::kBlobHeaderSize || end > headers.BlobFileSize) return "its BLOB file is shorter than its header says";
    }
    return {};
}

}  // namespace

std::string ReadBlobValue(engine::TBlobFile& blob, std::uint32_t first, std::uint16_t fieldNo, std::uint32_t recordNo) {
    if (first < engine::kBlobHeaderSize || first >= blob.GetEndOffset() ||
        (first - engine::kBlobHeaderSize) % blob.GetBlockSize() != 0)
        return "its first block lies outside the BLOB file's blocks";
    std::int32_t handle = 0;
    std::uint16_t code = 0;
    std::string problem;
    try {
        code = blob.OpenBlob(first, fieldNo, handle);
    } catch (const engine::EStrataEngineError& e) {
        problem = e.Message();
    }
    if (problem.empty() && code != 0) problem = "engine error " + std::to_string(code);
    if (problem.empty()) {
        if (blob.Buffer(handle)->RecordNumber() != recordNo) problem = "its blocks belong to another record";
        blob.CloseBlob(handle);
    }
    return problem;
}

std::vector<TTableFinding> CheckOpenTable(TDataFile& file, const TEntryVisitor& onEntry) {
    return TCheck(file, onEntry).Run();
}

std::string CheckTableFile(const std::string& dataFile) {
    engine::StartEngineSession();
    try {
        const std::string headers = CheckHeaders(dataFile);
        if (!headers.empty()) return headers;
        TDataFile file;
        file.SetFileName(dataFile);
        file.SetExclusive(true);
        try {
            file.Open();
        } catch (const engine::EStrataEngineError& e) {
            // The headers are all that can be read without the password.
            if (e.Code() == engine::kErrPasswordRequired) return {};
            throw;
        }
        std::vector<TTableFinding> findings;
        try {
            findings = CheckOpenTable(file, {});
        } catch (...) {
            file.Close();
            throw;
        }
        file.Close();
        return findings.empty() ? std::string() : findings.front().Text;
    } catch (const engine::EStrataEngineError& e) {
        return e.Message();
    }
}

}  // namespace supervisor::repair
