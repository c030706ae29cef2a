#pragma once
// TTableFields: the field definitions of an open table, and the field routines over them
// (FieldValue.h) that read and write values in record buffers, fill defaults and check validity.
//
// Two definition sets: the stored definitions (kStoredFieldDefs), as the data file's
// definitions block holds them, field 1 first; and the working definitions (kWorkingFieldDefs),
// copies of them to which not-stored fields may be added. A field number names the definition at
// that position, except while restructuring (the new table a restructure builds), when it is
// matched against each definition's stored field number: the new definitions carry the numbers
// that match them with the old table's fields.
//
// Invariants:
// - after Load, the working set is a copy of the stored set, and the summary flags (a field with
//   a required flag, a minimum or a maximum; a field with a default) describe the stored set;
// - the definitions block lies at DefinitionsOffset(), one kFieldDefSize definition after
//   another, scrambled with the record seed pair as one run when the table is encrypted.
//
// The data file's handler (the block's reads and writes, the name in errors), its header image
// (field count, encryption, locale) and its blob file (open values' handles) are the table's.
// Every failure raises EStrataEngineError naming the data file.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/datafile/values/FieldValue.h"
#include "engine/files/DataFileFormat.h"

namespace engine {

class TBlobFileLink;
class TFileHandler;

// Definition sets of the field routines.
inline constexpr int kStoredFieldDefs = 0;   // as read from the file
inline constexpr int kWorkingFieldDefs = 1;  // copies, to which not-stored fields may be added

class TTableFields {
public:
    // The fields of the table whose data file is file, with header image header and blob file
    // blobs (null: none); all three outlive this object.
    TTableFields(TFileHandler& file, const TDataHeader& header, const TBlobFileLink* blobs) noexcept
        : file_(file), header_(header), blobs_(blobs) {}
    TTableFields(const TTableFields&) = delete;
    TTableFields& operator=(const TTableFields&) = delete;

    // ---- the definition sets ----

    // Set set (kStoredFieldDefs; anything else the working set).
    const std::vector<TFieldDef>& Set(int set) const noexcept { return set == kStoredFieldDefs ? stored_ : working_; }
    std::vector<TFieldDef>& Stored() noexcept { return stored_; }
    const std::vector<TFieldDef>& Stored() const noexcept { return stored_; }
    std::vector<TFieldDef>& Working() noexcept { return working_; }
    const std::vector<TFieldDef>& Working() const noexcept { return working_; }
    // Field fieldNo (from 1) of set; an invalid number raises 0x2701 naming it.
    const TFieldDef& Field(int set, int fieldNo) const {
        // Asked at every key search of a walk: outside a restructure a field stands at its number.
        if (!restructuring_ && (set == kStoredFieldDefs || set == kWorkingFieldDefs)) {
            const std::vector<TFieldDef>& defs = Set(set);
            if (fieldNo >= 1 && static_cast<std::size_t>(fieldNo) <= defs.size())
                return defs[static_cast<std::size_t>(fieldNo - 1)];
        }
        return Set(set)[IndexOf(set, fieldNo)];
    }
    // The place of field fieldNo in set; nullopt (Find) or 0x2701 naming it (IndexOf) when none.
    std::optional<std::size_t> Find(int set, int fieldNo) const noexcept;
    std::size_t IndexOf(int set, int fieldNo) const;
    // The first definition of set whose name equals name ignoring case; 0x2701 naming it when none.
    const TFieldDef& FieldByName(int set, const std::string& name) const;

    bool Restructuring() const noexcept { return restructuring_; }
    void SetRestructuring(bool value) noexcept { restructuring_ = value; }

    // ---- the definitions block ----

    // Reads the stored definitions (as many as the header counts), descrambled when encrypted;
    // a short read raises 0x2405. The working set and the summary flags stay (Load).
    void Read();
    // Writes the stored definitions, scrambled on disk when encrypted.
    void Write();
    // The working set made copies of the stored set, and the summary flags worked out.
    void Load();
    // Both sets empty.
    void Clear() noexcept;

    // ---- values (FieldValue.h) ----

    // What the value routines need to read and write this table's fields: its name, locale and
    // blob file. Valid while the file keeps its name.
    TFieldValueContext ValueContext() const noexcept;
    // Reads the value; dest may be null. Answers whether it is null.
    bool GetField(int set, int fieldNo, const std::uint8_t* record, void* dest) const {
        return GetFieldValue(Field(set, fieldNo), record, dest, ValueContext());
    }
    // Writes source (null = set null); a not-stored field only with force.
    void PutField(int set, int fieldNo, std::uint8_t* record, const void* source, bool force);
    // Zero-fills the recordSize bytes of record and applies the working set's default values.
    void InitRecord(std::uint8_t* record, std::size_t recordSize) const;
    // Required, minimum and maximum checks of the stored set (0x2604, 0x2602, 0x2603; 0x2716 for a
    // limit text that no longer reads).
    void ValidateRecord(const std::uint8_t* record) const;

private:
    TFileHandler& file_;
    const TDataHeader& header_;
    const TBlobFileLink* blobs_;
    std::vector<TFieldDef> stored_;   // as read from the file, field 1 first
    std::vector<TFieldDef> working_;  // copies, maybe with not-stored fields added
    bool restructuring_ = false;      // fields are matched by their stored field number
    bool hasValidity_ = false;        // some stored field has a required flag, a minimum or a maximum
    bool hasDefaults_ = false;        // some stored field has a default
};

}  // namespace engine
