#pragma once
// TPage: one cached page of an index file, with its entries unpacked into fixed slots, and
// TPageRef, a holder that keeps a page pinned for as long as it lives (so that an exception
// unwinding a tree operation releases every page it held).
// A small family: TPageRef exists only to hold a TPage, and every page the tree touches is
// reached through one.
//
// A slot holds K key bytes, the child offset (inner pages) or record number (leaves), the
// subtree key count (inner pages) and the shared-prefix length (compressed leaves). Entries are
// numbered from 0 in the accessors; Current counts from 1 (0 = before the first entry).
//
// Load checks every byte it interprets: an unknown page type, a count above the page's room,
// a prefix above the key size, compressed bytes above 4,083 or entries running past the page
// raise 0x2305 through the owner's error routine, never reading outside the image.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/files/IndexFormat.h"
#include "engine/files/TouchedList.h"

namespace engine {

class TIndexFile;

class TPage {
public:
    TPage(TIndexFile* owner, std::uint16_t keySize, bool compressed);

    TIndexFile* Owner() const noexcept { return owner_; }
    bool Modified() const noexcept { return modified_; }
    void SetModified(bool value) noexcept { modified_ = value; }
    std::uint16_t PinCount() const noexcept { return pinCount_; }
    std::uint32_t PageOffset() const noexcept { return pageOffset_; }
    std::uint32_t ParentOffset() const noexcept { return parentOffset_; }
    void SetParentOffset(std::uint32_t value) noexcept { parentOffset_ = value; }
    std::uint16_t BytesUsed() const noexcept { return bytesUsed_; }
    std::uint16_t Count() const noexcept { return count_; }
    std::uint16_t Current() const noexcept { return current_; }
    void SetCurrent(std::uint16_t value) noexcept { current_ = value; }
    std::uint16_t KeySize() const noexcept { return keySize_; }
    bool Compressed() const noexcept { return compressed_; }
    std::uint32_t PrevPage() const noexcept { return prevPage_; }
    std::uint32_t NextPage() const noexcept { return nextPage_; }
    std::uint8_t PageType() const noexcept { return pageType_; }
    void SetPrevPage(std::uint32_t value) noexcept;
    void SetNextPage(std::uint32_t value) noexcept;
    void SetPageType(std::uint8_t value) noexcept;
    bool IsLeaf() const noexcept { return pageType_ == kPageLeaf || pageType_ == kPageLeafRoot; }
    bool IsRoot() const noexcept { return pageType_ == kPageInnerRoot || pageType_ == kPageLeafRoot; }
    // Whether the page holds more than fits in its 4,083 entry bytes.
    bool Overfull() const noexcept;

    // ---- entries (index from 0) ----
    const std::uint8_t* Key(int i) const noexcept { return Slot(i); }
    // The child offset of an inner entry or the record number of a leaf entry.
    std::uint32_t Ref(int i) const noexcept { return ReadU32(Slot(i) + keySize_); }
    std::uint32_t SubCount(int i) const noexcept { return ReadU32(Slot(i) + keySize_ + 4); }
    std::uint16_t Prefix(int i) const noexcept { return ReadU16(Slot(i) + keySize_ + 8); }
    void SetKey(int i, const std::uint8_t* key);
    void SetRef(int i, std::uint32_t value);
    void SetSubCount(int i, std::uint32_t value);
    // Inserts an entry before position i (0..Count); the page's prefixes are recomputed.
    void InsertEntry(int i, const std::uint8_t* key, std::uint32_t ref, std::uint32_t subCount);
    // Inserts count leaf entries before position i (0..Count), in their order: the keys lie
    // stride bytes apart, refs[n] is the record number of the n-th. The same as count
    // InsertEntry calls at i, i + 1, ..., with the entries moved once. REQUIRES the keys outside
    // this page's slots.
    void InsertEntries(int i, const std::uint8_t* keys, std::size_t stride, const std::uint32_t* refs, int count);
    void DeleteEntry(int i) { DeleteEntries(i, 1); }
    // Deletes the count entries from position i on (REQUIRES i + count <= Count), moving the
    // entries after them once.
    void DeleteEntries(int i, int count);
    // Gives back the room past the entries the page holds (a leaf filled at once, which took
    // room for more entries than stayed in it); a later insert grows it again.
    void FitRoom();
    // Moves count entries from position from of source to position to of this page. REQUIRES
    // source is another page of the same index.
    void TakeEntries(TPage& source, int from, int count, int to);
    // Keys in this page's subtree: the number of entries of a leaf, the sum of the counts of an
    // inner page.
    std::uint32_t TotalCount() const noexcept;

    // Empties the page: type 0, no entries, no links, Current 1, no parent; Modified set.
    void Clear();
    // The page takes a new identity (eviction, reuse): offset, no pins, no entries, unmodified.
    void Reset(std::uint32_t offset, std::uint16_t keySize, bool compressed);

    // Unpacks a 4,096-byte (unscrambled) image; raises 0x2305 on anything out of bounds.
    // recordLimit > 0 bounds leaf record numbers; endOffset bounds page links and children.
    void Load(const std::uint8_t* image, std::uint32_t recordLimit, std::uint32_t endOffset);
    // Packs the page into a 4,096-byte image (unscrambled); a compressed leaf above 4,083 bytes
    // raises 0x2305. Clears Modified.
    void Store(std::uint8_t* image);
    // Recomputes the prefixes and bytes used of a compressed leaf (nothing on other pages).
    void RecalcPrefixes() noexcept;
    // Whether an insert or a delete may adjust the prefixes and the bytes used around the
    // changed entry instead of counting the whole leaf again.
    bool IncrementalPrefixes() const noexcept;
    // Entry i's prefix computed again, the bytes used adjusted; nothing for a missing entry.
    void RecalcPrefixAt(int i) noexcept;

private:
    friend class TIndexFile;
    friend class TPageRef;
    friend class TTouchedList<TPage>;
    // One pin fewer (none below zero).
    void ReleasePin() noexcept {
        if (pinCount_ > 0) --pinCount_;
    }
    std::uint8_t* Slot(int i) noexcept { return entries_.get() + static_cast<std::size_t>(i) * slotSize_; }
    const std::uint8_t* Slot(int i) const noexcept {
        return entries_.get() + static_cast<std::size_t>(i) * slotSize_;
    }
    void SetCount(std::uint16_t value);
    void Reserve(std::size_t count);
    [[noreturn]] void Corrupt() const;

    TIndexFile* owner_;
    bool modified_ = false;
    std::uint16_t pinCount_ = 0;
    std::uint32_t pageOffset_ = 0;
    std::uint32_t parentOffset_ = 0;
    std::uint16_t bytesUsed_ = 0;
    bool prefixesStale_ = false;  // the page became a leaf: its prefixes are counted when stored
    std::uint16_t count_ = 0;
    std::uint16_t current_ = 0;
    std::uint16_t keySize_;
    bool compressed_;
    std::uint32_t prevPage_ = 0;
    std::uint32_t nextPage_ = 0;
    std::uint8_t pageType_ = 0;
    std::size_t slotSize_;
    // The slots, room_ bytes of them; only the first count_ hold entries, the bytes after them
    // are never read (each entry's slot is filled whole when it is made).
    std::unique_ptr<std::uint8_t[]> entries_;
    std::size_t room_ = 0;
    // The page cache's bookkeeping (IndexFile.cpp): the list that holds this page object, and its
    // place among the pages pinned since they were last found clean (npos: not among them).
    int cacheList_ = 0;
    std::size_t touchedSlot_ = kNotTouched;
};

// Holds one pin of a page; releases it when destroyed or reset. Movable, not copyable.
class TPageRef {
public:
    TPageRef() = default;
    explicit TPageRef(TPage* page) noexcept : page_(page) {}
    TPageRef(TPageRef&& other) noexcept : page_(other.page_) { other.page_ = nullptr; }
    TPageRef& operator=(TPageRef&& other) noexcept;
    TPageRef(const TPageRef&) = delete;
    TPageRef& operator=(const TPageRef&) = delete;
    ~TPageRef() {
        if (page_) Reset();
    }

    TPage* get() const noexcept { return page_; }
    TPage* operator->() const noexcept { return page_; }
    TPage& operator*() const noexcept { return *page_; }
    explicit operator bool() const noexcept { return page_ != nullptr; }
    // Releases the pin (nothing when empty). In place: every switch of index and every descent
    // drops references, most of them empty.
    void Reset() noexcept {
        if (page_ != nullptr) page_->ReleasePin();
        page_ = nullptr;
    }
    // Gives up the page without unpinning it (the pin count was reset by the file).
    TPage* Detach() noexcept {
        TPage* p = page_;
        page_ = nullptr;
        return p;
    }

private:
    TPage* page_ = nullptr;
};

}  // namespace engine
