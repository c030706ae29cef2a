#pragma once
// The whole-table checker: the data file, every index and the blob file of one table against
// each other. Tests run it after their changes; a stress harness in another process runs it on
// a table path (programs/table_check.cpp).
//
// What holds in a sound table:
// - the primary index (when the table has one), the index header's record count and a physical
//   scan of the slots agree on the number of live records;
// - every entry of every index points to a live slot whose key, built again from the record,
//   equals the entry, and every live slot has exactly one entry in every index; with a primary
//   index the record-ID index holds exactly one entry per slot, live or deleted;
// - record IDs of live slots are unique, above 0 and not above the header's last ID;
// - with a primary index the free chain runs without a cycle over exactly the deleted slots;
// - every blob value's chain is owned by its record, acyclic, as long as its first block says,
//   and shares no block with the free chain or another value;
// - the index file's trees and free chains hold every page exactly once.

#include <string>
#include <vector>

namespace engine {
class TDataFile;
}

namespace enginetest {

// Checks the open table file (with its own index and blob files), as its caches see it. The
// current index and the cursor of the index file may change. One line per problem; empty when
// the table is sound.
std::vector<std::string> CheckTable(engine::TDataFile& file);

// Opens the table at path (with or without ".DAT"; shared, read-only; password added to the
// session when not empty), checks it and closes it. A table that does not open is one problem.
std::vector<std::string> CheckTable(const std::string& path, const std::string& password = {});

// The problems joined one per line (for test messages).
std::string Findings(const std::vector<std::string>& problems);

}  // namespace enginetest
