#pragma once
// TCustomSerialDBControl: for the current record of a master data set, one detail row per item.
// Each item is a caption with a detail record; the item's ID is the detail row's lookup value.
// The row of the detail table that belongs to the current item is the one whose detail field
// holds the master field's value and whose lookup field holds the item's ID; its result field
// (a memo) holds the text an editor shows.
//
// The journal keeps three: the dream's description chapters, its analysis chapters and the
// diary's chapters, all on the entry-text table (JournalID, ChapterID -> Description). The
// chapter module fills the items; the editor's mediator moves text between the result field and
// the editor. This is the part the journal module needs: positioning and saving. The detail
// table is searched by key, so its current index must begin with the detail and lookup fields.

#include <cstdint>
#include <string>
#include <vector>

namespace platform {
class TBlobField;
class TDataSource;
class TField;
}  // namespace platform

namespace engine {
class TStrataTable;
}

namespace journal {

// The detail record of an item, kept by value.
struct TDetailData {
    bool AlwaysShow = false;  // listed even while its text is empty
    std::int32_t ID = 0;      // the chapter member's ID: the detail row's lookup value
    bool Empty = true;        // the item's text is empty
    std::int32_t Order = 0;   // position among the items
};

// What the control asks of the editor that shows the current item's text.
class IEditMediator {
public:
    virtual ~IEditMediator() = default;
    virtual bool GetModified() = 0;
    virtual void LoadFromField(platform::TBlobField& field) = 0;
    virtual bool IsEmpty() = 0;
    // Writes the editor's text into field (the data set is editing) and clears its modified flag.
    virtual void SaveToField(platform::TBlobField& field) = 0;
    virtual void ClearEditor() = 0;
};

class TCustomSerialDBControl {
public:
    struct TItem {
        std::string Caption;
        TDetailData Data;
    };

    TCustomSerialDBControl() = default;
    TCustomSerialDBControl(const TCustomSerialDBControl&) = delete;
    TCustomSerialDBControl& operator=(const TCustomSerialDBControl&) = delete;

    // ---- binding ----
    platform::TDataSource* MasterSource() const noexcept { return masterSource_; }
    void SetMasterSource(platform::TDataSource* source) noexcept { masterSource_ = source; }
    const std::string& MasterField() const noexcept { return masterField_; }
    void SetMasterField(const std::string& name) { masterField_ = name; }
    // The detail table's data source.
    platform::TDataSource* DataSource() const noexcept { return dataSource_; }
    void SetDataSource(platform::TDataSource* source) noexcept { dataSource_ = source; }
    const std::string& DetailField() const noexcept { return detailField_; }
    void SetDetailField(const std::string& name) { detailField_ = name; }
    const std::string& LookupField() const noexcept { return lookupField_; }
    void SetLookupField(const std::string& name) { lookupField_ = name; }
    const std::string& ResultField() const noexcept { return resultField_; }
    void SetResultField(const std::string& name) { resultField_ = name; }
    // Null: the control saves nothing.
    IEditMediator* EditMediator() const noexcept { return editMediator_; }
    void SetEditMediator(IEditMediator* mediator) noexcept { editMediator_ = mediator; }

    // ---- items ----
    void Clear();
    void Add(const std::string& caption, const TDetailData& data);
    int Count() const noexcept { return static_cast<int>(items_.size()); }
    const TItem& Items(int index) const { return items_.at(static_cast<std::size_t>(index)); }
    const std::vector<TItem>& ItemList() const noexcept { return items_; }
    // The current item; 0 (the first) by default, -1 while there are no items.
    int ItemIndex() const noexcept { return items_.empty() ? -1 : itemIndex_; }
    // An index outside the items is ignored.
    void SetItemIndex(int index);

    // ---- rows ----
    // The master's key value (0 while the master has no record or is not open).
    std::int32_t MasterID() const;
    // Moves the detail table to the current item's row of the current master record; true when
    // that row exists. False, not moving, without items, master record or open detail table.
    bool PositionDetail();
    // When the edit mediator reports a modified text: edits the current item's row (appending
    // it with both keys when it is missing), has the mediator write the result field, and posts.
    // A failed post cancels the row's edit and raises; nothing happens without mediator, item
    // or a stored master record.
    void SaveCurrentItem();

private:
    engine::TStrataTable* DetailTable() const;

    platform::TDataSource* masterSource_ = nullptr;
    platform::TDataSource* dataSource_ = nullptr;
    std::string masterField_, detailField_, lookupField_, resultField_;
    IEditMediator* editMediator_ = nullptr;
    std::vector<TItem> items_;
    int itemIndex_ = 0;
};

}  // namespace journal
