#pragma once
// How the file layer reports a failure: a kind that callers map to their own codes, the system's
// errno and the file name concerned. File operations return a TFileStatus and never throw; callers
// that prefer exceptions pass the status to CheckFile, which raises EFileError.
//
// A small family: the kind of a failure, the status that carries it and the exception that raises
// it.

#include <string>

#include "platform/core/Exceptions.h"

namespace platform {

// The failure kinds, as the Windows file API distinguishes them (the engine maps each to one of
// its own codes; kinds it does not know count as "any other").
enum class TFileErrorKind {
    None,              // success
    NotFound,          // file or path not found
    TooManyOpenFiles,  // the process or system ran out of descriptors
    AccessDenied,      // no permission, a read-only attribute, a write on a read handle, a folder
    SharingViolation,  // another handle holds the file in a conflicting share mode
    BadHandle,         // the handle is closed
    NoMemory,
    InvalidDrive,      // no such device
    NotSameDevice,     // a move across file systems that could not be done
    DiskFull,          // no space left, or a write stored fewer bytes than asked
    AlreadyExists,     // a rename, copy or folder creation found its target name taken
    LockViolation,     // a byte range is locked by another handle, or overlaps one this handle holds
    NotLocked,         // an unlock of a range this handle does not hold with that offset and length
    AmbiguousName,     // several names in a folder differ from the one asked only in letter case
    Other,             // anything else (I/O error, invalid argument, ...)
};

// The outcome of one file operation. Default-constructed it means success.
class TFileStatus {
public:
    TFileStatus() = default;
    TFileStatus(TFileErrorKind kind, int error, std::string fileName, std::string detail = {})
        : kind_(kind), errno_(error), fileName_(std::move(fileName)), detail_(std::move(detail)) {}

    bool Ok() const noexcept { return kind_ == TFileErrorKind::None; }
    bool Failed() const noexcept { return kind_ != TFileErrorKind::None; }
    TFileErrorKind Kind() const noexcept { return kind_; }
    // The errno the system reported (0 when the layer itself refused the call).
    int Errno() const noexcept { return errno_; }
    // The file name as the caller gave it (Windows-1252).
    const std::string& FileName() const noexcept { return fileName_; }
    // Extra words for the message, e.g. the names an ambiguous lookup found.
    const std::string& Detail() const noexcept { return detail_; }
    // A sentence for the user in Windows-1252, naming the file.
    std::string Message() const;

private:
    TFileErrorKind kind_ = TFileErrorKind::None;
    int errno_ = 0;
    std::string fileName_;
    std::string detail_;
};

// The short description of a kind, e.g. "The file is in use by another process".
const char* FileErrorKindText(TFileErrorKind kind) noexcept;
// The kind of a system errno (ENOENT -> NotFound, EAGAIN -> SharingViolation, ENOSPC -> DiskFull ...).
TFileErrorKind FileErrorKindFromErrno(int error) noexcept;

// The exception of callers that do not want to check statuses themselves.
class EFileError : public EInOutError {
public:
    explicit EFileError(TFileStatus status);
    const TFileStatus& Status() const noexcept { return status_; }

private:
    TFileStatus status_;
};

// Raises EFileError when status failed.
void CheckFile(const TFileStatus& status);

}  // namespace platform
