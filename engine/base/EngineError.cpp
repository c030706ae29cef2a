/*
 * Turns 16-bit engine codes into message texts and exceptions, and file-system failures into
 * engine codes. RaiseEngineError writes the failure's details into the current session's
 * last-error record and then throws; the exception's constructor reads that record back through
 * GetEngineErrorMessage, so the record has to be filled before the exception is built. EngineError
 * and CheckEngineResult throw without touching the record, so their text shows whatever details
 * stand there. The two MapOSError functions only return a code and leave the raising to their
 * caller.
 */
#include "engine/base/EngineError.h"

#include <cerrno>

#include "engine/base/FileSession.h"

namespace engine {

namespace {

// The text of code with the record's details; the pieces are joined without anything between.
std::string MessageText(std::uint16_t code, const TLastError& e) {
    // References into the caller's record, which only has to live until the return: each case
    // joins its pieces into a new string.
    const std::string& file = e.FileName;
    const std::string& field = e.FieldName;
    const std::string& index = e.IndexName;
    // The parameter alone picks the text and e.Code is not consulted, so the details may stem from
    // an earlier error with another code.
    switch (code) {
        case 0x2201: return "Beginning of file encountered in data file " + file;
        case 0x2202: return "End of file encountered in data file " + file;
        case 0x2204: return "Key not found in index " + index + " of data file " + file;
        case 0x2206: return "Record not found in data file " + file;
        case 0x2207: return "End of blob data in data file " + file + " reached prematurely";
        case 0x2302: return "Data record buffers corrupt in data file " + file;
        case 0x2303: return "BLOB block buffers corrupt in data file " + file;
        case 0x2305: return "Index page buffers corrupt in data file " + file;
        case 0x2401: return "Error reading from data file " + file;
        case 0x2402: return "Error writing to data file " + file;
        case 0x2404: return "Cannot delete data file " + file;
        case 0x2405: return "Error accessing file header information for data file " + file;
        case 0x2505: return "Maximum record size exceeded in data file " + file;
        case 0x250A: return "Too many filters defined for data file " + file;
        case 0x250F:
            return "Maximum or minimum limits on number of indexes or fields in an index exceeded in data file " + file;
        case 0x2514: return "Maximum or minimum limits on number of fields or field size exceeded in data file " + file;
        case 0x2516: return "Too many blobs opened in data file " + file;
        case 0x251A: return "Too many blob fields or invalid blob block size specified for data file " + file;
        case 0x2601: return "Duplicate key found in index " + index + " of data file " + file;
        case 0x2602: return "The minimum value has been exceeded for the field " + field + " in data file " + file;
        case 0x2603: return "The maximum value has been exceeded for the field " + field + " in data file " + file;
        case 0x2604: return "A value must be provied for the field " + field + " in data file " + file;
        case 0x2701: return "Invalid field number or name " + field + " specified for data file " + file;
        case 0x2709: return "A primary index is already defined for data file " + file + " and cannot be added again";
        case 0x270E: return "Invalid blob offset into data file " + file + " specified";
        case 0x2710: return "Invalid field definition specified for the field " + field + " in data file " + file;
        case 0x2716:
            return "Invalid default, min or max validity check, or expression specified for " + field +
                   " in data file " + file;
        case 0x271A: return "The secondary index name is missing or not specified for data file " + file;
        case 0x271F: return "Password provided for data file " + file + " is invalid";
        case 0x2726: return "Invalid secondary index name " + index + " specified for data file " + file;
        case 0x2727: return "Invalid field number " + field + " specified in index " + index + " for data file " + file;
        case 0x272A: return "Invalid key size specified in index " + index + " for data file " + file;
        case 0x272B: return "The secondary index " + index + " already exists for data file " + file;
        case 0x272D: return "Invalid blob length in data file " + file;
        case 0x272E: return "Invalid blob handle for data file " + file + " specified";
        case 0x272F: return "Data file " + file + " is already in use";
        case 0x2736: return "Invalid or duplicate field name " + field + " specified for data file " + file;
        case 0x2742: return "Invalid filter handle specified for data file " + file;
        case 0x2743: return "Invalid filter expression specified for data file " + file;
        case 0x2747: return "The primary index cannot be removed from data file " + file;
        case 0x2801: return "The data file " + file + " is already locked by another user";
        case 0x2802: return "Cannot unlock data file or record in data file " + file;
        case 0x2809: return "General lock failure with data file " + file;
        case 0x280D: return "Data file " + file + " must be opened exclusively";
        case 0x2812: return "Record in data file " + file + " is in use by another user";
        case 0x2902: return "Insufficient rights to data file " + file + ", a password is required";
        case 0x2A01: return "Invalid blob field " + field + " specified for data file " + file;
        // This text takes no details, which fits RaiseEngineError leaving the record blank for
        // this code.
        case 0x2A06: return "Strata engine not initialized";
        case 0x2B02: return "Invalid path or file name for data file " + file;
        case 0x2B04: return "Too many files open while attempting to open data file " + file;
        case 0x2B05: return "Access denied to data file " + file;
        case 0x2B06: return "Invalid file handle for data file " + file;
        case 0x2B08: return "There is insufficient memory present for data file " + file;
        case 0x2B09: return "Invalid length for in-memory data file " + file;
        case 0x2B0F: return "Access denied to logical operating system device for data file " + file;
        case 0x2B11: return "Data file " + file + " has been moved";
        case 0x2B27: return "An unknown operating system error occurred with data file " + file;
        // The only text built from Extra; the file name is left out here, even when the record
        // holds one.
        case 0x2EAD: return "SQL - " + e.Extra;
        case 0x2F03: return "Data file " + file + " is not the correct version";
        case 0x3004: return "Invalid field type specified for index " + index + " in data file " + file;
        case 0x3E06: return "The language driver for data file " + file + " is not available or installed";
        // Takes each code without a case above, 0 included, so a new code needs its own case here
        // to get a text of its own.
        default: return "Unknown error occurred with data file " + file;
    }
}

// The number appears in decimal while the constants are written in hexadecimal: 0x2601 shows as
// "Strata Engine Error # 9729 Duplicate key found in index ...".
std::string BuildMessage(std::uint16_t code, const std::string& text) {
    return "Strata Engine Error # " + std::to_string(code) + " " + text;
}

}  // namespace

// Looks up the session at the moment of the call, so the result depends on the record's present
// contents and not on the code alone.
std::string GetEngineErrorMessage(std::uint16_t code) {
    TFileSession* session = CurrentFileSession();
    // Without a session a blank record stands in, so a text still results, with nothing where the
    // names would be: 0x2206 gives "Record not found in data file ".
    std::string text = session != nullptr ? MessageText(code, session->LastError()) : MessageText(code, TLastError{});
    // The cut is made on the finished text, so a long path loses its end when it stands last.
    // BuildMessage adds the prefix and number afterwards, so the exception's whole message can be
    // longer than this limit.
    if (text.size() > kEngineMessageMax) text.resize(kEngineMessageMax);
    return text;
}

// The base starts with an empty message because the text is only known once the entry exists;
// SetMessage puts it in at the end.
EStrataEngineError::EStrataEngineError(std::uint16_t code) : platform::EDatabaseError(std::string()) {
    // The text is fixed here, so later changes to the last-error record do not alter an exception
    // already made. This one entry is also what lets Code() call front() without checking for an
    // empty list.
    errors_.push_back(TStrataError{code, GetEngineErrorMessage(code)});
    SetMessage(BuildMessage(code, errors_.front().Message));
}

// The strings are taken by reference and the record is cleared before they are copied, so a caller
// must not pass strings that belong to the last-error record itself.
void RaiseEngineError(std::uint16_t code, const std::string& fileName, const std::string& fieldName,
                      const std::string& indexName, const std::string& extra) {
    // With no current session there is nowhere to keep the details; the exception is still thrown,
    // and its text then has blank names.
    if (TFileSession* session = CurrentFileSession()) {
        TLastError& record = session->LastError();
        // Clearing first matters for kErrNotInitialized, which stores nothing afterwards: the
        // details of an older failure would otherwise stay behind.
        record = TLastError{};
        // The braces fill TLastError in its declared order (code, field, file, extra, index),
        // which differs from the order of this function's parameters. Four of the members are
        // strings, so a swapped pair would still compile and put names in the wrong places of the
        // message.
        if (code != kErrNotInitialized) record = TLastError{code, fieldName, fileName, extra, indexName};
    }
    // Has to follow the block above, since the constructor reads the record just written.
    throw EStrataEngineError(code);
}

void EngineError(std::uint16_t code) { throw EStrataEngineError(code); }

void CheckEngineResult(std::uint16_t code) {
    // Code 0 passes through, so a call that returns an engine code can be wrapped in this one
    // directly.
    if (code != 0) EngineError(code);
}

using platform::TFileErrorKind;
using platform::TFileStatus;

// Meant for an errno from a call that has failed: 0 has no case and would come out as
// kErrUnknownOSError, not as success.
std::uint16_t MapOSError(int systemError) {
    switch (systemError) {
        case ENOENT:
        case ENOTDIR: return kErrInvalidPath;
        case EMFILE:
        case ENFILE: return kErrTooManyOpenFiles;
        case EACCES:
        case EPERM:
        // A write refused by a read-only file system is reported like a missing permission.
        case EROFS: return kErrAccessDenied;
        case EBADF: return kErrInvalidHandle;
        case ENOMEM: return kErrOutOfMemory;
        case ENODEV:
        case ENXIO: return kErrDeviceAccess;
        case EXDEV: return kErrFileMoved;
        // Less specific conditions end here; a full disk (ENOSPC), for example, becomes 0x2B27.
        default: return kErrUnknownOSError;
    }
}

// Decides in two stages: the kind when it has a case below, otherwise the errno through the other
// overload. A status with kind NotFound gives 0x2B02 whatever its errno is.
std::uint16_t MapOSError(const TFileStatus& status) {
    // The layer's kind is what the system would have said on Windows (a folder opened as a file
    // is "access denied" there, for example), so it decides before the errno.
    switch (status.Kind()) {
        case TFileErrorKind::NotFound: return kErrInvalidPath;
        case TFileErrorKind::TooManyOpenFiles: return kErrTooManyOpenFiles;
        case TFileErrorKind::AccessDenied:
        // A share conflict gets the same code as a missing permission, not kErrFileInUse or
        // kErrFileLocked, so callers cannot tell the two apart by the code.
        case TFileErrorKind::SharingViolation: return kErrAccessDenied;
        case TFileErrorKind::BadHandle: return kErrInvalidHandle;
        case TFileErrorKind::NoMemory: return kErrOutOfMemory;
        case TFileErrorKind::InvalidDrive: return kErrDeviceAccess;
        case TFileErrorKind::NotSameDevice: return kErrFileMoved;
        // Kinds without a case, such as AlreadyExists, are judged by their errno alone.
        // TempTableName in FileSession.cpp therefore handles AlreadyExists itself before it maps a
        // status.
        default: return MapOSError(status.Errno());
    }
}

}  // namespace engine
