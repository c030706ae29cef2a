// TTableFields: the definition sets, the definitions block and the field routines.

#include "engine/datafile/TableFields.h"

#include <algorithm>

#include "engine/base/EngineError.h"
#include "engine/base/Scrambler.h"
#include "engine/datafile/PositionedTransfers.h"
#include "engine/files/FileHandler.h"
#include "platform/core/CodePage.h"
#include "platform/core/text/SysUtils.h"

namespace engine {

// Maps field numbers to definitions, moves the definitions between the file's block and memory,
// and passes them with a fresh value context to the value routines. Opening needs Read before
// Load: Read fills the stored set alone, and Load copies it to the working set and works out the
// two flags that let InitRecord and ValidateRecord take their short paths. Number lookups that
// Field cannot answer at once come through Find, which knows no field in a set other than the two
// named ones.
std::optional<std::size_t> TTableFields::Find(int set, int fieldNo) const noexcept {
    const std::vector<TFieldDef>& defs = Set(set);
    if (set == kStoredFieldDefs || set == kWorkingFieldDefs) {
        if (restructuring_) {
            for (std::size_t i = 0; i < defs.size(); ++i)
                if (defs[i].FieldNo() == fieldNo) return i;
        } else if (fieldNo >= 1 && static_cast<std::size_t>(fieldNo) <= defs.size()) {
            return static_cast<std::size_t>(fieldNo - 1);
        }
    }
    return std::nullopt;
}

std::size_t TTableFields::IndexOf(int set, int fieldNo) const {
    if (const std::optional<std::size_t> index = Find(set, fieldNo)) return *index;
    RaiseEngineError(kErrInvalidField, file_.FileName(), platform::IntToStr(fieldNo));
}

const TFieldDef& TTableFields::FieldByName(int set, const std::string& name) const {
    const std::string wanted = platform::AnsiUpperCase(name);
    for (const TFieldDef& def : Set(set))
        if (platform::AnsiUpperCase(def.Name()) == wanted) return def;
    // The error carries the name as the caller spelt it, not the upper-cased copy.
    RaiseEngineError(kErrInvalidField, file_.FileName(), name);
}

void TTableFields::Read() {
    const std::size_t count = header_.FieldCount();
    std::vector<std::uint8_t> block(count * kFieldDefSize);
    // Read before stored_ is touched, so a short read raises with the old definitions still in
    // place.
    ReadFileAt(file_, DefinitionsOffset(), block.data(), block.size(), kErrFileHeader);
    // The scrambling runs across definition borders, so the block is unscrambled whole before it
    // is cut up; definition 3 then starts at 2 * kFieldDefSize.
    if (header_.Encrypted()) UnscrambleBuffer(block.data(), block.size(), RecordSeedPair);
    stored_.assign(count, TFieldDef());
    for (std::size_t i = 0; i < count; ++i)
        std::copy_n(block.data() + i * kFieldDefSize, kFieldDefSize, stored_[i].Bytes());
}

void TTableFields::Write() {
    std::vector<std::uint8_t> block(stored_.size() * kFieldDefSize);
    for (std::size_t i = 0; i < stored_.size(); ++i)
        std::copy_n(stored_[i].Bytes(), kFieldDefSize, block.data() + i * kFieldDefSize);
    // Only the copy in block is scrambled; stored_ stays readable for lookups after the write.
    if (header_.Encrypted()) ScrambleBuffer(block.data(), block.size(), RecordSeedPair);
    WriteFileAt(file_, DefinitionsOffset(), block.data(), block.size());
}

void TTableFields::Load() {
    // Both flags start over, since the loop can only turn them on.
    hasValidity_ = hasDefaults_ = false;
    for (const TFieldDef& def : stored_) {
        hasValidity_ |= def.Required() || !def.MinValue().empty() || !def.MaxValue().empty();
        hasDefaults_ |= !def.DefaultValue().empty();
    }
    working_ = stored_;
}

void TTableFields::Clear() noexcept {
    stored_.clear();
    working_.clear();
}

TFieldValueContext TTableFields::ValueContext() const noexcept {
    TFieldValueContext context;
    context.FileName = file_.FileName();
    context.LocaleLanguage = header_.LocaleLanguage();
    context.LocaleSort = header_.LocaleSort();
    context.Blobs = blobs_;
    return context;
}

void TTableFields::PutField(int set, int fieldNo, std::uint8_t* record, const void* source, bool force) {
    const TFieldDef& def = Field(set, fieldNo);
    // Field has already raised for an invalid number, even when the value would then be skipped
    // here.
    if (def.NotStored() && !force) return;
    PutFieldValue(def, record, source, ValueContext());
}

void TTableFields::InitRecord(std::uint8_t* record, std::size_t recordSize) const {
    if (hasDefaults_)
        InitRecordValues(working_, record, recordSize, ValueContext());
    else
        std::fill_n(record, recordSize, std::uint8_t{0});
}

void TTableFields::ValidateRecord(const std::uint8_t* record) const {
    if (hasValidity_) ValidateRecordValues(stored_, record, ValueContext());
}

}  // namespace engine
