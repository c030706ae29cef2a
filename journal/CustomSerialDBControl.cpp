/*
 * Ties an editor and a navigator to the detail row for the current master record and current item.
 * Two data links report changes of the master and of the detail table; a change of entry
 * recomputes the empty flags, synchronises the navigator and loads the text, while a request
 * before a master move saves it. Two members steer this: loadedMasterID_ remembers which entry the
 * editor's text came from, and loading_ shuts out calls that come back through the links during a
 * load. Since the detail table may be moved by others, a row is searched by key before its text is
 * read or written.
 */
#include "journal/CustomSerialDBControl.h"

#include <cctype>

#include "engine/dataset/SharedTable.h"
#include "engine/dataset/StrataTable.h"
#include "platform/db/BlobField.h"
#include "platform/db/DataLink.h"
#include "platform/db/DataSource.h"

namespace journal {

namespace {

// Lower-cases the text but not the word, so the word must be passed in lower case. A word reaching
// past the end of the text does not match.
bool StartsWithNoCase(std::string_view text, std::size_t at, std::string_view word) {
    if (at + word.size() > text.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[at + i])) != word[i]) return false;
    return true;
}

// The name of the tag at text[at] == '<', lower case, without "/" and attributes.
std::string TagName(std::string_view text, std::size_t at) {
    // The name ends at the first character that is not a letter or digit: "</STYLE >" gives
    // "style", and "<!DOCTYPE html>" gives an empty name.
    std::size_t i = at + 1;
    if (i < text.size() && text[i] == '/') ++i;
    std::string name;
    while (i < text.size() && std::isalnum(static_cast<unsigned char>(text[i])))
        name += static_cast<char>(std::tolower(static_cast<unsigned char>(text[i++])));
    return name;
}

bool IsBlankByte(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\xA0'; }

}  // namespace

bool EntryTextIsEmpty(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && IsBlankByte(text[i])) ++i;
    if (i == text.size()) return true;
    if (text[i] != '<') return false;  // plain text with a visible character
    while (i < text.size()) {
        const char c = text[i];
        if (c == '<') {
            if (StartsWithNoCase(text, i, "<!--")) {
                // The search starts behind the opening "<!--". A comment without an end takes in
                // the rest of the text, which then counts as showing nothing.
                const std::size_t end = text.find("-->", i + 4);
                i = end == std::string_view::npos ? text.size() : end + 3;
                continue;
            }
            const std::string name = TagName(text, i);
            // A picture counts as content even when there is no text around it.
            if (name == "img") return false;
            const bool closing = i + 1 < text.size() && text[i + 1] == '/';
            std::size_t end = text.find('>', i);
            if (end == std::string_view::npos) return true;  // an unfinished tag shows nothing
            i = end + 1;
            // Nothing inside these blocks is shown.
            if (!closing && (name == "head" || name == "style" || name == "script" || name == "title")) {
                const std::string close = "</" + name;
                std::size_t j = i;
                while (j < text.size() && !StartsWithNoCase(text, j, close)) ++j;
                // Stops on the closing tag itself, which the next round skips like other tags: in
                // "<style>p{}</style>x" the scan resumes at "</style>" and then finds the x.
                // Without a closing tag the scan ends here.
                i = j;
            }
            continue;
        }
        if (c == '&') {
            if (StartsWithNoCase(text, i, "&nbsp;")) {
                i += 6;
                continue;
            }
            if (StartsWithNoCase(text, i, "&#160;")) {
                i += 6;
                continue;
            }
            // Other entities, such as "&amp;", stand for something visible, and so does a bare
            // ampersand.
            return false;
        }
        if (!IsBlankByte(c)) return false;
        ++i;
    }
    return true;
}

// The control's link to its master: moves, refreshes and the requests before them.
class TCustomSerialDBControl::TMasterLink : public platform::TDataLink {
public:
    explicit TMasterLink(TCustomSerialDBControl& owner) : owner_(owner) {}

protected:
    void ActiveChanged() override { owner_.MasterChanged(false); }
    void CheckBrowseMode() override { owner_.SaveCurrentItem(); }
    void DataSetChanged() override { owner_.MasterChanged(true); }
    void DataSetScrolled(int) override { owner_.MasterChanged(false); }
    // A null field means the record as a whole changed. Edits of a single field leave the entry
    // the same and are ignored.
    void RecordChanged(platform::TField* field) override {
        if (field == nullptr) owner_.MasterChanged(false);
    }

private:
    TCustomSerialDBControl& owner_;
};

// The control's link to its detail table: its open and close only (its moves are the
// control's own key searches and those of the other controls sharing it).
class TCustomSerialDBControl::TDetailLink : public platform::TDataLink {
public:
    explicit TDetailLink(TCustomSerialDBControl& owner) : owner_(owner) {}

protected:
    // While a load runs, an open or close reported here must not start another one.
    void ActiveChanged() override {
        if (!owner_.loading_) owner_.EntryChanged();
    }

private:
    TCustomSerialDBControl& owner_;
};

TCustomSerialDBControl::TCustomSerialDBControl()
    : masterLink_(std::make_unique<TMasterLink>(*this)), detailLink_(std::make_unique<TDetailLink>(*this)) {}

TCustomSerialDBControl::~TCustomSerialDBControl() {
    // Leaving the sources tells the links the data sets went inactive: nobody is told any more.
    editMediator_ = nullptr;
    navMediator_ = nullptr;
    // Stops MasterChanged and the detail link from acting on the notices that the two calls below
    // set off.
    loading_ = true;
    masterLink_->SetDataSource(nullptr);
    detailLink_->SetDataSource(nullptr);
}

void TCustomSerialDBControl::SetDataSource(platform::TDataSource* source) {
    dataSource_ = source;
    detailLink_->SetDataSource(source);
}

void TCustomSerialDBControl::UpdateEditorState() {
    if (editMediator_ != nullptr) editMediator_->SetReadOnly(EditorReadOnly());
}

void TCustomSerialDBControl::SetMasterSource(platform::TDataSource* source) {
    masterSource_ = source;
    masterLink_->SetDataSource(source);
}

void TCustomSerialDBControl::SetEditMediator(IEditMediator* mediator) {
    editMediator_ = mediator;
    // Recorded before the load, so that a later save writes to the entry whose text the new editor
    // received.
    loadedMasterID_ = MasterID();
    LoadCurrentItem();
}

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

std::int32_t TCustomSerialDBControl::DetailID() const noexcept {
    return items_.empty() ? 0 : items_[static_cast<std::size_t>(itemIndex_)].Data.ID;
}

// With duplicate IDs the first item wins. Choosing the current item again neither saves nor
// reloads, so typed text stays as it is.
void TCustomSerialDBControl::SetDetailID(std::int32_t id) {
    for (int i = 0; i < Count(); ++i) {
        if (items_[static_cast<std::size_t>(i)].Data.ID != id) continue;
        if (i == itemIndex_) return;
        // Saving comes before the index changes, because SaveCurrentItem takes its row from
        // itemIndex_. If it raises, the old item stays current with its text.
        SaveCurrentItem();
        itemIndex_ = i;
        LoadCurrentItem();
        return;
    }
}

engine::TStrataTable* TCustomSerialDBControl::DetailTable() const {
    if (dataSource_ == nullptr) return nullptr;
    // A data set of another type, or a closed one, is treated like a missing detail table.
    auto* table = dynamic_cast<engine::TStrataTable*>(dataSource_->DataSet());
    return table != nullptr && table->Active() ? table : nullptr;
}

std::int32_t TCustomSerialDBControl::MasterID() const {
    if (masterSource_ == nullptr || masterSource_->DataSet() == nullptr) return 0;
    platform::TDataSet* master = masterSource_->DataSet();
    if (!master->Active() || master->IsEmpty()) return 0;
    platform::TField* field = master->FindField(masterField_);
    return field == nullptr || field->IsNull() ? 0 : field->AsInteger();
}

bool TCustomSerialDBControl::EditorReadOnly() const {
    return items_.empty() || MasterID() == 0 || masterSource_ == nullptr || !masterSource_->AutoEdit();
}

bool TCustomSerialDBControl::PositionDetail() {
    engine::TStrataTable* detail = DetailTable();
    const std::int32_t id = MasterID();
    if (detail == nullptr || items_.empty() || id == 0) return false;
    // The key values follow the order of the index: master ID first, then the item's ID.
    return detail->FindKey({platform::Variant(id), platform::Variant(DetailID())});
}

void TCustomSerialDBControl::SaveCurrentItem() {
    if (editMediator_ == nullptr || loading_ || !editMediator_->GetModified()) return;
    if (masterSource_ == nullptr || !masterSource_->AutoEdit()) {
        // The editor is read-only (a guest's): whatever reached its text anyway is not the
        // user's to store. The change is dropped and the stored text shown again.
        editMediator_->SetModified(false);
        LoadCurrentItem();
        return;
    }
    engine::TStrataTable* detail = DetailTable();
    // The text belongs to the entry it was loaded for; while the master inserts a record, that
    // is still the entry before it.
    const std::int32_t id = loadedMasterID_ != 0 ? loadedMasterID_ : MasterID();
    if (detail == nullptr || items_.empty() || id == 0) return;
    TItem& item = items_[static_cast<std::size_t>(itemIndex_)];
    // The row decides between edit and append. With entry 7 loaded and item 3 current, the key is
    // (7, 3), even if the master already reports 0 for a record being inserted.
    const bool found = detail->FindKey({platform::Variant(id), platform::Variant(item.Data.ID)});
    if (!found && editMediator_->IsEmpty()) {
        editMediator_->SetModified(false);  // nothing typed that needs a row
        return;
    }
    try {
        engine::PostOrCancel(*detail, [&] {
            if (found) {
                detail->Edit();
            } else {
                detail->Append();
                detail->FieldByName(detailField_)->SetAsInteger(id);
                detail->FieldByName(lookupField_)->SetAsInteger(item.Data.ID);
            }
            // The check sits inside the callable, so a wrong field type takes the same error path
            // as a failed post: the typed text remains marked as modified.
            auto* result = dynamic_cast<platform::TBlobField*>(detail->FieldByName(resultField_));
            if (result == nullptr) platform::DatabaseError("Field '" + resultField_ + "' is not a memo field");
            editMediator_->SaveToField(*result);
        });
    } catch (...) {
        // The text stays typed, to be stored by the next save.
        editMediator_->SetModified(true);
        throw;
    }
    const bool empty = editMediator_->IsEmpty();
    // The navigator hears of a save when the flag flips, as when the first text is typed into an
    // empty item, and not on further edits of the same text.
    if (empty != item.Data.Empty) {
        item.Data.Empty = empty;
        if (navMediator_ != nullptr) navMediator_->ItemStateChanged(item.Data);
    }
}

void TCustomSerialDBControl::LoadCurrentItem() {
    if (editMediator_ == nullptr || loading_) return;
    loading_ = true;
    try {
        if (PositionDetail()) {
            auto* result = dynamic_cast<platform::TBlobField*>(DetailTable()->FieldByName(resultField_));
            if (result != nullptr) editMediator_->LoadFromField(*result);
            else editMediator_->ClearEditor();
        } else {
            editMediator_->ClearEditor();
        }
        editMediator_->SetReadOnly(EditorReadOnly());
    } catch (...) {
        // Must be reset on failure as well; left at true, the control would ignore later master
        // changes, saves and loads.
        loading_ = false;
        throw;
    }
    loading_ = false;
}

// Moves the detail table from item to item and leaves it wherever the last search ended. A
// following load has to search for its own row again.
void TCustomSerialDBControl::ComputeEmptyFlags() {
    engine::TStrataTable* detail = DetailTable();
    const std::int32_t id = MasterID();
    for (TItem& item : items_) {
        bool empty = true;
        if (detail != nullptr && id != 0 && detail->FindKey({platform::Variant(id), platform::Variant(item.Data.ID)})) {
            platform::TField* result = detail->FindField(resultField_);
            empty = result == nullptr || EntryTextIsEmpty(result->AsString());
        }
        item.Data.Empty = empty;
    }
}

void TCustomSerialDBControl::ReloadNavigator() {
    if (loading_) return;
    ComputeEmptyFlags();
    if (navMediator_ != nullptr) {
        std::int32_t selected = DetailID();
        navMediator_->SynchronizeNavigator(selected);
        // The navigator may hand back another ID through selected. The old item is saved while
        // itemIndex_ still points to it; an ID found in no item leaves the index unchanged, and
        // the current item is loaded again.
        if (selected != DetailID()) {
            SaveCurrentItem();
            for (int i = 0; i < Count(); ++i)
                if (items_[static_cast<std::size_t>(i)].Data.ID == selected) itemIndex_ = i;
            LoadCurrentItem();
            return;
        }
    }
    // The selection stayed the same, so modified text is left in the editor instead of being
    // overwritten by the stored one.
    if (editMediator_ != nullptr && !editMediator_->GetModified()) LoadCurrentItem();
}

// Saves nothing itself: the load at the end replaces the editor's text, so changes must have been
// stored earlier, in answer to CheckBrowseMode or by the owner.
void TCustomSerialDBControl::EntryChanged() {
    loadedMasterID_ = MasterID();
    ComputeEmptyFlags();
    if (navMediator_ != nullptr) {
        std::int32_t selected = DetailID();
        navMediator_->SynchronizeNavigator(selected);
        // Sets the index directly, without SetDetailID, which would try to save the previous
        // entry's text under the new loadedMasterID_.
        for (int i = 0; i < Count(); ++i)
            if (items_[static_cast<std::size_t>(i)].Data.ID == selected) itemIndex_ = i;
    }
    LoadCurrentItem();
}

void TCustomSerialDBControl::MasterChanged(bool refresh) {
    if (loading_) return;
    // A move from entry 7 to 8 differs, and so does a close, which turns 7 into 0. With the same
    // ID, a refresh reloads unmodified text; otherwise just the read-only state is brought up to
    // date, since auto-edit may have changed.
    if (MasterID() != loadedMasterID_) {
        EntryChanged();
    } else if (refresh && editMediator_ != nullptr && !editMediator_->GetModified()) {
        LoadCurrentItem();
    } else {
        UpdateEditorState();
    }
}

}  // namespace journal
