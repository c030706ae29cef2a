// The view grid's data link, selection list and columns.
#include "controls/grid/ViewGrid.h"

#include <algorithm>

#include "platform/core/text/SysUtils.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"

namespace controls {

using platform::TDataSet;
using platform::TField;

// ---- TUniversalGridLink ----

void TUniversalGridLink::SetFieldName(const std::string& name) {
    if (name == fieldName_) return;
    fieldName_ = name;
    UpdateField();
}

void TUniversalGridLink::UpdateField() {
    // Dropped first, so a closed data set, an empty name or a lookup that raises leaves no old
    // field behind.
    SetField(nullptr);
    if (!Active() || fieldName_.empty()) return;
    // With a grid, a missing key field is tolerated: the key stays null and the grid's CurrentKey
    // then answers 0.
    if (grid_ != nullptr) SetField(DataSet()->FindField(fieldName_));
    else SetField(DataSet()->FieldByName(fieldName_));
}

void TUniversalGridLink::FieldFreed(const platform::TComponent* field) {
    // Cleared directly and not through SetField, so no change is announced while the field is
    // being destroyed.
    if (field != nullptr && field == static_cast<const platform::TComponent*>(keyField_)) keyField_ = nullptr;
}

void TUniversalGridLink::SetField(TField* field) {
    if (field == keyField_) return;
    keyField_ = field;
    EditingChanged();
    RecordChanged(nullptr);
}

void TUniversalGridLink::ActiveChanged() {
    // The key field is bound before the grid is told, because the grid then empties its selection,
    // which can call the owner's OnSelect.
    UpdateField();
    if (grid_ != nullptr) grid_->ActiveChanged();
}
void TUniversalGridLink::DataSetChanged() {
    if (grid_ != nullptr) grid_->DataSetChanged();
}
void TUniversalGridLink::FocusControl(TField** field) {
    if (grid_ != nullptr) grid_->FocusControl(field);
}
void TUniversalGridLink::EditingChanged() {
    if (grid_ != nullptr) grid_->EditingChanged();
}
void TUniversalGridLink::LayoutChanged() {
    if (grid_ != nullptr) grid_->LayoutChanged();
    // The data set was reopened or its fields changed: the window's records are new.
    if (grid_ != nullptr) grid_->DataSetChanged();
}
void TUniversalGridLink::RecordChanged(TField* field) {
    if (grid_ != nullptr) grid_->RecordChanged(field);
}
void TUniversalGridLink::UpdateData() {
    if (grid_ != nullptr) grid_->UpdateData();
}

// ---- TBookmarkList ----

TBookmarkList::~TBookmarkList() { keys_.clear(); }

void TBookmarkList::Clear() {
    // An already empty list tells the owner nothing.
    if (keys_.empty()) return;
    keys_.clear();
    ListChanged();
    owner_->SelectionCleared();
}

int TBookmarkList::Compare(std::int32_t stored, std::int32_t sought) noexcept {
    // The sign puts the keys in ascending order: Compare(3, 7) is -1 and sends Find to the upper
    // half.
    if (stored == sought) return 0;
    return sought < stored ? 1 : -1;
}

int TBookmarkList::CurrentRow() {
    if (!linkActive_) throw EInvalidBookmarkListOperation("Dataset is not active");
    return owner_->CurrentKey();
}

bool TBookmarkList::Find(std::int32_t key, int& index) {
    // Answers a repeated question from the last search, as when ToggleSelect asks and
    // SetCurrentRowSelected asks again. An index of -1 marks the cache as empty, so each change of
    // keys_ must go through ListChanged.
    if (key == cacheKey_ && cacheIndex_ >= 0) {
        index = cacheIndex_;
        return cacheFound_;
    }
    bool found = false;
    int low = 0;
    int high = Count() - 1;
    // Ends with low at the key, or at the place where it belongs. In {3, 7, 9} a search for 8
    // passes 7, then 9, and gives index 2 with found false.
    while (low <= high) {
        const int i = (low + high) / 2;
        const int c = Compare(keys_[static_cast<std::size_t>(i)], key);
        if (c < 0) {
            low = i + 1;
        } else {
            high = i - 1;
            if (c == 0) {
                found = true;
                low = i;
            }
        }
    }
    index = low;
    cacheKey_ = key;
    cacheIndex_ = low;
    cacheFound_ = found;
    return found;
}

void TBookmarkList::LinkActive(bool value) {
    Clear();
    linkActive_ = value;
}

void TBookmarkList::SetCurrentRowSelected(bool value) {
    const int key = CurrentRow();
    // Key 0 stands for a row without a key, which cannot be marked.
    if (key == 0) return;
    int index = 0;
    // A row already in the wanted state is left alone, so no key is stored twice. Otherwise index
    // is the place to erase or insert, which keeps the order Find depends on.
    if (Find(key, index) == value) return;
    if (value) keys_.insert(keys_.begin() + index, key);
    else keys_.erase(keys_.begin() + index);
    ListChanged();
    owner_->SelectionToggled();
}

void TBookmarkList::ListChanged() {
    owner_->SelectionListChanged();
    cacheKey_ = 0;
    cacheIndex_ = -1;
}

void TBookmarkList::CopyTo(std::vector<std::int32_t>* list) const {
    if (list == nullptr) throw EInvalidBookmarkListOperation("Please pass a valid TList pointer");
    // Appends; what the list already held stays.
    list->insert(list->end(), keys_.begin(), keys_.end());
}

// ---- TColumns ----

void TColumns::GetCell(int columnNo, TField*& field, std::string& text, int& width) const {
    if (columnNo < 0 || columnNo > Count() - 1)
        throw EInvalidColumnOperation(platform::Format("ColumnNo %d does not exist", {columnNo}));
    const TColumn& column = columns_[static_cast<std::size_t>(columnNo)];
    field = column.Field;
    // An unbound column gives an empty text but keeps its width, so the cells after it stay in
    // place.
    text = field != nullptr ? field->DisplayText() : std::string();
    width = column.Width;
}

bool TColumns::FindColumnField(TDataSet* dataSet, const std::string& name, TField*& field) {
    field = dataSet->FindField(name);
    // The notifier hears when the field is freed, and the grid then calls Unbind; otherwise the
    // column would keep a dangling pointer.
    if (field != nullptr && notifier_ != nullptr) field->FreeNotification(notifier_);
    return field != nullptr;
}

void TColumns::RebindFields(TDataSet* dataSet) {
    for (TColumn& column : columns_) {
        TField* field = nullptr;
        FindColumnField(dataSet, column.FieldName, field);
        column.Field = field;
    }
}

bool TColumns::Build(TDataSet* dataSet, const std::vector<std::string>& names) {
    Clear();
    // The columns are kept even when the result is false, so RebindFields can bind them by name
    // once the data set is open.
    for (const std::string& name : names) columns_.push_back(TColumn{nullptr, name, 20});
    if (dataSet == nullptr || !dataSet->Active()) return false;
    RebindFields(dataSet);
    return true;
}

void TColumns::SetWidths(const std::vector<int>& widths) {
    // Surplus widths are ignored, and columns without a new width keep theirs.
    for (std::size_t i = 0; i < widths.size() && i < columns_.size(); ++i) columns_[i].Width = widths[i];
}

void TColumns::Move(int from, int to) {
    if (from == to || from < 0 || to < 0 || from >= Count() || to >= Count()) return;
    // Swapping neighbours keeps the order of the others: moving 0 to 2 turns A B C into B A C and
    // then B C A.
    if (from < to)
        for (int i = from; i < to; ++i) std::swap(columns_[static_cast<std::size_t>(i)], columns_[static_cast<std::size_t>(i + 1)]);
    else
        for (int i = from; i > to; --i) std::swap(columns_[static_cast<std::size_t>(i)], columns_[static_cast<std::size_t>(i - 1)]);
}

void TColumns::SetWidth(int index, int width) {
    if (index < 0 || index >= Count()) return;
    columns_[static_cast<std::size_t>(index)].Width = width;
}

bool TColumns::Unbind(const platform::TComponent* field) {
    bool any = false;
    // The search goes on after a hit, because two columns may show the same field.
    for (TColumn& column : columns_)
        if (column.Field != nullptr && static_cast<const platform::TComponent*>(column.Field) == field) {
            column.Field = nullptr;
            any = true;
        }
    return any;
}

}  // namespace controls
