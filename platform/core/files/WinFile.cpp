/*
 * Implements file handles on POSIX descriptors, with flock for share modes and
 * open-file-description locks for byte ranges. Open and Create meet in OpenResolved, which fills
 * in the handle's fields once every step has succeeded; the other operations first check that the
 * handle is open and then pass the transfer to the lowlevel functions or the system. Each held
 * range stands in both locks_ (by age) and lockIndex_ (by offset), and the two must change
 * together, after the system has agreed. The free functions at the end flush several files, or a
 * file and its folder, in parallel.
 */
#include "platform/core/files/WinFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <iterator>
#include <limits>
#include <system_error>
#include <thread>

#include "platform/core/files/FileLowLevel.h"
#include "platform/core/files/FileSystem.h"

namespace platform {

namespace {

// Ranges are half open, so neighbours do not overlap: for offset 0, length 10 and offset 10,
// length 5, the second test is 10 < 10. The sums cannot overflow for ranges that passed
// ValidRange.
bool Overlaps(const TLockRange& a, const TLockRange& b) {
    return a.Offset < b.Offset + b.Length && b.Offset < a.Offset + a.Length;
}

bool ValidRange(std::int64_t offset, std::int64_t length) {
    // A length of 0 must be kept out, because fcntl takes it to mean everything up to the end of
    // the file. The subtraction tests for overflow without causing it.
    return offset >= 0 && length > 0 && length <= std::numeric_limits<std::int64_t>::max() - offset;
}

// Errors of open(2) after which a handle asked for reading still gets a read-only descriptor.
bool WritingDenied(int error) { return error == EACCES || error == EPERM || error == EROFS || error == ETXTBSY; }

}  // namespace

TWinFile::~TWinFile() { Close(); }

// For errors the system reported, with the kind derived from errno; Refuse is for conditions the
// handle decides itself. Close keeps fileName_, so a status given after it still names the last
// file.
TFileStatus TWinFile::Fail(int error) const {
    return TFileStatus(FileErrorKindFromErrno(error), error, fileName_);
}

TFileStatus TWinFile::Refuse(TFileErrorKind kind, int error) const { return TFileStatus(kind, error, fileName_); }

bool TWinFile::ReleaseRange(std::int64_t offset, std::int64_t length) const {
    // Zeroing the structure matters: the F_OFD commands require l_pid to be 0.
    struct flock fl {};
    fl.l_type = F_UNLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = offset;
    fl.l_len = length;
    return ::fcntl(fd_, F_OFD_SETLK, &fl) == 0;
}

TFileStatus TWinFile::Open(const std::string& name, TFileAccess access, TFileShare share) {
    return OpenResolved(name, access, share, false);
}

TFileStatus TWinFile::Create(const std::string& name, TFileShare share) {
    return OpenResolved(name, TFileAccess::ReadWrite, share, true);
}

TFileStatus TWinFile::OpenResolved(const std::string& name, TFileAccess access, TFileShare share, bool create) {
    // Opening over a live descriptor would lose track of it, and its locks would stay held.
    if (IsOpen()) return TFileStatus(TFileErrorKind::Other, EINVAL, name, "the handle is already open");
    std::string path;
    if (TFileStatus resolved = ResolveFileName(name, path); resolved.Failed()) return resolved;
    auto fail = [&](int error) { return TFileStatus(FileErrorKindFromErrno(error), error, name); };

    // Create takes the exclusive share lock before it truncates, so a file that another handle
    // holds keeps its contents; a shared create gives the lock back down afterwards.
    const bool exclusive = create || share == TFileShare::Exclusive;
    const int createFlag = create ? O_CREAT : 0;
    bool writable = true;
    // Reading and writing is asked for even when access is Read, since an exclusive byte-range
    // lock needs a descriptor open for writing.
    lowlevel::TSharedOpen opened = lowlevel::OpenWithShareLock(path, O_RDWR | createFlag, exclusive);
    // Falling back to a read-only descriptor is for readers alone; a caller that asked for
    // ReadWrite gets the error.
    if (opened.Fd < 0 && access == TFileAccess::Read && WritingDenied(opened.Error)) {
        writable = false;
        opened = lowlevel::OpenWithShareLock(path, O_RDONLY, exclusive);
    }
    if (opened.Fd < 0) return fail(opened.Error);

    struct stat st {};
    if (::fstat(opened.Fd, &st) != 0) {
        // Saved first, because close may change errno.
        int error = errno;
        ::close(opened.Fd);
        return fail(error);
    }
    // The read-only attribute refuses writing even to root, as it does on Windows.
    if (access == TFileAccess::ReadWrite && lowlevel::ModeIsReadOnly(st.st_mode)) {
        ::close(opened.Fd);
        return TFileStatus(TFileErrorKind::AccessDenied, EACCES, name, "the file is read-only");
    }
    if (create) {
        // A file that is empty already is not cut: a cut to nothing marks the file, for the file
        // system, as one being replaced, whose pages it then starts writing out when the handle
        // closes.
        if (st.st_size != 0 && ::ftruncate(opened.Fd, 0) != 0) {
            int error = errno;
            ::close(opened.Fd);
            return fail(error);
        }
        // A flock on the same descriptor converts the lock it holds. The conversion may drop the
        // old lock before taking the new one, so another handle can get in between; LOCK_NB then
        // makes this fail instead of wait.
        if (share == TFileShare::DenyNone && ::flock(opened.Fd, LOCK_SH | LOCK_NB) != 0) {
            int error = errno;
            ::close(opened.Fd);
            return fail(error);
        }
    }
    // From here nothing is refused. Every earlier return closed its descriptor and left the handle
    // closed, with its fields unchanged.
    fd_ = opened.Fd;
    writableDescriptor_ = writable;
    access_ = access;
    share_ = share;
    position_ = 0;
    fileName_ = name;
    path_ = std::move(path);
    locks_.clear();
    lockIndex_.clear();
    return {};
}

void TWinFile::Close() noexcept {
    // Closing the descriptor also gives up its share lock and byte-range locks, so the two lists
    // need only be cleared.
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    position_ = 0;
    locks_.clear();
    lockIndex_.clear();
}

TFileStatus TWinFile::Read(void* buffer, std::size_t count, std::size_t& done) {
    done = 0;
    if (!IsOpen()) return Refuse(TFileErrorKind::BadHandle, EBADF);
    if (int error = lowlevel::ReadAll(fd_, position_, buffer, count, done)) return Fail(error);
    position_ += static_cast<std::int64_t>(done);
    return {};
}

TFileStatus TWinFile::Write(const void* buffer, std::size_t count) {
    TFileStatus status = WriteAt(position_, buffer, count);
    // After a failure the position stays at the start of the write, even if part of the buffer
    // reached the file.
    if (status.Ok()) position_ += static_cast<std::int64_t>(count);
    return status;
}

TFileStatus TWinFile::ReadAt(std::int64_t offset, void* buffer, std::size_t count, std::size_t& done) {
    done = 0;
    if (!IsOpen()) return Refuse(TFileErrorKind::BadHandle, EBADF);
    if (offset < 0) return Refuse(TFileErrorKind::Other, EINVAL);
    if (int error = lowlevel::ReadAll(fd_, offset, buffer, count, done)) return Fail(error);
    return {};
}

TFileStatus TWinFile::WriteAt(std::int64_t offset, const void* buffer, std::size_t count) {
    if (!IsOpen()) return Refuse(TFileErrorKind::BadHandle, EBADF);
    // The handle has to check this itself: one opened for Read may hold a writable descriptor, on
    // which the system would accept the write.
    if (access_ != TFileAccess::ReadWrite) return Refuse(TFileErrorKind::AccessDenied, EBADF);
    if (offset < 0) return Refuse(TFileErrorKind::Other, EINVAL);
    if (count == 0) return {};
    if (int error = lowlevel::WriteAll(fd_, offset, buffer, count)) return Fail(error);
    return {};
}

TFileStatus TWinFile::Seek(std::int64_t offset, TSeekOrigin origin, std::int64_t* newPosition) {
    if (!IsOpen()) return Refuse(TFileErrorKind::BadHandle, EBADF);
    std::int64_t base = 0;
    if (origin == TSeekOrigin::Current) {
        base = position_;
    } else if (origin == TSeekOrigin::End) {
        if (TFileStatus status = Size(base); status.Failed()) return status;
    }
    // The base is never negative, so adding a negative offset cannot overflow; the positive side
    // is tested by subtraction. From position 10, an offset of -10 gives 0 and -11 is refused.
    if ((offset < 0 && base + offset < 0) ||
        (offset > 0 && base > std::numeric_limits<std::int64_t>::max() - offset))
        return Refuse(TFileErrorKind::Other, EINVAL);
    position_ = base + offset;
    if (newPosition != nullptr) *newPosition = position_;
    return {};
}

TFileStatus TWinFile::Size(std::int64_t& size) const {
    size = 0;
    if (!IsOpen()) return Refuse(TFileErrorKind::BadHandle, EBADF);
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return Fail(errno);
    size = st.st_size;
    return {};
}

TFileStatus TWinFile::Truncate(std::int64_t size) {
    if (!IsOpen()) return Refuse(TFileErrorKind::BadHandle, EBADF);
    if (access_ != TFileAccess::ReadWrite) return Refuse(TFileErrorKind::AccessDenied, EBADF);
    if (size < 0) return Refuse(TFileErrorKind::Other, EINVAL);
    // Has to come before the cut, since the log keeps the bytes being cut off and the old length.
    lowlevel::RecordCut(fd_, size);
    while (::ftruncate(fd_, size) != 0) {
        if (errno != EINTR) return Fail(errno);
    }
    return {};
}

TFileStatus TWinFile::Flush() {
    if (!IsOpen()) return Refuse(TFileErrorKind::BadHandle, EBADF);
    // The contents and the length are what a reader after a power loss needs; a forced
    // modification time would cost a file-system journal commit per flush.
    if (int error = lowlevel::SyncDescriptor(fd_, true)) return Fail(error);
    return {};
}

std::vector<TFileStatus> FlushTogether(std::span<TWinFile* const> files) {
    // Sized in advance so that each thread writes to its own element and the vector never moves
    // while they run.
    std::vector<TFileStatus> results(files.size());
    auto flush = [&](std::size_t n) {
        results[n] = files[n] != nullptr ? files[n]->Flush() : TFileStatus(TFileErrorKind::BadHandle, EBADF, "");
    };
    // Each extra file is forced on a thread of its own while this one forces the first; a
    // thread the system refuses leaves its file to this thread afterwards.
    std::vector<std::thread> helpers;
    std::vector<std::size_t> left;
    if (files.size() > 1 && !lowlevel::FaultsActive()) {
        // With the room reserved, adding a helper does not reallocate the vector while earlier
        // threads are running.
        helpers.reserve(files.size() - 1);
        for (std::size_t n = 1; n < files.size(); ++n) {
            try {
                helpers.emplace_back(flush, n);
            } catch (const std::system_error&) {
                left.push_back(n);
            }
        }
    } else {
        for (std::size_t n = 1; n < files.size(); ++n) left.push_back(n);
    }
    // The first file goes first and those in left follow in ascending order, so with faults set
    // three files are flushed as 0, 1, 2.
    if (!files.empty()) flush(0);
    for (std::thread& helper : helpers) helper.join();
    for (std::size_t n : left) flush(n);
    return results;
}

bool FileFaultsActive() { return lowlevel::FaultsActive(); }

std::pair<TFileStatus, TFileStatus> FlushWithFolder(TWinFile& file, const std::string& folder) {
    TFileStatus folderStatus;
    std::thread helper;
    if (!lowlevel::FaultsActive()) {
        try {
            helper = std::thread([&] { folderStatus = SyncFolder(folder); });
        } catch (const std::system_error&) {
        }
    }
    // An unstarted thread is not joinable, which covers both active faults and a thread the system
    // refused; the folder is then synced here, before the file.
    if (!helper.joinable()) folderStatus = SyncFolder(folder);
    const TFileStatus fileStatus = file.Flush();
    // The helper writes folderStatus through a reference, so it must have ended before the result
    // is built.
    if (helper.joinable()) helper.join();
    return {fileStatus, folderStatus};
}

TFileStatus TWinFile::StartWriteBack(std::int64_t offset, std::int64_t length) {
    if (!IsOpen()) return Refuse(TFileErrorKind::BadHandle, EBADF);
    // A length of 0 is refused because sync_file_range would take it as everything to the end of
    // the file.
    if (offset < 0 || length <= 0) return Refuse(TFileErrorKind::Other, EINVAL);
#ifdef __linux__
    if (::sync_file_range(fd_, offset, length, SYNC_FILE_RANGE_WRITE) != 0) return Fail(errno);
#endif
    return {};
}

TFileStatus TWinFile::Lock(std::int64_t offset, std::int64_t length) {
    // Counted before any check, so refused attempts count too.
    lowlevel::CountLock();
    if (!IsOpen()) return Refuse(TFileErrorKind::BadHandle, EBADF);
    if (!ValidRange(offset, length)) return Refuse(TFileErrorKind::Other, EINVAL);
    // Held ranges never overlap one another, so only the nearest one at or after the offset and
    // the one before it can collide. With 0..9 and 20..24 held, a request for 8..11 passes the
    // range at 20 and is refused by the one at 0.
    const TLockRange range{offset, length};
    // The system would merge an overlapping range into the one held; the handle refuses it, as a
    // second lock of the same bytes fails on Windows.
    if (auto next = lockIndex_.lower_bound(offset); next != lockIndex_.end() && Overlaps({next->first, next->second}, range))
        return Refuse(TFileErrorKind::LockViolation);
    else if (next != lockIndex_.begin() && Overlaps({std::prev(next)->first, std::prev(next)->second}, range))
        return Refuse(TFileErrorKind::LockViolation);
    struct flock fl {};
    // The system refuses a write lock on a read-only descriptor, so such a handle takes a read
    // lock, which excludes write locks but not other read locks.
    fl.l_type = writableDescriptor_ ? F_WRLCK : F_RDLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = offset;
    fl.l_len = length;
    if (::fcntl(fd_, F_OFD_SETLK, &fl) != 0) {
        int error = errno;
        // Either code can mean that another handle holds a conflicting lock; other errors keep the
        // kind derived from errno.
        if (error == EAGAIN || error == EACCES) return Refuse(TFileErrorKind::LockViolation, error);
        return Fail(error);
    }
    locks_.push_back(range);
    lockIndex_.emplace(offset, length);
    return {};
}

TFileStatus TWinFile::Unlock(std::int64_t offset, std::int64_t length) {
    lowlevel::CountUnlock();
    if (!IsOpen()) return Refuse(TFileErrorKind::BadHandle, EBADF);
    const TLockRange range{offset, length};
    const auto indexed = lockIndex_.find(offset);
    if (indexed == lockIndex_.end() || indexed->second != length) return Refuse(TFileErrorKind::NotLocked);
    // Ranges are mostly released in reverse order of locking: the search starts at the newest.
    const auto held = std::find(locks_.rbegin(), locks_.rend(), range);
    // Released before the lists change, so a refusal by the system leaves the range recorded as
    // held.
    if (!ReleaseRange(offset, length)) return Fail(errno);
    // A reverse iterator's base is the element after it, hence the step: for the newest range,
    // base() alone would be the end of the vector.
    locks_.erase(std::next(held).base());
    lockIndex_.erase(indexed);
    return {};
}

TFileStatus TWinFile::UnlockRun(std::int64_t offset, std::int64_t length) {
    lowlevel::CountUnlock();
    if (!IsOpen()) return Refuse(TFileErrorKind::BadHandle, EBADF);
    // Lock never accepts such a range, so it cannot be held; the check also keeps the sum below
    // from overflowing.
    if (!ValidRange(offset, length)) return Refuse(TFileErrorKind::NotLocked);
    const std::int64_t end = offset + length;
    const auto first = lockIndex_.find(offset);
    auto past = first;
    // Walks the index from range to range, each having to start where the last one ended and stay
    // within the end. With 100..109 and 110..114 held, a call for offset 100 and length 15 moves
    // at from 100 to 110 to 115 and stops; a gap or an overshoot is refused before anything is
    // released.
    for (std::int64_t at = offset; at < end; ++past) {
        if (past == lockIndex_.end() || past->first != at || past->second > end - at)
            return Refuse(TFileErrorKind::NotLocked);
        at += past->second;
    }
    if (!ReleaseRange(offset, length)) return Fail(errno);
    lockIndex_.erase(first, past);
    // The walk showed that the run is covered without gaps, so a held range starting inside it is
    // one of those released.
    std::erase_if(locks_, [offset, end](const TLockRange& held) { return held.Offset >= offset && held.Offset < end; });
    return {};
}

void Wait(unsigned milliseconds) {
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + std::chrono::milliseconds(milliseconds);
    // Measures the time left again after each sleep, so waking early leads to another sleep; 0
    // milliseconds returns without sleeping.
    for (auto now = Clock::now(); now < end; now = Clock::now()) std::this_thread::sleep_for(end - now);
}

}  // namespace platform
