#pragma once
// What a new or restructured table is made of: its settings, field definitions and index
// definitions, and the checks every such definition passes before files are written.
//
// ValidateTableDef normalises as it checks (names trimmed and cut, sizes and offsets computed),
// so the definitions written to a new file are exactly the ones it approved. A failing check
// raises the engine error naming the field or index; what was visited before stays normalised,
// nothing else changes.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/files/DataFileFormat.h"

namespace engine {

// The most key fields of one index; the most bytes the key fields of one index may take (flag
// byte and value each); the largest key, which adds the 4-byte record ID that ends the keys of a
// secondary index that is not unique (the key buffers' size); the highest index number.
inline constexpr std::size_t kMaxKeyFields = 16;
inline constexpr std::size_t kMaxKeySize = 1034;
inline constexpr std::size_t kMaxKeyBytes = kMaxKeySize + 4;
inline constexpr int kMaxIndexNumber = 32;

// One index of a table: number 0 is the primary index (no key fields = the table has no
// primary index), then the secondary indexes.
struct TIndexDef {
    std::string Name;                  // empty for the primary index
    bool Unique = false;               // the primary index is always unique
    bool Descending = false;           // the whole index sorts descending
    bool CaseInsensitive = false;      // string key fields compare without case
    // Field numbers of the key fields in key order; the list ends at the first 0.
    std::array<std::uint16_t, kMaxKeyFields> FieldNumbers{};
    // Per key field: sorts descending (only when the index as a whole does not).
    std::array<bool, kMaxKeyFields> FieldDescending{};
    // Set by ValidateTableDef: number of key fields and key size in bytes (flag byte and value
    // per key field, and 4 for the record ID ending the keys of a secondary index that is not
    // unique).
    std::uint8_t KeyFieldCount = 0;
    std::uint16_t KeySize = 0;
};

// Everything CreateTable needs. Every field carries a number of its own, and index key fields
// name fields by those numbers. A stored table has its fields numbered by position from 1
// (NumberByPosition); a restructure's new definition may number them otherwise, its numbers
// matching the old table's fields.
struct TTableDefinition {
    std::uint16_t LocaleLanguage = 0;  // 0 = no locale (text in byte order)
    std::uint16_t LocaleSort = 0;
    std::uint16_t UserMajorVersion = 0;
    std::uint16_t UserMinorVersion = 0;
    bool Encrypted = false;
    std::string Password;              // 1 to 15 characters after trimming when encrypted
    std::string Description;           // at most 50 characters are kept
    std::uint32_t BlobBlockSize = 512; // 64 to 65,535
    std::vector<TFieldDef> Fields;
    std::vector<TIndexDef> Indexes;    // primary first
    int LastIndexNumber = 0;           // at most 32
    bool AllowEmptyPrimaryIndex = true;// a primary index without key fields (no primary index)
};

// Checks and normalises definition in this order: the password of an encrypted table
// (0x271F); the locale (0x3E06); the number of fields (0x2514), the last index number (0x250F)
// and the blob block size (0x251A); every field (name 0x2736; number, type, size, BCD scale
// above 9: 0x2710; default, minimum and maximum texts 0x2716); every index (key fields, each a
// field number that no field carries: 0x2727; key size 0x272A, secondary names 0x2726 and 0x272B). Sets each field's physical size and scale
// and, with assignOffsets, the record offsets (auto-increment at 5, not-stored fields none).
// fileName names the table in the errors.
void ValidateTableDef(TTableDefinition& definition, bool assignOffsets,
                      const std::string& fileName);

// Turns every index key field (a field number) into the position, from 1, of the field that
// carries the number. REQUIRES: definition passed ValidateTableDef.
void KeyFieldsToPositions(TTableDefinition& definition);
// KeyFieldsToPositions, then every field takes its position as its number: the form in which a
// table is stored. REQUIRES: definition passed ValidateTableDef.
void NumberByPosition(TTableDefinition& definition);

// The record sizes that a set of definitions gives: the stored part (9 + flag and value of every
// stored field that is not auto-increment) and the extra, not-stored part.
struct TRecordSizes {
    std::size_t Stored = RecordLayout::FirstField;
    std::size_t Extra = 0;
};
TRecordSizes CalcRecordSizes(const std::vector<TFieldDef>& fields) noexcept;

}  // namespace engine
