#pragma once
// TWinFile: one open file with the semantics the table engine was designed for.
//
// Guarantees:
// - Share modes. Every open handle holds the file shared (DenyNone) or exclusively (Exclusive);
//   an open that conflicts with any other handle, in this or another process, fails at once with
//   SharingViolation. After taking its share lock the handle checks that the name still denotes
//   the file it opened (a file replaced meanwhile is opened again, a bounded number of times).
// - Byte-range locks answer at once. Two handles conflict even inside one process; closing one
//   handle never drops the locks of another. A handle refuses a range that overlaps one it holds
//   itself, and unlocks only a range it holds with exactly that offset and length. Ranges may lie
//   anywhere beyond the end of the file.
// - A handle opened for reading refuses writes itself but holds a writable descriptor wherever
//   the system permits, so that its locks exclude other handles exactly like a writer's.
// - Create never truncates a file that another handle has open.
// - Reads and writes move whole buffers (partial transfers and interruptions are continued); a
//   write that cannot store all its bytes fails with DiskFull.
// - Descriptors are close-on-exec, so a started program never holds a file or lock of ours.
//
// Names are Windows-1252, "\" counts as "/", and each folder level is looked up ignoring letter
// case when the exact spelling is absent (see FileSystem.h, ResolveFileName).
//
// A handle is used by one thread at a time.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "platform/core/files/FileError.h"

namespace platform {

enum class TFileAccess { Read, ReadWrite };
enum class TFileShare { DenyNone, Exclusive };
enum class TSeekOrigin { Begin, Current, End };

struct TLockRange {
    std::int64_t Offset = 0;
    std::int64_t Length = 0;
    bool operator==(const TLockRange&) const = default;
};

class TWinFile {
public:
    TWinFile() = default;
    ~TWinFile();  // closes an open handle
    TWinFile(const TWinFile&) = delete;
    TWinFile& operator=(const TWinFile&) = delete;

    // Opens an existing file. Fails with NotFound when it is absent, AccessDenied when ReadWrite
    // is asked of a file with the read-only attribute (also for root) or of a folder,
    // SharingViolation when the share mode conflicts. REQUIRES: the handle is closed.
    TFileStatus Open(const std::string& name, TFileAccess access, TFileShare share);
    // Creates the file, or empties an existing one, and opens it read-write. A file held by any
    // other handle is refused with SharingViolation and keeps its contents; a file with the
    // read-only attribute gives AccessDenied. An existing variant of the name in other letter
    // case is that file. REQUIRES: the handle is closed.
    TFileStatus Create(const std::string& name, TFileShare share = TFileShare::Exclusive);
    // Releases the descriptor with its locks. Closing a closed handle does nothing.
    void Close() noexcept;

    bool IsOpen() const noexcept { return fd_ >= 0; }
    // The name as given to Open or Create (Windows-1252).
    const std::string& FileName() const noexcept { return fileName_; }
    // The path in the file system (UTF-8) that the name resolved to.
    const std::string& Path() const noexcept { return path_; }
    TFileAccess Access() const noexcept { return access_; }
    TFileShare Share() const noexcept { return share_; }

    // Reads up to count bytes at the current position and advances it by what was read; done is
    // less than count only at the end of the file.
    TFileStatus Read(void* buffer, std::size_t count, std::size_t& done);
    // Writes count bytes at the current position and advances it, or fails (DiskFull when the
    // disk took fewer bytes; the bytes it took stay written).
    TFileStatus Write(const void* buffer, std::size_t count);
    // As Read and Write at an explicit offset; the current position is not used or changed.
    TFileStatus ReadAt(std::int64_t offset, void* buffer, std::size_t count, std::size_t& done);
    TFileStatus WriteAt(std::int64_t offset, const void* buffer, std::size_t count);

    // Moves the current position; a position before the start is refused, one beyond the end is
    // allowed (a later write extends the file).
    TFileStatus Seek(std::int64_t offset, TSeekOrigin origin, std::int64_t* newPosition = nullptr);
    std::int64_t Position() const noexcept { return position_; }
    TFileStatus Size(std::int64_t& size) const;
    // Sets the end of the file (shorter or longer). The position is unchanged.
    TFileStatus Truncate(std::int64_t size);
    // Forces written data and the length to the disk (not the file's times).
    TFileStatus Flush();
    // Starts writing the changed pages of [offset, offset + length) to the disk and returns
    // without waiting for them. Forces nothing: only Flush makes bytes survive a power loss. A
    // later Flush then finds less to write. Does nothing where the system has no such call.
    TFileStatus StartWriteBack(std::int64_t offset, std::int64_t length);

    // Locks [offset, offset + length) for this handle. Fails with LockViolation when another
    // handle holds an overlapping range or when the range overlaps one this handle holds.
    // REQUIRES offset >= 0 and length > 0 (else Other / EINVAL).
    TFileStatus Lock(std::int64_t offset, std::int64_t length);
    // Releases a range taken by Lock with exactly this offset and length; anything else fails
    // with NotLocked and changes nothing.
    TFileStatus Unlock(std::int64_t offset, std::int64_t length);
    // Releases with one system call the ranges taken by Lock that lie back to back from offset
    // and together cover [offset, offset + length) exactly; anything else fails with NotLocked
    // and changes nothing.
    TFileStatus UnlockRun(std::int64_t offset, std::int64_t length);
    // Test hook: the ranges this handle holds, oldest first.
    const std::vector<TLockRange>& HeldLocks() const noexcept { return locks_; }

    // The system descriptor, -1 while closed; for the layer's own helpers and diagnostics.
    int Descriptor() const noexcept { return fd_; }

private:
    // Gives the byte range back to the system's lock table; false with errno set when refused.
    bool ReleaseRange(std::int64_t offset, std::int64_t length) const;
    TFileStatus OpenResolved(const std::string& name, TFileAccess access, TFileShare share, bool create);
    TFileStatus Fail(int error) const;
    TFileStatus Refuse(TFileErrorKind kind, int error = 0) const;

    int fd_ = -1;                       // -1 while closed (0 is a valid descriptor)
    bool writableDescriptor_ = false;   // false where the system allowed only reading
    TFileAccess access_ = TFileAccess::Read;
    TFileShare share_ = TFileShare::DenyNone;
    std::int64_t position_ = 0;         // the current position of Read, Write and Seek
    std::string fileName_;              // as given
    std::string path_;                  // resolved, UTF-8
    std::vector<TLockRange> locks_;     // the ranges this handle holds, oldest first
    // The same ranges by offset (they never overlap), so that a lock or an unlock stays cheap
    // while a transaction holds thousands of record locks.
    std::map<std::int64_t, std::int64_t> lockIndex_;
};

// Forces every file of the list to the disk as its Flush does, all at the same time, and gives
// for each file the status its own Flush would have given (a null entry: BadHandle). The disk
// empties its write cache for the files together instead of once a file, which one after
// another took the longest part of a commit. While test faults are set the files are forced one
// after another in their order, exactly as by Flush each, so that flushes keep their numbers.
std::vector<TFileStatus> FlushTogether(std::span<TWinFile* const> files);
// Forces file as its Flush does and, at the same time, syncs the folder called folder as
// SyncFolder does (making lasting the name of a file made in it); gives the file's status and
// the folder's. While test faults are set, the folder first and then the file, one after the
// other, so that flushes keep their numbers.
std::pair<TFileStatus, TFileStatus> FlushWithFolder(TWinFile& file, const std::string& folder);

// Waits at least the given time, sleeping on the steady clock (the engine's lock retries).
void Wait(unsigned milliseconds);

// ---- counters and fault injection (tests and benchmarks) ----

// Operations done through the file layer since the last reset, summed over all handles and the
// file-system operations (copy counts its reads and writes).
struct TFileCounters {
    std::uint64_t Reads = 0;
    std::uint64_t Writes = 0;
    std::uint64_t Flushes = 0;
    std::uint64_t Locks = 0;
    std::uint64_t Unlocks = 0;
};
TFileCounters FileCounters() noexcept;
void ResetFileCounters() noexcept;

// Failures the layer pretends to meet, so that tests reach the failure paths of its callers.
// Writes and flushes are numbered from 1 starting when the faults are set.
struct TFileFaults {
    std::uint64_t FailWriteAt = 0;   // this write fails with an I/O error, nothing written (0: none)
    std::uint64_t ShortWriteAt = 0;  // this write stores half its bytes, then reports a full disk
    std::uint64_t FailFlushAt = 0;   // this flush fails with an I/O error
    bool DiskFull = false;           // every write fails with a full disk, nothing written
    bool CrossDevice = false;        // renames find the target on another file system
    // Called with the resolved path after an open took its share lock and before it checks that
    // the name still denotes the opened file (to replace the file at exactly that moment).
    std::function<void(const std::string& path)> BeforeIdentityCheck;
    // Called with the resolved paths just before a rename moves a file (a test can end the
    // process at exactly that step).
    std::function<void(const std::string& oldPath, const std::string& newPath)> BeforeRename;
    // Called with the number of each write (counted as FailWriteAt counts) just before it is
    // made (a test can end the process in the middle of a change, at exactly that write).
    std::function<void(std::uint64_t writeNumber)> BeforeWrite;
    // A file replacement (FileReplacement.h) finds its rename over the target refused (EIO), or its
    // hard link refused as on a file system without them (EPERM).
    bool FailReplaceRename = false;
    bool FailLink = false;
    // Called with the number of each write just after it was made, and of each flush just
    // before (done false) and after (done true) it: with BeforeWrite a test can end the process
    // between any two steps of a change.
    std::function<void(std::uint64_t writeNumber)> AfterWrite;
    std::function<void(std::uint64_t flushNumber, bool done)> AroundFlush;
    // Power loss, simulated: when set, every write and cut is first recorded in this file (the
    // bytes and the length it replaces, appended, not forced), and every flush of a file
    // records that the file's earlier changes are on the disk; so are the names made, moved and
    // exchanged through NameOperations.h and the syncs of folders and of the file system
    // (UnsyncedLog.h says when each reaches the disk). DiscardUnsyncedWrites then undoes what a
    // machine that lost power at that moment would not have kept.
    std::string UnsyncedLog;
};
void SetFileFaults(TFileFaults faults);
void ClearFileFaults();
// True while test faults are set (from SetFileFaults until ClearFileFaults).
bool FileFaultsActive();
// Puts back, newest first, every write and cut the log records after its file's last flush, and
// takes back every name the log records after the last sync of a folder or of the file system:
// the files as the disk holds them after a power loss in which the system's cache kept nothing.
// The log's writer must have ended. Fails with the first file that cannot be put back.
TFileStatus DiscardUnsyncedWrites(const std::string& log);

// Sets faults for the life of the scope.
class TFileFaultScope {
public:
    explicit TFileFaultScope(TFileFaults faults) { SetFileFaults(std::move(faults)); }
    ~TFileFaultScope() { ClearFileFaults(); }
    TFileFaultScope(const TFileFaultScope&) = delete;
    TFileFaultScope& operator=(const TFileFaultScope&) = delete;
};

}  // namespace platform
