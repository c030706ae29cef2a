#pragma once
// TRestructureFieldDefs: the field list a program fills to restructure a table (TStrataTable::
// RestructureTable). Each TRestructureFieldDef carries what the stored field definition needs:
// name, field type, size, required flag, field number and the default, minimum, maximum and
// description texts. Fields of the new definition are matched with the old table's by field
// number, so a program that reads the list from the table (Update) and appends or changes
// entries keeps every value whose field it kept.
//
// Guarantees: a definition's size fits its type when it exists (string, bytes and variable
// bytes 1 to 250; BCD 0 to 8; everything else 0), and the names in one list differ ignoring
// case; a refused definition leaves the list as it was.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/files/DataFileFormat.h"
#include "platform/db/base/DBTypes.h"

namespace engine {

class TStrataTable;
class TRestructureFieldDefs;

class TRestructureFieldDef {
public:
    // Raises the class library's SInvalidFieldSize when size does not fit dataType. The list
    // adds it (Add, Insert); owner only records where it belongs.
    TRestructureFieldDef(TRestructureFieldDefs* owner, const std::string& name,
                         platform::TFieldType dataType, std::uint16_t size, bool required,
                         const std::string& defaultValue, const std::string& minimum,
                         const std::string& maximum, const std::string& description, int fieldNo);

    TRestructureFieldDefs* Owner() const noexcept { return owner_; }
    const std::string& Name() const noexcept { return name_; }
    platform::TFieldType DataType() const noexcept { return dataType_; }
    bool Required() const noexcept { return required_; }
    // Declared size of a string, bytes or variable-bytes field; the scale of a BCD field.
    std::uint16_t Size() const noexcept { return size_; }
    // The field's number in the table (1-based); a new field takes the number the caller gives.
    int FieldNo() const noexcept { return fieldNo_; }
    const std::string& Default() const noexcept { return default_; }
    const std::string& Minimum() const noexcept { return minimum_; }
    const std::string& Maximum() const noexcept { return maximum_; }
    const std::string& Description() const noexcept { return description_; }

private:
    TRestructureFieldDefs* owner_;
    std::string name_;
    platform::TFieldType dataType_;
    bool required_;
    std::uint16_t size_;
    int fieldNo_;
    std::string default_;
    std::string minimum_;
    std::string maximum_;
    std::string description_;
};

class TRestructureFieldDefs {
public:
    explicit TRestructureFieldDefs(TStrataTable* table) : table_(table) {}
    ~TRestructureFieldDefs() { Clear(); }
    TRestructureFieldDefs(const TRestructureFieldDefs&) = delete;
    TRestructureFieldDefs& operator=(const TRestructureFieldDefs&) = delete;

    TStrataTable* Table() const noexcept { return table_; }
    int Count() const noexcept { return static_cast<int>(items_.size()); }
    // The definition at index (0-based); "List index out of bounds (index)" outside the list.
    TRestructureFieldDef* Items(int index) const;
    TRestructureFieldDef* operator[](int index) const { return Items(index); }

    // Appends a definition. An empty name gives SFieldNameMissing, a name already in the list
    // (ignoring case) SDuplicateFieldName with the name, a size that does not fit the type
    // SInvalidFieldSize.
    TRestructureFieldDef* Add(const std::string& name, platform::TFieldType dataType,
                              std::uint16_t size, bool required, const std::string& defaultValue,
                              const std::string& minimum, const std::string& maximum,
                              const std::string& description, int fieldNo);
    // As Add, placed at index (0 to Count).
    TRestructureFieldDef* Insert(int index, const std::string& name, platform::TFieldType dataType,
                                 std::uint16_t size, bool required, const std::string& defaultValue,
                                 const std::string& minimum, const std::string& maximum,
                                 const std::string& description, int fieldNo);
    // Frees the definition at index.
    void Delete(int index);
    // Frees every definition, the last first.
    void Clear() noexcept;
    // Refills the list from the table's stored definitions (StrataTableRestructure.cpp).
    void Update();
    // Position of the definition named name ignoring case; -1 when absent.
    int IndexOf(const std::string& name) const;
    // The definition named name; SFieldNotFound with the name when absent.
    TRestructureFieldDef* Find(const std::string& name) const;

private:
    void CheckName(const std::string& name) const;

    TStrataTable* table_;
    std::vector<std::unique_ptr<TRestructureFieldDef>> items_;
};

// The engine type and subtype of a field type (ftUnknown and ftCursor: 0 and 0).
void EngineFieldType(platform::TFieldType dataType, std::uint8_t& engineType,
                     std::uint8_t& subType) noexcept;

// The stored definition of a field: number, name (30 characters), type and subtype, size (string,
// bytes, variable bytes) or scale (BCD), required flag, and description, minimum, maximum and
// default texts (50 characters each).
TFieldDef MakeStoredFieldDef(const std::string& name, platform::TFieldType dataType,
                             std::uint16_t size, bool required, int fieldNo,
                             const std::string& description = {}, const std::string& minimum = {},
                             const std::string& maximum = {}, const std::string& defaultValue = {});

}  // namespace engine
