#include "search/SearchMarks.h"

#include <algorithm>
#include <unordered_map>

#include "engine/base/LittleEndian.h"
#include "engine/datafile/DataFile.h"
#include "engine/datafile/Record.h"
#include "engine/files/DataFileFormat.h"
#include "engine/dataset/StrataTable.h"
#include "engine/dataset/TableTransaction.h"
#include "platform/db/Field.h"
#include "platform/db/base/Variant.h"
#include "search/EntryIdSet.h"

namespace search {

namespace {

// Beyond a quarter of the journal's entries, entries are read in one pass through the ID index
// instead of being searched one by one: a step costs less than a search.
constexpr std::size_t kScanShare = 4;

// The value of an integer field of a record buffer as the field reads it (null reads 0).
std::int32_t IntegerOf(const engine::TDataFile& file, const platform::TField& field, const std::uint8_t* record) {
    std::uint8_t value[8] = {};
    if (file.GetField(engine::kWorkingFieldDefs, field.FieldNo(), record, value)) return 0;
    switch (field.DataType()) {
    case platform::ftSmallint: return engine::ReadI16(value);
    case platform::ftWord: return engine::ReadU16(value);
    default: return engine::ReadI32(value);
    }
}

}  // namespace

bool ScanIntegerFields(engine::TStrataTable& table, std::span<platform::TField* const> fields,
                       const std::function<void(std::uint32_t recordNo, const std::int32_t* values)>& each,
                       bool keepRecords) {
    engine::TDataFile* file = table.Handle();
    if (file == nullptr || table.Filtered() || !(file->TableLocked() || !file->TakesLocks())) return false;
    // Under the table lock nobody else changes a record: every live record is read once, in the
    // order of the file.
    std::vector<std::int32_t> values(fields.size());
    if (!keepRecords) {
        file->VisitRecords([&](std::uint32_t recordNo, const std::uint8_t* record) {
            if (record[engine::RecordLayout::Status] != engine::kRecordLive) return;
            for (std::size_t i = 0; i < fields.size(); ++i) values[i] = IntegerOf(*file, *fields[i], record);
            each(recordNo, values.data());
        });
        return true;
    }
    file->ExpectRecordReads(static_cast<std::size_t>(std::max(0, table.RecordCount())));
    const std::uint32_t slots = file->GetSlotCount();
    for (std::uint32_t recordNo = 1; recordNo <= slots; ++recordNo) {
        engine::TRecord* record = file->GetRecord(recordNo, true);
        const bool live = record->GetStatus() == engine::kRecordLive;
        try {
            if (live)
                for (std::size_t i = 0; i < fields.size(); ++i) values[i] = IntegerOf(*file, *fields[i], record->GetBuffer());
        } catch (...) {
            file->ReleaseRecord(record);
            throw;
        }
        file->ReleaseRecord(record);
        if (live) each(recordNo, values.data());
    }
    return true;
}

std::function<void()>& MarkStepHook() {
    static std::function<void()> hook;
    return hook;
}

void ReplaceMarks(engine::TStrataTable& journal, int type, const std::vector<std::int32_t>& ids, bool ofTypeOnly,
                  const std::function<void()>& beforeGain, const std::function<void()>& marksRead) {
    journal.CancelRange();
    journal.SetIndexName("ndxJournalID");
    platform::TField* journalId = journal.FieldByName("JournalID");
    platform::TField* journalType = journal.FieldByName("JournalType");
    platform::TField* searchResult = journal.FieldByName("SearchResult");
    const auto entries = static_cast<std::size_t>(std::max(0, journal.RecordCount()));

    // The records whose marks change, by record number: lost by entries marked now and not
    // found, gained by entries found and not marked yet.
    std::vector<std::uint32_t> lose, gain;
    // A result and old marks of more than a quarter of the journal are met in one pass through
    // it, which also reads every mark: reading the marked entries first would read them twice.
    bool scan = ids.size() * kScanShare > entries;
    // The entries of the type that carry a mark now, with their record numbers.
    std::unordered_map<std::int32_t, std::uint32_t> marked;
    if (!scan) {
        journal.SetIndexName("ndxJournalTypeSearchResult");
        journal.SetRange({platform::Variant(type), platform::Variant(1)},
                         {platform::Variant(type), platform::Variant(1)});
        try {
            const auto count = static_cast<std::size_t>(std::max(0, journal.RecordCount()));
            scan = (ids.size() + count) * kScanShare > entries;
            if (!scan)
                for (journal.First(); !journal.Eof(); journal.Next())
                    marked.emplace(journalId->AsInteger(), journal.CurrentRecordNumber());
        } catch (...) {
            journal.CancelRange();
            journal.SetIndexName("ndxJournalID");
            throw;
        }
        journal.CancelRange();
        journal.SetIndexName("ndxJournalID");
    }
    // The pass's records stay in the cache for the marks' change, which reads most of them
    // again: a cache of its normal size had given up the first records for the last ones.
    struct THold {
        engine::TDataFile* file;
        ~THold() {
            if (file != nullptr) file->ReleaseHeldRecords();
        }
    } hold{scan ? journal.Handle() : nullptr};
    if (hold.file != nullptr) hold.file->HoldRecordReads(hold.file->GetSlotCount());
    if (scan) {
        const TEntryIdSet wanted(ids);
        const auto consider = [&](std::int32_t id, int entryType, bool mark, std::uint32_t recordNo) {
            const bool want = wanted.Contains(id) && (!ofTypeOnly || entryType == type);
            if (want && !mark) {
                if (beforeGain) beforeGain();
                gain.push_back(recordNo);
            } else if (!want && mark && entryType == type) {
                lose.push_back(recordNo);
            }
        };
        platform::TField* const fields[] = {journalId, journalType, searchResult};
        const bool scanned = ScanIntegerFields(journal, fields, [&](std::uint32_t recordNo, const std::int32_t* values) {
            consider(values[0], values[1], values[2] == 1, recordNo);
        });
        if (!scanned) {
            for (journal.First(); !journal.Eof(); journal.Next())
                consider(journalId->AsInteger(), journalType->AsInteger(), searchResult->AsInteger() == 1,
                         journal.CurrentRecordNumber());
        }
    } else {
        TEntryIdSet keep, gaining;
        for (std::int32_t id : ids) {
            if (marked.count(id) != 0) {
                keep.Insert(id);
                continue;
            }
            if (gaining.Contains(id) || !journal.FindIntegerKey(id)) continue;
            if (ofTypeOnly && journalType->AsInteger() != type) continue;
            if (searchResult->AsInteger() == 1) continue;
            if (beforeGain) beforeGain();
            gaining.Insert(id);
            gain.push_back(journal.CurrentRecordNumber());
        }
        for (const auto& [id, recordNo] : marked)
            if (!keep.Contains(id)) lose.push_back(recordNo);
    }
    if (marksRead) marksRead();
    if (lose.empty() && gain.empty()) return;
    // In record order: neighbouring records share their pages.
    std::sort(lose.begin(), lose.end());
    std::sort(gain.begin(), gain.end());

    // Every change in one transaction: one journalled write for the whole result.
    engine::TTableTransaction transaction(journal);
    const std::function<void()> step = [] {
        if (MarkStepHook()) MarkStepHook()();
    };
    journal.SetIntegerOfRecords(lose, *searchResult, 0, step);
    journal.SetIntegerOfRecords(gain, *searchResult, 1, step);
    transaction.Commit();
}

void TMemoryMarks::Replace(int type, const std::vector<std::int32_t>& ids, bool ofTypeOnly) {
    TEntryIdSet& marked = type == 2 ? diary_ : dreams_;
    marked = TEntryIdSet(ids);
    if (ofTypeOnly) return;
    TEntryIdSet& other = type == 2 ? dreams_ : diary_;
    for (std::int32_t id : ids) other.Insert(id);
}

bool TMemoryMarks::Marked(int type, std::int32_t id) const { return (type == 2 ? diary_ : dreams_).Contains(id); }

}  // namespace search
