#pragma once
// The incremental update of a word index: between full builds, the indexed table's insert, edit
// and delete events become word changes, so that the words table stays equal to a fresh build.
//
// TAbstractUpdateDictionary turns the events into words: the words of a new record are added,
// those of a deleted record removed, and for an edited record only the difference between its old
// and its new words is applied. Its owner calls the five hooks around the table's events (the
// record must be current in the dictionary's data set during each):
//   BeforeInsert  before a record is inserted;
//   BeforeEdit    before the current record is edited (it collects the old words);
//   AfterPost     after an inserted or edited record was posted;
//   BeforeDelete  before the current record is deleted (its words go out);
//   AfterDelete   after the deletion (checks the numbering).
// The bit numbering never shifts: an insert below Low raises 30471 "Dictionary Invalidated"
// before any word is applied; deleting the lowest record with MinOrdIndex 0 raises 30471 after
// BeforeDelete removed its words. Hooks read the Properties record first while they are stale
// (not AfterPost and AfterDelete); a record processed with stale Properties raises 30501.
//
// TUpdateDictionary applies the changes to the words table: at once, or with DelayedWrites kept
// in the cache (their change stamps negative until written) and written by FlushWrites, by the
// memory limit, or when DelayedWrites is switched off. Written at once, the word changes of one
// record reach the words table as one unit, not forced to the disk (a transaction of the words
// table alone that is not durable, joined when the table is in a transaction already): another
// process, and the next one after a kill, finds all of them or none; a failure forgets all of
// them and is raised.

#include <cstdint>
#include <memory>

#include "engine/dataset/StrataTable.h"
#include "search/index/AbstractDictionary.h"
#include "search/words/WiDictionary.h"

namespace search {

class TAbstractUpdateDictionary;

// A table that knows the update dictionary following it.
class TAbstractUpdateTable : public engine::TStrataTable {
public:
    using engine::TStrataTable::TStrataTable;
    TAbstractUpdateDictionary* UpdateDictionary() const noexcept { return updateDictionary_; }
    void SetUpdateDictionary(TAbstractUpdateDictionary* dictionary) noexcept { updateDictionary_ = dictionary; }

private:
    TAbstractUpdateDictionary* updateDictionary_ = nullptr;
};

class TAbstractUpdateDictionary : public TAbstractDictionary {
public:
    enum TPendingOperation : std::uint8_t { poEditBefore = 0, poEditAfter = 1, poDelete = 2, poInsert = 3 };

    explicit TAbstractUpdateDictionary(platform::TComponent* owner);

    void BeforeInsert();
    void BeforeEdit();
    void AfterPost();
    void BeforeDelete();
    void AfterDelete();

    void ProcessRecord(std::int32_t ordinal) override;
    void AddWord(const std::string& word, std::int32_t ordinal) override;
    void DataSetActiveChanged(bool active) override;
    bool FollowsBuilds() const override { return true; }
    void Execute() override {}

protected:
    virtual void ApplyWord(const std::string& word, std::int32_t ordinal) = 0;
    virtual void PrepareRecord() {}
    virtual void DeleteWord(const std::string& word, std::int32_t ordinal) = 0;
    // The words table's Word field size once the table was checked, else the setting.
    std::string CutAndFold(const std::string& word) const { return PrepareWord(word); }

    // Marks of the record word list.
    static constexpr TNodeData kOmitted = 0;
    static constexpr TNodeData kOldWord = 1;
    static constexpr TNodeData kHandled = 2;

    TwiDictionary recordWords_{701, 128};
    TPendingOperation pending_ = poInsert;
    std::int32_t deletedOrdinal_ = 0;

private:
    void ReadStaleProperties();
};

class TUpdateDictionary : public TAbstractUpdateDictionary {
public:
    explicit TUpdateDictionary(platform::TComponent* owner);
    // Writes what delayed writes still hold when the words table is open (errors are dropped:
    // the owner that needs to know calls FlushWrites first).
    ~TUpdateDictionary() override;

    bool AltMemMgr() const noexcept { return cache_ && cache_->AltMemMgr(); }
    void SetAltMemMgr(bool value);
    // True only when set and MemoryLimit is above 0.
    bool DelayedWrites() const noexcept { return delayedWrites_ && memoryLimit_ > 0; }
    // Off writes everything pending; on with MemoryLimit 0 sets MemoryLimit to 100000.
    void SetDelayedWrites(bool value);
    // Called after each delayed list is written.
    TDictNotifyEvent OnWrite;

    // Writes every list changed with delayed writes.
    void FlushWrites();
    // Removes the given ordinals (bits of a set with the working list's Max) from every word.
    virtual void RemoveOrdinals(const TStBits* ordinals);

    void ClearCache() override;
    void ProcessRecord(std::int32_t ordinal) override;

protected:
    void ApplyWord(const std::string& word, std::int32_t ordinal) override;
    void PrepareRecord() override;
    void DeleteWord(const std::string& word, std::int32_t ordinal) override;
    void WriteCachedEntry(TwiDictNode& node) override;
    virtual void DoWrite();

private:
    std::int32_t NextStamp();
    // Positions the words table on word and writes the loaded working list.
    void WriteLoaded(const std::string& word);

    bool delayedWrites_ = false;
};

}  // namespace search
