/*
 * Keeps an ordered, owning list of field definitions and turns a field's properties into the
 * engine's stored form. Add goes through Insert, which checks the name, then the index, then
 * builds the definition, whose constructor checks the size; the list changes only after all three
 * have passed. The duplicate check and Find share IndexOf, so they agree on what counts as the
 * same name. MakeStoredFieldDef works from plain values rather than from the list and takes its
 * type codes from EngineFieldType.
 */
#include "engine/dataset/RestructureFieldDefs.h"

#include <algorithm>

#include "platform/core/CodePage.h"
#include "platform/core/text/SysUtils.h"
#include "platform/db/base/DBConsts.h"
#include "platform/db/base/DatabaseError.h"

namespace engine {
namespace {

[[noreturn]] void ListIndexError(int index) {
    platform::DatabaseError("List index out of bounds (" + platform::IntToStr(index) + ")");
}

// The types whose size is a length chosen by the caller. The constructor's range check and
// MakeStoredFieldDef both ask here, so a type added to this test changes what is accepted and what
// is stored together.
bool HasDeclaredSize(platform::TFieldType t) noexcept {
    return t == platform::ftString || t == platform::ftBytes || t == platform::ftVarBytes;
}

}  // namespace

TRestructureFieldDef::TRestructureFieldDef(TRestructureFieldDefs* owner, const std::string& name,
                                           platform::TFieldType dataType, std::uint16_t size,
                                           bool required, const std::string& defaultValue,
                                           const std::string& minimum, const std::string& maximum,
                                           const std::string& description, int fieldNo)
    : owner_(owner), name_(name), dataType_(dataType), required_(required), size_(size),
      fieldNo_(fieldNo), default_(defaultValue), minimum_(minimum), maximum_(maximum),
      description_(description) {
    // An ftString of size 0 is refused, an ftBCD of size 0 passes, and an ftInteger of size 4 is
    // refused, because a type without a declared size takes only 0. Raising from the constructor
    // means that no definition with an unfit size ever exists.
    const bool fits = HasDeclaredSize(dataType)    ? size >= 1 && size <= kMaxDeclaredSize
                      : dataType == platform::ftBCD ? size <= 8
                                                    : size == 0;
    if (!fits) platform::DatabaseError(platform::SInvalidFieldSize);
}

// The list keeps ownership of the definition it returns. The pointer stays valid until that
// definition is deleted or the list is cleared or destroyed.
TRestructureFieldDef* TRestructureFieldDefs::Items(int index) const {
    if (index < 0 || index >= Count())
        ListIndexError(index);
    return items_[static_cast<std::size_t>(index)].get();
}

void TRestructureFieldDefs::CheckName(const std::string& name) const {
    if (name.empty()) platform::DatabaseError(platform::SFieldNameMissing);
    if (IndexOf(name) >= 0) platform::DatabaseErrorFmt(platform::SDuplicateFieldName, {name});
}

TRestructureFieldDef* TRestructureFieldDefs::Add(const std::string& name,
                                                 platform::TFieldType dataType,
                                                 std::uint16_t size, bool required,
                                                 const std::string& defaultValue,
                                                 const std::string& minimum,
                                                 const std::string& maximum,
                                                 const std::string& description, int fieldNo) {
    return Insert(Count(), name, dataType, size, required, defaultValue, minimum, maximum,
                  description, fieldNo);
}

TRestructureFieldDef* TRestructureFieldDefs::Insert(int index, const std::string& name,
                                                    platform::TFieldType dataType,
                                                    std::uint16_t size, bool required,
                                                    const std::string& defaultValue,
                                                    const std::string& minimum,
                                                    const std::string& maximum,
                                                    const std::string& description, int fieldNo) {
    CheckName(name);
    // An index equal to Count() is accepted here and appends, which is what Add relies on. With 3
    // definitions Insert takes 0 to 3, while Items takes 0 to 2.
    if (index < 0 || index > Count())
        ListIndexError(index);
    auto def = std::make_unique<TRestructureFieldDef>(this, name, dataType, size, required,
                                                      defaultValue, minimum, maximum, description,
                                                      fieldNo);
    // Taken before the move, which leaves def empty. The pointer survives later insertions,
    // because a growing vector moves the unique_ptrs and not the definitions they own.
    TRestructureFieldDef* added = def.get();
    items_.insert(items_.begin() + index, std::move(def));
    return added;
}

void TRestructureFieldDefs::Delete(int index) {
    // Called only for its bounds check, which raises before erase could be given an iterator
    // outside the vector.
    Items(index);
    items_.erase(items_.begin() + index);
}

// Definitions are popped one at a time because vector::clear does not promise an order of
// destruction.
void TRestructureFieldDefs::Clear() noexcept {
    while (!items_.empty()) items_.pop_back();
}

// Both names are upper-cased before they are compared, so "Price" and "PRICE" are the same field.
// The scan is linear and converts each stored name again on every call.
int TRestructureFieldDefs::IndexOf(const std::string& name) const {
    const std::string wanted = platform::AnsiUpperCase(name);
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (platform::AnsiUpperCase(items_[i]->Name()) == wanted) return static_cast<int>(i);
    return -1;
}

TRestructureFieldDef* TRestructureFieldDefs::Find(const std::string& name) const {
    const int index = IndexOf(name);
    if (index < 0) platform::DatabaseErrorFmt(platform::SFieldNotFound, {name});
    return items_[static_cast<std::size_t>(index)].get();
}

void EngineFieldType(platform::TFieldType dataType, std::uint8_t& engineType,
                     std::uint8_t& subType) noexcept {
    using namespace platform;
    // Cleared first, so the cases below that set no subtype give 0 and nothing of the caller's
    // earlier value remains. For example, ftFloat and ftCurrency share the engine type Float and
    // differ only in the subtype.
    subType = 0;
    switch (dataType) {
        case ftString: engineType = FieldType::String; break;
        case ftSmallint: engineType = FieldType::SmallInt; break;
        case ftInteger: engineType = FieldType::Integer; break;
        case ftWord: engineType = FieldType::Word; break;
        case ftBoolean: engineType = FieldType::Boolean; break;
        case ftFloat: engineType = FieldType::Float; break;
        case ftCurrency: engineType = FieldType::Float; subType = FieldSubType::Currency; break;
        case ftBCD: engineType = FieldType::BCD; break;
        case ftDate: engineType = FieldType::Date; break;
        case ftTime: engineType = FieldType::Time; break;
        case ftDateTime: engineType = FieldType::TimeStamp; break;
        case ftBytes: engineType = FieldType::Bytes; break;
        case ftVarBytes: engineType = FieldType::VarBytes; break;
        case ftAutoInc: engineType = FieldType::Integer; subType = FieldSubType::AutoIncrement; break;
        case ftBlob: engineType = FieldType::Blob; subType = FieldSubType::Binary; break;
        case ftMemo: engineType = FieldType::Blob; subType = FieldSubType::Memo; break;
        case ftGraphic: engineType = FieldType::Blob; subType = FieldSubType::Graphic; break;
        case ftFmtMemo: engineType = FieldType::Blob; subType = FieldSubType::FormattedMemo; break;
        // Both OLE types become a Blob that keeps subtype 0, unlike the other blob types.
        case ftParadoxOle:
        case ftDBaseOle: engineType = FieldType::Blob; break;
        case ftTypedBinary: engineType = FieldType::Blob; subType = FieldSubType::TypedBinary; break;
        // A field type with no engine counterpart is reported as type 0, not as an error.
        default: engineType = 0; break;
    }
}

TFieldDef MakeStoredFieldDef(const std::string& name, platform::TFieldType dataType,
                             std::uint16_t size, bool required, int fieldNo,
                             const std::string& description, const std::string& minimum,
                             const std::string& maximum, const std::string& defaultValue) {
    TFieldDef def;
    def.SetFieldNo(static_cast<std::uint16_t>(fieldNo));
    def.SetName(name);
    std::uint8_t type = 0;
    std::uint8_t subType = 0;
    EngineFieldType(dataType, type, subType);
    def.SetFieldType(type);
    def.SetSubType(subType);
    // The stored size is passed as one byte, so a larger value is capped first: 300 becomes 255,
    // where a bare cast would turn it into 44. For types with neither a declared size nor a scale,
    // the size argument is ignored.
    if (HasDeclaredSize(dataType)) def.SetSize(static_cast<std::uint8_t>(std::min<std::uint16_t>(size, 255)));
    // For BCD the same argument means the scale and goes to SetScale; the stored size is left as
    // the new TFieldDef has it.
    if (dataType == platform::ftBCD) def.SetScale(static_cast<std::uint8_t>(std::min<std::uint16_t>(size, 255)));
    def.SetRequired(required);
    def.SetDescription(description);
    def.SetMinValue(minimum);
    def.SetMaxValue(maximum);
    def.SetDefaultValue(defaultValue);
    return def;
}

}  // namespace engine
