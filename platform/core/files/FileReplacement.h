#pragma once
// TFileReplacement: puts new contents in place of a file in one step, the way the suite replaces
// every file it rewrites as a whole (ini files, string lists, the dream import's document).
//
// The new contents go to a temporary file in the target's folder, created exclusively and never
// through a link, under a name no other writer uses (".<name>.<pid>-<n>.tmp", n counting on from
// a random start in each process), so nothing of anyone else's is clobbered.
// Commit forces it to the disk and renames it over the target, which is atomic: a reader, a
// crash or a full disk sees either the old file whole or the new one whole, and every failure
// leaves the target untouched and no temporary file behind.
//
// Paths here are system paths (UTF-8); a caller resolves Windows-1252 names first.

#include <cstddef>
#include <string>
#include <sys/types.h>

namespace platform {

class TFileReplacement {
public:
    TFileReplacement() = default;
    // Removes the temporary file unless Commit succeeded.
    ~TFileReplacement();
    TFileReplacement(const TFileReplacement&) = delete;
    TFileReplacement& operator=(const TFileReplacement&) = delete;

    // Creates the temporary file beside Target with the permission bits Mode (umask aside).
    // Returns 0 or an errno. REQUIRES: no replacement begun yet.
    int Begin(const std::string& Target, mode_t Mode = 0600);
    // The temporary file's descriptor for the caller's writes (-1 before Begin and after Commit).
    int Descriptor() const noexcept { return fd_; }
    const std::string& TemporaryPath() const noexcept { return temporary_; }
    // Appends Count bytes to the temporary file through the file layer (counted, and subject to
    // the test faults of WinFile.h). Returns 0 or an errno (ENOSPC when the disk took fewer).
    int Write(const void* Buffer, std::size_t Count);
    // Gives the temporary file the permission bits of the target when the target is a regular
    // file (a link at the name is not followed), so that a replaced file keeps its mode while a
    // new one has Begin's. Returns 0 or an errno. REQUIRES: Begin succeeded, Flush not yet done.
    int KeepTargetMode();

    // Forces the written contents to the disk and closes the temporary file. Returns 0 or an
    // errno; on failure the temporary file is gone. Commit does it when it has not been done.
    int Flush();
    // Renames the temporary file over the target, then makes the rename durable. Returns 0 or an
    // errno; on failure the temporary file is gone and the target is as it was.
    int Commit();
    // Drops the temporary file; the target stays as it is.
    void Abandon() noexcept;

private:
    std::string target_;
    std::string temporary_;
    int fd_ = -1;
    bool committed_ = false;
};

// Makes Backup hold what Source holds now, replacing an existing Backup in one step: a hard link
// to Source where the file system allows one, else a copy forced to the disk. Returns 0 or an
// errno; on failure Source and an existing Backup stay as they were and nothing else is left.
// REQUIRES: Source and Backup are different files.
int ReplaceWithBackup(const std::string& Source, const std::string& Backup);

}  // namespace platform
