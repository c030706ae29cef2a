#pragma once
// A user's folder as a zip archive: writing the backup, checking an archive before anything is
// written, and unpacking it (a restore or the new-user template) so that it writes only inside one
// user's folder, all or nothing.
//
// Archive layout of a backup: "Anna/Journal/Journal.DAT" ("/" between folders, UTF-8 names,
// deflate level 6), with each file's Unix permission bits and modification time. A "\" in a
// stored name counts as "/" when reading.
//
// Unpacking never follows a symbolic link and writes nothing outside the target folder: every entry
// is checked first, then all of them are unpacked into a hidden staging folder inside the target
// (each one's CRC checked on the full read) and only then swapped in, each replaced file set aside
// and every step undone on a failure. Nothing that is not in the archive is deleted. Names are
// Windows-1252 with "/" or "\" (the file layer's), as everywhere in the suite.
//
// No Qt here: the shipped-data tool unpacks its template through the same code.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace supervisor {

// Called with the percentage done; it never goes back.
using TProgress = std::function<void(int percent)>;

// ---- user names ----

// True when name can name a user's folder: at least 3 characters, no blanks at either end, not
// "." or "..", no "/", "\" or control character. (A shorter folder is never listed as a user.)
bool IsValidUserName(const std::string& name);
// The words telling why name is refused ("" when it is valid), for the wizard's page.
std::string UserNameProblem(const std::string& name);

// ---- free space ----

// The bytes free for an unprivileged user on the file system of folder, measured at its nearest
// existing ancestor; 0 when that cannot be measured. measuredAt (when given) gets that ancestor.
std::int64_t GetFreeDiskSpace(const std::string& folder, std::string* measuredAt = nullptr);

// ---- backup ----

struct TBackupResult {
    bool Ok = false;
    int Files = 0;       // files stored
    std::string Error;   // what went wrong, naming the path (Windows-1252), when not Ok
};

// Writes every file of userFolder (its subfolders included) into zipFile under
// "<name of userFolder>/...". Symbolic links are neither followed nor stored, nor are the ini
// files' lock files (".<name>.lock"). An existing zipFile is replaced only when the new archive is
// complete; a failure keeps it. zipFile itself is left out when it lies inside userFolder.
TBackupResult WriteBackup(const std::string& userFolder, const std::string& zipFile, const TProgress& progress = {});

// ---- checking ----

enum class TArchiveVerdict {
    Ok,
    NoFiles,       // not a zip archive, or one without entries
    Incomplete,    // damaged: its directory cannot be read
    Unsafe,        // Count entries would leave the folder or cannot be unpacked safely
    Unnamed,       // Count entries lie outside any user's folder
    SeveralUsers,  // Count different user names
};

struct TArchiveEntry {
    std::uint64_t Index = 0;   // in the archive
    std::string Path;          // Windows-1252, "/", below the user folder (template: below the target)
    bool Folder = false;
    std::int64_t Size = 0;     // declared, uncompressed
    unsigned Mode = 0;         // permission bits (0777 at most)
    std::int64_t Time = 0;     // modification time, seconds since 1970
};

struct TArchiveCheck {
    TArchiveVerdict Verdict = TArchiveVerdict::NoFiles;
    int Count = 0;
    std::string User;                    // the one user name (backup layout), Windows-1252
    std::vector<TArchiveEntry> Entries;  // when Ok; case variants carry the first spelling
};

// Reads the archive's directory. With userLayout every entry must lie in one user's folder
// (a backup); without it the entries are paths below the target folder (the template).
TArchiveCheck CheckArchive(const std::string& zipFile, bool userLayout);

// ---- unpacking ----

enum class TUnzipOutcome {
    Done,
    Refused,     // the check did not pass; nothing written
    BadCRC,      // an entry's contents do not match its CRC
    Incomplete,  // the archive ends early or an entry holds more than it declares
    NoSpace,     // the files would not fit; Detail names the folder measured
    FileError,   // a file or folder could not be made, set aside or moved in; Detail says which
};

struct TUnzipResult {
    TUnzipOutcome Outcome = TUnzipOutcome::Refused;
    int Files = 0;        // files written
    std::string Detail;   // Windows-1252
    TArchiveCheck Check;  // the check made first
};

// Restores a backup archive into usersFolder: its user's folder is the existing one of that name
// in any letter case, else a new one spelled as in the archive.
TUnzipResult RestoreUser(const std::string& zipFile, const std::string& usersFolder, const TProgress& progress = {});
// Unpacks a template archive into userFolder (which must exist). With privateModes every folder
// and file is the user's alone (0700, 0600), whatever the archive says.
TUnzipResult InstallArchive(const std::string& zipFile, const std::string& userFolder, bool privateModes,
                            const TProgress& progress = {});

// ---- texts ----

inline constexpr const char* kNoFilesText =
    "There are no files in the chosen archive. Please verify if this is the correct file.";
inline constexpr const char* kUnnamedText =
    "The chosen file doesn't look right. There are %d files in the archive without a user name. Please verify if this is "
    "the correct file.";
inline constexpr const char* kSeveralUsersText =
    "The chosen file doesn't look right. There seem to be %d different user names in the archive. Please verify if this "
    "is the correct file.";
// Entries that would leave the user's folder, links, devices, encrypted entries.
inline constexpr const char* kUnsafeText =
    "The chosen file doesn't look right. There are %d files in the archive that can not be restored safely. Please "
    "verify if this is the correct file.";
inline constexpr const char* kBadCRCText = "Zip file has bad CRC number, the new user can not be installed.";
inline constexpr const char* kIncompleteText = "Zip file is incomplete, the backup was not fully restored.";
inline constexpr const char* kNoSpaceText = "There is not enough space left in %s to unpack the archive.";
inline constexpr const char* kFileErrorText = "The files could not be unpacked, nothing was changed. %s";

// The message for an unpacking that did not end in Done (Windows-1252).
std::string UnzipFailureText(const TUnzipResult& result);

}  // namespace supervisor
