#pragma once
// A user's folder as a zip archive: writing the backup, checking an archive before anything is
// written, and unpacking it (a restore or the new-user template) so that it writes only inside one
// user's folder, all or nothing.
//
// Archive layout of a backup: "Anna/Journal/Journal.DAT" ("/" between folders, names in UTF-8
// with the archive's UTF-8 flag, deflate level 6), with each file's Unix permission bits and
// modification time. A "\" in a stored name counts as "/" when reading.
//
// Unpacking never follows a symbolic link and writes nothing outside the users folder: every
// entry is checked first; then the user's new folder is built whole beside the old one, in a work
// folder of the users folder (platform/core/files/FolderReplacement.h): the archive's files unpacked under
// their own names (each one's CRC checked on the full read, never more bytes than it declares),
// the tables among them checked when the caller asks, the files of the old folder that the archive
// does not replace linked (or copied) in beside them. Only then does the new folder take the old
// one's place, in one step a kill cannot split; the old one goes after. A kill at any moment
// leaves the user's folder as it was or as restored, and FinishInterruptedRestores, which every
// start of Supervisor and Dravona and every restore calls, removes what the killed restore left.
// Names of the archive are UTF-8 and keep every character; two names are one name when they are
// equal after Unicode case folding (platform::FoldedName), the way the user's own folder is
// matched against them. Folder names given to and returned from here (the users folder, messages)
// are Windows-1252 with "/" or "\" (the file layer's), as everywhere in the suite.
//
// No Qt here: the shipped-data tool unpacks its template through the same code.
//
// A family of free functions with the results they answer, one section each (user names, free
// space, backup, checking, unpacking, messages): the archive library's face, which Supervisor,
// Dravona's start (FinishInterruptedRestores) and the shipped-data tool call. No object is kept
// between the calls; a restore that asks the user first holds its archive in a TCheckedArchive
// (CheckedArchive.h). The texts are in ArchiveTexts.h.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace supervisor {

class TCheckedArchive;

// Called with the percentage done; it never goes back.
using TProgress = std::function<void(int percent)>;

// ---- user names ----

// True when name can name a user's folder: at least 3 characters, no blanks at either end, no "."
// at the beginning, no "/", "\" or control character. (A shorter folder is never listed as a
// user; a name beginning with "." is hidden, and such names are the programs' own work folders
// beside the users, see platform/core/files/FolderReplacement.h.)
bool IsValidUserName(const std::string& name);
// The words telling why name is refused ("" when it is valid), for the wizard's page.
std::string UserNameProblem(const std::string& name);

// ---- free space ----

// The bytes free for an unprivileged user on the file system of folder, measured at its nearest
// existing ancestor; 0 when that cannot be measured. measuredAt (when given) gets that ancestor.
std::int64_t GetFreeDiskSpace(const std::string& folder, std::string* measuredAt = nullptr);

// ---- backup ----

struct TBackupResult {
    bool Ok = false;                   // the archive was written
    int Files = 0;                     // files stored
    std::vector<std::string> LeftOut;  // what is no file and was left out (Windows-1252 paths)
    std::string Error;                 // what went wrong, naming the path (Windows-1252), when not Ok
    // The archive holds every file of the user's folder.
    bool Complete() const { return Ok && LeftOut.empty(); }
};

// Writes every regular file of userFolder (its subfolders included) into zipFile under
// "<name of userFolder>/...", a file with a second name like any other (only the user can link
// into the user's 0700 folder). What is no regular file (a symbolic link, a device, a pipe or a
// socket) is left out and named in LeftOut. The ini files' lock files ".<name>.lock" and a killed
// restore's staging folders ".unzip-<n>-<n>" are no data of the user's and are left out unnamed;
// so is zipFile itself when it lies inside userFolder. The files are listed first; each one is
// then opened without following a link, level by level from userFolder, without waiting (a pipe
// swapped in never holds it up), and read through that descriptor only when it is the very file
// listed: a regular file of the same device, inode and size. One that is not fails the backup,
// saying what it became. The archive is written through the file layer's replacement
// (FileReplacement.h): a new file of the user's alone (0600) that takes zipFile's name only when
// complete, replacing whatever stood there (a link itself, never its target); a failure keeps the
// old one.
TBackupResult WriteBackup(const std::string& userFolder, const std::string& zipFile, const TProgress& progress = {});

// ---- checking ----

// The most folders one name may be nested in, the most entries, and the most bytes the archive's
// directory (its names with their records) may take: a user's folder stays far below them, and
// the check's memory stays bounded whatever an archive holds.
inline constexpr int kMaxNameDepth = 128;
inline constexpr int kMaxEntries = 200000;
inline constexpr std::uint64_t kMaxDirectoryBytes = std::uint64_t{16} << 20;

// The files of an archive may declare at most this many times the archive's own size in all, and
// kExpansionAllowance bytes on top. Deflate gets long runs of one byte down to about a thousandth,
// and a user's folder as a whole to a tenth or so; a picture of one colour may shrink a thousandfold
// too, but not the whole folder with it.
inline constexpr std::uint64_t kMaxExpansion = 256;
inline constexpr std::uint64_t kExpansionAllowance = std::uint64_t{16} << 20;

enum class TArchiveVerdict {
    Ok,
    NoFiles,       // a zip archive without entries
    NotAnArchive,  // not a zip archive at all: no directory at its end (also one cut short there)
    Incomplete,    // damaged: its directory cannot be read, or Count entries lie beyond its end
    Unsafe,        // Count entries would leave the folder or cannot be unpacked safely
    Duplicates,    // Count entries name one file (or a file and a folder) in letter case only apart
    Oversized,     // the entries declare Count MB in all, far more than the archive's size allows
    Unnamed,       // Count entries lie outside any user's folder
    SeveralUsers,  // Count different user names
    TableApart,    // the table file Detail comes without its file Missing (backup layout)
    TooDeep,       // a name is nested in more than kMaxNameDepth folders
    TooManyNames,  // more than kMaxEntries entries, or a directory of more than kMaxDirectoryBytes
};

struct TArchiveEntry {
    std::uint64_t Index = 0;   // in the archive
    std::string Path;          // UTF-8, "/", below the user folder (template: below the target)
    bool Folder = false;
    std::int64_t Size = 0;     // declared, uncompressed
    unsigned Mode = 0;         // permission bits (0777 at most)
    std::int64_t Time = 0;     // modification time, seconds since 1970
};

struct TArchiveCheck {
    TArchiveVerdict Verdict = TArchiveVerdict::NoFiles;
    int Count = 0;
    std::string User;                    // the one user name (backup layout), Windows-1252
    std::string Detail, Missing;         // TableApart: paths below the user's folder, Windows-1252
    std::vector<TArchiveEntry> Entries;  // when Ok; folder levels in other letter case carry the first spelling
};

// A table's files are the ".DAT", ".IDX", ".BLB" and ".JNL" directly in one of the user's table
// folders (Dictionary, Hall, Journal, Labels, Text index, in any letter case).
//
// Reads the archive's directory. With userLayout every entry must lie in one user's folder
// (a backup; the user's name must be one a user can have, in Windows-1252) and a table's ".IDX",
// ".BLB" or ".JNL" comes with its ".DAT"; without it the entries are paths below the target folder
// (the template). Time and memory grow with the total length of the names.
TArchiveCheck CheckArchive(const std::string& zipFile, bool userLayout);

// The files of a checked backup that stand in its user's folder already (under usersFolder),
// and would be replaced by a restore. Lists each folder of the user's once.
int FilesToReplace(const TArchiveCheck& check, const std::string& usersFolder);

// What a restore killed before it was done left in usersFolder: a restore whose new folder was
// whole and checked is completed, any other is undone, and its work folder goes (one that a
// running restore holds stays, and so does one that no restore of this user's can be shown to
// have made). Staging folders ".unzip-<n>-<n>" that an earlier version's restore left inside the
// users' folders go too, unless they still hold files set aside from the user's folder.
// Supervisor calls this as it starts and before each restore, Dravona as it starts. Returns ""
// or, for each restore it could not complete (its work folder kept whole), the words of
// platform::kUnfinishedRestoreText, a line each (Windows-1252).
std::string FinishInterruptedRestores(const std::string& usersFolder);

// ---- unpacking ----

enum class TUnzipOutcome {
    Done,
    Refused,     // the check did not pass; nothing written
    BadCRC,      // an entry's contents do not match its CRC; Detail names it
    Incomplete,  // the archive ends early or an entry holds more than it declares; Detail names it
    BadTable,    // a table unpacked is not sound; Detail names its data file, Problem says why
    NoSpace,     // the files would not fit; Detail names the folder measured
    FileError,   // a file or folder could not be made, set aside or moved in; Detail says which
};

struct TUnzipResult {
    TUnzipOutcome Outcome = TUnzipOutcome::Refused;
    int Files = 0;        // files written
    std::string Detail;   // Windows-1252
    std::string Problem;  // BadTable: what is wrong with the table
    TArchiveCheck Check;  // the check made first
};

// Checks one table unpacked (the full name of its ".DAT", its other files beside it): "" when it
// is sound, else what is wrong with it.
using TTableCheck = std::function<std::string(const std::string& dataFile)>;

// Restores a backup archive into usersFolder: its user's folder is the existing one of that name
// in any letter case, else a new one spelled as in the archive; a name of the archive that stands
// in the user's folder in other letter case keeps the folder's spelling. Every file the archive
// brings is the user's alone (0600), and every folder of the restored user's folder is (0700),
// whatever the archive or the old folder said; the files of the old folder that the archive does
// not bring stay as they were. With tableCheck, every table unpacked (each table's ".DAT") is
// checked before anything of the user's is replaced, and one that is not sound refuses the whole
// archive (BadTable). A table's rollback journal that the archive does not bring goes with its
// table (a killed program's journal would roll old bytes over the restored table). A file to be
// replaced or dropped that another program holds open fails the restore (FileError) before
// anything is replaced. A restore left unfinished earlier that the clean-up cannot complete
// fails the restore (FileError, its words in Detail) before anything is written. Whatever ends
// the restore early leaves the user's folder as it was and no staging folder behind.
TUnzipResult RestoreUser(const std::string& zipFile, const std::string& usersFolder, const TProgress& progress = {},
                         const TTableCheck& tableCheck = {});
// The same for a backup archive already opened and checked (CheckedArchive.h, with userLayout):
// the archive is unpacked as its check found it, without opening or checking it again; one whose
// check did not pass is Refused.
TUnzipResult RestoreUser(const TCheckedArchive& archive, const std::string& usersFolder, const TProgress& progress = {},
                         const TTableCheck& tableCheck = {});
// Unpacks a template archive into userFolder (which must exist), the same way: its files beside
// what the folder holds. With privateModes every folder and file is the user's alone (0700,
// 0600), whatever the archive says.
TUnzipResult InstallArchive(const std::string& zipFile, const std::string& userFolder, bool privateModes,
                            const TProgress& progress = {});

// ---- messages ----

// The message for a restore that did not end in Done (Windows-1252), in the words of
// ArchiveTexts.h.
std::string RestoreFailureText(const TUnzipResult& result);
// The message for a template installation that did not end in Done (Windows-1252).
std::string TemplateFailureText(const TUnzipResult& result);

}  // namespace supervisor
