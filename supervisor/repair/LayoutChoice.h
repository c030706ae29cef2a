#pragma once
// What a damaged data header stands for, chosen before the header stage mends anything: the
// field layout and the blob block size that the rest of the table still vouches for.
//
// A small family of the two choices (ChooseFieldLayout, ChooseBlobBlockSize) with what they read
// (TTableBytes through a TByteReader), the places a layout gives its fields (TPlace, PlacesOf)
// and the lines they log: one header for one decision the header stage takes first.
//
// The header stage lays the fields out anew from their types. Where one byte of a definition
// was hit (a type, a declared size, a subtype, the not-stored flag) or the field count, that
// layout differs from the one the records were written in, while the stored record length, the
// other fields' offsets and sizes, the index definitions and the records themselves still agree
// with each other. So the candidate layouts (the one the types give, the one the stored offsets
// and sizes give, that one again trusting the record-ID field's subtype over its offset or a
// field's type over its physical size, each for the stored field count and for the count of
// definitions the file holds) are scored on the records and against the headers, and the definitions are mended to
// stand for the winner before anything else happens; the layout the types give wins a tie.
//
// The blob block size of the data header is checked the same way against the blob file: its
// length, its end offset and the chains the records start must fit the block size, and a full
// block tells the size by its byte count.
//
// Both only read the files; they change the header images in memory and log what they chose.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "supervisor/repair/HeaderRepair.h"
#include "supervisor/repair/TemplateTable.h"

namespace supervisor::repair {

// Up to count bytes of a file from offset, as the file stores them (fewer at its end).
using TByteReader = std::function<std::vector<std::uint8_t>(std::uint64_t offset, std::size_t count)>;

// The table's files, read as they are stored (an encrypted table's images still scrambled).
struct TTableBytes {
    TByteReader Data;
    TByteReader Blob;  // empty for a table without a blob file
};

// Where one field's bytes lie in a record slot.
struct TPlace {
    bool Stored = false;
    bool AutoIncrement = false;
    std::uint16_t Offset = 0;  // of the flag byte (5 for the record-ID field)
    std::uint8_t Size = 0;
    std::uint8_t Type = 0;
};

// Where the fields' bytes lie when they are laid out from their types, as the header stage lays
// them out; recordSize receives the stored record size. Nothing when a type is no type or the
// record grows past its limit.
std::optional<std::vector<TPlace>> PlacesOf(const std::vector<engine::TFieldDef>& fields, std::uint16_t& recordSize);

// Corrections of a definition the choice makes (the field's name and ", error fixed" follow the
// field lines).
inline constexpr const char* kFieldTypeLine = "Invalid field type for field ";
inline constexpr const char* kFieldStorageLine = "Invalid not-stored flag for field ";
inline constexpr const char* kFieldCountLine = "Invalid field count in data file header, error fixed";
inline constexpr const char* kRecordLayoutKeptLine =
    "Field definitions not matching the stored record layout, error fixed - layout of the records kept";
inline constexpr const char* kTemplateLayoutLine =
    "Field definitions not matching the stored record layout, error fixed - definitions taken from the template table";
inline constexpr const char* kBlobBlockSizeLine = "Invalid BLOB block size in data file header, error fixed";

// Chooses the layout of the records (see above) and mends headers.Data's field count and
// headers.Fields' types, subtypes, declared sizes and not-stored flags to stand for it; the
// header stage then lays the fields out as the records are. Logs one line per mended definition
// and one for the choice. Changes nothing when the layout the types give wins.
// With the template table, whose definitions match what survives of the header (see
// TemplateTable.h), its definitions are a candidate too, preferred to the layouts the stored
// offsets give. A layout chosen anew under which fewer than 99 % of the sampled slots read as
// records, or that leaves an index without a key field, is no layout: the table is refused
// (0x2405) before anything is changed.
// REQUIRES: headers read by ReadTableHeaders from the files bytes reads.
void ChooseFieldLayout(TTableHeaders& headers, const TTableBytes& bytes, const TRepairLog& log,
                       const TTemplateTable* table = nullptr);

// Chooses the blob block size the blob file and the records' chains agree on and stores it in
// headers.Data when it differs from the one there (logged). Nothing for a table without blob
// fields or blob file. REQUIRES: ChooseFieldLayout has run.
void ChooseBlobBlockSize(TTableHeaders& headers, const TTableBytes& bytes, const TRepairLog& log);

}  // namespace supervisor::repair
