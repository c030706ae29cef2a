// TKeyBuilder: the index keys of a record. The index file stores and compares keys byte by byte;
// the bytes themselves are made here, from the stored definitions, in the sortable forms of
// KeyEncoding.h.

#include "engine/datafile/KeyBuilder.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string_view>

#include "engine/base/EngineError.h"
#include "engine/base/LittleEndian.h"
#include "engine/datafile/TableFields.h"
#include "engine/files/FileHandler.h"
#include "engine/files/IndexFormat.h"
#include "engine/files/KeyEncoding.h"
#include "engine/files/TableFileLinks.h"

namespace engine {
namespace {

// N comes from the array an encoder returns, so the number of bytes copied follows the encoding
// and no caller passes a length; dest must have room for N bytes.
template <std::size_t N>
void Put(std::uint8_t* dest, const std::array<std::uint8_t, N>& bytes) {
    std::memcpy(dest, bytes.data(), N);
}

}  // namespace

void TKeyBuilder::Fail(std::uint16_t code) const { RaiseEngineError(code, file_.FileName()); }

// The status byte leads, so a byte-by-byte comparison settles on it before the ID. BuildKey
// answers kRecordIdKeySize for this layout.
void TKeyBuilder::BuildRecordIDKey(const std::uint8_t* record, std::uint8_t* key) noexcept {
    key[0] = record[RecordLayout::Status];
    Put(key + 1, EncodeIntegerKey(ReadI32(record + RecordLayout::RecordID)));
}

// Works out both sizes from the definition and hands over to the overload below. A string inverts
// at most its declared size: with declared size 10 and physical size 11, a descending key inverts
// the flag and 10 text bytes and leaves the eleventh value byte as encoded.
void TKeyBuilder::EncodeKeyValue(const TFieldDef& definition, const std::uint8_t* value,
                               std::uint8_t* keyFlag, bool caseInsensitive,
                               bool descending) const {
    const std::size_t size = definition.PhysicalSize();
    const std::size_t invertSize =
        definition.FieldType() == FieldType::String ? std::min<std::size_t>(definition.Size(), size) : size;
    EncodeKeyValue(definition.FieldType(), size, invertSize, value, keyFlag, caseInsensitive, descending);
}

// Encodes behind the flag without touching it until the final inversion, so the flag must be in
// place before the call. The numeric types read a fixed width given by their case; strings and the
// default case go by size.
void TKeyBuilder::EncodeKeyValue(std::uint8_t fieldType, std::size_t size, std::size_t invertSize,
                               const std::uint8_t* value, std::uint8_t* keyFlag, bool caseInsensitive,
                               bool descending) const {
    std::uint8_t* out = keyFlag + 1;
    switch (fieldType) {
    case FieldType::String:
        // The text ends at its terminator; what an earlier, longer value left behind it is no
        // part of the value.
        MapStringKey(std::string_view(reinterpret_cast<const char*>(value), size), out, size,
                     header_.LocaleLanguage(), header_.LocaleSort(), caseInsensitive);
        break;
    case FieldType::Date:
    case FieldType::Integer:
    case FieldType::Time:
        Put(out, EncodeIntegerKey(ReadI32(value)));
        break;
    case FieldType::SmallInt:
        Put(out, EncodeSmallIntKey(ReadI16(value)));
        break;
    case FieldType::Boolean:
    case FieldType::Word:
        Put(out, EncodeWordKey(ReadU16(value)));
        break;
    case FieldType::Float:
    case FieldType::TimeStamp:
        Put(out, EncodeDoubleKey(ReadF64(value)));
        break;
    case FieldType::BCD:
        Put(out, EncodeInt64Key(ReadI64(value)));
        break;
    // A type without a case of its own keeps its stored bytes, so its keys sort by plain byte
    // value.
    default:
        std::memcpy(out, value, size);
        break;
    }
    // The flag is inverted along with the value, which also reverses where nulls sort: flag 0
    // becomes 255 and flag 1 becomes 254, so in a descending field nulls come after the values.
    if (descending) InvertBytes(keyFlag, 1 + invertSize);
}

// Rebuilds the list of indexes in use, the definitions and the in-use marks together, so the three
// agree with one another. Without an index file the version counts as 0 and the loop does not run,
// which leaves every index marked as not in use.
void TKeyBuilder::RefreshIndexDefinitions() const {
    const std::uint64_t version = index_ ? index_->DefinitionsVersion() : 0;
    if (version != 0 && version == definitionsVersion_) return;
    maintainedIndexes_.clear();
    // Both vectors get an entry for each number below kRecordIdIndex, in use or not, so
    // IndexDefinition can subscript them by index number.
    indexDefinitions_.assign(kRecordIdIndex, TIndexDef());
    indexInUse_.assign(kRecordIdIndex, false);
    for (int n = 0; n < kRecordIdIndex && index_; ++n) {
        if (!index_->GetIndexDef(n, indexDefinitions_[static_cast<std::size_t>(n)])) continue;
        indexInUse_[static_cast<std::size_t>(n)] = true;
        // Numbers are added in ascending order, so the primary index, when there is one, comes
        // first.
        maintainedIndexes_.push_back(n);
    }
    // Recorded after the loop: if reading a definition throws, the old version stays and the next
    // call at the new version reads again.
    definitionsVersion_ = version;
    // Layouts carry the descending flags and field choice of the old definitions and would encode
    // keys wrongly under the new ones.
    ForgetLayouts();
}

const std::vector<int>& TKeyBuilder::MaintainedIndexes() const {
    RefreshIndexDefinitions();
    return maintainedIndexes_;
}

// REQUIRES an index file: index_ is used unchecked. The callers here have obtained index from
// IndexDefinition, which answers null without one.
const TKeyBuilder::TKeyLayout* TKeyBuilder::KeyLayout(int indexNo, const TIndexDef& index) const {
    return KeyLayout(indexNo, index, index_->DefinitionsVersion());
}

const TKeyBuilder::TKeyLayout* TKeyBuilder::KeyLayout(int indexNo, const TIndexDef& index, std::uint64_t version) const {
    // Definitions read without a version may change between two calls: nothing is kept.
    if (version == 0 || indexNo < 0 || indexNo >= kRecordIdIndex) return nullptr;
    if (layouts_.empty()) layouts_.resize(kRecordIdIndex);
    TKeyLayout& layout = layouts_[static_cast<std::size_t>(indexNo)];
    // Known without Usable remembers a refusal, so an index that cannot have a layout is not
    // examined again for each key.
    if (layout.Known) return layout.Usable ? &layout : nullptr;
    // Parts are gathered locally and moved into the layout once all fields are accepted, so an
    // early return leaves no half-filled layout behind.
    std::vector<TKeyPart> parts;
    parts.reserve(index.KeyFieldCount);
    for (std::size_t i = 0; i < index.KeyFieldCount; ++i) {
        // A field number without a definition is left to the building from the definitions,
        // which raises its error at the field where it meets it.
        const std::optional<std::size_t> at = fields_.Find(kStoredFieldDefs, index.FieldNumbers[i]);
        // Known stays false here, so the layout is tried again at the next call.
        if (!at) return nullptr;
        const TFieldDef* field = &fields_.Set(kStoredFieldDefs)[*at];
        // The size limit matters to BuildKey, which encodes a null value from a zero buffer of
        // kMaxFieldValueSize bytes.
        if (field->FieldType() == FieldType::Blob || field->PhysicalSize() > kMaxFieldValueSize) {
            layout.Known = true;
            return nullptr;
        }
        TKeyPart part;
        part.AutoIncrement = field->IsAutoIncrement();
        // An auto-increment field is addressed at its value, other fields at the flag byte in
        // front of the value. Whoever reads through Offset must add 1 for the latter.
        part.Offset = part.AutoIncrement ? kAutoIncrementOffset : field->Offset();
        part.Type = field->FieldType();
        part.Size = field->PhysicalSize();
        // The same rule as in the EncodeKeyValue overload that takes a definition; the two must
        // agree, or keys built with and without a layout would differ.
        part.InvertSize = part.Type == FieldType::String ? std::min(field->Size(), part.Size) : part.Size;
        part.Descending = index.FieldDescending[i] && !index.Descending;
        parts.push_back(part);
    }
    layout.Parts = std::move(parts);
    layout.Known = layout.Usable = true;
    return &layout;
}

const TIndexDef* TKeyBuilder::IndexDefinition(int indexNo) const {
    if (!index_) return nullptr;
    return IndexDefinition(indexNo, index_->DefinitionsVersion());
}

// The answer points into a member: askedDefinition_, which the next question at version 0
// overwrites, or the cached definitions, which a refresh replaces.
const TIndexDef* TKeyBuilder::IndexDefinition(int indexNo, std::uint64_t version) const {
    if (!index_ || indexNo < 0 || indexNo >= kRecordIdIndex) return nullptr;
    if (version == 0) {
        // An index file that cannot tell when its definitions change is asked every time.
        return index_->GetIndexDef(indexNo, askedDefinition_) ? &askedDefinition_ : nullptr;
    }
    // Every key of every insert asks: the definitions are read again only when they changed.
    if (version != definitionsVersion_) RefreshIndexDefinitions();
    // definitionsVersion_ starts at 0, so the first non-zero version has been through a refresh
    // and both vectors are filled by now.
    const auto n = static_cast<std::size_t>(indexNo);
    return indexInUse_[n] ? &indexDefinitions_[n] : nullptr;
}

// Lays the parts end to end, from the layout if there is one and otherwise field by field from the
// definitions. For a secondary index that is not unique, with fields of physical size 4 and 2, the
// parts start at 0 and 5 and the record ID at 8, so the key size must be at least 12.
std::uint16_t TKeyBuilder::BuildKey(const std::uint8_t* record, std::uint8_t* key, int indexNo) const {
    if (!index_ || !file_.IsOpen()) return 0;
    if (indexNo == kRecordIdIndex) {
        BuildRecordIDKey(record, key);
        return kRecordIdKeySize;
    }
    const TIndexDef* found = IndexDefinition(indexNo);
    if (found == nullptr) return 0;
    const TIndexDef& index = *found;
    // Bytes that no part fills must be the same in all keys, since keys are compared over their
    // bytes.
    std::fill_n(key, index.KeySize, std::uint8_t{0});
    std::size_t at = 0;
    if (const TKeyLayout* layout = KeyLayout(indexNo, index)) {
        // A null value is encoded from zero bytes.
        static constexpr std::uint8_t kZeros[kMaxFieldValueSize] = {};
        for (const TKeyPart& part : layout->Parts) {
            // Checked before the part is written, so nothing goes past KeySize; when it raises,
            // key already holds the earlier parts.
            if (at + 1 + part.Size > index.KeySize) Fail(kErrIndexBuffersCorrupt);
            const bool isNull = !part.AutoIncrement && record[part.Offset] == 0;
            const std::uint8_t* value =
                isNull ? kZeros : record + part.Offset + (part.AutoIncrement ? 0 : 1);
            // Set before encoding, because a descending part inverts this byte too.
            key[at] = isNull ? 0 : 1;
            EncodeKeyValue(part.Type, part.Size, part.InvertSize, value, key + at, index.CaseInsensitive,
                           part.Descending);
            at += 1 + part.Size;
        }
    } else {
        // This route reads through GetField, which also tells whether the field is null, and must
        // give the bytes the layout route would.
        for (std::size_t i = 0; i < index.KeyFieldCount; ++i) {
            const TFieldDef& field = fields_.Field(kStoredFieldDefs, index.FieldNumbers[i]);
            const std::size_t size = field.PhysicalSize();
            // An index whose key size does not hold its fields (a damaged index header) must not
            // lead a key past its buffer.
            if (at + 1 + size > index.KeySize) Fail(kErrIndexBuffersCorrupt);
            std::uint8_t value[kMaxFieldValueSize];
            const bool isNull = fields_.GetField(kStoredFieldDefs, index.FieldNumbers[i], record, value);
            if (isNull) std::fill_n(value, sizeof value, std::uint8_t{0});
            key[at] = isNull ? 0 : 1;
            EncodeKeyValue(field, value, key + at, index.CaseInsensitive,
                           index.FieldDescending[i] && !index.Descending);
            at += 1 + size;
        }
    }
    // The ID is written after the fields and outside any inversion, so it ascends even behind
    // descending fields.
    if (indexNo != 0 && !index.Unique) {
        if (at + 4 > index.KeySize) Fail(kErrIndexBuffersCorrupt);
        Put(key + at, EncodeIntegerKey(ReadI32(record + RecordLayout::RecordID)));
    }
    return index.KeySize;
}

// Compares stored bytes without encoding them. Two strings that differ just in what lies behind
// their terminators count as different here although their keys are equal, which is why false
// proves nothing.
bool TKeyBuilder::KeyFieldsAlike(const std::uint8_t* a, const std::uint8_t* b, int indexNo,
                                 std::size_t storedSize) const {
    const TIndexDef* index = IndexDefinition(indexNo);
    if (index == nullptr) return false;
    if (const TKeyLayout* layout = KeyLayout(indexNo, *index)) {
        for (const TKeyPart& part : layout->Parts) {
            // An auto-increment field has no flag byte, so its 4 value bytes are compared; other
            // fields include the flag, so null against a value counts as a difference.
            const std::size_t size = part.AutoIncrement ? 4 : 1 + part.Size;
            // The end is tested first, so a field reaching beyond the stored bytes answers false
            // without being read.
            if (part.Offset + size > storedSize || std::memcmp(a + part.Offset, b + part.Offset, size) != 0)
                return false;
        }
        return true;
    }
    for (std::size_t i = 0; i < index->KeyFieldCount; ++i) {
        const TFieldDef& field = fields_.Field(kStoredFieldDefs, index->FieldNumbers[i]);
        if (field.FieldType() == FieldType::Blob) return false;
        const std::size_t at = field.IsAutoIncrement() ? kAutoIncrementOffset : field.Offset();
        const std::size_t size = field.IsAutoIncrement() ? 4 : 1 + field.PhysicalSize();
        if (at + size > storedSize || std::memcmp(a + at, b + at, size) != 0) return false;
    }
    return true;
}

// Walks two positions at once: at is the part's place in the key, first and end are the field's
// place in the record. When false is returned, patches may already hold some entries and must not
// be used.
bool TKeyBuilder::PlanKeyPatches(std::size_t from, std::size_t to, std::vector<TKeyPatch>& patches) const {
    patches.clear();
    // The loop runs over a member list. IndexDefinition leaves that list alone while the version
    // stands, and at version 0 it fills askedDefinition_ instead.
    for (int n : MaintainedIndexes()) {
        const TIndexDef* index = IndexDefinition(n);
        if (index == nullptr) continue;
        TKeyPatch patch;
        patch.Index = n;
        patch.KeySize = index->KeySize;
        patch.Checked = n == 0 || index->Unique;
        // The parts follow each other as BuildKey lays them out: a flag byte and the value.
        std::size_t at = 0;
        for (std::size_t i = 0; i < index->KeyFieldCount; ++i) {
            const TFieldDef& field = fields_.Field(kStoredFieldDefs, index->FieldNumbers[i]);
            const std::size_t part = 1 + field.PhysicalSize();
            const std::size_t first = field.IsAutoIncrement() ? kAutoIncrementOffset : field.Offset();
            const std::size_t end = first + (field.IsAutoIncrement() ? 4 : part);
            // Tested before the overlap, so a blob key field refuses the plan even when it lies
            // outside the range.
            if (field.FieldType() == FieldType::Blob) return false;
            if (end > from && first < to) {
                // A field whose flag is at 20 with physical size 4 spans [20, 25). The range [20,
                // 25) gives a patch; [20, 22) overlaps it without covering it and refuses the
                // plan.
                if (first != from || end != to || field.IsAutoIncrement()) return false;
                patch.Parts.emplace_back(static_cast<std::uint16_t>(at), static_cast<std::uint16_t>(part));
            }
            // Advances for fields outside the range too, since they take up room in the key.
            at += part;
        }
        if (!patch.Parts.empty()) patches.push_back(std::move(patch));
    }
    return true;
}

// Copies flag and value as they stand in NewKey, inversion included, and leaves the other bytes of
// key, such as a record ID at its end, alone. While NewKey is empty nothing is copied.
void TKeyPatch::Patch(std::uint8_t* key) const {
    for (const auto& [at, length] : Parts)
        if (at + length <= NewKey.size()) std::memcpy(key + at, NewKey.data() + at, length);
}

// Tries the remembered leading key first, then the layout, then the definition. The value is taken
// as not null, so the flag is 1, and the bytes behind the first part stay zero.
std::uint16_t TKeyBuilder::BuildLeadingKey(const std::uint8_t* value, std::uint8_t* key) const {
    if (!index_ || !file_.IsOpen() || index_->PhysicalOrder()) return 0;
    const int indexNo = index_->SelectedIndex();
    if (indexNo == kRecordIdIndex) return 0;
    // A walk over found rows builds one such key per row: the definitions' version is asked
    // once for the definition and the layout both.
    const std::uint64_t version = index_->DefinitionsVersion();
    // The same index at the same version as the key before: its size and first part as then.
    if (version != 0 && leadingKey_.Index == indexNo && leadingKey_.Version == version) {
        // The part was checked against KeySize before it was remembered, so no check is repeated
        // here.
        const TKeyPart& part = leadingKey_.Part;
        std::memset(key, 0, leadingKey_.KeySize);
        key[0] = 1;
        // A shortcut for ascending integers that gives the same bytes as EncodeKeyValue; a
        // descending one needs the inversion done there.
        if (part.Type == FieldType::Integer && !part.Descending)
            Put(key + 1, EncodeIntegerKey(ReadI32(value)));
        else
            EncodeKeyValue(part.Type, part.Size, part.InvertSize, value, key, leadingKey_.CaseInsensitive, part.Descending);
        return leadingKey_.KeySize;
    }
    const TIndexDef* found = IndexDefinition(indexNo, version);
    // An index without key fields must stop here, because both routes below take its first field.
    if (found == nullptr || found->KeyFieldCount == 0) return 0;
    const TIndexDef& index = *found;
    // The field's place and encoding come from the index's key layout where it has one, and
    // the value is encoded where it lies.
    if (const TKeyLayout* layout = KeyLayout(indexNo, index, version)) {
        const TKeyPart& part = layout->Parts.front();
        if (1u + part.Size > index.KeySize) Fail(kErrIndexBuffersCorrupt);
        std::fill_n(key, index.KeySize, std::uint8_t{0});
        key[0] = 1;
        EncodeKeyValue(part.Type, part.Size, part.InvertSize, value, key, index.CaseInsensitive, part.Descending);
        // Remembered last, after the size check has passed. ForgetLayouts drops it together with
        // the layouts.
        leadingKey_ = {indexNo, version, index.KeySize, index.CaseInsensitive, part};
        return index.KeySize;
    }
    const TFieldDef& field = fields_.Field(kStoredFieldDefs, index.FieldNumbers[0]);
    if (1u + field.PhysicalSize() > index.KeySize) Fail(kErrIndexBuffersCorrupt);
    std::fill_n(key, index.KeySize, std::uint8_t{0});
    std::uint8_t padded[kMaxFieldValueSize] = {};
    std::copy_n(value, field.PhysicalSize(), padded);
    key[0] = 1;
    EncodeKeyValue(field, padded, key, index.CaseInsensitive, index.FieldDescending[0] && !index.Descending);
    return index.KeySize;
}

}  // namespace engine
