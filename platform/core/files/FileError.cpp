/*
 * Turns a system errno into one of the file layer's failure kinds, and a kind into a sentence for
 * the user. A TFileStatus carries the kind with the file name and detail, and its text is put
 * together only when Message is called. CheckFile leads from statuses to exceptions: the
 * EFileError it raises has that message as its text and keeps a copy of the status.
 */
#include "platform/core/files/FileError.h"

#include <cerrno>
#include <utility>

namespace platform {

const char* FileErrorKindText(TFileErrorKind kind) noexcept {
    switch (kind) {
        case TFileErrorKind::None: return "The operation completed successfully";
        case TFileErrorKind::NotFound: return "The system cannot find the file or path specified";
        case TFileErrorKind::TooManyOpenFiles: return "Too many files are open";
        case TFileErrorKind::AccessDenied: return "Access is denied";
        case TFileErrorKind::SharingViolation: return "The file is in use by another process";
        case TFileErrorKind::BadHandle: return "The file is not open";
        case TFileErrorKind::NoMemory: return "Not enough memory";
        case TFileErrorKind::InvalidDrive: return "The system cannot find the drive specified";
        case TFileErrorKind::NotSameDevice: return "The file cannot be moved to a different disk drive";
        case TFileErrorKind::DiskFull: return "There is not enough space on the disk";
        case TFileErrorKind::AlreadyExists: return "The file already exists";
        case TFileErrorKind::LockViolation: return "A part of the file is locked by another user";
        case TFileErrorKind::NotLocked: return "The segment is not locked";
        case TFileErrorKind::AmbiguousName: return "Several files differ from this name only in letter case";
        case TFileErrorKind::Other: return "The file operation failed";
    }
    // Reached only by a value outside the enumeration; as the switch has no default, a compiler
    // can warn about a new kind without a text.
    return "The file operation failed";
}

// LockViolation, NotLocked and AmbiguousName never come from here, since no errno is mapped to
// them.
TFileErrorKind FileErrorKindFromErrno(int error) noexcept {
    switch (error) {
        case 0: return TFileErrorKind::None;
        case ENOENT:
        case ENOTDIR:
        case ENAMETOOLONG: return TFileErrorKind::NotFound;
        case EMFILE:
        case ENFILE: return TFileErrorKind::TooManyOpenFiles;
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR:
        case ETXTBSY: return TFileErrorKind::AccessDenied;
        // On Linux EWOULDBLOCK is the same number as EAGAIN, so the share conflict that
        // OpenWithShareLock reports lands here.
        case EAGAIN:
        case EBUSY: return TFileErrorKind::SharingViolation;
        case EBADF: return TFileErrorKind::BadHandle;
        case ENOMEM: return TFileErrorKind::NoMemory;
        case ENODEV:
        case ENXIO: return TFileErrorKind::InvalidDrive;
        case EXDEV: return TFileErrorKind::NotSameDevice;
        case ENOSPC:
        case EDQUOT:
        case EFBIG: return TFileErrorKind::DiskFull;
        case EEXIST: return TFileErrorKind::AlreadyExists;
        default: return TFileErrorKind::Other;
    }
}

// An empty name or detail drops out with its punctuation: NotFound on a.ini without detail ends in
// 'specified: "a.ini".'
std::string TFileStatus::Message() const {
    std::string text = FileErrorKindText(kind_);
    if (!fileName_.empty()) text += ": \"" + fileName_ + "\"";
    if (!detail_.empty()) text += " (" + detail_ + ")";
    text += ".";
    return text;
}

// The base class is built before status_, so Message reads the status before it is moved from.
EFileError::EFileError(TFileStatus status) : EInOutError(status.Message()), status_(std::move(status)) {}

void CheckFile(const TFileStatus& status) {
    if (status.Failed()) throw EFileError(status);
}

}  // namespace platform
