#pragma once
// The key fields of a damaged index file's definitions, settled before the header stage mends
// anything. An index's definition lives only in the index file's header; a key field number that
// names no field of the table (or a field no key can hold: a blob, a field not stored) is damage
// there, not in the records. The field it stood for is taken from what vouches for it, in this
// order:
// 1. the template table of the same name (TemplateTable.h), when the table's fields are the
//    template's and the template's index of the same name agrees with the other key fields;
// 2. the definitions and the descriptor's own bytes: the one field, not in the key yet, whose
//    number differs from the stored one in one byte and whose size makes up the stored key size;
//    for an index that keeps its keys unique, its keys must be unique over the records too;
// 3. for such an index, the records themselves: the one field whose size makes up the key size
//    and whose keys are unique over the live records.
// Where nothing vouches, the table is refused (0x2727, the "error not fixed" line logged) with
// nothing changed. An entry zeroed inside the key (the descriptor's count of key fields reaching
// past it) is such an entry too. Where the table's fields are the template's, a key whose fields
// differ from the template's index of the same name takes the template's fields.
//
// Last, the primary key is tried over the records: where more than a small share of the live
// records would repeat another's key (1 % of them, and at least 5; records without an ID are not
// counted, they are damaged and get a new one), the definition cannot be what the records were
// written under and the table is refused (0x2601), rather than the records deleted.
//
// Reads the data file's slots; changes only the index header image in memory.

#include <cstdint>

#include "supervisor/repair/HeaderRepair.h"
#include "supervisor/repair/LayoutChoice.h"
#include "supervisor/repair/TemplateTable.h"

namespace supervisor::repair {

// The ends of the lines of a key field settled (after "Invalid field number N in primary index"
// or "... in secondary index NAME"; the field's name follows the first three).
inline constexpr const char* kKeyFieldFromTemplate = ", error fixed - key field taken from the template table: ";
inline constexpr const char* kKeyFieldFromKeySize = ", error fixed - key field taken from the key size: ";
inline constexpr const char* kKeyFieldFromRecords = ", error fixed - key field taken from the unique keys of the records: ";
inline constexpr const char* kKeyFieldNotFixed = ", error not fixed";
// A key whose fields differ from the template's index of the same name (the index's words and
// kKeyFieldsFromTemplateOutcome follow).
inline constexpr const char* kKeyFieldsFromTemplateLine = "Invalid key fields for ";
inline constexpr const char* kKeyFieldsFromTemplateOutcome = ", error fixed - taken from the template table";
// The primary key repeating over many records (the counts follow, then ", error not fixed").
inline constexpr const char* kRepeatedPrimaryKeysLine = "Repeated keys in primary index for ";

// A share of a table's records that is more than small: more than 1 % of records, and at least 5.
bool LargeShare(std::uint64_t count, std::uint64_t records);

// Settles the key fields of every index of headers (see above); fixes receives the lines of what
// was mended, refusals the line of what could not be, before the error is raised.
// REQUIRES: the layout chosen (ChooseFieldLayout) and the index count recovered.
void SettleKeyFields(TTableHeaders& headers, const TTableBytes& bytes, const TTemplateTable* table,
                     const TRepairLog& fixes, const TRepairLog& refusals);

}  // namespace supervisor::repair
