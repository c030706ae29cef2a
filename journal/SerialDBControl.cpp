/*
 * Finds and saves the detail row whose key is the master record's value plus the current item's
 * ID. Positioning and saving both get the table from DetailTable and the value from MasterID, and
 * both give up quietly when these answer null or 0.
 */
#include "journal/SerialDBControl.h"

#include "engine/dataset/StrataTable.h"
#include "platform/db/BlobField.h"
#include "platform/db/DataSource.h"

namespace journal {

// The index returns to 0 so that the first item added next is current at once; until then
// ItemIndex() answers -1.
void TCustomSerialDBControl::Clear() {
    items_.clear();
    itemIndex_ = 0;
}

void TCustomSerialDBControl::Add(const std::string& caption, const TDetailData& data) {
    items_.push_back(TItem{caption, data});
}

void TCustomSerialDBControl::SetItemIndex(int index) {
    if (index >= 0 && index < Count()) itemIndex_ = index;
}

engine::TStrataTable* TCustomSerialDBControl::DetailTable() const {
    if (dataSource_ == nullptr) return nullptr;
    // The cast gives null for a missing data set as well as for one of another type, so one test
    // covers both.
    auto* table = dynamic_cast<engine::TStrataTable*>(dataSource_->DataSet());
    return table != nullptr && table->Active() ? table : nullptr;
}

std::int32_t TCustomSerialDBControl::MasterID() const {
    if (masterSource_ == nullptr || masterSource_->DataSet() == nullptr) return 0;
    platform::TDataSet* master = masterSource_->DataSet();
    if (!master->Active() || master->IsEmpty()) return 0;
    platform::TField* field = master->FindField(masterField_);
    // 0 stands for "no master record", so a master row whose key is really 0 gets no detail rows
    // either.
    return field == nullptr || field->IsNull() ? 0 : field->AsInteger();
}

bool TCustomSerialDBControl::PositionDetail() {
    engine::TStrataTable* detail = DetailTable();
    const std::int32_t id = MasterID();
    if (detail == nullptr || items_.empty() || id == 0) return false;
    // The values follow the index order: detail field first, then lookup field.
    return detail->FindKey({platform::Variant(id), platform::Variant(items_[static_cast<std::size_t>(ItemIndex())].Data.ID)});
}

void TCustomSerialDBControl::SaveCurrentItem() {
    if (editMediator_ == nullptr || !editMediator_->GetModified()) return;
    engine::TStrataTable* detail = DetailTable();
    const std::int32_t id = MasterID();
    if (detail == nullptr || items_.empty() || id == 0) return;
    const std::int32_t itemID = items_[static_cast<std::size_t>(ItemIndex())].Data.ID;
    if (detail->FindKey({platform::Variant(id), platform::Variant(itemID)})) {
        detail->Edit();
    } else {
        // The new row needs both keys, or the next FindKey would miss it and append another.
        detail->Append();
        detail->FieldByName(detailField_)->SetAsInteger(id);
        detail->FieldByName(lookupField_)->SetAsInteger(itemID);
    }
    try {
        auto* result = dynamic_cast<platform::TBlobField*>(detail->FieldByName(resultField_));
        // Raised inside the try, so the row opened above is cancelled in this case too.
        if (result == nullptr) platform::DatabaseError("Field '" + resultField_ + "' is not a memo field");
        editMediator_->SaveToField(*result);
        detail->Post();
    } catch (...) {
        detail->Cancel();
        throw;
    }
}

}  // namespace journal
