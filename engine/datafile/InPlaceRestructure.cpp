// TInPlaceRestructure: which new definitions a table takes where they lie, and that edit.

#include "engine/datafile/InPlaceRestructure.h"

#include <string>
#include <vector>

#include "engine/base/Quietly.h"
#include "engine/base/Scrambler.h"
#include "engine/datafile/KeyBuilder.h"
#include "engine/datafile/PositionedTransfers.h"
#include "engine/datafile/TableDefinition.h"
#include "engine/datafile/TableFields.h"
#include "engine/datafile/TableRebuild.h"
#include "engine/files/DataFileFormat.h"
#include "engine/files/FileHandler.h"
#include "engine/files/IndexFormat.h"
#include "engine/files/TableFileLinks.h"
#include "platform/core/text/SysUtils.h"

namespace engine {
namespace {

bool SameTextIgnoringCase(const std::string& a, const std::string& b) {
    return platform::AnsiUpperCase(a) == platform::AnsiUpperCase(b);
}

// The definitions are equal for the data they hold: everything but the name and description.
bool SameStoredField(const TFieldDef& a, const TFieldDef& b) {
    return a.FieldNo() == b.FieldNo() && a.FieldType() == b.FieldType() &&
           a.SubType() == b.SubType() && a.PhysicalSize() == b.PhysicalSize() &&
           a.PhysicalScale() == b.PhysicalScale() && a.Required() == b.Required() &&
           a.Bytes()[FieldDefLayout::Reserved] == b.Bytes()[FieldDefLayout::Reserved] &&
           SameTextIgnoringCase(a.DefaultValue(), b.DefaultValue()) &&
           SameTextIgnoringCase(a.MinValue(), b.MinValue()) &&
           SameTextIgnoringCase(a.MaxValue(), b.MaxValue()) && a.NotStored() == b.NotStored() &&
           SameTextIgnoringCase(a.Expression(), b.Expression());
}

}  // namespace


bool TInPlaceRestructure::Fits(const TTableDefinition& definition, std::uint32_t blobBlockSize) const {
    if (header_.Encrypted() != definition.Encrypted) return false;
    if (blobBlockSize != definition.BlobBlockSize) return false;
    if (header_.LocaleLanguage() != definition.LocaleLanguage ||
        header_.LocaleSort() != definition.LocaleSort)
        return false;
    if (fields_.Stored().size() != definition.Fields.size()) return false;
    for (std::size_t i = 0; i < fields_.Stored().size(); ++i)
        if (!SameStoredField(fields_.Stored()[i], definition.Fields[i])) return false;

    // The old indexes as the index file holds them; a table without an index file has none.
    const std::vector<std::uint8_t> image =
        index_ != nullptr ? index_->IndexHeaderImage() : std::vector<std::uint8_t>();
    const int oldSecondaries = image.empty() ? 0 : image[kHdrSecondaryCount];
    if (definition.Indexes.empty() ||
        static_cast<int>(definition.Indexes.size()) - 1 != oldSecondaries)
        return false;
    for (std::size_t n = 0; n < definition.Indexes.size(); ++n) {
        const TIndexDef& wanted = definition.Indexes[n];
        TIndexDescriptor old;
        if (!image.empty() && !(n == 0 && image[kHdrNoPrimaryIndex] != 0))
            old = DecodeDescriptor(DescriptorBytes(image.data(), static_cast<int>(n)));
        if (old.FieldCount != wanted.KeyFieldCount) return false;
        if (wanted.KeyFieldCount == 0) continue;  // no primary index, before and after
        // The primary index is unique whatever its definition says.
        const bool wantedUnique = n == 0 || wanted.Unique;
        const bool oldUnique = n == 0 || old.Unique;
        if (old.KeySize != wanted.KeySize || old.Descending != wanted.Descending ||
            old.CaseInsensitive != wanted.CaseInsensitive || oldUnique != wantedUnique)
            return false;
        // The per-field descending flags order the keys as much as the index's own flag does;
        // edited in place they would be lost.
        for (std::size_t k = 0; k < wanted.KeyFieldCount; ++k)
            if (old.FieldNumbers[k] != wanted.FieldNumbers[k] ||
                old.FieldDescending[k] != wanted.FieldDescending[k])
                return false;
    }
    return true;
}

void TInPlaceRestructure::Run(const TTableDefinition& definition) {
    // What the file holds now, to be put back exactly should a write of this pass fail.
    const TDataHeader savedHeader = header_;
    const std::vector<TFieldDef> savedDefs = fields_.Stored();
    // The definitions change in place below, and go back on failure.
    keys_.ForgetLayouts();
    const std::vector<std::uint8_t> savedIndexHeader =
        index_ != nullptr ? index_->IndexHeaderImage() : std::vector<std::uint8_t>();
    bool indexWritten = false;
    bool defsWritten = false;
    try {
        if (index_ != nullptr && !savedIndexHeader.empty()) {
            for (std::size_t n = 0; n < definition.Indexes.size(); ++n)
                index_->UpdateIndexDefinition(static_cast<int>(n), definition.Indexes[n]);
            indexWritten = true;
            index_->WriteIndexHeader();
        }
        for (std::size_t i = 0; i < fields_.Stored().size(); ++i) {
            const TFieldDef& wanted = definition.Fields[i];
            TFieldDef& def = fields_.Stored()[i];
            def.SetFieldNo(wanted.FieldNo());
            def.SetName(wanted.Name());
            def.SetSubType(wanted.SubType());
            def.SetDescription(wanted.Description());
            def.SetRequired(wanted.Required());
            def.SetMinValue(wanted.MinValue());
            def.SetMaxValue(wanted.MaxValue());
            def.SetDefaultValue(wanted.DefaultValue());
        }
        defsWritten = true;
        fields_.Write();
        if (definition.Encrypted) {
            header_.SetRawPassword(Scrambled(
                definition.Password.substr(0, HeaderLayout::PasswordCapacity), TextSeedPair));
            header_.SetRawDescription(Scrambled(
                definition.Description.substr(0, HeaderLayout::DescriptionCapacity),
                TextSeedPair));
        } else {
            header_.SetRawPassword("");
            header_.SetRawDescription(definition.Description);
        }
        header_.SetUserMajorVersion(definition.UserMajorVersion);
        header_.SetUserMinorVersion(definition.UserMinorVersion);
        writeHeader_();
        // The new definitions reach the disk before the restructure counts as done; a failed
        // flush fails it like a failed write.
        file_.Flush();
        if (indexWritten && index_->Handler() != nullptr) index_->Handler()->Flush();
    } catch (...) {
        header_ = savedHeader;
        fields_.Stored() = savedDefs;
        fields_.Working() = savedDefs;
        keys_.ForgetLayouts();
        // Each write back is tried on its own: a failure of one must not keep the others from
        // restoring their part.
        if (indexWritten) Quietly([&] { index_->RestoreIndexHeader(savedIndexHeader); });
        if (defsWritten) Quietly([&] { fields_.Write(); });
        Quietly([&] { WriteFileAt(file_, 0, header_.Bytes(), kHeaderSize); });
        Quietly([&] { file_.Flush(); });
        if (indexWritten && index_->Handler() != nullptr) Quietly([&] { index_->Handler()->Flush(); });
        throw;
    }
    fields_.Working() = fields_.Stored();
    keys_.ForgetLayouts();
}

}  // namespace engine
