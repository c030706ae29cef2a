#pragma once
// TFolderReplacement: puts a new folder in the place of a folder, whole, in one step that a kill
// cannot split (a restore puts a user's folder back this way).
//
// The caller builds the new folder inside a work folder beside the target,
// "<parent>/.replace-<pid>-<n>/new", which Begin makes (0700, as the new folder) and locks
// (flock on the work folder) for as long as the replacement lives. Commit then
//  1. forces the file system's writes to the disk, so that the new folder stands whole on the disk
//     before anything moves;
//  2. writes the marker "<work>/target", the target's last component, and forces it to the disk;
//  3. exchanges the two folders in one step (renameat2 with RENAME_EXCHANGE): the target is the
//     new folder and "<work>/new" the old one. Where the file system cannot exchange folders, the
//     target moves to "<work>/old" and the new folder into its place: two renames, between which
//     the marker tells FinishFolderReplacements to complete the second. Where no target stands,
//     the new folder moves in without ever replacing anything;
//  4. forces the parent to the disk and removes the work folder, the old folder with it.
// A failure before step 3 leaves the target as it was, and the work folder goes with the
// replacement object unless Commit succeeded.
//
// A process killed at any step leaves the target either as it was or replaced whole, beside its
// work folder. FinishFolderReplacements, which the programs that work on the parent call as they
// start, completes a replacement whose marker was written but whose second rename was not made,
// and removes every work folder that no live replacement holds.
//
// Paths here are system paths (UTF-8); a caller resolves Windows-1252 names first.

#include <functional>
#include <string>

namespace platform {

class TFolderReplacement {
public:
    TFolderReplacement() = default;
    // Removes the work folder, and the new folder in it, unless Commit succeeded.
    ~TFolderReplacement();
    TFolderReplacement(const TFolderReplacement&) = delete;
    TFolderReplacement& operator=(const TFolderReplacement&) = delete;

    // Makes and locks the work folder beside target (which need not exist; its parent must) and
    // the empty new folder in it. Returns 0 or an errno. REQUIRES: not begun yet.
    int Begin(const std::string& target);
    // The folder the caller fills: "<work>/new" (empty before Begin).
    const std::string& NewFolder() const noexcept { return newFolder_; }

    // Puts the new folder in the target's place as described above. Returns 0 once the new folder
    // stands under the target's name (a work folder that cannot be removed afterwards is left for
    // FinishFolderReplacements), else an errno with the target as it was.
    int Commit();

private:
    void RemoveWork() noexcept;

    std::string target_;
    std::string work_;
    std::string newFolder_;
    int workFd_ = -1;  // holds the work folder's lock
    bool committed_ = false;
};

// Completes or undoes what replacements of folders in parent left when their processes ended
// before they were done, and removes their work folders (only folders named as a replacement's
// work folder that hold nothing but what a replacement puts there, and that no live replacement
// holds). Returns the number of work folders removed.
int FinishFolderReplacements(const std::string& parent);

// Exchanges two names of one file system in one step (renameat2 with RENAME_EXCHANGE). Returns 0
// or an errno: EINVAL or ENOSYS where the file system cannot (and under the test fault below).
int ExchangeNames(const std::string& first, const std::string& second);

// ---- test faults ----

struct TFolderReplaceFaults {
    bool NoExchange = false;  // the exchange is refused as on a file system without it
    // Called with the name of each step a replacement, or its caller through ReachedFolderStep,
    // reaches: a test can end the process at exactly that step.
    std::function<void(const std::string& step)> AtStep;
};
void SetFolderReplaceFaults(TFolderReplaceFaults faults);
void ClearFolderReplaceFaults();
// Tells the AtStep hook (when one is set) that the named step is reached.
void ReachedFolderStep(const std::string& step);

}  // namespace platform
