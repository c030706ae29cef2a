#pragma once
// The read-only check of one table: its data file, index file and blob file against each other,
// as the engine reads them. A restore asks it of every table an archive brings, before any file
// of the user's is replaced; the repair asks it before it rebuilds the indexes, so that the repair
// log tells what the rebuild mended.
//
// A small family of the check's functions (CheckOpenTable on an open data file, CheckTableFile on
// a table's files by name, ReadBlobValue as the check reads a memo) with what they report
// (TTableFinding, of a TFindingKind) and the walk's visitor, one header for one check.
//
// What a sound table holds (each thing that does not hold is one finding, in the administrator's
// words, naming no path):
// - headers and definitions the engine opens, each file at version 3, and a data file whose length
//   is the header's record count of whole records;
// - live records with record IDs above 0, no ID taken twice, every slot live or deleted;
// - an index header that counts the live records;
// - in every index (the record-ID index of a table with a primary index too): every entry on a
//   live slot (the record-ID index: any slot) keying as the record does, and every slot that
//   gives a key exactly one entry;
// - with a primary index, a free-record chain over exactly the deleted slots, without a loop;
// - every blob value of a live record reading whole as a reader of the record reads it: its
//   chain starts at a block of the record, runs on through full blocks of the record, each met
//   once, and holds the value's length.
//
// Every walk over a file's structure is bounded by what the file holds: a leaf chain by the
// index file's pages (a leaf met twice ends it with a finding naming the table), the chain of
// deleted records by the slots, a blob chain by the blob file's blocks.
//
// The check writes nothing. Opening the table lets the engine roll back a unit that a killed
// writer left in the table's rollback journal, as every opening does.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace engine {
class TBlobFile;
class TDataFile;
}

namespace supervisor::repair {

enum class TFindingKind {
    Records,      // a slot's status or record ID
    RecordCount,  // the index header's count of live records
    IndexPages,   // an index's pages do not read (IndexNo tells which)
    IndexEntries, // an index's entries do not match the records (IndexNo tells which)
    FreeChain,    // the chain of deleted slots
    Blob,         // a blob value's first block
};

struct TTableFinding {
    TFindingKind Kind = TFindingKind::Records;
    int IndexNo = -1;        // for the index kinds: 0 primary, 1 to 31
    std::string IndexName;   // for the index kinds: the secondary index's name ("" for 0 and 31)
    std::string Text;        // what is wrong (Windows-1252)
};

// Receives one index entry met by the check's walk: the index's number, the record number it
// points to and its key bytes (the index's key size of them).
using TEntryVisitor =
    std::function<void(int indexNo, std::uint32_t recordNo, const std::uint8_t* key, std::uint16_t keySize)>;

// Checks the open table (file opened with its own index and blob files, nothing changed since).
// The current index and the index cursor may change. A damaged page ends the walk of its index
// with one finding; other engine errors are raised. With onEntry, the walk of each index goes on
// behind the first entry that does not match its record, as far as the pages lead and within
// the same bounds, and hands every entry it meets to onEntry.
std::vector<TTableFinding> CheckOpenTable(engine::TDataFile& file, const TEntryVisitor& onEntry = {});

// Reads the value whose chain starts at first (a blob field fieldNo of physical record recordNo)
// as an open value reads it; "" when it reads whole and belongs to the record, else what is
// wrong. Nothing stays open.
std::string ReadBlobValue(engine::TBlobFile& blob, std::uint32_t first, std::uint16_t fieldNo, std::uint32_t recordNo);

// Reads the headers of the table whose data file is dataFile (the ".DAT"; its ".IDX" and ".BLB"
// beside it, found in any letter case), then opens it exclusively and checks it. A scrambled table whose password
// the engine's session does not hold is checked as far as its headers go; no password is asked
// for. Answers "" for a sound table, else what is wrong with it first (an engine error's own text
// when it does not open).
std::string CheckTableFile(const std::string& dataFile);

}  // namespace supervisor::repair
