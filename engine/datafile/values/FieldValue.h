#pragma once
// Single field values inside a record buffer: reading and writing a value in its stored
// encoding, the values a new record starts with, and the required, minimum and maximum checks
// a record passes before it is stored.
//
// A family of routines rather than a class: they keep no state between calls, and
// TFieldValueContext is the little each needs of the table besides a field's definition.
//
// A value crosses this interface as the bytes of its stored encoding (see DataFileFormat.h) in a
// caller's buffer of at least the field's physical size (kMaxFieldValueSize covers every type),
// with a separate null flag. Record buffers are the in-memory record: the stored part followed
// by the extra part of not-stored fields; every field definition given here has passed
// CheckStoredLayout or ValidateTableDef, so its bytes lie inside the record.
//
// Default, minimum and maximum texts are read under the regional settings at the time of the
// call. A text that no longer reads as a value of its field's type (the settings changed since
// the table was made) raises 0x2716 naming the field; it is never skipped or taken as zero.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "engine/files/DataFileFormat.h"

namespace engine {

class TBlobFileLink;

// What the value routines need besides the definitions.
struct TFieldValueContext {
    std::string_view FileName;         // names the table in engine errors
    std::uint16_t LocaleLanguage = 0;  // the table's locale, for string limits
    std::uint16_t LocaleSort = 0;
    const TBlobFileLink* Blobs = nullptr;  // answers for open blob handles; none = all empty
};

// Whether text is a valid default, minimum or maximum of the type: empty always is; strings
// and byte fields accept anything; dates accept "DATE", times "TIME", time stamps "NOW", "DATE",
// "TIME" (any case), a date, a date and time, or a time.
bool IsValidValueText(std::uint8_t fieldType, std::string_view text);

// Reads the field's value from record into dest (zero-filled over the physical size first;
// dest may be null) and says whether it is null. An auto-increment field is never null and
// reads the record ID. A blob field holding an open buffer's handle (a negative number) is null
// exactly when that buffer is empty.
bool GetFieldValue(const TFieldDef& def, const std::uint8_t* record, void* dest,
                   const TFieldValueContext& context);

// Writes source (the physical size in bytes) into the field, or null when source is null:
// strings are cut to the declared size and lose their trailing blanks, an empty text is null
// (later bytes keep what was there, readers stop at the zero); Boolean values above 1 become 1;
// auto-increment values go to the record ID and cannot be set null. Not-stored fields are
// written too: the caller decides (the data file's force flag).
void PutFieldValue(const TFieldDef& def, std::uint8_t* record, const void* source,
                   const TFieldValueContext& context);

// Zero-fills recordSize bytes of record and stores the default value of every stored field that
// has one ("DATE", "TIME", "NOW" from the clock).
void InitRecordValues(std::span<const TFieldDef> fields, std::uint8_t* record,
                      std::size_t recordSize, const TFieldValueContext& context);

// Checks every stored field in order: required and null 0x2604, below the minimum 0x2602,
// above the maximum 0x2603. A null value is compared as zero bytes, so a null number fails a
// minimum above 0.
void ValidateRecordValues(std::span<const TFieldDef> fields, const std::uint8_t* record,
                          const TFieldValueContext& context);

// The stored encoding of a value text for def (defaults and limits), into value (physical
// size bytes, zero-filled first). False when the text does not read as a value of the type.
// Types without a text form (blob, bytes, 32-bit unsigned, extended, variable bytes) give
// zero bytes.
bool EncodeValueText(const TFieldDef& def, std::string_view text, std::uint8_t* value);

}  // namespace engine
