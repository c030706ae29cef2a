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
// the editor; the navigation mediator mirrors the items in a table of contents. The detail
// table is searched by key, so its current index must begin with the detail and lookup fields.
//
// What holds:
// - The control follows its master through a data link. On an entry change (another master
//   ID, the master opened or closed) it recomputes every item's Empty flag from the rows, has the
//   navigation mediator synchronise, and loads the current item's text (or clears the editor).
//   The detail table's open or close counts as an entry change too.
//   A refresh on the same entry reloads the editor only when it holds no modified text.
// - Before the master moves, inserts, refreshes, posts or changes range (its CheckBrowseMode)
//   the modified current item is saved; a failed save raises there, so the move does not
//   happen and the master stays on the entry whose text is unsaved. A close sends no such
//   request: the owner saves (SaveCurrentItem) before it closes the master.
// - The detail row is found by key at every load and save, because the three controls share
//   the detail table and any of them may have moved it.
// - Nothing is written while the master has no key value, and an empty editor without a row
//   writes no row. A read-only editor's text (a guest's) is never written.
// - A save changes only the saved item's Empty flag (and the navigator's copy of it), so a
//   chapter just added to the table of contents stays there while its text is empty.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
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
    // True when the editor shows nothing: no visible text and no picture.
    virtual bool IsEmpty() = 0;
    // Writes the editor's text into field (the data set is editing) and clears its modified flag.
    virtual void SaveToField(platform::TBlobField& field) = 0;
    virtual void ClearEditor() = 0;
    // Sets the editor's modified flag again after a failed save.
    virtual void SetModified(bool /*modified*/) {}
    // The editor refuses typing while there is nowhere to store it.
    virtual void SetReadOnly(bool /*readOnly*/) {}
};

class TCustomSerialDBControl;

// What the control asks of the table of contents that lists its items.
class INavMediator {
public:
    virtual ~INavMediator() = default;
    // The control's items or their flags changed: bring the list up to date. When the list was
    // rebuilt, selectedID becomes the ID of the item now selected there.
    virtual void SynchronizeNavigator(std::int32_t& selectedID) = 0;
    // The item with this detail record changed its Empty flag by a save: update the list's
    // copy and repaint, keeping every line.
    virtual void ItemStateChanged(const TDetailData& /*data*/) {}
    virtual void NavigatorNotice() {}
};

// True when an entry text shows nothing: no visible character and no picture. Tags, comments,
// head, style and script blocks, blanks, tabs, line breaks and non-breaking spaces (A0,
// "&nbsp;", "&#160;") are not visible.
bool EntryTextIsEmpty(std::string_view text);

class TCustomSerialDBControl {
public:
    struct TItem {
        std::string Caption;
        TDetailData Data;
    };

    TCustomSerialDBControl();
    ~TCustomSerialDBControl();
    TCustomSerialDBControl(const TCustomSerialDBControl&) = delete;
    TCustomSerialDBControl& operator=(const TCustomSerialDBControl&) = delete;

    // ---- binding ----
    platform::TDataSource* MasterSource() const noexcept { return masterSource_; }
    // The control follows this source's data set from now on.
    void SetMasterSource(platform::TDataSource* source);
    void SetMasterField(const std::string& name) { masterField_ = name; }
    // The detail table's data source.
    platform::TDataSource* DataSource() const noexcept { return dataSource_; }
    // The control reloads when the detail table opens or closes.
    void SetDataSource(platform::TDataSource* source);
    void SetDetailField(const std::string& name) { detailField_ = name; }
    void SetLookupField(const std::string& name) { lookupField_ = name; }
    void SetResultField(const std::string& name) { resultField_ = name; }
    // Null: the control saves and loads nothing. Setting one loads the current item into it.
    IEditMediator* EditMediator() const noexcept { return editMediator_; }
    void SetEditMediator(IEditMediator* mediator);
    INavMediator* NavMediator() const noexcept { return navMediator_; }
    void SetNavMediator(INavMediator* mediator) noexcept { navMediator_ = mediator; }

    // ---- items ----
    // Clears the items; the editor keeps its text until the next load.
    void Clear();
    void Add(const std::string& caption, const TDetailData& data);
    int Count() const noexcept { return static_cast<int>(items_.size()); }
    const TItem& Items(int index) const { return items_.at(static_cast<std::size_t>(index)); }
    const std::vector<TItem>& ItemList() const noexcept { return items_; }
    // The current item; 0 (the first) by default, -1 while there are no items.
    int ItemIndex() const noexcept { return items_.empty() ? -1 : itemIndex_; }
    // An index outside the items is ignored. Does not save or load (see SetDetailID).
    void SetItemIndex(int index);
    // The ID of the current item; 0 without items.
    std::int32_t DetailID() const noexcept;
    // Makes the item with that ID current: the modified current item is saved first, then the
    // new item's text is loaded. An unknown ID changes nothing.
    void SetDetailID(std::int32_t id);
    // After the items changed: recompute their Empty flags for the current entry, synchronise
    // the navigator and load the current item.
    void ReloadNavigator();

    // ---- rows ----
    // The master's key value (0 while the master has no record, is inserting one not yet
    // stored, or is not open).
    std::int32_t MasterID() const;
    // Moves the detail table to the current item's row of the current master record; true when
    // that row exists. False, not moving, without items, master record or open detail table.
    bool PositionDetail();
    // When the edit mediator reports a modified text: edits the current item's row (appending
    // it with both keys when it is missing), has the mediator write the result field, and posts;
    // then the item's Empty flag follows the editor. A failed post cancels the row's edit, sets
    // the editor's modified flag again and raises. Nothing happens without mediator, item or a
    // stored master record, nor for an empty editor whose item has no row. While the master
    // source does not edit (a guest) nothing is written: a change in the read-only editor is
    // dropped and the item's stored text loaded again.
    void SaveCurrentItem();
    // Loads the current item's text into the editor (clears it when there is no row) and sets
    // the editor read-only while there is nowhere to store typing.
    void LoadCurrentItem();
    // True while typing into the editor could not be stored: no item, no master record, or the
    // master source's auto-edit is off (a guest).
    bool EditorReadOnly() const;
    // Tells the editor whether it is read-only now (after the master source's auto-edit changed).
    void UpdateEditorState();

private:
    class TMasterLink;
    class TDetailLink;
    friend class TMasterLink;
    friend class TDetailLink;
    engine::TStrataTable* DetailTable() const;
    // The master moved, opened, closed or was refreshed (refresh: the data set as a whole).
    void MasterChanged(bool refresh);
    void EntryChanged();
    void ComputeEmptyFlags();

    platform::TDataSource* masterSource_ = nullptr;
    platform::TDataSource* dataSource_ = nullptr;
    std::string masterField_, detailField_, lookupField_, resultField_;
    IEditMediator* editMediator_ = nullptr;
    INavMediator* navMediator_ = nullptr;
    std::unique_ptr<TMasterLink> masterLink_;
    std::unique_ptr<TDetailLink> detailLink_;
    std::vector<TItem> items_;
    int itemIndex_ = 0;
    std::int32_t loadedMasterID_ = 0;  // the master ID the editor's text belongs to
    bool loading_ = false;             // guards against a load re-entering through the links
};

}  // namespace journal
