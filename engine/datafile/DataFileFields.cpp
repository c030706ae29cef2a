// TDataFile: field definitions and field values of records.

#include "engine/base/EngineError.h"
#include "engine/datafile/DataFile.h"
#include "engine/datafile/values/FieldValue.h"
#include "platform/core/CodePage.h"
#include "platform/core/text/SysUtils.h"

namespace engine {

// Resolves field numbers and names to definitions in the stored or working set, and moves field
// values in and out of raw record buffers. Reads, writes, defaults and checks of values each go to
// a free function, together with the context built by ValueContext, which carries the file name,
// locale and blob file.
const std::vector<TFieldDef>& TDataFile::DefinitionSet(int set) const {
    return set == kStoredFieldDefs ? storedDefs_ : workingDefs_;
}

std::optional<std::size_t> TDataFile::FindFieldIndex(int set, int fieldNo) const noexcept {
    const std::vector<TFieldDef>& defs = DefinitionSet(set);
    // DefinitionSet answers every value but kStoredFieldDefs with the working set, so without this
    // test an unknown set would find fields there.
    if (set == kStoredFieldDefs || set == kWorkingFieldDefs) {
        // While restructuring, the number is searched for, as it need not match the position.
        // Otherwise the position follows from it: field 3 is at index 2, and 0 or a number past
        // the end finds nothing.
        if (restructuring_) {
            for (std::size_t i = 0; i < defs.size(); ++i)
                if (defs[i].FieldNo() == fieldNo) return i;
        } else if (fieldNo >= 1 && static_cast<std::size_t>(fieldNo) <= defs.size()) {
            return static_cast<std::size_t>(fieldNo - 1);
        }
    }
    return std::nullopt;
}

std::size_t TDataFile::FieldIndex(int set, int fieldNo) const {
    if (const std::optional<std::size_t> index = FindFieldIndex(set, fieldNo)) return *index;
    RaiseEngineError(kErrInvalidField, FileName(), platform::IntToStr(fieldNo));
}

void TDataFile::GetFieldDef(int set, int fieldNo, TFieldDef& definition) const {
    definition = FieldDef(set, fieldNo);
}

void TDataFile::GetFieldDefByName(int set, const std::string& name,
                                  TFieldDef& definition) const {
    const std::string wanted = platform::AnsiUpperCase(name);
    for (const TFieldDef& def : DefinitionSet(set)) {
        // Case is ignored, and the first match wins.
        if (platform::AnsiUpperCase(def.Name()) == wanted) {
            definition = def;
            return;
        }
    }
    RaiseEngineError(kErrInvalidField, FileName(), name);
}

TFieldValueContext TDataFile::ValueContext() const {
    TFieldValueContext context;
    context.FileName = FileName();
    context.LocaleLanguage = header_.LocaleLanguage();
    context.LocaleSort = header_.LocaleSort();
    // A borrowed pointer, null without a blob file; the context must not outlive blobFile_.
    context.Blobs = blobFile_.get();
    return context;
}

bool TDataFile::GetField(int set, int fieldNo, const std::uint8_t* record, void* dest) const {
    return GetFieldValue(FieldDef(set, fieldNo), record, dest, ValueContext());
}

void TDataFile::PutField(int set, int fieldNo, std::uint8_t* record, const void* source,
                         bool force) {
    const TFieldDef& def = FieldDef(set, fieldNo);
    // Without force, a write to a field that is not stored is dropped silently, with no error.
    if (def.NotStored() && !force) return;
    PutFieldValue(def, record, source, ValueContext());
}

void TDataFile::InitRecord(std::uint8_t* record) const {
    if (hasDefaults_) {
        InitRecordValues(workingDefs_, record, GetRecordSize(), ValueContext());
    } else {
        std::fill_n(record, GetRecordSize(), std::uint8_t{0});
    }
}

void TDataFile::ValidateRecord(const std::uint8_t* record) const {
    if (hasValidity_) ValidateRecordValues(storedDefs_, record, ValueContext());
}

void TDataFile::ValidateTableDef(TTableDefinition& definition, bool assignOffsets) const {
    // The qualifier is needed: inside the class the plain name finds this two-argument member
    // first.
    engine::ValidateTableDef(definition, assignOffsets, FileName());
}

}  // namespace engine
