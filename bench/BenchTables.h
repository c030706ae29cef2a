#pragma once
// The benchmarks' builders of table definitions: a field, and an index over one field.

#include <cstdint>

#include "engine/datafile/TableDefinition.h"

namespace bench {

inline engine::TFieldDef Field(std::uint16_t number, const char* name, std::uint8_t type,
                               std::uint8_t size = 0) {
    engine::TFieldDef def;
    def.SetFieldNo(number);
    def.SetName(name);
    def.SetFieldType(type);
    def.SetSize(size);
    return def;
}

inline engine::TIndexDef Index(const char* name, std::uint16_t field, bool unique) {
    engine::TIndexDef index;
    index.Name = name;
    index.Unique = unique;
    index.FieldNumbers[0] = field;
    return index;
}

}  // namespace bench
