/*
 * Cross-checks a table's data, index and blob files against each other and returns the
 * disagreements found as lines of text, an empty list meaning none. The overload taking a path
 * starts the engine session, opens the table and locks its header, then calls the overload taking
 * an open file. That one copies the slots into a map first and judges index entries, free chain
 * and blob references against the map, so the scan has to come before the rest. Findings are
 * mostly collected without stopping, so one report can show several faults.
 */
#include "tests/engine/support/TableChecker.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <set>

#include "engine/base/EngineError.h"
#include "engine/base/FileSession.h"
#include "engine/base/LittleEndian.h"
#include "engine/datafile/DataFile.h"
#include "engine/files/BlobFile.h"
#include "engine/files/IndexFormat.h"
#include "engine/recordset/IndexFileConnector.h"
#include "tests/engine/support/BlobTestSupport.h"
#include "tests/engine/support/IndexTestSupport.h"

namespace enginetest {

using engine::TDataFile;

namespace {

std::string Slot(std::uint32_t recordNo) { return "slot " + std::to_string(recordNo) + ": "; }

// Shows at most the first 24 bytes, so a long key keeps its finding readable; the bytes 0A FF give
// "0AFF", and 25 bytes give 48 digits and "...".
std::string Hex(const std::uint8_t* bytes, std::size_t size) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (std::size_t i = 0; i < size && i < 24; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return size > 24 ? text + "..." : text;
}

// A slot's own copy of what the checks need, so the engine's record can be released during the
// scan while keys and blob references are still worked out from Buffer later.
struct TSlot {
    std::uint8_t Status = 0;
    std::uint32_t NextFree = 0;
    std::int32_t ID = 0;
    std::vector<std::uint8_t> Buffer;
};

// Entries of one index against the slots: each entry's record is live (or, in the record-ID
// index, any slot) and keys as the entry says; each expected slot has exactly one entry.
void CheckEntries(TDataFile& file, int indexNo, const TIndexCheck& check,
                  const std::map<std::uint32_t, TSlot>& slots, bool everySlot,
                  std::vector<std::string>& problems) {
    const std::string where = "index " + std::to_string(indexNo) + ": ";
    std::vector<std::uint8_t> key(engine::kMaxIndexKeySize);
    std::map<std::uint32_t, int> seen;
    for (std::size_t i = 0; i < check.Records.size(); ++i) {
        const std::uint32_t recordNo = check.Records[i];
        // Counted before the tests below, so an entry with a wrong key still counts as its slot's
        // entry and isn't reported a second time as missing.
        ++seen[recordNo];
        const auto slot = slots.find(recordNo);
        if (slot == slots.end()) {
            problems.push_back(where + "entry " + std::to_string(i + 1) + " points to slot " +
                               std::to_string(recordNo) + ", which does not exist");
            continue;
        }
        if (!everySlot && slot->second.Status != engine::kRecordLive) {
            problems.push_back(where + "entry " + std::to_string(i + 1) + " points to " +
                               Slot(recordNo) + "deleted");
            continue;
        }
        // The key is built afresh from the copied record. Only its first size bytes are compared,
        // so an entry may be longer but not shorter, and a key of size 0 is reported as a
        // mismatch.
        const std::uint16_t size = file.BuildKey(slot->second.Buffer.data(), key.data(), indexNo);
        const std::vector<std::uint8_t>& entry = check.Keys[i];
        if (size == 0 || entry.size() < size || std::memcmp(entry.data(), key.data(), size) != 0)
            problems.push_back(where + Slot(recordNo) + "entry key " + Hex(entry.data(), entry.size()) +
                               " but the record keys as " + Hex(key.data(), size));
    }
    // The opposite direction: a slot the index leaves out shows as "0 entries", one listed twice
    // as "2 entries". Deleted slots are expected only when everySlot is set.
    for (const auto& [recordNo, slot] : slots) {
        if (!everySlot && slot.Status != engine::kRecordLive) continue;
        const int count = seen.count(recordNo) ? seen[recordNo] : 0;
        if (count != 1)
            problems.push_back(where + Slot(recordNo) + std::to_string(count) + " entries");
    }
}

}  // namespace

std::string Findings(const std::vector<std::string>& problems) {
    std::string text;
    for (const std::string& p : problems) text += p + "\n";
    return text;
}

// The file must be open and no writer may change it meanwhile: slots, indexes and blob values are
// read one after another, and a change in between would look like a disagreement.
std::vector<std::string> CheckTable(TDataFile& file) {
    std::vector<std::string> problems;
    auto* connector = dynamic_cast<engine::TIndexFileConnector*>(file.IndexFile());
    if (connector == nullptr) return {"the table has no index file of its own"};
    engine::TIndexFile& index = connector->File();
    const auto& header = file.Header();

    // Physical scan.
    std::map<std::uint32_t, TSlot> slots;
    std::uint32_t live = 0;
    std::set<std::int32_t> ids;
    for (std::uint32_t n = 1; n <= file.GetSlotCount(); ++n) {
        engine::TRecord* record = file.GetRecord(n);
        TSlot slot;
        slot.Status = record->GetStatus();
        slot.NextFree = record->GetNextFree();
        slot.ID = record->GetRecordID();
        slot.Buffer.assign(record->GetBuffer(), record->GetBuffer() + record->Size());
        file.ReleaseRecord(record);
        if (slot.Status == engine::kRecordLive) {
            ++live;
            // With a last record ID of 10, the IDs 1 to 10 pass while 0 and 11 are reported. IDs
            // of deleted slots aren't tested.
            if (slot.ID <= 0 || slot.ID > header.LastRecordID())
                problems.push_back(Slot(n) + "ID " + std::to_string(slot.ID) + " outside 1 to " +
                                   std::to_string(header.LastRecordID()));
            if (!ids.insert(slot.ID).second)
                problems.push_back(Slot(n) + "ID " + std::to_string(slot.ID) + " taken twice");
        } else if (slot.Status != engine::kRecordDeleted) {
            // A slot with an unknown status still goes into the map, where the later checks treat
            // it as not live.
            problems.push_back(Slot(n) + "status " + std::to_string(slot.Status));
        }
        slots.emplace(n, std::move(slot));
    }

    // Counts.
    if (index.GetHeaderRecordCount() != live)
        problems.push_back("the index header counts " + std::to_string(index.GetHeaderRecordCount()) +
                           " records, the slots hold " + std::to_string(live));
    const bool primary = file.IndexFile()->HasPrimaryIndex();

    // Every index against the slots.
    for (const std::string& p : CheckIndexFile(index)) problems.push_back("index file: " + p);
    engine::TIndexDef definition;
    // Stops short of the record-ID index, which is checked separately below because it also lists
    // deleted slots. Numbers without a definition are skipped.
    for (int n = 0; n < engine::kRecordIdIndex; ++n) {
        if (!file.IndexFile()->GetIndexDef(n, definition)) continue;
        const TIndexCheck check = CheckIndex(index, n);
        if (n == 0 && check.Records.size() != live)
            problems.push_back("the primary index holds " + std::to_string(check.Records.size()) +
                               " entries, the slots " + std::to_string(live) + " live records");
        CheckEntries(file, n, check, slots, false, problems);
    }
    if (primary) {
        CheckEntries(file, engine::kRecordIdIndex, CheckIndex(index, engine::kRecordIdIndex), slots,
                     true, problems);
        // The free chain: acyclic, deleted slots only, every deleted slot on it.
        std::set<std::uint32_t> chain;
        // Follows NextFree until 0. A chain 5, 3, 5 ends at the second 5, since the set already
        // holds it; without that test the walk would never finish.
        for (std::uint32_t at = header.FreeChainHead(); at != 0;) {
            const auto slot = slots.find(at);
            if (slot == slots.end()) {
                problems.push_back("the free chain leads to slot " + std::to_string(at) + ", which does not exist");
                break;
            }
            if (!chain.insert(at).second) {
                problems.push_back("the free chain loops at slot " + std::to_string(at));
                break;
            }
            if (slot->second.Status != engine::kRecordDeleted)
                problems.push_back("the free chain holds live " + Slot(at));
            // A live slot on the chain is reported but still followed, so the slots behind it are
            // reached.
            at = slot->second.NextFree;
        }
        // If the walk broke off early, the deleted slots behind the break are reported here too.
        for (const auto& [n, slot] : slots)
            if (slot.Status == engine::kRecordDeleted && !chain.count(n))
                problems.push_back(Slot(n) + "deleted but not on the free chain");
    }

    // Blob values of the live records.
    if (header.BlobFieldCount() > 0) {
        auto* blobs = dynamic_cast<engine::TBlobFile*>(file.BlobFile());
        // The comma expression adds the finding and then returns the whole list, earlier findings
        // included.
        if (blobs == nullptr) return problems.push_back("the table has no blob file of its own"), problems;
        std::vector<TBlobValueRef> values;
        for (const auto& [n, slot] : slots) {
            if (slot.Status != engine::kRecordLive) continue;
            for (int f = 1; f <= file.GetFieldCount(); ++f) {
                const engine::TFieldDef& def = file.FieldDef(engine::kStoredFieldDefs, f);
                if (def.FieldType() != engine::FieldType::Blob || def.NotStored()) continue;
                // The byte at the field's offset is its null flag; the value follows it. A stored
                // 57 is passed on as a reference to a blob value, 0 means no memo, and -3 is the
                // negated handle of a value still open, which a stored record must not hold.
                const std::int32_t stored = engine::ReadI32(slot.Buffer.data() + def.Offset() + 1);
                if (stored < 0) problems.push_back(Slot(n) + "field " + std::to_string(f) + " holds an open handle");
                if (stored > 0) values.push_back({n, static_cast<std::uint32_t>(stored)});
            }
        }
        for (const std::string& p : CheckBlobFile(*blobs, values)) problems.push_back("blob file: " + p);
    }
    return problems;
}

std::vector<std::string> CheckTable(const std::string& path, const std::string& password) {
    engine::StartEngineSession();
    // The password has to be in the session before Open, and it stays there after the check.
    if (!password.empty()) engine::GetEngineSession().AddPassword(password);
    TDataFile file;
    try {
        file.SetFileName(path);
        file.Open();
        // Writers are held off while the three files are read.
        file.LockHeader();
        std::vector<std::string> problems;
        try {
            file.IndexFile()->CheckHeaderChanged();
            if (file.BlobFile() && file.Header().BlobFieldCount() > 0) file.BlobFile()->CheckHeaderChanged();
            problems = CheckTable(file);
        } catch (const engine::EStrataEngineError& e) {
            // Caught inside the outer try so that the unlock and close below still run. The
            // findings CheckTable had gathered are lost with its local list, leaving this line
            // alone.
            problems.push_back(std::string("checking stopped: ") + e.what());
        }
        file.UnlockHeader();
        file.Close();
        return problems;
    } catch (const engine::EStrataEngineError& e) {
        // An engine error becomes a finding, so callers need only test for an empty list; other
        // exceptions pass through.
        return {std::string("the table does not open: ") + e.what()};
    }
}

}  // namespace enginetest
