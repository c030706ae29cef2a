#pragma once
// The repair of every table of one user, as the repair dialog runs it: the data files of the
// user's four table folders (Dictionary, Hall, Journal, Labels) are listed when the user's folder
// is handed over, and a run repairs them in that order, each in turn, stopping at the first
// table that fails.
//
// Every run appends to "Repair.log" in the user's folder (Windows-1252, CR LF lines): a dated
// line naming the run, then each correction line of each table prefixed with the table's status
// text ("Journal/JOURNAL: "), and the error of a table that failed. A log that cannot be opened
// stops the run before any table is touched.
//
// Before a table is repaired its files (data, index, blob file and rollback journal) are copied
// as they are into the run's folder of kRepairCopiesFolder in the user's folder ("Repair
// copies/2024-05-01 10-11-12/Journal/"), a folder no repair lists and the programs do not read.
// The copies stay where the repair changed the table (it logged a correction, or it failed after
// a file changed), with a line in the log naming where; otherwise they go again. A table whose
// files cannot be copied is not repaired: the run stops there with the error.
//
// With the template archive set (the program folder's "Database template/Template.zip"), each
// table is repaired with the template table of the same name (TemplateTable.h) where the archive
// holds one.
//
// Qt-free: the dialog shows the status and progress and pumps events through the callbacks.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace supervisor::repair {

// The user's table folders, in the order a run repairs them.
inline constexpr std::array<const char*, 4> kTableFolders = {"Dictionary", "Hall", "Journal", "Labels"};
inline constexpr const char* kRepairLogName = "Repair.log";
inline constexpr const char* kRepairedText = "The database files have been repaired.";
inline constexpr const char* kCorrectionWrittenText = "%d correction was written to %s.";
inline constexpr const char* kCorrectionsWrittenText = "%d corrections were written to %s.";
inline constexpr const char* kRepairCopiesFolder = "Repair copies";
// The log's line naming where a table's files were kept (the folder follows).
inline constexpr const char* kCopiesKeptLine = "The files as they were before the repair are kept in ";
// A repair that removed or renumbered a large share of a table's records (KeyFields.h
// LargeShare): the table's status text, the count, the table's records and the folder of the
// copies fill it in.
inline constexpr const char* kLargeShareText =
    "%s: %d of %d records were removed or given a new record ID. The files as they were before the repair are kept in %s.";

class TUserRepair {
public:
    // Folder ends with "/". When it differs from the one held (compared upper-cased), it is
    // taken and the four lists are filled anew; otherwise nothing happens.
    void SetUserFolder(const std::string& folder);
    const std::string& UserFolder() const noexcept { return userFolder_; }
    // Empties the four lists.
    void ClearLists();
    // Adds to list the names (as the file system spells them) of the files in folder whose
    // extension is ".dat" in any case, sorted by name; a missing folder adds nothing.
    static void ListTables(std::vector<std::string>& list, const std::string& folder);
    // Test hook: the data files of folder kTableFolders[i].
    const std::vector<std::string>& Tables(std::size_t i) const { return lists_.at(i); }
    // The status text of a table: its folder's name, "/" and its file name without extension.
    static std::string StatusText(const std::string& folder, const std::string& fileName);

    // Repairs every listed table (nothing while no user folder is set) and answers the number of
    // correction lines written to the log. The first table that fails ends the run: its error
    // goes to the log and is raised again; tables repaired before stay repaired. Raises the
    // stream's error when the log cannot be opened or written.
    int Run();
    // The full name of the log file.
    std::string LogFileName() const { return userFolder_ + kRepairLogName; }
    // The template archive the tables' templates are read from; "" (the default) for none.
    void SetTemplateArchive(const std::string& zipFile) { templateArchive_ = zipFile; }
    // What the last run has to tell beyond the corrections: one kLargeShareText per table whose
    // repair removed or renumbered a large share of its records (also written to the log).
    const std::vector<std::string>& Notices() const noexcept { return notices_; }

    // Before each table: its status text (after which events are pumped), and progress 0.
    std::function<void(const std::string& status)> OnStatus;
    // Progress of the table in work, 0 to 100.
    std::function<void(int percent)> OnProgress;
    // Lets the window repaint (between tables and when the progress moves).
    std::function<void()> ProcessMessages;

private:
    // Repairs table fileName of table folder i, its files kept first; answers its corrections.
    int RepairOne(std::size_t i, const std::string& fileName, const std::string& status,
                  const std::function<void(const std::string&)>& writeLine);

    // The run's folder of copies and the folder of all runs, where they hold nothing.
    void RemoveEmptyCopies() const;

    std::string userFolder_;
    std::string templateArchive_;
    std::string copiesFolder_;  // the run's folder of copies, once made
    std::vector<std::string> notices_;
    std::array<std::vector<std::string>, kTableFolders.size()> lists_;
};

}  // namespace supervisor::repair
