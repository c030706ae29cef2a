#pragma once
// EStrataEngineError: the one exception of the table engine's file, record, index, blob and
// filter layers. It carries a 16-bit engine error code and a message
//   "Strata Engine Error # " <code in decimal> " " <text>
// whose text names the file (and the field or index) concerned. The texts come from the table in
// EngineError.cpp, filled in from the last-error record of the current file session
// (FileSession.h), where RaiseEngineError leaves the details of each failure.
//
// Code 0 means success everywhere in the engine. The high byte of a code is its category (0x24
// file input and output, 0x28 locks, 0x2B operating system, ...).

#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/files/FileError.h"
#include "platform/db/base/DatabaseError.h"

namespace engine {

// ---- engine error codes ----
inline constexpr std::uint16_t kErrBeginningOfFile = 0x2201;
inline constexpr std::uint16_t kErrEndOfFile = 0x2202;
inline constexpr std::uint16_t kErrKeyNotFound = 0x2204;
inline constexpr std::uint16_t kErrRecordNotFound = 0x2206;
inline constexpr std::uint16_t kErrEndOfBlob = 0x2207;
inline constexpr std::uint16_t kErrRecordBuffersCorrupt = 0x2302;
inline constexpr std::uint16_t kErrBlobBuffersCorrupt = 0x2303;
inline constexpr std::uint16_t kErrIndexBuffersCorrupt = 0x2305;
inline constexpr std::uint16_t kErrRead = 0x2401;
inline constexpr std::uint16_t kErrWrite = 0x2402;
inline constexpr std::uint16_t kErrDelete = 0x2404;
inline constexpr std::uint16_t kErrFileHeader = 0x2405;
inline constexpr std::uint16_t kErrMaxRecordSize = 0x2505;
inline constexpr std::uint16_t kErrTooManyFilters = 0x250A;
inline constexpr std::uint16_t kErrIndexLimits = 0x250F;
inline constexpr std::uint16_t kErrFieldLimits = 0x2514;
inline constexpr std::uint16_t kErrTooManyBlobs = 0x2516;
inline constexpr std::uint16_t kErrBlobSettings = 0x251A;
inline constexpr std::uint16_t kErrDuplicateKey = 0x2601;
inline constexpr std::uint16_t kErrMinimumValue = 0x2602;
inline constexpr std::uint16_t kErrMaximumValue = 0x2603;
inline constexpr std::uint16_t kErrRequiredValue = 0x2604;
inline constexpr std::uint16_t kErrInvalidField = 0x2701;
inline constexpr std::uint16_t kErrPrimaryIndexExists = 0x2709;
inline constexpr std::uint16_t kErrInvalidBlobOffset = 0x270E;
inline constexpr std::uint16_t kErrInvalidFieldDefinition = 0x2710;
inline constexpr std::uint16_t kErrInvalidValidityCheck = 0x2716;
inline constexpr std::uint16_t kErrIndexNameMissing = 0x271A;
inline constexpr std::uint16_t kErrInvalidPassword = 0x271F;
inline constexpr std::uint16_t kErrInvalidIndexName = 0x2726;
inline constexpr std::uint16_t kErrInvalidIndexField = 0x2727;
inline constexpr std::uint16_t kErrInvalidKeySize = 0x272A;
inline constexpr std::uint16_t kErrIndexExists = 0x272B;
inline constexpr std::uint16_t kErrInvalidBlobLength = 0x272D;
inline constexpr std::uint16_t kErrInvalidBlobHandle = 0x272E;
inline constexpr std::uint16_t kErrFileInUse = 0x272F;
inline constexpr std::uint16_t kErrInvalidFieldName = 0x2736;
inline constexpr std::uint16_t kErrInvalidFilterHandle = 0x2742;
inline constexpr std::uint16_t kErrInvalidFilter = 0x2743;
inline constexpr std::uint16_t kErrPrimaryIndexRemoval = 0x2747;
inline constexpr std::uint16_t kErrFileLocked = 0x2801;
inline constexpr std::uint16_t kErrUnlock = 0x2802;
inline constexpr std::uint16_t kErrLockFailure = 0x2809;
inline constexpr std::uint16_t kErrNeedExclusive = 0x280D;
inline constexpr std::uint16_t kErrRecordLocked = 0x2812;
inline constexpr std::uint16_t kErrPasswordRequired = 0x2902;
inline constexpr std::uint16_t kErrInvalidBlobField = 0x2A01;
inline constexpr std::uint16_t kErrNotInitialized = 0x2A06;
inline constexpr std::uint16_t kErrInvalidPath = 0x2B02;
inline constexpr std::uint16_t kErrTooManyOpenFiles = 0x2B04;
inline constexpr std::uint16_t kErrAccessDenied = 0x2B05;
inline constexpr std::uint16_t kErrInvalidHandle = 0x2B06;
inline constexpr std::uint16_t kErrOutOfMemory = 0x2B08;
inline constexpr std::uint16_t kErrInvalidMemoryLength = 0x2B09;
inline constexpr std::uint16_t kErrDeviceAccess = 0x2B0F;
inline constexpr std::uint16_t kErrFileMoved = 0x2B11;
inline constexpr std::uint16_t kErrUnknownOSError = 0x2B27;
inline constexpr std::uint16_t kErrSQL = 0x2EAD;
inline constexpr std::uint16_t kErrVersion = 0x2F03;
inline constexpr std::uint16_t kErrIndexFieldType = 0x3004;
inline constexpr std::uint16_t kErrLanguageDriver = 0x3E06;

// The longest text GetEngineErrorMessage gives (the prefix and code come on top).
inline constexpr std::size_t kEngineMessageMax = 127;


// One error entry of an engine exception.
struct TStrataError {
    std::int32_t Code = 0;  // the 16-bit engine code
    std::string Message;    // the text of the code, details filled in
};

class EStrataEngineError : public platform::EDatabaseError {
public:
    // The exception of code: one entry (code, GetEngineErrorMessage(code)) and the message
    // "Strata Engine Error # " + decimal code + " " + text.
    explicit EStrataEngineError(std::uint16_t code);

    // The entries, always exactly one.
    const std::vector<TStrataError>& Errors() const noexcept { return errors_; }
    // The code of the first entry.
    std::uint16_t Code() const noexcept { return static_cast<std::uint16_t>(errors_.front().Code); }

private:
    std::vector<TStrataError> errors_;
};

// The text of code (at most kEngineMessageMax characters), built from the message table with the
// file, field, index and extra details of the current file session's last-error record (empty
// details when the engine is not started).
std::string GetEngineErrorMessage(std::uint16_t code);

// Records code and the details in the current file session's last-error record (nothing for
// kErrNotInitialized, or when the engine is not started) and raises EStrataEngineError(code).
// Every lower layer raises through this routine.
[[noreturn]] void RaiseEngineError(std::uint16_t code, const std::string& fileName,
                                   const std::string& fieldName = {}, const std::string& indexName = {},
                                   const std::string& extra = {});
// Raises EStrataEngineError(code) with whatever details an earlier error left in the record.
[[noreturn]] void EngineError(std::uint16_t code);
// Does nothing for 0; otherwise EngineError(code).
void CheckEngineResult(std::uint16_t code);

// The engine code of a file-layer failure: missing file or path 0x2B02, too many open files
// 0x2B04, no permission or a share conflict 0x2B05, bad handle 0x2B06, no memory 0x2B08, no such
// device 0x2B0F, another file system 0x2B11, anything else 0x2B27.
std::uint16_t MapOSError(const platform::TFileStatus& status);
// The engine code of a system errno: ENOENT, ENOTDIR 0x2B02; EMFILE, ENFILE 0x2B04; EACCES,
// EPERM, EROFS 0x2B05; EBADF 0x2B06; ENOMEM 0x2B08; ENODEV, ENXIO 0x2B0F; EXDEV 0x2B11; else 0x2B27.
std::uint16_t MapOSError(int systemError);

}  // namespace engine
