#pragma once
// TFolderReplacement: puts a new folder in the place of a folder, whole, in one step that a kill
// or a power loss cannot split (a restore puts a user's folder back this way).
//
// The caller builds the new folder inside a work folder beside the target,
// "<parent>/.replace-<pid>-<n>/new", which Begin makes (0700, as the new folder) and locks
// (flock on the work folder) for as long as the replacement lives. Begin also proves the work
// folder its own: it draws a random token, keeps it in the file "<work>/owner", and records it,
// with the identity (device and inode) of the parent and of the work folder, the work folder's
// name and the target's last component, in "<records>/<token>", a folder of the caller's that
// nothing unpacked into the parent can reach (the suite keeps it in its configuration folder).
// Both are on the disk before the new folder is made. Commit then
//  1. forces the file system's writes to the disk (syncfs), so that the new folder stands whole
//     on the disk before anything moves;
//  2. writes the marker "<work>/target", the target's last component, and forces it to the disk;
//  3. exchanges the two folders in one step (renameat2 with RENAME_EXCHANGE): the target is the
//     new folder and "<work>/new" the old one. Where the file system cannot exchange folders, the
//     target moves to "<work>/old" and the new folder into its place: two renames, between which
//     the marker tells FinishFolderReplacements to complete the second. Where no target stands,
//     the new folder moves in without ever replacing anything;
//  4. forces the parent to the disk and removes the work folder in this order: the old folder
//     ("new" or "old"), then the marker, then "owner", then the empty work folder (the parent
//     forced to the disk again), and last the record.
// A failure before step 3 leaves the target as it was, and the work folder goes with the
// replacement object unless Commit succeeded.
//
// A process killed, or a machine that lost power, at any step leaves the target either as it was
// or replaced whole, beside its work folder. FinishFolderReplacements, which the programs that
// work on the parent call as they start, trusts only a work folder whose "owner" names a record
// that names that work folder in that parent, and only once no live replacement holds its lock.
// In such a work folder:
//  - with the marker and no target, the new folder goes in (or, where it is gone, the old one
//    goes back): the replacement is completed;
//  - with "old", no marker and no target, the old folder goes back;
//  - otherwise the target stands as it should (or none stood and nothing was moved), whatever is
//    left is the replaced folder or a new folder never put in place, and the work folder is
//    removed in the order of step 4. A kill in that removal leaves the marker for as long as
//    anything of the old folder is left, so the next clean-up finishes it.
// A completing or restoring move that fails leaves the whole work folder where it is and is
// reported; nothing of it is removed. A work folder that is not trusted is left as it is, except
// an empty one (a replacement killed before it wrote "owner"), which goes; a record whose work
// folder is gone goes too.
//
// The steps a test can stop at (TFolderReplaceFaults::AtStep): Begin "work-made"; Commit
// "synced", "marker-written", then "exchanged", or "set-aside" and "exchanged" (two renames), or
// "moved-in", then "in-place", the removal "removing-old" (the first name of the old folder gone),
// "old-removed", "marker-removed", "work-removed", and "done". The clean-up reaches "finish-moved-in"
// or "finish-moved-back", and the removal's steps with "finish-" in front.
//
// Paths here are system paths (UTF-8); a caller resolves Windows-1252 names first.

#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

namespace platform {

class TFolderReplacement {
public:
    TFolderReplacement() = default;
    // Removes the work folder, and the new folder in it, unless Commit succeeded.
    ~TFolderReplacement();
    TFolderReplacement(const TFolderReplacement&) = delete;
    TFolderReplacement& operator=(const TFolderReplacement&) = delete;

    // Makes and locks the work folder beside target (which need not exist; its parent must), with
    // its owner and its record in recordsFolder (made 0700 when missing), and the empty new folder
    // in it. Returns 0 or an errno; FailedPath then names what could not be made. REQUIRES: not
    // begun yet.
    int Begin(const std::string& target, const std::string& recordsFolder);
    // The folder the caller fills: "<work>/new" (empty before Begin).
    const std::string& NewFolder() const noexcept { return newFolder_; }
    // The path a failed Begin or Commit could not make or change (a system path).
    const std::string& FailedPath() const noexcept { return failedPath_; }

    // Puts the new folder in the target's place as described above. Returns 0 once the new folder
    // stands under the target's name (a work folder that cannot be removed afterwards is left for
    // FinishFolderReplacements), else an errno with the target as it was.
    int Commit();

private:
    int Fail(int error, const std::string& path);
    // Makes the work folder numbered n with its record (in the folder open as recordsFd), its
    // owner and the new folder. 0, EEXIST when the name is taken, or another errno.
    int MakeWork(int n, int recordsFd, const struct stat& parent, const std::string& leaf);

    std::string target_;
    std::string parent_;
    std::string work_;
    std::string newFolder_;
    std::string records_;  // the records folder
    std::string token_;    // names the record
    std::string failedPath_;
    int workFd_ = -1;  // holds the work folder's lock
    bool committed_ = false;
};

// A replacement that the clean-up found unfinished and could not complete: its work folder, with
// everything in it, stays where it is.
struct TUnfinishedReplacement {
    std::string Target;  // the folder that should stand (a system path)
    std::string Work;    // the work folder that holds the new folder and the old one
    int Error = 0;       // why the move into Target failed
};

struct TReplacementCleanUp {
    int Removed = 0;  // work folders removed
    std::vector<TUnfinishedReplacement> Unfinished;
};

// Completes or undoes what replacements of folders in parent, recorded in recordsFolder, left when
// their processes ended before they were done, as described above, and removes their work folders.
TReplacementCleanUp FinishFolderReplacements(const std::string& parent, const std::string& recordsFolder);

// The words that tell the user about an unfinished replacement, in Windows-1252: which folder,
// why, and where its files are kept.
std::string UnfinishedReplacementText(const TUnfinishedReplacement& unfinished);
inline constexpr const char* kUnfinishedRestoreText =
    "A restore of %s that ended early could not be completed: %s. Nothing was removed: the restored files and the "
    "old ones are kept in %s.";

// Exchanges two names of one file system in one step (renameat2 with RENAME_EXCHANGE). Returns 0
// or an errno: EINVAL or ENOSYS where the file system cannot (and under the test fault below).
int ExchangeNames(const std::string& first, const std::string& second);

// ---- test faults ----

struct TFolderReplaceFaults {
    bool NoExchange = false;  // the exchange is refused as on a file system without it
    // Called with the name of each step a replacement, its clean-up, or its caller through
    // ReachedFolderStep, reaches: a test can end the process at exactly that step.
    std::function<void(const std::string& step)> AtStep;
};
void SetFolderReplaceFaults(TFolderReplaceFaults faults);
void ClearFolderReplaceFaults();
// Tells the AtStep hook (when one is set) that the named step is reached.
void ReachedFolderStep(const std::string& step);

}  // namespace platform
