/*
 * Edits the label rows of one range through its own table, whose current row is the state the
 * methods share. Open sets the range and the position; reading, renaming and deleting act on the
 * current row, while AddValue appends a new one.
 */
#include "journal/LabelValues.h"

#include "engine/dataset/SharedTable.h"
#include "engine/dataset/StrataTable.h"
#include "platform/core/text/SysUtils.h"
#include "platform/db/Field.h"
#include "platform/db/base/Variant.h"

namespace journal {

TLabelValues::TLabelValues() : table_(engine::MakeSharedTable({.File = "Labels.DAT"})) {}

TLabelValues::~TLabelValues() = default;

void TLabelValues::Open(const std::string& labelsFolder, std::int32_t firstLabelID, std::int32_t lastLabelID) {
    labelID_ = firstLabelID;
    table_->Close();
    table_->SetDatabaseName(labelsFolder);
    table_->Open();
    // Each bound gives only the first key field, so every name under those LabelIDs is in range; 5
    // to 5 lists all of category 5.
    table_->SetRange({platform::Variant(firstLabelID)}, {platform::Variant(lastLabelID)});
    table_->Last();
}

// A closed table counts as empty, which keeps the reading, renaming and deleting methods away from
// it.
bool TLabelValues::IsEmpty() const { return !table_->Active() || table_->IsEmpty(); }

std::int32_t TLabelValues::CurrentID() const { return IsEmpty() ? 0 : table_->FieldByName("OwnID")->AsInteger(); }

std::string TLabelValues::CurrentName() const { return IsEmpty() ? std::string() : table_->FieldByName("Name")->AsString(); }

bool TLabelValues::AddValue(const std::string& name) {
    const std::string trimmed = platform::Trim(name);
    if (trimmed.empty()) return false;
    table_->Append();
    engine::PostOrCancel(*table_, [&] {
        table_->FieldByName("LabelID")->SetAsInteger(labelID_);
        table_->FieldByName("Name")->SetAsString(trimmed);
    });
    return true;
}

bool TLabelValues::RenameValue(const std::string& name) {
    const std::string trimmed = platform::Trim(name);
    if (trimmed.empty() || IsEmpty()) return false;
    table_->Edit();
    engine::PostOrCancel(*table_, [&] { table_->FieldByName("Name")->SetAsString(trimmed); });
    return true;
}

void TLabelValues::DeleteValue() {
    if (!IsEmpty()) table_->Delete();
}

}  // namespace journal
