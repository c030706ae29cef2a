#pragma once
// The data file (".DAT") byte by byte: the 127-byte header, the 768-byte field definitions and
// the record slots, with every offset written once below.
//
// File layout:
//   0                                   header (kHeaderSize bytes)
//   127                                 field definitions, 768 bytes each, field 1 first
//   127 + 768 * field count             record slots of the stored record size, number 1 first
// Record n starts at RecordOffset(fieldCount, recordSize, n). There is no end marker: the
// header's next record number says how many slots exist.
//
// A small family, the codec of one stored format: the header image (TDataHeader), one field
// definition's image (TFieldDef), where a record slot lies (RecordOffset) and what a layout check
// finds wrong (TLayoutFaults, CheckStoredLayout). They share the offsets written here, which
// split across headers would be written twice.
//
// All integers are little-endian. Texts are short strings: a length byte, then at most the
// field's capacity in characters; the rest of the field is zero in files the engine makes. A
// length byte above the capacity (a damaged file) is read as the capacity, so no reader ever
// leaves its field.
//
// TDataHeader and TFieldDef hold the exact bytes of the file. Bytes the engine does not
// interpret (reserved bytes, the expression text of a not-stored field) pass through unchanged,
// so reading and writing a file never alters what the engine does not own.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "engine/base/LittleEndian.h"

namespace engine {

// ---- field types and subtypes ----

namespace FieldType {
inline constexpr std::uint8_t String = 1;     // text, zero-terminated, declared size + 1
inline constexpr std::uint8_t Date = 2;       // i32 day number, 1 January of year 1 = 1
inline constexpr std::uint8_t Blob = 3;       // u32 offset of the first block in the blob file
inline constexpr std::uint8_t Boolean = 4;    // u16 0 or 1
inline constexpr std::uint8_t SmallInt = 5;   // i16
inline constexpr std::uint8_t Integer = 6;    // i32; the auto-increment subtype stores nothing
inline constexpr std::uint8_t Float = 7;      // IEEE double
inline constexpr std::uint8_t BCD = 8;        // i64: scaled digits followed by the scale digit
inline constexpr std::uint8_t Bytes = 9;      // raw bytes of the declared size
inline constexpr std::uint8_t Time = 10;      // i32 milliseconds since midnight
inline constexpr std::uint8_t TimeStamp = 11; // double: day number * 86,400,000 + milliseconds
inline constexpr std::uint8_t Word = 12;      // u16
inline constexpr std::uint8_t Cardinal = 13;  // u32
inline constexpr std::uint8_t Extended = 14;  // 80-bit IEEE extended, kept as 10 raw bytes
inline constexpr std::uint8_t VarBytes = 15;  // raw bytes of the declared size
inline constexpr std::uint8_t Last = VarBytes;
}  // namespace FieldType

// The 16-bit, 16-bit unsigned and 32-bit integer types.
inline bool IsIntegerType(std::uint8_t type) noexcept {
    return type == FieldType::SmallInt || type == FieldType::Word || type == FieldType::Integer;
}

namespace FieldSubType {
inline constexpr std::uint8_t Currency = 21;      // on float
inline constexpr std::uint8_t Memo = 22;          // on blob
inline constexpr std::uint8_t Binary = 23;
inline constexpr std::uint8_t FormattedMemo = 24;
inline constexpr std::uint8_t Graphic = 26;
inline constexpr std::uint8_t TypedBinary = 28;
inline constexpr std::uint8_t AutoIncrement = 29; // on 32-bit integer: the value is the record ID
}  // namespace FieldSubType

// The largest declared size of a string, bytes or variable-bytes field.
inline constexpr std::uint8_t kMaxDeclaredSize = 250;
// A buffer of this size holds the value of any field type.
inline constexpr std::size_t kMaxFieldValueSize = 251;
// The most fields of a table and the most blob fields.
inline constexpr std::size_t kMaxFieldCount = 1024;
inline constexpr std::size_t kMaxBlobFieldCount = 32;
// The largest in-memory record (stored part plus extra part).
inline constexpr std::size_t kMaxRecordSize = 65535;
// The only file version this engine reads and writes.
inline constexpr std::uint8_t kDataFileVersion = 3;
// A blob block size of 0 in the header reads as this.
inline constexpr std::uint32_t kDefaultBlobBlockSize = 512;

// The physical size of a value of the type in a record (declared size for string, bytes and
// variable bytes); 0 for a code that is no type.
std::uint8_t PhysicalSizeOf(std::uint8_t fieldType, std::uint8_t declaredSize) noexcept;

// ---- header ----

namespace HeaderLayout {
inline constexpr std::size_t ChangeCounter = 0;    // u32, +1 with every header write
inline constexpr std::size_t BlobBlockSize = 4;    // u32, low 16 bits used, 0 reads as 512
inline constexpr std::size_t Version = 8;          // u8, 3
inline constexpr std::size_t FreeChainHead = 9;    // u32, most recently freed slot, 0 = none
inline constexpr std::size_t NextRecordNo = 13;    // u32, number of the next appended slot
inline constexpr std::size_t LastRecordID = 17;    // i32, last record ID handed out
inline constexpr std::size_t RecordSize = 21;      // u16, stored record size, 0 reads as 10
inline constexpr std::size_t FieldCount = 23;      // u16
inline constexpr std::size_t BlobFieldCount = 25;  // u16
inline constexpr std::size_t LastWriteTime = 27;   // f64, date-time value minus 693,594
inline constexpr std::size_t Description = 35;     // short string of 50, scrambled when encrypted
inline constexpr std::size_t DescriptionCapacity = 50;
inline constexpr std::size_t Encrypted = 86;       // u8, 1 = the table has a password
inline constexpr std::size_t Password = 87;        // short string of 15, always scrambled
inline constexpr std::size_t PasswordCapacity = 15;
inline constexpr std::size_t LocaleLanguage = 103; // u16, 0 = no locale
inline constexpr std::size_t LocaleSort = 105;     // u16
inline constexpr std::size_t UserMajorVersion = 107;
inline constexpr std::size_t UserMinorVersion = 109;
inline constexpr std::size_t ExtraSize = 111;      // u16, not-stored part of an in-memory record
inline constexpr std::size_t Reserved = 113;       // 14 bytes, zero
inline constexpr std::size_t Size = 127;
}  // namespace HeaderLayout

inline constexpr std::size_t kHeaderSize = HeaderLayout::Size;

// The 127-byte header image. Texts are the bytes as stored: the description and password of an
// encrypted table are scrambled here, and the data file descrambles them (see DataFile.h).
class TDataHeader {
public:
    TDataHeader() noexcept { bytes_.fill(0); }

    std::uint8_t* Bytes() noexcept { return bytes_.data(); }
    const std::uint8_t* Bytes() const noexcept { return bytes_.data(); }

    std::uint32_t ChangeCounter() const noexcept;
    void SetChangeCounter(std::uint32_t value) noexcept;
    // As stored (0 possible); see BlobBlockSize() of the data file for the size in use.
    std::uint32_t StoredBlobBlockSize() const noexcept;
    void SetBlobBlockSize(std::uint32_t value) noexcept;
    std::uint8_t Version() const noexcept;
    void SetVersion(std::uint8_t value) noexcept;
    std::uint32_t FreeChainHead() const noexcept { return ReadU32(&bytes_[HeaderLayout::FreeChainHead]); }
    void SetFreeChainHead(std::uint32_t value) noexcept;
    std::uint32_t NextRecordNo() const noexcept { return ReadU32(&bytes_[HeaderLayout::NextRecordNo]); }
    void SetNextRecordNo(std::uint32_t value) noexcept;
    std::int32_t LastRecordID() const noexcept { return ReadI32(&bytes_[HeaderLayout::LastRecordID]); }
    void SetLastRecordID(std::int32_t value) noexcept;
    // As stored (0 possible); a stored 0 is worked with as 10.
    std::uint16_t StoredRecordSize() const noexcept;
    void SetRecordSize(std::uint16_t value) noexcept;
    std::uint16_t FieldCount() const noexcept;
    void SetFieldCount(std::uint16_t value) noexcept;
    std::uint16_t BlobFieldCount() const noexcept;
    void SetBlobFieldCount(std::uint16_t value) noexcept;
    double LastWriteTime() const noexcept;
    void SetLastWriteTime(double value) noexcept;
    // The raw characters of the description and password (scrambled in an encrypted table),
    // their length bytes clamped to the capacity.
    std::string RawDescription() const;
    void SetRawDescription(std::string_view text);
    bool Encrypted() const noexcept { return bytes_[HeaderLayout::Encrypted] != 0; }
    void SetEncrypted(bool value) noexcept;
    std::string RawPassword() const;
    void SetRawPassword(std::string_view text);
    std::uint16_t LocaleLanguage() const noexcept { return ReadU16(&bytes_[HeaderLayout::LocaleLanguage]); }
    void SetLocaleLanguage(std::uint16_t value) noexcept;
    std::uint16_t LocaleSort() const noexcept { return ReadU16(&bytes_[HeaderLayout::LocaleSort]); }
    void SetLocaleSort(std::uint16_t value) noexcept;
    std::uint16_t UserMajorVersion() const noexcept;
    void SetUserMajorVersion(std::uint16_t value) noexcept;
    std::uint16_t UserMinorVersion() const noexcept;
    void SetUserMinorVersion(std::uint16_t value) noexcept;
    std::uint16_t ExtraSize() const noexcept;
    void SetExtraSize(std::uint16_t value) noexcept;

private:
    std::array<std::uint8_t, kHeaderSize> bytes_;
};

// ---- field definition ----

namespace FieldDefLayout {
inline constexpr std::size_t FieldNo = 0;          // u16, the field's position after a create
inline constexpr std::size_t Name = 2;             // short string of 30
inline constexpr std::size_t NameCapacity = 30;
inline constexpr std::size_t Description = 33;     // short string of 50
inline constexpr std::size_t DescriptionCapacity = 50;
inline constexpr std::size_t Type = 84;            // u8, FieldType
inline constexpr std::size_t SubType = 85;         // u8, FieldSubType or 0
inline constexpr std::size_t Size = 86;            // u8, declared size (string, bytes, var bytes)
inline constexpr std::size_t Scale = 87;           // u8, declared scale (BCD)
inline constexpr std::size_t PhysicalSize = 88;    // u8, size of the value in the record
inline constexpr std::size_t PhysicalScale = 89;   // u8, copy of the declared scale
inline constexpr std::size_t Offset = 90;          // u16, offset of the flag byte in the record
inline constexpr std::size_t Required = 92;        // u8
inline constexpr std::size_t Reserved = 93;        // u8, zero
inline constexpr std::size_t MinValue = 94;        // short string of 50
inline constexpr std::size_t MaxValue = 145;       // short string of 50
inline constexpr std::size_t DefaultValue = 196;   // short string of 50
inline constexpr std::size_t ValueTextCapacity = 50;
inline constexpr std::size_t NotStored = 247;      // u8, 1 = lives only in the extra part
inline constexpr std::size_t Expression = 248;     // short string of 255
inline constexpr std::size_t ExpressionCapacity = 255;
inline constexpr std::size_t Unused = 504;         // 264 bytes, zero
inline constexpr std::size_t Size768 = 768;
}  // namespace FieldDefLayout

inline constexpr std::size_t kFieldDefSize = FieldDefLayout::Size768;
// The offset of the auto-increment value (the record ID) inside a record.
inline constexpr std::uint16_t kAutoIncrementOffset = 5;

// One 768-byte field definition.
class TFieldDef {
public:
    TFieldDef() noexcept { bytes_.fill(0); }

    std::uint8_t* Bytes() noexcept { return bytes_.data(); }
    const std::uint8_t* Bytes() const noexcept { return bytes_.data(); }

    std::uint16_t FieldNo() const noexcept { return ReadU16(&bytes_[FieldDefLayout::FieldNo]); }
    void SetFieldNo(std::uint16_t value) noexcept;
    // Texts are cut to their capacity when set; the rest of their field becomes zero.
    std::string Name() const;
    void SetName(std::string_view text);
    std::string Description() const;
    void SetDescription(std::string_view text);
    std::uint8_t FieldType() const noexcept { return bytes_[FieldDefLayout::Type]; }
    void SetFieldType(std::uint8_t value) noexcept;
    std::uint8_t SubType() const noexcept { return bytes_[FieldDefLayout::SubType]; }
    void SetSubType(std::uint8_t value) noexcept;
    std::uint8_t Size() const noexcept { return bytes_[FieldDefLayout::Size]; }
    void SetSize(std::uint8_t value) noexcept;
    std::uint8_t Scale() const noexcept { return bytes_[FieldDefLayout::Scale]; }
    void SetScale(std::uint8_t value) noexcept;
    std::uint8_t PhysicalSize() const noexcept { return bytes_[FieldDefLayout::PhysicalSize]; }
    void SetPhysicalSize(std::uint8_t value) noexcept;
    std::uint8_t PhysicalScale() const noexcept { return bytes_[FieldDefLayout::PhysicalScale]; }
    void SetPhysicalScale(std::uint8_t value) noexcept;
    std::uint16_t Offset() const noexcept { return ReadU16(&bytes_[FieldDefLayout::Offset]); }
    void SetOffset(std::uint16_t value) noexcept;
    bool Required() const noexcept { return bytes_[FieldDefLayout::Required] != 0; }
    void SetRequired(bool value) noexcept;
    std::string MinValue() const;
    // Whether a minimum or a maximum is set, without making either text (asked for every field
    // of every record stored).
    bool HasLimits() const noexcept { return bytes_[FieldDefLayout::MinValue] != 0 || bytes_[FieldDefLayout::MaxValue] != 0; }
    void SetMinValue(std::string_view text);
    std::string MaxValue() const;
    void SetMaxValue(std::string_view text);
    std::string DefaultValue() const;
    void SetDefaultValue(std::string_view text);
    bool NotStored() const noexcept { return bytes_[FieldDefLayout::NotStored] != 0; }
    void SetNotStored(bool value) noexcept;
    std::string Expression() const;

    // A 32-bit integer of the auto-increment subtype: its value is the record ID at offset 5.
    bool IsAutoIncrement() const noexcept {
        return FieldType() == FieldType::Integer && SubType() == FieldSubType::AutoIncrement;
    }
    // Sets the physical size from the type and declared size; copies the declared scale.
    void CalcFieldSize() noexcept;
    void CalcFieldScale() noexcept;

private:
    std::array<std::uint8_t, kFieldDefSize> bytes_;
};

// ---- record slot ----

namespace RecordLayout {
inline constexpr std::size_t Status = 0;      // u8: 0 live, 1 deleted
inline constexpr std::size_t NextFree = 1;    // u32: next slot of the free chain, 0 ends it
inline constexpr std::size_t RecordID = 5;    // i32: unique, never reused
inline constexpr std::size_t FirstField = 9;  // flag byte and value of each stored field
}  // namespace RecordLayout

inline constexpr std::uint8_t kRecordLive = 0;
inline constexpr std::uint8_t kRecordDeleted = 1;

// The file offset of record number recordNo (from 1).
inline constexpr std::uint64_t DefinitionsOffset() noexcept { return kHeaderSize; }
inline constexpr std::uint64_t RecordsOffset(std::size_t fieldCount) noexcept {
    return kHeaderSize + static_cast<std::uint64_t>(kFieldDefSize) * fieldCount;
}
inline constexpr std::uint64_t RecordOffset(std::size_t fieldCount, std::size_t recordSize,
                                            std::uint32_t recordNo) noexcept {
    return RecordsOffset(fieldCount) + static_cast<std::uint64_t>(recordNo - 1) * recordSize;
}

// ---- layout checks of a stored file ----

// What is wrong with a header and its definitions such that reading records by them would
// leave the record buffer. Open refuses a file with any fault (0x2405); the repair can look at
// the single faults and decide what it can mend. Checking never reads beyond the definitions
// it is given.
struct TLayoutFaults {
    bool TooManyFields = false;      // field count above 1,024
    bool TooManyBlobFields = false;  // blob field count above 32
    bool RecordTooSmall = false;     // stored record size below the 9 bytes every slot has
    bool BadFieldType = false;       // a type outside 1 to 15
    bool BadFieldSize = false;       // a physical size other than the type gives
    bool FieldOutsideRecord = false; // a value reaching past the stored or in-memory record
    bool BlobCountMismatch = false;  // header's blob field count differs from the definitions

    bool Any() const noexcept {
        return TooManyFields || TooManyBlobFields || RecordTooSmall || BadFieldType ||
               BadFieldSize || FieldOutsideRecord || BlobCountMismatch;
    }
};

// Checks the header alone (fields beyond the header are not looked at when definitions is
// empty) or the header together with its definitions.
TLayoutFaults CheckStoredLayout(const TDataHeader& header,
                                std::span<const TFieldDef> definitions) noexcept;

// The stored record size a header stands for (0 counts as 10).
std::uint16_t EffectiveRecordSize(const TDataHeader& header) noexcept;

// The text of a string value of size bytes: up to its terminating zero, or all of it.
inline std::string_view StoredText(const std::uint8_t* value, std::size_t size) {
    const char* chars = reinterpret_cast<const char*>(value);
    const void* zero = std::memchr(chars, 0, size);
    return std::string_view(chars, zero ? static_cast<const char*>(zero) - chars : size);
}

// Reads a short string at bytes (length byte first), the length clamped to capacity.
std::string ReadShortString(const std::uint8_t* bytes, std::size_t capacity);
// Writes text cut to capacity as a short string and zeroes the rest of the field.
void WriteShortString(std::uint8_t* bytes, std::size_t capacity, std::string_view text);

}  // namespace engine
