#pragma once
// TTableReplacement: a table made anew over the files of an existing one (TDataFile::CreateTable
// when a data, index or blob file of the name exists), so that a create that fails never loses
// the old table.
//
// In steps:
//   1. the old files that exist are opened exclusively and held: nobody opens the old table
//      meanwhile, and a table another handle holds is refused before anything is built;
//   2. the new table is made whole under a free name of its own beside the old one (the
//      caller's step; a failure there removes what it made and leaves the old table as it was);
//   3. the swap: the old files take other free names while still held, the data file first, so
//      that a crash in between leaves a set that refuses to open; the new files take the
//      table's name, the data file last; the folder is synced. Any failure puts every file back
//      and removes the new table;
//   4. only then do the old files go.
// Guarantee: at every moment the folder holds the old set, the new set, or a set without data
// file; never old and new files mixed under the table's name.

#include <functional>
#include <string>

namespace engine {

class TTableReplacement {
public:
    // Replaces the table whose data file is tableName (".DAT").
    explicit TTableReplacement(std::string tableName) : tableName_(std::move(tableName)) {}

    // Runs the steps; create makes the complete new table with its data file named newName and
    // leaves its files closed. Raises the first failure, with the old files as they were.
    void Run(const std::function<void(const std::string& newName)>& create);

    // Whether a data, index or blob file carries the name of the table whose data file is name.
    static bool FilesExist(const std::string& name);

private:
    std::string tableName_;
};

}  // namespace engine
