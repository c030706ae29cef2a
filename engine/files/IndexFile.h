#pragma once
// TIndexFile: a table's index file (".IDX"): the index definitions in its header, one B+-tree
// with subtree counts per index, the page cache with coalesced write-back, the file's write and
// read locks, and the cursor that walks, counts and positions the records of the table in key
// order (or in physical order) within a range.
//
// Guarantees:
// - Pages are written only by FlushPages (one write per run of adjacent pages), the header only
//   by WriteHeader. A failed insert or delete leaves the pages it modified in the cache for the
//   owning data file to write back or discard (InvalidatePages).
// - Nothing read from the file is trusted: a damaged header or page raises 0x2305 (0x2F03 for
//   the version), every walk is bounded (descent depth, leaf walks by entry count, free chains
//   by page count) and no page is read outside the file.
// - Every page held during an operation is pinned through a TPageRef, so an exception unwinds
//   its pins; the cursor never keeps a page the cache freed or gave to another offset.
//
// The index file asks its owner only what TIndexOwner offers, so it is tested on its own.

#include <algorithm>
#include <bit>
#include <array>
#include <cstdint>
#include <list>
#include <memory>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/files/FileHandler.h"
#include "engine/files/IndexFormat.h"
#include "engine/files/IndexPage.h"
#include "engine/files/KeyEncoding.h"
#include "engine/files/WalkDirection.h"

namespace engine {

// What the index file asks of the data file that owns it.
class TIndexOwner {
public:
    virtual ~TIndexOwner() = default;
    // The table has a password: header and pages are scrambled.
    virtual bool IsEncrypted() const = 0;
    // The data file holds its transaction locks: caches grow instead of evicting.
    virtual bool TransactionLocksHeld() const = 0;
    // The table is being repaired: opening does not position the cursor.
    virtual bool RepairMode() const = 0;
    // Record slots, live or deleted; leaf record numbers never exceed it (0 = not known).
    virtual std::uint32_t GetSlotCount() const = 0;
    // The table's field count (0 = not known: field numbers are then not checked).
    virtual std::uint16_t GetFieldCount() const = 0;
    // Type code (1 string, 3 blob, ...) and physical size of field number (from 1).
    virtual std::uint8_t GetFieldType(std::uint16_t fieldNo) const = 0;
    virtual std::uint16_t GetFieldSize(std::uint16_t fieldNo) const = 0;
    // The table's locale (sort * 65,536 + language); 0 = texts compare byte by byte.
    virtual std::uint32_t GetLocale() const = 0;
    // Another process changed the file: the data file re-applies its range and filters and
    // puts the cursor back on its current record.
    virtual void ReapplyFilters() = 0;
    virtual void PositionOnCurrent() = 0;
    // The counter differs from the one read last: called before the header or any page is read
    // again, so that the owner can roll back a unit a killed writer left torn.
    virtual void ForeignChangeSeen() {}
    // The record-set hooks: whether the cursor may stop on a record (filters and callbacks);
    // in physical order also whether the slot holds a live record.
    virtual bool AcceptRecord(std::uint32_t recordNumber) = 0;
    virtual bool IsLiveRecord(std::uint32_t recordNumber) = 0;
    // A shared open holds the read lock now: the owner brings its header (and with it the slot
    // count) up to date, as it may have been read before another process's last change.
    virtual void CheckOwnerHeader() {}
    // Set mode: the cursor walks the visible record set of the filter layer. Its record count is
    // then VisibleCount(); in physical order it steps with NextVisibleRecord and
    // PriorVisibleRecord (callbacks still asked through AcceptRecord) and a record's position is
    // VisiblePosition. Owners without record sets are never in set mode.
    virtual bool InSetMode() { return false; }
    virtual std::uint32_t VisibleCount() { return 0; }
    // The next visible record after pos / the previous one before pos into pos; false when none.
    virtual bool NextVisibleRecord(std::uint32_t&) { return false; }
    virtual bool PriorVisibleRecord(std::uint32_t&) { return false; }
    // The ordinal of recordNumber among the visible records up to it.
    virtual std::uint32_t VisiblePosition(std::uint32_t) { return 0; }
};

// A TIndexOwner that answers "plain, outside transactions, every record accepted".
class TPlainIndexOwner : public TIndexOwner {
public:
    bool IsEncrypted() const override { return false; }
    bool TransactionLocksHeld() const override { return false; }
    bool RepairMode() const override { return false; }
    std::uint32_t GetSlotCount() const override { return 0; }
    std::uint16_t GetFieldCount() const override { return 0; }
    std::uint8_t GetFieldType(std::uint16_t) const override { return 0; }
    std::uint16_t GetFieldSize(std::uint16_t) const override { return 0; }
    std::uint32_t GetLocale() const override { return 0; }
    void ReapplyFilters() override {}
    void PositionOnCurrent() override {}
    bool AcceptRecord(std::uint32_t) override { return true; }
    bool IsLiveRecord(std::uint32_t) override { return true; }
};

// Cache room per index outside transactions, and the growth inside one. 1,024 pages (4 MB) hold
// every page of an index over a journal of some 20,000 dreams, and the upper levels and much of the
// leaves of an index over 100,000 records; memory is taken only as pages are actually read.
inline constexpr std::int32_t kPageCacheRoom = 1024;
inline constexpr std::int32_t kPageCacheGrowth = 64;
inline constexpr std::uint16_t kMaxPagePins = 64;
inline constexpr int kPageCacheLists = 33;
// Deepest tree the engine walks; a deeper path is a damaged file.
inline constexpr int kMaxTreeDepth = 32;
// Lock attempts before 0x2809, and the wait between them (milliseconds).
inline constexpr int kIndexLockAttempts = 8193;
inline constexpr unsigned kIndexLockWait = 10;
inline constexpr std::int32_t kIndexWriteLockOffset = 0x7FFF0000;
inline constexpr std::int32_t kIndexWriteLockLength = 65535;
inline constexpr std::int32_t kIndexReadLockTop = 0x7FFFFFFF;

class TIndexFile : public TFileHandler {
public:
    explicit TIndexFile(TIndexOwner* owner);
    ~TIndexFile() override;

    TIndexOwner* DataFile() const noexcept { return owner_; }

    // ---- file and header ----
    // name with its extension replaced by ".IDX".
    std::string MakeFileName(const std::string& name) const override;
    void Open() override;
    void Close() override;
    void CreateFile() override;
    void ReadHeader();
    void WriteHeader();
    // Whether Open accepts header (kIndexHeaderSize bytes, plain) for a data file of fieldCount
    // fields (0: field numbers unchecked): the end offset, the index count and every used
    // descriptor's key size, key fields and page offsets. The repair asks it of the header it is
    // about to write.
    static bool HeaderIsSound(const std::uint8_t* header, std::uint16_t fieldCount);
    // Whether another process changed the file since the header was read; when it did, the
    // header is re-read, every cached page forgotten and the owner told to re-apply its range
    // and filters and reposition.
    bool CheckHeaderChanged();
    void IncRecordCount();
    void DecRecordCount();
    // Header field 3974 set outright (the repair counts the live records itself).
    void SetRecordCount(std::uint32_t count);
    // Empties every index (root and free chain 0), cuts the file back to its header and writes
    // the header; the definitions stay. Requires the file opened exclusively (0x280D). The
    // repair rebuilds the indexes from the records after it.
    void EmptyIndexes();
    std::uint32_t GetHeaderRecordCount() const noexcept;
    int GetIndexCount() const noexcept;
    bool GetNoPrimaryIndex() const noexcept;
    int GetKeyFieldCount(int indexNo) const;
    bool GetUnique(int indexNo) const;
    TIndexDescriptor GetDescriptor(int indexNo) const;
    // A number that changes whenever the index definitions in the header may have changed
    // (header read or created, an index defined or renamed, a header restored); never the same
    // for two index files of the process. Root offsets, free heads and counts do not move it.
    std::uint64_t DefinitionsVersion() const noexcept { return definitionsVersion_; }
    // The key size and key field count of descriptor indexNo, read without decoding the rest
    // (asked for every descriptor number on every change).
    std::uint16_t DescriptorKeySize(int indexNo) const;
    std::uint8_t DescriptorFieldCount(int indexNo) const;
    std::vector<std::uint16_t> GetKeyFields(int indexNo) const;
    std::uint32_t GetEndOffset() const noexcept;
    std::uint32_t GetChangeCounter() const noexcept;
    // The unscrambled header image.
    const std::uint8_t* HeaderImage() const noexcept { return header_.data(); }
    bool HeaderCurrent() const noexcept { return headerCurrent_; }
    // Whether the change counter in the file, read through the shared mapping of its first page,
    // is the one in memory (true while the header counts as current); false when the mapping
    // cannot tell.
    bool CounterUnchanged();

    // ---- pages ----
    // The page at offset on the current index, pinned; empty for 0. Only AllocatePage may
    // reach the end offset; anything at or past it, or unaligned, raises 0x2305.
    TPageRef GetPage(std::uint32_t offset);
    // A cleared page, pinned, from the current index's free chain or the end of the file.
    TPageRef AllocatePage();
    // Puts the page on the current index's free chain.
    void FreePage(TPage& page);
    // The current index's root, pinned, or empty when the index is empty.
    TPageRef GetRootPage();
    std::uint32_t GetRootOffset() const noexcept;
    void SetRootOffset(std::uint32_t offset);
    std::uint32_t GetFreeHead(int indexNo) const noexcept;
    // Writes every modified page nobody holds; true when anything was written.
    bool FlushPages();
    // Forgets the contents of every cached page (the cursor's page is dropped too).
    void InvalidatePages();
    // Sets every cached page's pin count to 0 after an error unwound its holders; the cursor
    // drops its page.
    void ResetPagePins();
    // Frees every cached page object (modified ones are written first), then trims.
    void FreePageCaches();
    // Cuts each list back to its normal room; the cursor drops its page when it is cut.
    void TrimPageCaches();

    // Counters since the file was opened.
    std::uint64_t PageRequests() const noexcept { return pageRequests_; }
    std::uint64_t PageReads() const noexcept { return pageReads_; }
    std::uint64_t RunWrites() const noexcept { return runWrites_; }
    // Cached pages and room of one index's list.
    std::int32_t CachedPages(int indexNo) const;
    std::int32_t CacheRoom(int indexNo) const;
    // Pins held on cached pages, over all lists (0 between operations, the cursor's page apart).
    int PinnedPages() const;
    // The room of each list outside transactions (kPageCacheRoom; tests make it small). Only
    // while closed or between operations.
    void SetNormalCacheRoom(std::int32_t room);

    // ---- locks ----
    void LockIndexFile();
    void UnlockIndexFile();
    void LockIndexRead();
    void UnlockIndexRead();
    // Lock attempts before 0x2809 (tests shorten the wait this way).
    void SetLockAttempts(int attempts) noexcept { lockAttempts_ = attempts; }

    // ---- index definitions ----
    void SetCurrentIndex(int indexNo);
    int CurrentIndex() const noexcept { return currentIndex_; }
    // Selects the index called name (without case, blanks trimmed); empty selects the primary
    // index. A name no secondary index carries raises 0x2726 naming it; nothing changes then.
    void SelectIndexByName(const std::string& name);
    void LoadIndexDescriptor();
    void DefinePrimaryIndex(std::uint16_t keySize, int fieldCount, const std::uint16_t* fields,
                            const bool* descendingFlags, bool caseInsensitive, bool descending);
    void AddSecondaryIndex(const std::string& name, std::uint16_t keySize, int fieldCount,
                           const std::uint16_t* fields, const bool* descendingFlags, bool unique,
                           bool caseInsensitive, bool descending);
    void UpdateIndexDescriptor(int indexNo, const TIndexDescriptor& source);
    // Takes image (kIndexHeaderSize unscrambled bytes, as HeaderImage gave them) as the header
    // and writes it unchanged, change counter included: a restructure that failed half-way puts
    // the header back exactly as it was. Requires exclusive opening (0x280D).
    void RestoreHeader(const std::vector<std::uint8_t>& image);
    bool CalcKeyFlag(int fieldCount, const std::uint16_t* fields, bool unique) const;
    const std::string& IndexName() const noexcept { return *indexName_; }
    std::uint16_t KeySize() const noexcept { return keySize_; }
    bool Descending() const noexcept { return descending_; }
    bool CaseInsensitive() const noexcept { return caseInsensitive_; }
    bool Unique() const noexcept { return unique_; }
    bool Compressed() const noexcept { return compressed_; }
    int KeyFieldCount() const noexcept { return keyFieldCount_; }
    // In physical record order (index 255, or 0 on a table without primary index).
    // Asked at nearly every step of the cursor and by the filters: inline.
    bool PhysicalOrder() const noexcept {
        return currentIndex_ == kPhysicalOrder || (currentIndex_ == 0 && header_[kHdrNoPrimaryIndex] != 0);
    }

    // ---- keys and tree (current index) ----
    int CompareKeys(const std::uint8_t* key1, const std::uint8_t* key2, std::uint16_t length) const;
    // With leaveCursor the cursor page is left on the new entry, its position counted (the end
    // flags stay as they were), for StayOnInsertedEntry; otherwise the cursor page is dropped.
    void InsertKey(const std::uint8_t* key, std::uint32_t recordNumber, bool leaveCursor = false) {
        InsertKeyOf(key, recordNumber, leaveCursor, nullptr);
    }
    // While set, a key inserted after the last key of its index that overfills the last page
    // leaves that page full and begins a new one with it alone (and so up the levels while the
    // split page is the last of its level), where a split otherwise halves the page: a new index
    // filled in key order gets full pages, as it would were it filled in another order, instead
    // of pages half empty for good. For a fill whose keys come in order; the tree stays one
    // the other inserts and the deletes keep.
    void FillPagesInOrder(bool fill) noexcept { fillInOrder_ = fill; }
    void DeleteKey(const std::uint8_t* key);
    void ReplaceKey(const std::uint8_t* oldKey, const std::uint8_t* newKey, std::uint32_t recordNumber);
    // count keys lying stride bytes apart, deleted (inserted with recordNumbers) in that order
    // as DeleteKey (InsertKey) would one by one, and to the same effect. A key that belongs to
    // the leaf the one before it was taken from (or put in) is taken there without descending
    // again, as long as that leaf keeps its place in the tree; the rest go the whole way. A
    // change of neighbouring keys (a mark given to a journal's entries in their order) thus
    // descends about once per leaf.
    void DeleteKeys(const std::uint8_t* keys, std::size_t stride, std::size_t count);
    // While FillPagesInOrder is set, keys in the index's order (each not below the one before)
    // into an empty index fill its leaves one after the other and the levels above are made
    // once, without a descent per key: the same pages, entries and counts as the inserts one by
    // one would leave, page for page.
    void InsertKeys(const std::uint8_t* keys, std::size_t stride, const std::uint32_t* recordNumbers, std::size_t count);
    // The order in which count keys (stride bytes apart) sort on the current index, as
    // positions into keys; equal keys keep the order they are given in.
    void SortKeys(const std::uint8_t* keys, std::size_t stride, std::size_t count, std::vector<std::uint32_t>& order) const;
    // Puts count keys lying stride bytes apart, and their recordNumbers, in the order of the
    // current index, for DeleteKeys and InsertKeys to meet each leaf once. Keys a few places
    // from their own (a day's entries by time) cost about as many comparisons. Keys shorter
    // than the index's (stride below its key size) are left as they are.
    void OrderKeys(std::uint8_t* keys, std::size_t stride, std::uint32_t* recordNumbers, std::size_t count) const;
    bool FindExactKey(const std::uint8_t* key);
    void CheckDuplicateKey(const std::uint8_t* key);
    // Whether key sorts above lastInserted on the current index while the index's last insert
    // put its key after every other key: given that lastInserted is that key, key is above
    // every key of the index (and so no duplicate). False otherwise.
    bool AboveLastAppended(const std::uint8_t* key, const std::uint8_t* lastInserted) const;
    // The record number of the entry whose key equals key (key size bytes) as the cursor's exact
    // key search would find it (inside the range, accepted by the filters); 0 when there is none.
    // The cursor stays where it is. The leaf it ends in stays pinned for the next look-up until
    // EndLookups or a change of the tree.
    std::uint32_t LookupKey(const std::uint8_t* key);
    void EndLookups() noexcept { lookupLeaf_.Reset(); }
    // The record numbers of two leaf entries after the cursor's, and a third entry brought into
    // the processor's cache, as TIndexFileLink::LookAhead tells.
    void LookAhead(int recordAhead, int slotAhead, int entryAhead, std::uint32_t* numbers) const noexcept;

    // ---- cursor (current index) ----
    void First();
    void Last();
    void MoveBy(std::int32_t distance);
    bool FindKey(const std::uint8_t* key, bool nearest, bool restoreEnds);
    // FindKey(key, false, false) for a walk forward in key order, by stepping instead of
    // searching: when the cursor stands on an entry below key, no range is set, and an accepted
    // entry equal to key lies at most steps entries further on (entries filters refuse count),
    // the cursor moves onto it and the answer is true. Otherwise nothing changes and the answer
    // is false: the entry may still be there, and a search decides.
    bool StepToKey(const std::uint8_t* key, std::uint32_t steps);
    // When the cursor still stands where the last InsertKey of this index left it, on the entry
    // of recordNumber, no range is set and the entry is accepted: finishes what
    // FindKey(its key, true, true) would do from there (the end flags as they were) and answers
    // true. Otherwise nothing changes and the answer is false.
    bool StayOnInsertedEntry(std::uint32_t recordNumber);
    void SetRecordNumber(std::uint32_t n);
    void GotoPhysicalRecord(std::uint32_t recordNumber);
    void SetNoCurrent();
    std::uint32_t GetRecordCount();
    std::uint32_t GetRecordNumber();
    std::uint32_t GetPosition() const noexcept;
    // How many entries, at most maximum, from the current one on in direction hold a run of
    // consecutive record numbers (ascending forward, descending backward), the current one
    // included; 0 without a current entry.
    std::uint32_t CountRun(std::uint32_t maximum, TWalkDirection direction);
    bool AtBOF() const noexcept { return atBOF_; }
    bool AtEOF() const noexcept { return atEOF_; }
    // The key of the current entry (null without one).
    const std::uint8_t* CurrentKey() const noexcept;
    TPage* CurrentPage() const noexcept { return currentPage_.get(); }
    void SetRangeStartKey(const std::uint8_t* key);
    void SetRangeEndKey(const std::uint8_t* key);
    void ActivateRange();
    void ClearRange();
    void ComputeRangePositions();
    bool RangeActive() const noexcept { return rangeActive_; }
    // The range's key buffers (zero-filled beyond the key size).
    const std::uint8_t* RangeStartKeyBytes() const noexcept { return rangeStartKey_.data(); }
    const std::uint8_t* RangeEndKeyBytes() const noexcept { return rangeEndKey_.data(); }
    std::uint32_t RangeStartPosition() const noexcept { return rangeStartPosition_; }
    std::uint32_t RangeEndPosition() const noexcept { return rangeEndPosition_; }

    // ---- record sets (RecordSetKeys.cpp) ----
    // The entries of the current index whose keys lie between low and high inclusive (key-size
    // bytes each, compared as the index compares); 0 when low sorts after high. The cursor stays.
    std::uint32_t CountKeysInRange(const std::uint8_t* low, const std::uint8_t* high);
    // Clears set (keeping its size), then includes the record of every entry between low and
    // high, walking the leaves in key order. The cursor stays.
    void MarkKeyRange(const std::uint8_t* low, const std::uint8_t* high, std::vector<std::uint8_t>& set);
    // The cursor as it stands, taken out of the file so that other indexes can be made current
    // for a while (CursorMark), and put back with the index it stood in (ReturnToMark). A page
    // the cache gave away meanwhile is dropped.
    struct TCursorMark {
        int Index = 0;
        TPageRef Page;
        std::uint16_t Current = 0;
        std::uint32_t Position = 0;
        std::uint32_t PhysicalRecord = 0;
        bool AtBOF = true;
        bool AtEOF = true;
    };
    TCursorMark CursorMark();
    void ReturnToMark(TCursorMark& mark);
    // The cursor as it stands copied into mark, and left in place: the mark holds one pin of the
    // cursor's page (a page it held before is let go). Asked before every read answered from
    // the caches: the mark is filled where it lies.
    void CopyCursor(TCursorMark& mark);

    // Raises code with the index file's name and the current index's name.
    [[noreturn]] void Fail(std::uint16_t code) const;

private:
    friend class TPage;
    friend class TPageRef;
    // One page on the way down from the root, and the entry taken in it (-1 on the leaf).
    struct TPathStep {
        TPageRef Page;
        int Entry = -1;
    };
    // The path of a descent, root first. A tree is never deeper than kMaxTreeDepth levels, so
    // the path is held in place: every insert, search and delete of every index descends.
    // Only the steps taken are made and unmade (releasing their pins).
    class TPath {
    public:
        TPath() noexcept {}
        ~TPath() {
            for (std::size_t i = size_; i-- > 0;) steps_[i].~TPathStep();
        }
        TPath(const TPath&) = delete;
        TPath& operator=(const TPath&) = delete;
        std::size_t size() const noexcept { return size_; }
        TPathStep& operator[](std::size_t i) noexcept { return steps_[i]; }
        TPathStep& back() noexcept { return steps_[size_ - 1]; }
        // REQUIRES size() < kMaxTreeDepth (the descent's depth check keeps it).
        void push_back(TPathStep&& step) noexcept {
            new (&steps_[size_]) TPathStep(std::move(step));
            ++size_;
        }

    private:
        union {
            TPathStep steps_[kMaxTreeDepth];
        };
        std::size_t size_ = 0;
    };
    // One index's pages. Finding a page by offset, moving it to the front and taking the least
    // recently used one cost the same whatever the list's length.
    struct TCacheList {
        using TPages = std::list<std::unique_ptr<TPage>>;
        // Most recently used first; page objects whose contents were forgotten (offset 0) at the
        // back, where they are taken first.
        TPages Pages;
        // Every page of the list that holds an offset.
        std::unordered_map<std::uint32_t, TPages::iterator> ByOffset;
        std::int32_t Room = kPageCacheRoom;
        // The key size and compression every page object of the list is known to have (-1:
        // not known). Selecting an index whose layout matches skips the walk over the list,
        // which grows with a transaction.
        std::int32_t SettledKeySize = -1;
        bool SettledCompressed = false;
        // The pages found or placed last, one per slot of (offset / page size) mod
        // kRecentPages: every descent of every insert asks for the same few pages near the
        // root, and finds them here before asking the map; a walk over found rows asks for
        // leaf after leaf, which the slots keep apart in an index file of up to 16 MB (with
        // 512 slots, 2 MB, the leaves of a table of 100,000 records shared slots and were
        // looked up in the map). A slot names a page of this list that holds the slot's
        // offset, or nothing (Offset 0): a page leaving the list or its offset empties its slot.
        struct TRecent {
            std::uint32_t Offset = 0;
            TPages::iterator Place;
        };
        // The slots grow with the offsets the list meets, doubling from kFirstRecentPages up to
        // kRecentPages: up to there every page has a slot of its own, and a small index (a new
        // words table has some hundred pages in each of its lists) does not take the whole
        // table, new memory the system hands out page by page, for each of its lists.
        static constexpr std::size_t kRecentPages = 4096;
        static constexpr std::size_t kFirstRecentPages = 64;
        std::vector<TRecent> Recent;  // made on the list's first use: most lists stay unused
        std::size_t SlotOf(std::uint32_t offset) const noexcept { return offset / kIndexPageSize & (Recent.size() - 1); }
        TRecent& RecentSlot(std::uint32_t offset) {
            if (offset / kIndexPageSize >= Recent.size() && Recent.size() < kRecentPages) GrowRecent(offset);
            return Recent[SlotOf(offset)];
        }
        // Slots for offset, each page of the list in its own slot again.
        void GrowRecent(std::uint32_t offset) {
            const std::size_t pages = std::size_t{offset / kIndexPageSize} + 1;
            Recent.assign(std::min(kRecentPages, std::max(kFirstRecentPages, std::bit_ceil(pages))), TRecent{});
            for (const auto& [placed, it] : ByOffset) Recent[SlotOf(placed)] = {placed, it};
        }
        // The page of the list holding offset, or null; nothing moves.
        TPage* Find(std::uint32_t offset) const noexcept {
            if (!Recent.empty()) {
                const TRecent& slot = Recent[SlotOf(offset)];
                if (slot.Offset == offset) return slot.Place->get();
            }
            const auto found = ByOffset.find(offset);
            return found != ByOffset.end() ? found->second->get() : nullptr;
        }
        // The page at it leaves the list or its offset.
        void ForgetRecent(TPages::iterator it) noexcept {
            if (Recent.empty()) return;
            TRecent& slot = Recent[SlotOf((*it)->PageOffset())];
            if (slot.Offset != 0 && slot.Place == it) slot = TRecent{};
        }
        void ClearRecent() noexcept { std::fill(Recent.begin(), Recent.end(), TRecent{}); }
    };
    std::int32_t normalRoom_ = kPageCacheRoom;

    TCacheList& CurrentList();
    // LoadIndexDescriptor's rare part: the cached pages of list made for another key size or
    // compression forgotten (those in use kept, the list then left unsettled).
    [[gnu::noinline]] void SettlePages(TCacheList& list);
    int CacheListOf(int indexNo) const noexcept;
    // The page of cache list list holding offset, or null; nothing moves (a hint's look).
    const TPage* CachedPage(int list, std::uint32_t offset) const noexcept;
    // A page object of list for a new offset, at the front of the list with offset 0 (the caller
    // gives it its offset through PlacePage).
    TPage* TakePageObject(TCacheList& list);
    void PlacePage(TCacheList& list, TPage* page, std::uint32_t offset);
    // A page object of list now has the current key size and compression.
    void NotePageLayout(TCacheList& list) const noexcept;
    TCacheList::TPages::iterator FindEvictable(TCacheList& list);
    // The page at it leaves the list's look-ups (by offset and among the recent ones) and the
    // touched pages.
    void UnlistPage(TCacheList& list, TCacheList::TPages::iterator it) noexcept;
    // The page at it loses its offset (its contents are forgotten) and goes to the back.
    void ForgetPage(TCacheList& list, TCacheList::TPages::iterator it, std::uint16_t keySize, bool compressed);
    // The page at it leaves the cache; answers the next one.
    TCacheList::TPages::iterator DropPage(TCacheList& list, TCacheList::TPages::iterator it);
    void ClearPageLists() noexcept;
    // The pages pinned since they were last found clean: only these can be modified, so writing
    // back looks at them alone instead of every cached page.
    void Touch(TPage* page);
    void Untouch(TPage* page) noexcept;
    void Pin(TPage* page);
    static void Unpin(TPage* page) noexcept;
    std::uint32_t LeafRecordLimit() const noexcept;
    void CheckOffset(std::uint32_t offset) const;
    void ValidateHeader() const;
    bool Scrambled() const { return owner_ && owner_->IsEncrypted(); }
    void SetFreeHead(std::uint32_t offset);
    bool Accept(std::uint32_t recordNumber) const;
    int LockAttempt(std::int32_t offset, std::int32_t length);

    // tree helpers (IndexTree.cpp)
    TPageRef GetChild(const TPage& parent, int entry, int depth);
    void Propagate(TPath& path, int level, const std::uint8_t* key);
    // Splits the overfull page at level of path, each page keeping half. full: the page keeps
    // all but its last entry (see FillPagesInOrder). keep (a leaf): the leaf keeps its first keep
    // entries and the others go to the new page (a compressed leaf then evens out the bytes
    // each page holds, as after any split).
    void SplitPage(TPath& path, int level, bool full = false, int keep = 0);
    // InsertKey; next (may be null): the key inserted right after this one, not below it
    // (InsertKeys). A leaf this key overfills where next follows it splits just behind it, or
    // gives it alone to the new page when it is the leaf's last: a run of keys then fills each
    // leaf it passes through, where halving it left every leaf of a long run half empty.
    void InsertKeyOf(const std::uint8_t* key, std::uint32_t recordNumber, bool leaveCursor, const std::uint8_t* next);
    void Underflow(TPath& path, int level);
    void RemoveFromParent(TPath& path, int level);
    void Unlink(TPage& page);
    // before, when given, receives the number of entries in the leaves left of the path.
    void DescendTo(TPath& path, const std::uint8_t* key, int countDelta, std::uint32_t* before = nullptr);
    // DescendTo along the current index's kept edge (see TEdge), when the descent for key would
    // take it: the same pages, entries, pins, counts and recency as the descent from the root,
    // without looking a page up. False, nothing changed, otherwise.
    bool DescendAlongEdge(TPath& path, const std::uint8_t* key, int countDelta, std::uint32_t* before);
    // Keeps path as the current index's edge when it runs along the last entry of every page
    // to the last leaf.
    void KeepEdge(TPath& path);
    // A cached page object was freed, took another offset or forgot its contents (or the tree
    // took or gave up a page): every kept edge is stale.
    void PagesMoved() noexcept { ++pageMoves_; }
    // Whether a descent for key would take the path's entries and so end in its leaf.
    bool InLeafOfPath(TPath& path, const std::uint8_t* key) const;
    // The lowest key of the entries after the path's on its inner levels: a key not below the
    // path's leaf's entries belongs in that leaf while it is below this one. Null where no level
    // has an entry after the path's (the leaf holds the end of the index).
    const std::uint8_t* KeyAfterLeafOfPath(TPath& path) const;
    // delta added to the subtree count of each inner entry on the path.
    void AddToPathCounts(TPath& path, int delta);
    // The walk of DeleteKeys and InsertKeys: from a descent for key k on, inLeaf(path, key, k)
    // changes key k, and as many of the keys after it as it takes along, in the leaf the path
    // ends in while the keys belong there, and answers how many it changed: 0 where the leaf
    // cannot take the change (nothing changed); whole(k) then changes key k the whole way.
    // InsertKeys into the empty current index, the keys in its order: leaves filled as
    // FillPagesInOrder fills them, linked, then each level above made from the one below.
    void LoadKeys(const std::uint8_t* keys, std::size_t stride, const std::uint32_t* recordNumbers, std::size_t count);
    template <typename InLeaf, typename Whole>
    void ChangeKeysByLeaf(const std::uint8_t* keys, std::size_t stride, std::size_t count, InLeaf&& inLeaf, Whole&& whole);
    void LeaveCursorOnInserted(TPageRef page, std::uint32_t position) noexcept;
    // The end of a FindKey with restoreEnds: the end flags as they were before it.
    void RestoreEnds(bool wasBOF, bool wasEOF);
    bool BytewiseKeys() const;
    int SearchLastNotAbove(const TPage& page, const std::uint8_t* key) const;
    int SearchFirstNotBelow(const TPage& page, const std::uint8_t* key) const;
    // The same where the entries before from are below key.
    int SearchFirstNotBelowFrom(const TPage& page, const std::uint8_t* key, int from) const;
    // The same, and CompareKeys, with BytewiseKeys answered by the caller: a key search that
    // compares several times asks for the table's locale once.
    int SearchFirstNotBelowFrom(const TPage& page, const std::uint8_t* key, int from, bool bytewise) const;
    int CompareKeysAs(bool bytewise, const std::uint8_t* key1, const std::uint8_t* key2, std::uint16_t length) const {
        return bytewise ? CompareBytes(key1, key2, length, descending_) : CompareLocaleKeys(key1, key2, length);
    }
    // SearchLastNotAbove, trying the page's last entry first while the current index's inserts
    // arrive at its end (ascending IDs, record IDs): one comparison per level instead of a
    // binary search.
    int SearchWhereInserted(const TPage& page, const std::uint8_t* key) const;
    bool Appending() const noexcept {
        return currentIndex_ >= 0 && currentIndex_ < kIndexDescriptorCount && (appendingIndexes_ >> currentIndex_ & 1u) != 0;
    }
    void NoteAppending(bool atEnd) noexcept;
    int CompareLocaleKeys(const std::uint8_t* key1, const std::uint8_t* key2, std::uint16_t length) const;

    // cursor helpers (IndexCursor.cpp)
    bool StepForward();
    bool StepBackward();
    void SkipRefused(bool forward);
    bool Settle(bool backward);
    bool SeekFirst();
    bool SeekLast();
    bool SeekLowerBound(const std::uint8_t* key);
    // SeekLowerBound from the leaf the cursor stands on, or from the leaf after it, without a
    // descent from the root: when key lies between that leaf's first and last keys (a walk
    // searching keys in their order finds most of them so). False, nothing changed, otherwise.
    // The cursor page and its position are exact (every change of the tree drops the cursor
    // page). A cursor page the search leaves goes into left.
    // bytewise: BytewiseKeys().
    bool SeekNearCursor(const std::uint8_t* key, TPageRef& left, bool bytewise);
    bool SeekLastNotAbove(const std::uint8_t* key);
    bool SeekOrdinal(std::uint32_t ordinal);
    bool AboveEnd() const;
    bool BelowStart() const;
    std::uint32_t TreeCount();
    // Whether a walk along the leaves took more steps than the tree has entries (the leaf links
    // run in a circle); limit starts at 0 and keeps the count once it was needed.
    bool WalkTooLong(std::uint32_t steps, std::uint32_t& limit);
    void PhysicalGoto(std::uint32_t n);
    std::uint32_t PhysicalOrdinal(std::uint32_t n);
    bool NextPhysical(std::uint32_t& r, bool forward);
    std::uint32_t LastSlot() const;
    void DropCursorPage() noexcept;
    bool HeldOnlyByCursor(const TPage& page) const noexcept;

    // The header's definitions may have changed: a new DefinitionsVersion, and the decoded
    // descriptors are forgotten.
    void DefinitionsChanged() noexcept;
    // Descriptor indexNo decoded once per DefinitionsVersion (its RootOffset and FreeHead are
    // those of the decoding: read them from the header). REQUIRES 0 <= indexNo < 32.
    const TIndexDescriptor& DecodedDescriptor(int indexNo) const;

    TIndexOwner* owner_;
    std::vector<std::uint8_t> header_;
    std::uint64_t definitionsVersion_ = 0;
    mutable std::array<std::unique_ptr<TIndexDescriptor>, kIndexDescriptorCount> decoded_;
    bool headerCurrent_ = false;
    std::uint16_t readLockSlot_ = 0;
    TCacheList caches_[kPageCacheLists];
    TTouchedList<TPage> touched_;
    int currentIndex_ = 0;
    // Per index, the path of the last descent that ran along the last entry of every page to the
    // last leaf (inserts of ascending keys, such as record IDs or a words table written in word
    // order, descend there every time). Its page objects are followed only while pageMoves_ is
    // the one taken with them: every page object freed or given another identity moves it, so
    // each pointer still names the page it was kept for. Whether the edge still is the descent's
    // path is checked against the pages' entries every time.
    struct TEdge {
        std::uint64_t Moves = 0;
        int Depth = 0;
        TPage* Pages[kMaxTreeDepth] = {};
        TCacheList::TPages::iterator Places[kMaxTreeDepth];
    };
    std::array<std::unique_ptr<TEdge>, kIndexDescriptorCount> edges_;
    std::uint64_t pageMoves_ = 1;
    // One bit per index: its last insert went past the last key of the last leaf. Only a hint
    // of where to look first; every answer is still found by comparing keys.
    std::uint32_t appendingIndexes_ = 0;
    bool fillInOrder_ = false;  // FillPagesInOrder
    // The name of the current index when it was loaded: an entry of loadedNames_ (or an empty
    // text for none), so that switching between indexes, as an insert does for each index of
    // the table, copies no name. Each entry is copied again once the definitions have changed.
    static const std::string& NoIndexName() noexcept {
        static const std::string none;
        return none;
    }
    const std::string* indexName_ = &NoIndexName();
    std::array<std::string, kIndexDescriptorCount> loadedNames_;
    std::array<std::uint64_t, kIndexDescriptorCount> loadedNameVersions_{};
    std::uint16_t keySize_ = 0;
    bool descending_ = false;
    bool caseInsensitive_ = false;
    bool unique_ = false;
    bool compressed_ = false;
    int keyFieldCount_ = 0;
    std::uint16_t keyFields_[kMaxIndexKeyFields] = {};
    bool keyFieldDescending_[kMaxIndexKeyFields] = {};
    std::uint64_t pageRequests_ = 0;
    std::uint64_t pageReads_ = 0;
    std::uint64_t runWrites_ = 0;
    int lockAttempts_ = kIndexLockAttempts;

    // cursor
    TPageRef currentPage_;
    // The leaf the last LookupKey ended in, tried first by the next one (keys looked up in their
    // order mostly lie in it); dropped with the cursor page, by every change of the tree.
    TPageRef lookupLeaf_;
    int lookupEntry_ = 0;  // the entry of lookupLeaf_ the last LookupKey ended on
    std::uint32_t position_ = 0;
    // Where the last InsertKey left the cursor (the page only compared, never followed).
    struct TInsertedEntry {
        const TPage* Page = nullptr;
        std::uint16_t Current = 0;
        std::uint32_t Position = 0;
        int Index = -1;
    } inserted_;
    std::uint32_t physicalRecord_ = 0;
    bool atBOF_ = true;
    bool atEOF_ = true;
    bool rangeActive_ = false;
    std::vector<std::uint8_t> rangeStartKey_;
    std::vector<std::uint8_t> rangeEndKey_;
    std::uint32_t rangeStartPosition_ = 1;
    std::uint32_t rangeEndPosition_ = 0;
};

// Makes another index current for a while (building a record set, classifying a condition) and
// puts the previous index and the cursor back when it ends, also on failure.
class TIndexSwitch {
public:
    TIndexSwitch(TIndexFile& file, int indexNo);
    // Keeps the index current for now; whatever the holder makes current is undone at the end.
    explicit TIndexSwitch(TIndexFile& file);
    ~TIndexSwitch();
    TIndexSwitch(const TIndexSwitch&) = delete;
    TIndexSwitch& operator=(const TIndexSwitch&) = delete;

private:
    TIndexFile& file_;
    TIndexFile::TCursorMark mark_;
};

}  // namespace engine
