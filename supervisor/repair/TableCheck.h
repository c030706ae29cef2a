#pragma once
// The read-only check of one table: its data file, index file and blob file against each other,
// as the engine reads them. A restore asks it of every table an archive brings, before any file
// of the user's is replaced; the repair asks it before it rebuilds the indexes, so that the repair
// log tells what the rebuild mended.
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
// - every blob value of a live record starting at a block of the blob file that the record owns.
//
// The check writes nothing. Opening the table lets the engine roll back a unit that a killed
// writer left in the table's rollback journal, as every opening does.

#include <string>
#include <vector>

namespace engine {
class TDataFile;
}

namespace repair {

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

// Checks the open table (file opened with its own index and blob files, nothing changed since).
// The current index and the index cursor may change. A damaged page ends the walk of its index
// with one finding; other engine errors are raised.
std::vector<TTableFinding> CheckOpenTable(engine::TDataFile& file);

// Reads the headers of the table whose data file is dataFile (the ".DAT"; its ".IDX" and ".BLB"
// beside it, found in any letter case), then opens it exclusively and checks it. A scrambled table whose password
// the engine's session does not hold is checked as far as its headers go; no password is asked
// for. Answers "" for a sound table, else what is wrong with it first (an engine error's own text
// when it does not open).
std::string CheckTableFile(const std::string& dataFile);

}  // namespace repair
