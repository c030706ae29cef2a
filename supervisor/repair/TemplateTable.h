#pragma once
// The definitions a table of a user's folder is made with: the same table of the program folder's
// new-user template ("Template.zip" in the "Database template" folder), which every user's folder
// is unpacked from. Where a damaged header no longer tells what a table held (a key field, a
// field definition, a field's name), the repair takes it from there, but only where the table's
// own surviving definitions agree with the template's.
//
// Only the headers are read: the data file's header and field definitions and the index file's
// header, each bounded by its format's size. Nothing is written.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/files/DataFileFormat.h"

namespace supervisor::repair {

// The template of one table.
struct TTemplateTable {
    engine::TDataHeader Data;
    std::vector<engine::TFieldDef> Fields;  // field 1 first, descrambled
    std::vector<std::uint8_t> Index;        // the index header image (kIndexHeaderSize bytes), descrambled
};

// The template from the bytes of its data file and index file (each at least as far as its
// headers go); nothing when they do not hold a sound header (a field count of 1 to 1,024 whose
// definitions the data bytes hold, an index header whole).
std::optional<TTemplateTable> TemplateFromBytes(const std::vector<std::uint8_t>& data, const std::vector<std::uint8_t>& index);

// The template of the table whose data file is fileName (as "Journal.DAT") in the user's table
// folder folder (as "Journal"), read from the template archive zipFile (names matched in any letter
// case). Nothing when the archive cannot be read or does not hold both files.
std::optional<TTemplateTable> ReadTemplateTable(const std::string& zipFile, const std::string& folder,
                                                const std::string& fileName);

// Whether fields are the template's fields: as many, each with the template's name (in any letter
// case), type, subtype, declared size and not-stored flag.
bool SameFields(const TTemplateTable& table, const std::vector<engine::TFieldDef>& fields);

}  // namespace supervisor::repair
