/*
 * Reads and writes single values inside the raw byte images of the data file's header and field
 * definitions, and judges whether a stored layout can be used to address records. No decoded copy
 * is kept: each getter and setter works on the object's byte array at a fixed offset, so a change
 * is in the image at once and other bytes stay as they were. Texts pass through one pair of short
 * string helpers. PhysicalSizeOf serves both sides: CalcFieldSize stores its result in a
 * definition, and CheckStoredLayout compares the stored size with it before looking at the field's
 * offset.
 */
#include "engine/files/DataFileFormat.h"

#include <algorithm>

#include "engine/base/LittleEndian.h"

namespace engine {

// The flag byte in front of a value is not counted here; CheckStoredLayout adds it. The declared
// size matters only for strings and the two raw byte types.
std::uint8_t PhysicalSizeOf(std::uint8_t fieldType, std::uint8_t declaredSize) noexcept {
    switch (fieldType) {
        case FieldType::String:
            // One byte more for the terminating zero: a declared 20 gives 21. 255 stays 255,
            // because 256 would wrap to 0 in a byte.
            return declaredSize == 255 ? 255 : static_cast<std::uint8_t>(declaredSize + 1);
        case FieldType::Date:
        case FieldType::Blob:
        case FieldType::Integer:
        case FieldType::Time:
        case FieldType::Cardinal:
            return 4;
        case FieldType::Boolean:
        case FieldType::SmallInt:
        case FieldType::Word:
            return 2;
        case FieldType::Float:
        case FieldType::BCD:
        case FieldType::TimeStamp:
            return 8;
        case FieldType::Extended:
            return 10;
        case FieldType::Bytes:
        case FieldType::VarBytes:
            return declaredSize;
        default:
            return 0;
    }
}

// The length byte ends the text, not a zero, so zeros inside it are kept. The field must span 1 +
// capacity bytes.
std::string ReadShortString(const std::uint8_t* bytes, std::size_t capacity) {
    // A length byte of 200 in a field of capacity 50 yields 50 characters.
    const std::size_t length = std::min<std::size_t>(bytes[0], capacity);
    return std::string(reinterpret_cast<const char*>(bytes + 1), length);
}

void WriteShortString(std::uint8_t* bytes, std::size_t capacity, std::string_view text) {
    const std::size_t length = std::min(text.size(), capacity);
    // Clearing first leaves no tail of a longer old text: "AB" in a field of capacity 30 becomes
    // 2, A, B and 28 zeros. For the same reason text must not be a view into this field.
    std::fill(bytes, bytes + 1 + capacity, std::uint8_t{0});
    // The length fits its byte as long as capacity is at most 255, the largest the layouts use.
    bytes[0] = static_cast<std::uint8_t>(length);
    std::copy_n(reinterpret_cast<const std::uint8_t*>(text.data()), length, bytes + 1);
}

// ---- header ----

namespace H = HeaderLayout;

std::uint32_t TDataHeader::ChangeCounter() const noexcept { return ReadU32(&bytes_[H::ChangeCounter]); }
void TDataHeader::SetChangeCounter(std::uint32_t v) noexcept { WriteU32(&bytes_[H::ChangeCounter], v); }
std::uint32_t TDataHeader::StoredBlobBlockSize() const noexcept { return ReadU32(&bytes_[H::BlobBlockSize]); }
void TDataHeader::SetBlobBlockSize(std::uint32_t v) noexcept { WriteU32(&bytes_[H::BlobBlockSize], v); }
std::uint8_t TDataHeader::Version() const noexcept { return bytes_[H::Version]; }
void TDataHeader::SetVersion(std::uint8_t v) noexcept { bytes_[H::Version] = v; }
void TDataHeader::SetFreeChainHead(std::uint32_t v) noexcept { WriteU32(&bytes_[H::FreeChainHead], v); }
void TDataHeader::SetNextRecordNo(std::uint32_t v) noexcept { WriteU32(&bytes_[H::NextRecordNo], v); }
void TDataHeader::SetLastRecordID(std::int32_t v) noexcept { WriteI32(&bytes_[H::LastRecordID], v); }
std::uint16_t TDataHeader::StoredRecordSize() const noexcept { return ReadU16(&bytes_[H::RecordSize]); }
void TDataHeader::SetRecordSize(std::uint16_t v) noexcept { WriteU16(&bytes_[H::RecordSize], v); }
std::uint16_t TDataHeader::FieldCount() const noexcept { return ReadU16(&bytes_[H::FieldCount]); }
void TDataHeader::SetFieldCount(std::uint16_t v) noexcept { WriteU16(&bytes_[H::FieldCount], v); }
std::uint16_t TDataHeader::BlobFieldCount() const noexcept { return ReadU16(&bytes_[H::BlobFieldCount]); }
void TDataHeader::SetBlobFieldCount(std::uint16_t v) noexcept { WriteU16(&bytes_[H::BlobFieldCount], v); }
double TDataHeader::LastWriteTime() const noexcept { return ReadF64(&bytes_[H::LastWriteTime]); }
void TDataHeader::SetLastWriteTime(double v) noexcept { WriteF64(&bytes_[H::LastWriteTime], v); }
std::string TDataHeader::RawDescription() const {
    return ReadShortString(&bytes_[H::Description], H::DescriptionCapacity);
}
void TDataHeader::SetRawDescription(std::string_view text) {
    WriteShortString(&bytes_[H::Description], H::DescriptionCapacity, text);
}
// Stores exactly 1 or 0, while Encrypted() takes any nonzero byte as true.
void TDataHeader::SetEncrypted(bool v) noexcept { bytes_[H::Encrypted] = v ? 1 : 0; }
std::string TDataHeader::RawPassword() const {
    return ReadShortString(&bytes_[H::Password], H::PasswordCapacity);
}
void TDataHeader::SetRawPassword(std::string_view text) {
    WriteShortString(&bytes_[H::Password], H::PasswordCapacity, text);
}
void TDataHeader::SetLocaleLanguage(std::uint16_t v) noexcept { WriteU16(&bytes_[H::LocaleLanguage], v); }
void TDataHeader::SetLocaleSort(std::uint16_t v) noexcept { WriteU16(&bytes_[H::LocaleSort], v); }
std::uint16_t TDataHeader::UserMajorVersion() const noexcept { return ReadU16(&bytes_[H::UserMajorVersion]); }
void TDataHeader::SetUserMajorVersion(std::uint16_t v) noexcept { WriteU16(&bytes_[H::UserMajorVersion], v); }
std::uint16_t TDataHeader::UserMinorVersion() const noexcept { return ReadU16(&bytes_[H::UserMinorVersion]); }
void TDataHeader::SetUserMinorVersion(std::uint16_t v) noexcept { WriteU16(&bytes_[H::UserMinorVersion], v); }
std::uint16_t TDataHeader::ExtraSize() const noexcept { return ReadU16(&bytes_[H::ExtraSize]); }
void TDataHeader::SetExtraSize(std::uint16_t v) noexcept { WriteU16(&bytes_[H::ExtraSize], v); }

std::uint16_t EffectiveRecordSize(const TDataHeader& header) noexcept {
    const std::uint16_t stored = header.StoredRecordSize();
    // 10 is above the 9 bytes in front of the first field, so a stored 0 never counts as
    // RecordTooSmall.
    return stored == 0 ? 10 : stored;
}

// ---- field definition ----

namespace F = FieldDefLayout;

void TFieldDef::SetFieldNo(std::uint16_t v) noexcept { WriteU16(&bytes_[F::FieldNo], v); }
std::string TFieldDef::Name() const { return ReadShortString(&bytes_[F::Name], F::NameCapacity); }
void TFieldDef::SetName(std::string_view t) { WriteShortString(&bytes_[F::Name], F::NameCapacity, t); }
std::string TFieldDef::Description() const {
    return ReadShortString(&bytes_[F::Description], F::DescriptionCapacity);
}
void TFieldDef::SetDescription(std::string_view t) {
    WriteShortString(&bytes_[F::Description], F::DescriptionCapacity, t);
}
void TFieldDef::SetFieldType(std::uint8_t v) noexcept { bytes_[F::Type] = v; }
void TFieldDef::SetSubType(std::uint8_t v) noexcept { bytes_[F::SubType] = v; }
void TFieldDef::SetSize(std::uint8_t v) noexcept { bytes_[F::Size] = v; }
void TFieldDef::SetScale(std::uint8_t v) noexcept { bytes_[F::Scale] = v; }
void TFieldDef::SetPhysicalSize(std::uint8_t v) noexcept { bytes_[F::PhysicalSize] = v; }
void TFieldDef::SetPhysicalScale(std::uint8_t v) noexcept { bytes_[F::PhysicalScale] = v; }
// This is the place of the flag byte; the value itself starts one byte later.
void TFieldDef::SetOffset(std::uint16_t v) noexcept { WriteU16(&bytes_[F::Offset], v); }
void TFieldDef::SetRequired(bool v) noexcept { bytes_[F::Required] = v ? 1 : 0; }
std::string TFieldDef::MinValue() const {
    return ReadShortString(&bytes_[F::MinValue], F::ValueTextCapacity);
}
void TFieldDef::SetMinValue(std::string_view t) {
    WriteShortString(&bytes_[F::MinValue], F::ValueTextCapacity, t);
}
std::string TFieldDef::MaxValue() const {
    return ReadShortString(&bytes_[F::MaxValue], F::ValueTextCapacity);
}
void TFieldDef::SetMaxValue(std::string_view t) {
    WriteShortString(&bytes_[F::MaxValue], F::ValueTextCapacity, t);
}
std::string TFieldDef::DefaultValue() const {
    return ReadShortString(&bytes_[F::DefaultValue], F::ValueTextCapacity);
}
void TFieldDef::SetDefaultValue(std::string_view t) {
    WriteShortString(&bytes_[F::DefaultValue], F::ValueTextCapacity, t);
}
void TFieldDef::SetNotStored(bool v) noexcept { bytes_[F::NotStored] = v ? 1 : 0; }
std::string TFieldDef::Expression() const {
    return ReadShortString(&bytes_[F::Expression], F::ExpressionCapacity);
}

// Works from the type and declared size as they stand, so both must be set first, and a later
// change to either needs another call. A string declared as 30 gets 31.
void TFieldDef::CalcFieldSize() noexcept { SetPhysicalSize(PhysicalSizeOf(FieldType(), Size())); }
void TFieldDef::CalcFieldScale() noexcept { SetPhysicalScale(Scale()); }

// ---- layout checks ----

TLayoutFaults CheckStoredLayout(const TDataHeader& header,
                                std::span<const TFieldDef> definitions) noexcept {
    // Faults are collected rather than ending the check at the first, so a caller sees problems of
    // the header and of several fields together.
    TLayoutFaults faults;
    faults.TooManyFields = header.FieldCount() > kMaxFieldCount;
    faults.TooManyBlobFields = header.BlobFieldCount() > kMaxBlobFieldCount;
    const std::size_t storedSize = EffectiveRecordSize(header);
    faults.RecordTooSmall = storedSize < RecordLayout::FirstField;
    // Without definitions there are no blob fields to count, so BlobCountMismatch stays false.
    if (definitions.empty()) return faults;

    // Summed as size_t: two 16-bit sizes can exceed 65,535 together and must not wrap.
    const std::size_t memorySize = storedSize + header.ExtraSize();
    std::size_t blobFields = 0;
    for (const TFieldDef& def : definitions) {
        const std::uint8_t type = def.FieldType();
        // Without a known type no expected size exists, so the remaining checks of this definition
        // are skipped.
        if (type < FieldType::String || type > FieldType::Last) {
            faults.BadFieldType = true;
            continue;
        }
        // Counted before the size checks, so a blob field with a wrong size does not also cause a
        // count mismatch.
        if (type == FieldType::Blob) ++blobFields;
        // Needed besides the comparison below: a string declared as 251 with physical size 252
        // would agree with PhysicalSizeOf, yet exceed kMaxFieldValueSize.
        const bool declaredTooLarge =
            (type == FieldType::String || type == FieldType::Bytes ||
             type == FieldType::VarBytes) && def.Size() > kMaxDeclaredSize;
        if (declaredTooLarge || def.PhysicalSize() != PhysicalSizeOf(type, def.Size())) {
            faults.BadFieldSize = true;
            continue;
        }
        // The value is the record ID in bytes 5 to 8, so the definition's own offset is not
        // consulted; a record of 9 bytes is enough.
        if (def.IsAutoIncrement()) {
            if (storedSize < RecordLayout::FirstField) faults.FieldOutsideRecord = true;
            continue;
        }
        // The flag byte and the value must lie inside the record the field belongs to.
        const std::size_t end = std::size_t{def.Offset()} + 1 + def.PhysicalSize();
        // A not-stored field must lie wholly in the extra part. With 40 stored and 5 extra bytes,
        // an integer at 40 ends at 40 + 1 + 4 = 45 and fits; at 41 it would end at 46.
        if (def.NotStored()) {
            if (def.Offset() < storedSize || end > memorySize) faults.FieldOutsideRecord = true;
        } else if (def.Offset() < RecordLayout::FirstField || end > storedSize) {
            // An offset below 9 would overlap the status, free chain link or record ID. In a
            // 14-byte record an integer fits at 9 (9 + 1 + 4 = 14) but not at 10.
            faults.FieldOutsideRecord = true;
        }
    }
    // Not-stored blob fields are in the count too, while definitions with an unknown type are not.
    faults.BlobCountMismatch = blobFields != header.BlobFieldCount();
    return faults;
}

}  // namespace engine
