#pragma once
// A family: the marks written to Journal.DAT (ReplaceMarks) and a guest's marks kept in memory
// (TMemoryMarks), kept together because both hold one search's result per journal type.
//
// The marks of a search in Journal.DAT: SearchResult = 1 on the entries the last search of a
// journal type found. ReplaceMarks makes a new result the marked entries.
//
// Guarantees:
// - Only the marks that change are written (an entry marked before and found again keeps its
//   mark untouched), and all of them in one transaction on the table's data file: another
//   program, and this one after a crash at any point, finds the old marks or the new ones, never
//   a mix.
// - Nothing is written outside that transaction, and beforeGain never runs inside it (an event
//   pump may run there; the table's header lock is not held meanwhile).
// - A failure leaves the marks as they were.
//
// REQUIRES: journal is the open Journal.DAT, its whole-table lock held by the caller (without it
// every entry changed would keep a record lock until the commit). The table is left on the index
// "ndxJournalID" without a range.

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "search/EntryIdSet.h"

namespace engine {
class TStrataTable;
}
namespace platform {
class TField;
}

namespace search {

// Makes ids the marked entries: the entries of journal type `type` marked now and not among ids
// lose their marks; those among ids gain one, only those of that type when ofTypeOnly. IDs of no
// entry are skipped. beforeGain (may be empty) runs once before each entry that gains a mark;
// marksRead (may be empty) once the marks that change are known, before any is written (also when
// none changes).
void ReplaceMarks(engine::TStrataTable& journal, int type, const std::vector<std::int32_t>& ids, bool ofTypeOnly,
                  const std::function<void()>& beforeGain, const std::function<void()>& marksRead = {});

// Reads every live record of table straight from its data file, in the order of its slots (each
// read with those after it), not through the data set and its index: with each the record's
// number and the values of fields (integer fields; null reads 0), in their order. Answers false,
// having read nothing, where that is not possible: the table is filtered, not open, or shared
// without this process holding its whole-table lock (another program could change a record
// meanwhile). With keepRecords the records read join the table's record cache, for a change that
// reads them again right after; without, the cache keeps what it holds and each must not change
// the table.
bool ScanIntegerFields(engine::TStrataTable& table, std::span<platform::TField* const> fields,
                       const std::function<void(std::uint32_t recordNo, const std::int32_t* values)>& each,
                       bool keepRecords = true);

// For tests: called after each mark changed inside the marks' transaction, before it commits.
std::function<void()>& MarkStepHook();

// The marks of a session that may not write the journal (a guest's), kept in memory: per journal
// type the entries its last search found. The entries' types are not looked up: a list of one
// type shows only entries of that type, whatever else a set holds.
class TMemoryMarks {
public:
    // The counterpart of ReplaceMarks: ids become the marked entries of `type`; unless ofTypeOnly
    // the entries of the other type among ids gain their mark too.
    void Replace(int type, const std::vector<std::int32_t>& ids, bool ofTypeOnly);
    // Whether the entry carries the mark of journal type `type` (1 dreams, 2 diary entries).
    bool Marked(int type, std::int32_t id) const;

private:
    TEntryIdSet dreams_, diary_;
};

}  // namespace search
