/*
 * Checks a table definition and rewrites it in place into the form that is written to files.
 * Settings of the whole table come first, then the fields, then the indexes, because the index
 * pass finds fields by number and adds up the physical sizes the field pass has just computed. The
 * first failing check raises and ends the run. Turning field numbers into positions is a separate
 * step for a definition that has passed.
 */
#include "engine/datafile/TableDefinition.h"

#include <set>

#include "engine/base/EngineError.h"
#include "engine/datafile/values/FieldValue.h"
#include "platform/core/CodePage.h"
#include "platform/core/text/Locale.h"
#include "platform/core/text/SysUtils.h"

namespace engine {
namespace {

// A field's value text fields must read as values of its type.
bool HasValidValueTexts(const TFieldDef& def) {
    return IsValidValueText(def.FieldType(), def.DefaultValue()) &&
           IsValidValueText(def.FieldType(), def.MinValue()) &&
           IsValidValueText(def.FieldType(), def.MaxValue());
}

// Only these types keep the size the definition gives; for the others ValidateFields resets it to
// 0 before the physical size is computed.
bool HasDeclaredSize(std::uint8_t type) {
    return type == FieldType::String || type == FieldType::Bytes || type == FieldType::VarBytes;
}

// A name that is blank after trimming fails here, before its first character is read. The unsigned
// cast keeps bytes above 127 from turning negative.
bool BeginsWithLetter(const std::string& name) {
    return !name.empty() &&
           platform::IsCharAlpha(static_cast<char>(platform::AnsiUpperChar(
               static_cast<unsigned char>(name[0]))));
}

void ValidateFields(TTableDefinition& definition, bool assignOffsets,
                    const std::string& fileName) {
    std::set<std::string> names;  // upper case
    std::set<std::uint16_t> numbers;
    for (TFieldDef& def : definition.Fields) {
        std::string name = platform::Trim(def.Name());
        def.SetName(name);  // cuts to 30 characters
        // Read back after the cut, so uniqueness is judged on the kept name: two names that differ
        // only from the 31st character on are duplicates.
        name = def.Name();
        if (!BeginsWithLetter(name) || !names.insert(platform::AnsiUpperCase(name)).second)
            RaiseEngineError(kErrInvalidFieldName, fileName, name);
        const std::uint8_t type = def.FieldType();
        if (!numbers.insert(def.FieldNo()).second || type == 0 || type > FieldType::Last)
            RaiseEngineError(kErrInvalidFieldDefinition, fileName, name);
        if (HasDeclaredSize(type)) {
            if (def.Size() > kMaxDeclaredSize)
                RaiseEngineError(kErrInvalidFieldDefinition, fileName, name);
        } else {
            def.SetSize(0);
        }
        if (!HasValidValueTexts(def)) RaiseEngineError(kErrInvalidValidityCheck, fileName, name);
        if (type != FieldType::BCD) def.SetScale(0);
        // The scale is the last digit of a stored BCD value: a second digit would make every
        // stored value of the field unreadable.
        if (def.Scale() > 9) RaiseEngineError(kErrInvalidFieldDefinition, fileName, name);
        // Must follow the size and scale resets above, and precede the offsets and key sizes,
        // which are built from PhysicalSize.
        def.CalcFieldSize();
        def.CalcFieldScale();
    }
    if (!assignOffsets) return;
    // Stored fields are laid out from FirstField, and not-stored ones start where the stored part
    // ends. With stored fields of 4 and 20 bytes, the offsets are 9 and 14, the stored part is 9 +
    // 5 + 21 = 35 bytes, and the first not-stored field begins at 35. The added 1 is each field's
    // flag byte.
    const TRecordSizes sizes = CalcRecordSizes(definition.Fields);
    std::size_t stored = RecordLayout::FirstField;
    std::size_t extra = sizes.Stored;
    for (TFieldDef& def : definition.Fields) {
        if (def.IsAutoIncrement()) {
            def.SetOffset(kAutoIncrementOffset);
        } else if (def.NotStored()) {
            def.SetOffset(static_cast<std::uint16_t>(extra));
            extra += def.PhysicalSize() + 1u;
        } else {
            def.SetOffset(static_cast<std::uint16_t>(stored));
            stored += def.PhysicalSize() + 1u;
        }
    }
}

// The field carrying number, or null. Field numbers are unique once the fields passed.
const TFieldDef* FieldNumbered(const TTableDefinition& definition, std::uint16_t number) {
    for (const TFieldDef& def : definition.Fields)
        if (def.FieldNo() == number) return &def;
    return nullptr;
}

void ValidateIndexes(TTableDefinition& definition, const std::string& fileName) {
    std::set<std::string> names;  // secondary index names, upper case
    for (std::size_t i = 0; i < definition.Indexes.size(); ++i) {
        TIndexDef& index = definition.Indexes[i];
        const bool primary = i == 0;
        if (!primary) {
            index.Name = platform::Trim(index.Name);
            if (!BeginsWithLetter(index.Name))
                RaiseEngineError(kErrInvalidIndexName, fileName, {}, index.Name);
            if (!names.insert(platform::AnsiUpperCase(index.Name)).second)
                RaiseEngineError(kErrIndexExists, fileName, {}, index.Name);
        }
        std::size_t count = 0;
        std::size_t keySize = 0;
        // The list ends at the first 0 or after 16 entries, so {3, 0, 5} is an index on field 3
        // alone.
        for (; count < kMaxKeyFields && index.FieldNumbers[count] != 0; ++count) {
            const std::uint16_t number = index.FieldNumbers[count];
            const TFieldDef* field = FieldNumbered(definition, number);
            if (field == nullptr)
                RaiseEngineError(kErrInvalidIndexField, fileName, platform::IntToStr(int{number}),
                                 primary ? std::string() : index.Name);
            keySize += field->PhysicalSize() + 1u;
        }
        // Without key fields the key size is 0, which fails the test below for every index except
        // a primary one that is allowed to be empty.
        const bool emptyPrimaryAllowed = primary && count == 0 && definition.AllowEmptyPrimaryIndex;
        if (!emptyPrimaryAllowed && (keySize < 1 || keySize > kMaxKeySize))
            RaiseEngineError(kErrInvalidKeySize, fileName, {}, index.Name);
        if (primary) index.Unique = true;
        // Added after the limit was tested, so the fields alone may fill 1034 bytes and the whole
        // key 1038, which is kMaxKeyBytes. Key fields of 4 and 20 bytes give 26, or 30 with the
        // record ID.
        if (!primary && !index.Unique) keySize += 4;  // the record ID ends every key
        index.KeyFieldCount = static_cast<std::uint8_t>(count);
        index.KeySize = static_cast<std::uint16_t>(keySize);
    }
}

}  // namespace

// Run this once per definition: afterwards the entries are positions, and a second run would take
// them for field numbers again.
void KeyFieldsToPositions(TTableDefinition& definition) {
    for (TIndexDef& index : definition.Indexes) {
        for (std::size_t k = 0; k < kMaxKeyFields && index.FieldNumbers[k] != 0; ++k) {
            const TFieldDef* field = FieldNumbered(definition, index.FieldNumbers[k]);
            if (field == nullptr) continue;  // not validated; left for the index file to refuse
            // FieldNumbered returns a pointer into definition.Fields, so the difference is the
            // index from 0. With fields numbered 7 and 3, key field 3 becomes position 2.
            index.FieldNumbers[k] = static_cast<std::uint16_t>(field - definition.Fields.data() + 1);
        }
    }
}

void NumberByPosition(TTableDefinition& definition) {
    // Key fields must be converted while the fields still carry their old numbers; renumbering
    // first would make the look-ups miss or hit the wrong field.
    KeyFieldsToPositions(definition);
    for (std::size_t i = 0; i < definition.Fields.size(); ++i)
        definition.Fields[i].SetFieldNo(static_cast<std::uint16_t>(i + 1));
}

// An auto-increment field adds nothing to the stored part, since its value sits at a fixed offset
// before the first field.
TRecordSizes CalcRecordSizes(const std::vector<TFieldDef>& fields) noexcept {
    TRecordSizes sizes;
    for (const TFieldDef& def : fields) {
        if (def.NotStored()) sizes.Extra += def.PhysicalSize() + 1u;
        else if (!def.IsAutoIncrement()) sizes.Stored += def.PhysicalSize() + 1u;
    }
    return sizes;
}

void ValidateTableDef(TTableDefinition& definition, bool assignOffsets,
                      const std::string& fileName) {
    if (definition.Encrypted) {
        // Spaces around the password do not count towards its length, so one made of spaces alone
        // is refused.
        const std::size_t length = platform::Trim(definition.Password).size();
        if (length < 1 || length > HeaderLayout::PasswordCapacity)
            RaiseEngineError(kErrInvalidPassword, fileName);
    }
    // Language 0 means byte order and needs no installed locale.
    if (definition.LocaleLanguage != 0 &&
        !platform::IsLocaleInstalled(definition.LocaleLanguage, definition.LocaleSort))
        RaiseEngineError(kErrLanguageDriver, fileName);
    if (definition.Fields.size() > kMaxFieldCount) RaiseEngineError(kErrFieldLimits, fileName);
    if (definition.LastIndexNumber > kMaxIndexNumber) RaiseEngineError(kErrIndexLimits, fileName);
    if (definition.BlobBlockSize < 64 || definition.BlobBlockSize > 65535)
        RaiseEngineError(kErrBlobSettings, fileName);
    ValidateFields(definition, assignOffsets, fileName);
    ValidateIndexes(definition, fileName);
}

}  // namespace engine

