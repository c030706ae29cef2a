/*
 * Repairs the listed tables of a user's folder one after another and writes a log of it.
 * SetUserFolder fills the lists, and Run opens the log and calls RepairOne for each name.
 * RepairOne copies the table's files, lets RepairTable work on the originals and then decides from
 * the logged corrections, or after a failure from comparing the files, whether the copies stay. An
 * exception from a table passes through both methods, each tidying up its part, and ends the run.
 * The copies folder and the notices belong to one run and are reset when the next begins.
 */
#include "supervisor/repair/UserRepair.h"

#include <exception>
#include <memory>
#include <optional>

#include "engine/dataset/SharedTable.h"
#include "engine/dataset/StrataTable.h"
#include "platform/core/CodePage.h"
#include "platform/core/time/DateTime.h"
#include "platform/core/Exceptions.h"
#include "platform/core/files/FileError.h"
#include "platform/core/files/FileSystem.h"
#include "platform/core/text/Paths.h"
#include "platform/core/files/Streams.h"
#include "platform/core/text/SysUtils.h"
#include "supervisor/repair/KeyFields.h"
#include "supervisor/repair/TableRepair.h"
#include "supervisor/repair/TemplateTable.h"

namespace supervisor::repair {

namespace {

// The repair log, opened for appending for the length of a run.
class TRepairLogFile {
public:
    explicit TRepairLogFile(const std::string& name)
        : stream_(platform::FileExists(name) ? platform::TFileStream(name, platform::fmOpenReadWrite)
                                             : platform::TFileStream(name, platform::fmCreate)) {
        // Origin 2 counts from the end of the stream, so new lines follow those of earlier runs.
        stream_.Seek(0, 2);
    }
    void WriteLine(const std::string& line) {
        const std::string text = line + "\r\n";
        stream_.WriteBuffer(text.data(), static_cast<std::int64_t>(text.size()));
    }

private:
    platform::TFileStream stream_;
};

// The files of table fileName in folder: its data, index and blob file and its rollback journal,
// as the file system spells them.
std::vector<std::string> TableFiles(const std::string& folder, const std::string& fileName) {
    std::vector<std::string> files;
    std::vector<platform::TFolderEntry> entries;
    if (!platform::ListFolder(folder, entries).Ok()) return files;
    const std::string table = platform::ChangeFileExt(fileName, "");
    // Both the name and the extension are compared in any letter case: for "JOURNAL.DAT" the
    // entries "Journal.idx" and "journal.blb" are taken, "Journal.bak" is not.
    for (const platform::TFolderEntry& entry : entries) {
        if (entry.IsFolder || !platform::SameText(platform::ChangeFileExt(entry.Name, ""), table)) continue;
        const std::string extension = platform::ExtractFileExt(entry.Name);
        for (const char* own : {".DAT", ".IDX", ".BLB", ".JNL"})
            if (platform::SameText(extension, own)) files.push_back(entry.Name);
    }
    return files;
}

// Whether every file of folder named in files holds what its copy in copies holds.
bool SameAsCopies(const std::string& folder, const std::string& copies, const std::vector<std::string>& files) {
    for (const std::string& name : files) {
        std::string now, kept;
        constexpr std::int64_t kAny = std::int64_t{1} << 40;
        // A file that cannot be read on either side counts as different, so in doubt the copies
        // are kept.
        if (!platform::ReadRegularFile(folder + "/" + name, now, kAny).Ok() ||
            !platform::ReadRegularFile(copies + name, kept, kAny).Ok() || now != kept)
            return false;
    }
    return true;
}

// The files go before their folder. Results are not looked at, so names that were never copied do
// no harm when this runs after a failed copy.
void DropCopies(const std::string& copies, const std::vector<std::string>& files) {
    for (const std::string& name : files) platform::DeleteFile(copies + name);
    platform::RemoveFolder(copies);
}

// The text of an error as the log keeps it (Windows-1252).
std::string ErrorText(const std::exception& e) {
    // A platform exception's message is taken as it is; the text of other exceptions is converted
    // from UTF-8.
    if (const auto* known = dynamic_cast<const platform::Exception*>(&e)) return known->Message();
    return platform::Utf8ToWin1252(e.what());
}

}  // namespace

void TUserRepair::SetUserFolder(const std::string& folder) {
    if (platform::UpperCase(folder) == platform::UpperCase(userFolder_)) return;
    userFolder_ = folder;
    ClearLists();
    for (std::size_t i = 0; i < kTableFolders.size(); ++i) ListTables(lists_[i], folder + kTableFolders[i]);
}

void TUserRepair::ClearLists() {
    for (auto& list : lists_) list.clear();
}

void TUserRepair::ListTables(std::vector<std::string>& list, const std::string& folder) {
    std::vector<platform::TFolderEntry> entries;
    if (!platform::ListFolder(folder, entries).Ok()) return;
    for (const platform::TFolderEntry& entry : entries)
        if (!entry.IsFolder && platform::SameText(platform::ExtractFileExt(entry.Name), ".dat")) list.push_back(entry.Name);
}

std::string TUserRepair::StatusText(const std::string& folder, const std::string& fileName) {
    return folder + "/" + platform::ChangeFileExt(fileName, "");
}

int TUserRepair::Run() {
    if (userFolder_.empty()) return 0;
    notices_.clear();
    // An empty name tells RepairOne that this run has no copies folder yet; the first table
    // repaired chooses it.
    copiesFolder_.clear();
    TRepairLogFile log(LogFileName());
    log.WriteLine(platform::FormatDateTime("yyyy-mm-dd hh:nn:ss", platform::Now()) + " Repair of " + userFolder_);
    // The log's type is known only in this source file, so RepairOne, declared in the header, is
    // given the writer as a function.
    const std::function<void(const std::string&)> writeLine = [&](const std::string& line) { log.WriteLine(line); };
    int corrections = 0;
    for (std::size_t i = 0; i < kTableFolders.size(); ++i) {
        for (const std::string& fileName : lists_[i]) {
            const std::string status = StatusText(kTableFolders[i], fileName);
            if (OnStatus) OnStatus(status);
            if (ProcessMessages) ProcessMessages();
            if (OnProgress) OnProgress(0);
            try {
                corrections += RepairOne(i, fileName, status, writeLine);
            } catch (const std::exception& e) {
                log.WriteLine(status + ": " + ErrorText(e));
                RemoveEmptyCopies();
                throw;
            }
        }
    }
    RemoveEmptyCopies();
    return corrections;
}

// Called however the run ends, and relies on RemoveFolder leaving a folder that still holds
// something. The run's folder goes first, because the folder above it can only be empty after
// that.
void TUserRepair::RemoveEmptyCopies() const {
    if (copiesFolder_.empty()) return;
    platform::RemoveFolder(copiesFolder_);
    platform::RemoveFolder(userFolder_ + kRepairCopiesFolder);
}

int TUserRepair::RepairOne(std::size_t i, const std::string& fileName, const std::string& status,
                           const std::function<void(const std::string&)>& writeLine) {
    const std::string folder = userFolder_ + kTableFolders[i];
    // The files as they are, kept before anything changes.
    const std::vector<std::string> files = TableFiles(folder, fileName);
    // Chosen once per run, so all its tables share one folder. If "2024-05-01 10-11-12" exists
    // already, "2024-05-01 10-11-12 2" is tried, then the same with 3, so copies of an earlier run
    // are not mixed with these.
    if (copiesFolder_.empty()) {
        const std::string stamp = userFolder_ + kRepairCopiesFolder + "/" + platform::FormatDateTime("yyyy-mm-dd hh-nn-ss", platform::Now());
        copiesFolder_ = stamp;
        for (int n = 2; platform::DirectoryExists(copiesFolder_); ++n) copiesFolder_ = stamp + " " + std::to_string(n);
    }
    const std::string copies = copiesFolder_ + "/" + kTableFolders[i] + "/";
    // The table has not been opened yet. If a copy fails, the partial set is taken away and the
    // error raised, so no table is repaired without its copies.
    try {
        platform::CheckFile(platform::CreateFolder(copies));
        for (const std::string& name : files) platform::CheckFile(platform::CopyFile(folder + "/" + name, copies + name, true));
    } catch (...) {
        DropCopies(copies, files);
        throw;
    }
    // The log names the folder relative to the user's folder and without the closing slash: with
    // "/data/user1/" in front, "/data/user1/Repair copies/2024-05-01 10-11-12/Journal/" becomes
    // "Repair copies/2024-05-01 10-11-12/Journal".
    const std::string kept = kCopiesKeptLine + copies.substr(userFolder_.size(), copies.size() - userFolder_.size() - 1);

    engine::TStrataTable table;
    engine::WaitForOtherPrograms(table);
    table.SetDatabaseName(folder);
    table.SetTableName(fileName);
    // Starts at 0 because Run has already reported 0 for this table. Repeated percentages are
    // dropped, so events are pumped only when the value moves.
    int shown = 0;
    table.OnRepairProgress = [&](platform::TComponent*, std::int32_t, std::uint16_t percent) {
        if (percent == shown) return;
        shown = percent;
        if (OnProgress) OnProgress(percent);
        if (ProcessMessages) ProcessMessages();
    };
    int corrections = 0;
    // Each line the table logs counts as one correction. The lines about kept copies and large
    // shares go to writeLine directly and so stay out of the count.
    table.OnRepairLog = [&](platform::TComponent*, const std::string& line) {
        writeLine(status + ": " + line);
        ++corrections;
    };
    const std::optional<TTemplateTable> made =
        templateArchive_.empty() ? std::nullopt : ReadTemplateTable(templateArchive_, kTableFolders[i], fileName);
    TRepairResult result;
    try {
        // Without an archive, or when it holds no such table, the repair gets a null template and
        // works without one.
        result = RepairTable(table, made ? &*made : nullptr);
    } catch (...) {
        // The number of corrections does not tell whether a failed repair wrote something, so the
        // files themselves are compared. The line about the copies is written before Run logs the
        // error.
        if (SameAsCopies(folder, copies, files)) DropCopies(copies, files);
        else writeLine(status + ": " + kept);
        throw;
    }
    if (corrections == 0) {
        DropCopies(copies, files);
        return 0;
    }
    writeLine(status + ": " + kept);
    // Removed and renumbered records are added up: 30 removed and 20 renumbered of 200 are
    // reported as 50 of 200 if LargeShare finds that large. The notice names the copies by their
    // full path, without the closing slash.
    const std::uint32_t changed = result.Removed + result.Renumbered;
    if (LargeShare(changed, result.Records)) {
        notices_.push_back(platform::Format(kLargeShareText, {status, static_cast<int>(changed), static_cast<int>(result.Records),
                                                              copies.substr(0, copies.size() - 1)}));
        writeLine(notices_.back());
    }
    return corrections;
}

}  // namespace supervisor::repair
