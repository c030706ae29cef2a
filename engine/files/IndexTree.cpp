// The B+-tree of one index: key comparison, page search, insertion with splits, deletion with
// merges, redistribution and root shrinking. Every inner entry holds its child's first key and
// the number of keys below it; all leaves lie on one level, linked both ways.

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <string>

#include "engine/base/EngineError.h"
#include "engine/base/LargeTableAllocator.h"
#include "engine/files/DataFileFormat.h"
#include "engine/files/IndexFile.h"
#include "engine/files/KeyEncoding.h"
#include "platform/core/text/Locale.h"

namespace engine {

int TIndexFile::CompareKeys(const std::uint8_t* key1, const std::uint8_t* key2, std::uint16_t length) const {
    return CompareKeysAs(BytewiseKeys(), key1, key2, length);
}

// With a locale, string fields compare by the table's collation (texts up to their zero); the
// flag bytes, the other fields and texts the collation finds equal compare byte by byte.
int TIndexFile::CompareLocaleKeys(const std::uint8_t* key1, const std::uint8_t* key2, std::uint16_t length) const {
    const std::uint32_t locale = owner_->GetLocale();
    int result = 0;
    std::size_t p = 0;
    std::size_t m = 0;
    for (int i = 0; i < keyFieldCount_ && result == 0 && p < length; ++i) {
        const std::uint16_t field = keyFields_[i];
        const std::size_t size = owner_->GetFieldSize(field);
        if (owner_->GetFieldType(field) == FieldType::String) {
            result = CompareBytes(key1 + m, key2 + m, p + 1 - m, descending_);
            if (result == 0) {
                const std::size_t textLength = std::min<std::size_t>(size, length - p - 1);
                const bool inverted = keyFieldDescending_[i] && !descending_;
                if (!inverted) {
                    result = platform::CompareLocaleText(
                        locale, {reinterpret_cast<const char*>(key1 + p + 1), textLength},
                        {reinterpret_cast<const char*>(key2 + p + 1), textLength}, false);
                } else {
                    // A descending field inside an ascending index holds inverted bytes: the
                    // collation runs over the restored texts and its answer is reversed.
                    std::string a(reinterpret_cast<const char*>(key1 + p + 1), textLength);
                    std::string b(reinterpret_cast<const char*>(key2 + p + 1), textLength);
                    InvertBytes(reinterpret_cast<std::uint8_t*>(a.data()), a.size());
                    InvertBytes(reinterpret_cast<std::uint8_t*>(b.data()), b.size());
                    result = -platform::CompareLocaleText(locale, a, b, false);
                }
                if (descending_) result = -result;
                if (result == 0) m = std::min<std::size_t>(p + 1 + size, length);
            }
        }
        p += size + 1;
    }
    if (result == 0 && m < length) result = CompareBytes(key1 + m, key2 + m, length - m, descending_);
    return result;
}

namespace {

// The binary searches of a page, with the comparison of an entry's key against the key looked
// for (its sign only) chosen once per search.
template <typename Compare>
int LastNotAbove(const TPage& page, Compare&& compare) {
    int low = 0;
    int high = page.Count() - 1;
    int found = -1;
    while (low <= high) {
        const int mid = (low + high) / 2;
        if (compare(page.Key(mid)) <= 0) {
            found = mid;
            low = mid + 1;
        } else {
            high = mid - 1;
        }
    }
    return found;
}

// The first entry from low on not below the key (the entries before low are below it).
template <typename Compare>
int FirstNotBelow(const TPage& page, Compare&& compare, int low = 0) {
    int high = page.Count() - 1;
    int found = page.Count();
    while (low <= high) {
        const int mid = (low + high) / 2;
        if (compare(page.Key(mid)) >= 0) {
            found = mid;
            high = mid - 1;
        } else {
            low = mid + 1;
        }
    }
    return found;
}

// Keys of four to eight bytes (an integer field's flag byte and value, or two small fields)
// compare as one big-endian number each: a call of memcmp per entry costs more than the
// comparison. An entry's key is read together with the bytes after it, which the mask drops:
// a page keeps ten more bytes (the record reference and the counts) after each entry's key.
static_assert(std::endian::native == std::endian::little);

std::uint64_t KeyNumber(const std::uint8_t* entry, std::uint64_t mask) noexcept {
    std::uint64_t value;
    std::memcpy(&value, entry, 8);
    return __builtin_bswap64(value) & mask;
}

// A key of four to eight bytes (size) as KeyNumber reads an entry's.
std::uint64_t SoughtNumber(const std::uint8_t* key, std::size_t size) noexcept {
    std::uint8_t bytes[8] = {};
    // Asked for every key search: the usual sizes are copied in place.
    switch (size) {
    case 4: std::memcpy(bytes, key, 4); break;
    case 5: std::memcpy(bytes, key, 5); break;
    default: std::memcpy(bytes, key, std::min<std::size_t>(size, 8)); break;
    }
    std::uint64_t value;
    std::memcpy(&value, bytes, 8);
    return __builtin_bswap64(value);
}

// use(compare) with the byte-by-byte comparison of an entry's key against key (its sign only),
// in the index's direction.
template <typename Use>
int WithBytewiseCompare(const std::uint8_t* key, std::size_t size, bool descending, Use&& use) {
    if (size >= 4 && size <= 8) {
        const std::uint64_t mask = ~std::uint64_t{0} << (8 * (8 - size));
        const std::uint64_t sought = SoughtNumber(key, size);
        if (descending)
            return use([sought, mask](const std::uint8_t* k) {
                const std::uint64_t v = KeyNumber(k, mask);
                return static_cast<int>(sought > v) - static_cast<int>(sought < v);
            });
        return use([sought, mask](const std::uint8_t* k) {
            const std::uint64_t v = KeyNumber(k, mask);
            return static_cast<int>(v > sought) - static_cast<int>(v < sought);
        });
    }
    if (descending) return use([key, size](const std::uint8_t* k) { return std::memcmp(key, k, size); });
    return use([key, size](const std::uint8_t* k) { return std::memcmp(k, key, size); });
}

// FirstNotBelow where the entries before from are known to be below: the next few are tried one
// by one first (a walk searching keys in their order mostly finds its key among them).
template <typename Compare>
int FirstNotBelowFrom(const TPage& page, int from, Compare&& compare) {
    constexpr int kTriedInTurn = 4;
    int i = from;
    for (; i < page.Count() && i < from + kTriedInTurn; ++i)
        if (compare(page.Key(i)) >= 0) return i;
    return FirstNotBelow(page, compare, i);
}

// FirstNotBelowFrom over keys of four to eight bytes in ascending order, compared as numbers
// (KeyNumber). A walk to keys that run on with few gaps (an ordinal field's index, its found
// rows sought in order) lands far past from when the rows found are sparse: the distance in
// value from the entry before from names the entry where the key lies when no value is
// missing in between, and that entry and the one before it settle the answer, where halving
// the leaf would touch a cache line at each of eight steps. Otherwise the halving goes on in
// the part that guess leaves. A search from the start of the leaf (a walk that has just stepped
// into the next leaf, not read for long) counts the distance from the first entry, where
// halving the whole leaf would wait for memory at each of its steps.
int FirstNotBelowFromNumbers(const TPage& page, int from, std::uint64_t sought, std::uint64_t mask, int shift) {
    const int count = page.Count();
    auto below = [&](int i) { return KeyNumber(page.Key(i), mask) < sought; };
    auto halve = [&](int low, int high, int found) {
        while (low <= high) {
            const int mid = (low + high) / 2;
            if (below(mid)) low = mid + 1;
            else {
                found = mid;
                high = mid - 1;
            }
        }
        return found;
    };
    if (from <= 0) {
        if (count == 0 || KeyNumber(page.Key(0), mask) >= sought) return 0;
        from = 1;
    }
    if (from >= count) return count;
    const std::uint64_t before = KeyNumber(page.Key(from - 1), mask);
    if (before >= sought) return halve(from, count - 1, count);
    const std::uint64_t distance = (sought - before) >> shift;
    const int guess = from - 1 + static_cast<int>(std::clamp<std::uint64_t>(distance, 1, static_cast<std::uint64_t>(count - from)));
    if (below(guess)) return halve(guess + 1, count - 1, count);
    if (guess == from || below(guess - 1)) return guess;
    return halve(from, guess - 2, guess - 1);
}

}  // namespace

int TIndexFile::SearchFirstNotBelowFrom(const TPage& page, const std::uint8_t* key, int from) const {
    return SearchFirstNotBelowFrom(page, key, from, BytewiseKeys());
}

int TIndexFile::SearchFirstNotBelowFrom(const TPage& page, const std::uint8_t* key, int from, bool bytewise) const {
    if (!bytewise) return FirstNotBelowFrom(page, from, [&](const std::uint8_t* k) { return CompareLocaleKeys(k, key, keySize_); });
    if (!descending_ && keySize_ >= 4 && keySize_ <= 8) {
        const int shift = 8 * (8 - keySize_);
        return FirstNotBelowFromNumbers(page, from, SoughtNumber(key, keySize_), ~std::uint64_t{0} << shift, shift);
    }
    return WithBytewiseCompare(key, keySize_, descending_, [&](auto&& compare) { return FirstNotBelowFrom(page, from, compare); });
}

// Without a locale (and always for the record-ID index) keys compare byte by byte: the searches
// then compare in place instead of asking for the locale at every step.
bool TIndexFile::BytewiseKeys() const {
    return currentIndex_ == kRecordIdIndex || !owner_ || owner_->GetLocale() == 0;
}

int TIndexFile::SearchLastNotAbove(const TPage& page, const std::uint8_t* key) const {
    if (!BytewiseKeys()) return LastNotAbove(page, [&](const std::uint8_t* k) { return CompareLocaleKeys(k, key, keySize_); });
    return WithBytewiseCompare(key, keySize_, descending_, [&](auto&& compare) { return LastNotAbove(page, compare); });
}

int TIndexFile::SearchWhereInserted(const TPage& page, const std::uint8_t* key) const {
    const int last = page.Count() - 1;
    if (Appending() && last >= 0 && CompareKeys(page.Key(last), key, keySize_) <= 0) return last;
    return SearchLastNotAbove(page, key);
}

void TIndexFile::NoteAppending(bool atEnd) noexcept {
    if (currentIndex_ < 0 || currentIndex_ >= kIndexDescriptorCount) return;
    const std::uint32_t bit = 1u << currentIndex_;
    appendingIndexes_ = atEnd ? appendingIndexes_ | bit : appendingIndexes_ & ~bit;
}

int TIndexFile::SearchFirstNotBelow(const TPage& page, const std::uint8_t* key) const {
    if (!BytewiseKeys()) return FirstNotBelow(page, [&](const std::uint8_t* k) { return CompareLocaleKeys(k, key, keySize_); });
    return WithBytewiseCompare(key, keySize_, descending_, [&](auto&& compare) { return FirstNotBelow(page, compare); });
}

TPageRef TIndexFile::GetChild(const TPage& parent, int entry, int depth) {
    if (depth + 1 >= kMaxTreeDepth || entry < 0 || entry >= parent.Count()) Fail(kErrIndexBuffersCorrupt);
    TPageRef child = GetPage(parent.Ref(entry));
    if (!child || (child->PageType() != kPageInner && child->PageType() != kPageLeaf)) Fail(kErrIndexBuffersCorrupt);
    child->SetParentOffset(parent.PageOffset());
    return child;
}

// The path from the root to the leaf where key belongs; each inner entry taken has countDelta
// added to its subtree count. The last step is the leaf (Entry -1). The index must not be empty.
void TIndexFile::DescendTo(TPath& path, const std::uint8_t* key, int countDelta, std::uint32_t* before) {
    if (DescendAlongEdge(path, key, countDelta, before)) return;
    TPageRef page = GetRootPage();
    if (!page) Fail(kErrIndexBuffersCorrupt);
    while (!page->IsLeaf()) {
        if (page->Count() == 0) Fail(kErrIndexBuffersCorrupt);
        int i = SearchWhereInserted(*page, key);
        if (i < 0) i = 0;
        if (before != nullptr)
            for (int k = 0; k < i; ++k) *before += page->SubCount(k);
        if (countDelta != 0) page->SetSubCount(i, static_cast<std::uint32_t>(static_cast<std::int64_t>(page->SubCount(i)) + countDelta));
        TPageRef child = GetChild(*page, i, static_cast<int>(path.size()));
        path.push_back({std::move(page), i});
        page = std::move(child);
    }
    path.push_back({std::move(page), -1});
    KeepEdge(path);
}

void TIndexFile::KeepEdge(TPath& path) {
    if (currentIndex_ < 0 || currentIndex_ >= kIndexDescriptorCount) return;
    const TPage& leaf = *path.back().Page;
    if (leaf.NextPage() != 0) return;
    for (std::size_t l = 0; l + 1 < path.size(); ++l)
        if (path[l].Entry != path[l].Page->Count() - 1) return;
    std::unique_ptr<TEdge>& edge = edges_[static_cast<std::size_t>(currentIndex_)];
    if (!edge) edge = std::make_unique<TEdge>();
    edge->Moves = 0;
    TCacheList& list = CurrentList();
    for (std::size_t l = 0; l < path.size(); ++l) {
        TPage* page = path[l].Page.get();
        // The page was just found or placed, so its recent slot names its place in the list.
        const TCacheList::TRecent& recent = list.RecentSlot(page->PageOffset());
        if (recent.Offset != page->PageOffset() || recent.Place->get() != page) return;
        edge->Pages[l] = page;
        edge->Places[l] = recent.Place;
    }
    edge->Depth = static_cast<int>(path.size());
    edge->Moves = pageMoves_;
}

bool TIndexFile::DescendAlongEdge(TPath& path, const std::uint8_t* key, int countDelta, std::uint32_t* before) {
    if (currentIndex_ < 0 || currentIndex_ >= kIndexDescriptorCount) return false;
    const TEdge* edge = edges_[static_cast<std::size_t>(currentIndex_)].get();
    if (edge == nullptr || edge->Moves != pageMoves_ || edge->Pages[0]->PageOffset() != GetRootOffset()) return false;
    // The descent takes the last entry of a page when the key is not below that entry's key,
    // and the child that entry names; the edge's next page must be that child.
    const int last = edge->Depth - 1;
    const bool bytewise = BytewiseKeys();
    for (int l = 0; l < last; ++l) {
        const TPage& page = *edge->Pages[l];
        if (page.IsLeaf() || page.Count() == 0 || page.IsRoot() != (l == 0)) return false;
        const int entry = page.Count() - 1;
        if (CompareKeysAs(bytewise, page.Key(entry), key, keySize_) > 0 || page.Ref(entry) != edge->Pages[l + 1]->PageOffset()) return false;
    }
    const TPage& leaf = *edge->Pages[last];
    if (!leaf.IsLeaf() || leaf.IsRoot() != (last == 0) || leaf.NextPage() != 0) return false;
    TCacheList& list = CurrentList();
    // Each page goes to the front of the list in turn, which leaves the leaf first and the root
    // last: a descent along the same edge as the one before finds them there in that order
    // already, and moving them would change nothing.
    bool inPlace = true;
    auto front = list.Pages.begin();
    for (int l = last; l >= 0 && inPlace; --l, ++front) inPlace = front != list.Pages.end() && front == edge->Places[l];
    for (int l = 0; l <= last; ++l) {
        TPage* page = edge->Pages[l];
        ++pageRequests_;
        Pin(page);
        TPageRef held(page);
        if (!inPlace && edge->Places[l] != list.Pages.begin())
            list.Pages.splice(list.Pages.begin(), list.Pages, edge->Places[l]);
        page->SetParentOffset(l == 0 ? 0 : edge->Pages[l - 1]->PageOffset());
        if (l == last) {
            path.push_back({std::move(held), -1});
            break;
        }
        const int entry = page->Count() - 1;
        if (before != nullptr)
            for (int k = 0; k < entry; ++k) *before += page->SubCount(k);
        if (countDelta != 0)
            page->SetSubCount(entry, static_cast<std::uint32_t>(static_cast<std::int64_t>(page->SubCount(entry)) + countDelta));
        path.push_back({std::move(held), entry});
    }
    return true;
}

bool TIndexFile::FindExactKey(const std::uint8_t* key) {
    if (PhysicalOrder() || keySize_ == 0 || GetRootOffset() == 0) return false;
    TPath path;
    DescendTo(path, key, 0);
    const TPage& leaf = *path.back().Page;
    // A key above the last one of its leaf is not there (the usual case of a new ascending ID).
    if (Appending() && leaf.Count() > 0 && CompareKeys(leaf.Key(leaf.Count() - 1), key, keySize_) < 0) return false;
    const int i = SearchFirstNotBelow(leaf, key);
    return i < leaf.Count() && CompareKeys(leaf.Key(i), key, keySize_) == 0;
}

std::uint32_t TIndexFile::LookupKey(const std::uint8_t* key) {
    if (PhysicalOrder() || keySize_ == 0 || GetRootOffset() == 0) return 0;
    if (rangeActive_ && (CompareKeys(key, rangeStartKey_.data(), keySize_) < 0 ||
                         CompareKeys(key, rangeEndKey_.data(), keySize_) > 0))
        return 0;
    TPageRef page;
    int j = -1;
    if (lookupLeaf_ && lookupLeaf_->IsLeaf() && lookupLeaf_->Count() > 0 &&
        CompareKeys(key, lookupLeaf_->Key(lookupLeaf_->Count() - 1), keySize_) <= 0) {
        // Keys looked up in their order: the search goes on from the entry the last one ended on.
        const int last = std::min(lookupEntry_, lookupLeaf_->Count() - 1);
        if (CompareKeys(key, lookupLeaf_->Key(last), keySize_) >= 0)
            j = SearchFirstNotBelowFrom(*lookupLeaf_, key, last);
        else if (CompareKeys(key, lookupLeaf_->Key(0), keySize_) >= 0)
            j = SearchFirstNotBelow(*lookupLeaf_, key);
        if (j >= 0) page = std::move(lookupLeaf_);
    }
    if (!page) {
        page = GetRootPage();
        if (!page) return 0;
        for (int depth = 0; !page->IsLeaf(); ++depth) {
            if (page->Count() == 0) Fail(kErrIndexBuffersCorrupt);
            const int i = SearchLastNotAbove(*page, key);
            page = GetChild(*page, i < 0 ? 0 : i, depth);
        }
        j = SearchFirstNotBelow(*page, key);
    }
    if (j >= page->Count()) {
        // The first entry not below key would open the next leaf.
        if (page->NextPage() == 0) return 0;
        page = GetPage(page->NextPage());
        if (!page || !page->IsLeaf() || page->Count() == 0) Fail(kErrIndexBuffersCorrupt);
        j = 0;
    }
    const bool equal = CompareKeys(page->Key(j), key, keySize_) == 0;
    const std::uint32_t record = page->Ref(j);
    lookupLeaf_ = std::move(page);
    lookupEntry_ = j;
    return equal && Accept(record) ? record : 0;
}

void TIndexFile::LookAhead(int recordAhead, int slotAhead, int entryAhead, std::uint32_t* numbers) const noexcept {
    numbers[0] = numbers[1] = 0;
    if (PhysicalOrder()) return;
    const TPage* page = currentPage_.get();
    if (page == nullptr || !page->IsLeaf()) return;
    const int at = page->Current() - 1;
    const int count = page->Count();
    if (at < 0 || at >= count) return;
    // An entry past this leaf's end is looked for in the next leaf where the cache holds that
    // one (a walk crosses into it a few rows on); it is neither read nor moved in the cache here.
    const TPage* next = nullptr;
    bool nextSought = false;
    auto entry = [&](int distance, const TPage*& in, int& i) {
        if (distance < 1) return false;
        if (distance < count - at) {
            in = page;
            i = at + distance;
            return true;
        }
        if (!nextSought) {
            nextSought = true;
            next = CachedPage(page->cacheList_, page->NextPage());
            if (next != nullptr && !next->IsLeaf()) next = nullptr;
        }
        in = next;
        i = distance - (count - at);
        return next != nullptr && i < next->Count();
    };
    const TPage* in = nullptr;
    int i = 0;
    if (entry(entryAhead, in, i)) __builtin_prefetch(in->Key(i));
    if (entry(recordAhead, in, i)) numbers[0] = in->Ref(i);
    if (entry(slotAhead, in, i)) numbers[1] = in->Ref(i);
}

const TPage* TIndexFile::CachedPage(int list, std::uint32_t offset) const noexcept {
    if (offset == 0 || list < 0 || list >= kPageCacheLists) return nullptr;
    return caches_[list].Find(offset);
}

bool TIndexFile::AboveLastAppended(const std::uint8_t* key, const std::uint8_t* lastInserted) const {
    return !PhysicalOrder() && keySize_ > 0 && Appending() && CompareKeys(lastInserted, key, keySize_) < 0;
}

void TIndexFile::CheckDuplicateKey(const std::uint8_t* key) {
    if ((currentIndex_ == 0 || unique_) && FindExactKey(key)) Fail(kErrDuplicateKey);
}

// The page at level got key as its first key: the parent entries above take it, upwards while
// the entry is itself the first of its page.
void TIndexFile::Propagate(TPath& path, int level, const std::uint8_t* key) {
    const std::vector<std::uint8_t> copy(key, key + keySize_);
    for (int l = level; l > 0; --l) {
        TPathStep& up = path[static_cast<std::size_t>(l - 1)];
        up.Page->SetKey(up.Entry, copy.data());
        if (up.Entry != 0) break;
    }
}

void TIndexFile::InsertKeyOf(const std::uint8_t* key, std::uint32_t recordNumber, bool leaveCursor,
                             const std::uint8_t* next) {
    if (PhysicalOrder() || keySize_ == 0) Fail(kErrIndexBuffersCorrupt);
    DropCursorPage();
    // The key may lie in a page this insert changes: it is copied first (on the stack: every
    // insert of every index comes here).
    std::array<std::uint8_t, kMaxIndexKeySize> copy;
    std::memcpy(copy.data(), key, keySize_);
    if (GetRootOffset() == 0) {
        TPageRef page = AllocatePage();
        page->SetPageType(kPageLeafRoot);
        page->InsertEntry(0, copy.data(), recordNumber, 0);
        page->SetCurrent(1);
        SetRootOffset(page->PageOffset());
        if (leaveCursor) LeaveCursorOnInserted(std::move(page), 1);
        return;
    }
    // Counting the entries left of the path costs a sum over each inner page: only a cursor
    // left on the entry needs it.
    std::uint32_t before = 0;
    TPath path;
    DescendTo(path, copy.data(), 1, leaveCursor ? &before : nullptr);
    const int level = static_cast<int>(path.size()) - 1;
    TPage& leaf = *path.back().Page;
    const int at = SearchWhereInserted(leaf, copy.data()) + 1;
    const bool atEnd = at == leaf.Count() && leaf.NextPage() == 0;
    NoteAppending(atEnd);
    leaf.InsertEntry(at, copy.data(), recordNumber, 0);
    leaf.SetCurrent(static_cast<std::uint16_t>(at + 1));
    if (at == 0) Propagate(path, level, copy.data());
    if (leaf.Overfull()) {
        // The run goes on in this leaf when the next key comes before the entry after this one,
        // or, this one being the leaf's last, still belongs to the leaf.
        int keep = 0;
        if (next != nullptr && at + 1 < leaf.Count() && CompareKeys(next, leaf.Key(at + 1), keySize_) < 0)
            keep = at + 1;
        else if (next != nullptr && at + 1 == leaf.Count() && InLeafOfPath(path, next))
            keep = at;
        SplitPage(path, level, atEnd && fillInOrder_, keep);
    }
    if (!leaveCursor) return;
    // A split keeps the first entries in the leaf and moves the others to the page after it.
    TPageRef page = std::move(path.back().Page);
    int entry = at;
    if (entry >= page->Count()) {
        entry -= page->Count();
        TPageRef next = GetPage(page->NextPage());
        if (!next || !next->IsLeaf() || entry >= next->Count()) Fail(kErrIndexBuffersCorrupt);
        page = std::move(next);
    }
    page->SetCurrent(static_cast<std::uint16_t>(entry + 1));
    LeaveCursorOnInserted(std::move(page), before + static_cast<std::uint32_t>(at) + 1);
}

void TIndexFile::LeaveCursorOnInserted(TPageRef page, std::uint32_t position) noexcept {
    currentPage_ = std::move(page);
    position_ = position;
    inserted_ = {currentPage_.get(), currentPage_->Current(), position, currentIndex_};
}

void TIndexFile::SplitPage(TPath& path, int level, bool full, int keep) {
    TPage& old = *path[static_cast<std::size_t>(level)].Page;
    const bool leaf = old.IsLeaf();
    const bool wasRoot = old.IsRoot();
    if (!wasRoot && level == 0) Fail(kErrIndexBuffersCorrupt);
    TPageRef added = AllocatePage();
    const std::uint8_t type = leaf ? kPageLeaf : kPageInner;
    old.SetPageType(type);
    added->SetPageType(type);
    const int count = old.Count();
    const int moved = full ? 1 : leaf && keep > 0 && keep < count ? count - keep : count / 2;
    // The new page fills as the old one did: it takes the old page's room at once, where it
    // would grow into it again step by step (a compressed page's slots grow by a page's entry
    // bytes at a time, each step allocating and copying them).
    added->Reserve(old.room_ / old.slotSize_);
    added->TakeEntries(old, count - moved, moved, 0);
    // Link the new page after the old one on its level.
    added->SetNextPage(old.NextPage());
    added->SetPrevPage(old.PageOffset());
    if (old.NextPage() != 0) {
        TPageRef next = GetPage(old.NextPage());
        next->SetPrevPage(added->PageOffset());
    }
    old.SetNextPage(added->PageOffset());
    added->SetParentOffset(old.ParentOffset());
    if (leaf && compressed_) {
        bool movedRight = false;
        while (old.BytesUsed() > kPageEntryBytes && old.Count() > 1) {
            added->TakeEntries(old, old.Count() - 1, 1, 0);
            movedRight = true;
        }
        if (!movedRight)
            while (added->BytesUsed() > kPageEntryBytes && added->Count() > 1)
                old.TakeEntries(*added, 0, 1, old.Count());
        if (old.BytesUsed() > kPageEntryBytes || added->BytesUsed() > kPageEntryBytes) Fail(kErrIndexBuffersCorrupt);
    }
    if (!wasRoot) {
        TPathStep& up = path[static_cast<std::size_t>(level - 1)];
        TPage& parent = *up.Page;
        parent.SetSubCount(up.Entry, old.TotalCount());
        parent.InsertEntry(up.Entry + 1, added->Key(0), added->PageOffset(), added->TotalCount());
        if (parent.Overfull()) SplitPage(path, level - 1, full && up.Entry + 2 == parent.Count() && parent.NextPage() == 0);
        return;
    }
    TPageRef root = AllocatePage();
    root->SetPageType(kPageInnerRoot);
    root->InsertEntry(0, old.Key(0), old.PageOffset(), old.TotalCount());
    root->InsertEntry(1, added->Key(0), added->PageOffset(), added->TotalCount());
    old.SetParentOffset(root->PageOffset());
    added->SetParentOffset(root->PageOffset());
    SetRootOffset(root->PageOffset());
}

void TIndexFile::DeleteKey(const std::uint8_t* key) {
    if (PhysicalOrder() || keySize_ == 0 || GetRootOffset() == 0) Fail(kErrKeyNotFound);
    // The key may lie in a page this delete changes: it is copied first, on the stack (a mark
    // changed on thousands of records deletes as many keys in each index holding it).
    std::array<std::uint8_t, kMaxIndexKeySize> copy;
    std::memcpy(copy.data(), key, keySize_);
    // One descent finds the key; only once it is there do the counts above it lose it (a mark
    // set on thousands of records deletes as many keys, and a second descent cost a sixth of it).
    TPath path;
    DescendTo(path, copy.data(), 0);
    const int level = static_cast<int>(path.size()) - 1;
    TPage& leaf = *path.back().Page;
    const int at = SearchFirstNotBelow(leaf, copy.data());
    if (at >= leaf.Count() || CompareKeys(leaf.Key(at), copy.data(), keySize_) != 0) Fail(kErrKeyNotFound);
    DropCursorPage();
    for (int step = 0; step < level; ++step) {
        TPage& page = *path[static_cast<std::size_t>(step)].Page;
        const int entry = path[static_cast<std::size_t>(step)].Entry;
        page.SetSubCount(entry, page.SubCount(entry) - 1);
    }
    leaf.DeleteEntry(at);
    if (leaf.Count() > 0 && at == 0) Propagate(path, level, leaf.Key(0));
    Underflow(path, level);
}

void TIndexFile::ReplaceKey(const std::uint8_t* oldKey, const std::uint8_t* newKey, std::uint32_t recordNumber) {
    const std::vector<std::uint8_t> copy(newKey, newKey + keySize_);
    DeleteKey(oldKey);
    InsertKey(copy.data(), recordNumber);
}

bool TIndexFile::InLeafOfPath(TPath& path, const std::uint8_t* key) const {
    // A descent takes, on each level, the last entry whose key is not above key (the first
    // when there is none): the same entries as on the path.
    for (std::size_t l = 0; l + 1 < path.size(); ++l) {
        const TPage& page = *path[l].Page;
        const int entry = path[l].Entry;
        if (entry > 0 && CompareKeys(page.Key(entry), key, keySize_) > 0) return false;
        if (entry + 1 < page.Count() && CompareKeys(page.Key(entry + 1), key, keySize_) <= 0) return false;
    }
    return true;
}

const std::uint8_t* TIndexFile::KeyAfterLeafOfPath(TPath& path) const {
    const std::uint8_t* lowest = nullptr;
    for (std::size_t l = 0; l + 1 < path.size(); ++l) {
        const TPage& page = *path[l].Page;
        const int entry = path[l].Entry;
        if (entry + 1 >= page.Count()) continue;
        const std::uint8_t* after = page.Key(entry + 1);
        if (lowest == nullptr || CompareKeys(after, lowest, keySize_) < 0) lowest = after;
    }
    return lowest;
}

void TIndexFile::AddToPathCounts(TPath& path, int delta) {
    for (std::size_t step = 0; step + 1 < path.size(); ++step) {
        TPage& page = *path[step].Page;
        const int entry = path[step].Entry;
        page.SetSubCount(entry, static_cast<std::uint32_t>(static_cast<std::int64_t>(page.SubCount(entry)) + delta));
    }
}

template <typename InLeaf, typename Whole>
void TIndexFile::ChangeKeysByLeaf(const std::uint8_t* keys, std::size_t stride, std::size_t count, InLeaf&& inLeaf,
                                  Whole&& whole) {
    std::array<std::uint8_t, kMaxIndexKeySize> copy;
    std::size_t k = 0;
    while (k < count) {
        // Whether the key that ended the last run belongs to another leaf: a descent for it.
        bool elsewhere = false;
        if (GetRootOffset() != 0) {
            std::memcpy(copy.data(), keys + k * stride, keySize_);
            TPath path;
            DescendTo(path, copy.data(), 0);
            DropCursorPage();
            for (std::size_t changed; (changed = inLeaf(path, copy.data(), k)) > 0;) {
                k += changed;
                if (k == count) return;
                std::memcpy(copy.data(), keys + k * stride, keySize_);
                if (!InLeafOfPath(path, copy.data())) {
                    elsewhere = true;
                    break;
                }
            }
        }
        if (!elsewhere) whole(k++);
    }
}

void TIndexFile::DeleteKeys(const std::uint8_t* keys, std::size_t stride, std::size_t count) {
    if (PhysicalOrder() || keySize_ == 0) Fail(kErrKeyNotFound);
    ChangeKeysByLeaf(
        keys, stride, count,
        [&](TPath& path, const std::uint8_t* key, std::size_t k) -> std::size_t {
            const int level = static_cast<int>(path.size()) - 1;
            TPage& leaf = *path.back().Page;
            const int at = SearchFirstNotBelow(leaf, key);
            if (at >= leaf.Count() || CompareKeys(leaf.Key(at), key, keySize_) != 0) Fail(kErrKeyNotFound);
            // Only deletes after which Underflow has nothing to do (the leaf keeps its place,
            // and so the path stays) are made here.
            const int most = level == 0 || compressed_ ? leaf.Count() - 1 : leaf.Count() - LeafCapacity(keySize_) / 2;
            if (most <= 0) return 0;
            // The keys after it that are the entries after it go with it, as one by one each
            // would be the first of its kind left (a mark taken from neighbouring entries
            // empties a leaf from one end, and each delete moved the rest of the leaf).
            int n = 1;
            while (n < most && at + n < leaf.Count() && k + static_cast<std::size_t>(n) < count &&
                   CompareKeys(leaf.Key(at + n), keys + (k + static_cast<std::size_t>(n)) * stride, keySize_) == 0)
                ++n;
            AddToPathCounts(path, -n);
            leaf.DeleteEntries(at, n);
            if (at == 0) Propagate(path, level, leaf.Key(0));
            return static_cast<std::size_t>(n);
        },
        [&](std::size_t k) { DeleteKey(keys + k * stride); });
}

void TIndexFile::InsertKeys(const std::uint8_t* keys, std::size_t stride, const std::uint32_t* recordNumbers,
                            std::size_t count) {
    if (PhysicalOrder() || keySize_ == 0) Fail(kErrIndexBuffersCorrupt);
    const bool bytewise = BytewiseKeys();
    if (fillInOrder_ && count > 0 && GetRootOffset() == 0) {
        std::size_t ordered = 1;
        while (ordered < count &&
               CompareKeysAs(bytewise, keys + (ordered - 1) * stride, keys + ordered * stride, keySize_) <= 0)
            ++ordered;
        if (ordered == count) return LoadKeys(keys, stride, recordNumbers, count);
    }
    ChangeKeysByLeaf(
        keys, stride, count,
        [&](TPath& path, const std::uint8_t* key, std::size_t k) -> std::size_t {
            TPage& leaf = *path.back().Page;
            // Only inserts that need no split (the leaf keeps its place, and so the path
            // stays) are made here. A compressed leaf's room depends on its keys: entries that
            // overfill it are taken out again.
            const int capacity = LeafCapacity(keySize_);
            if (!compressed_ && leaf.Count() + 1 > capacity) return 0;
            const int at = SearchWhereInserted(leaf, key) + 1;
            const int before = leaf.Count();
            // The keys after it that follow it in the index's order and come before the entry
            // after it (and within the leaf) go in behind it, as one by one each would: a mark
            // given to neighbouring entries fills a leaf from one end, and each insert moved the
            // rest of the leaf.
            const int most = compressed_ ? (kPageEntryBytes - std::min<int>(leaf.BytesUsed(), kPageEntryBytes)) / 6 + 1
                                         : capacity - before;
            // Behind the last key of the index, every key that follows in order belongs to its
            // last leaf.
            const bool atEnd = at == before && leaf.NextPage() == 0;
            // Behind the leaf's last entry, a key that follows the one before it (which belongs
            // here) belongs here too while it is below the key the inner levels put after the leaf.
            const std::uint8_t* afterLeaf = at == before && !atEnd ? KeyAfterLeafOfPath(path) : nullptr;
            int n = 1;
            while (n < most && k + static_cast<std::size_t>(n) < count) {
                const std::uint8_t* next = keys + (k + static_cast<std::size_t>(n)) * stride;
                if (CompareKeysAs(bytewise, next, keys + (k + static_cast<std::size_t>(n) - 1) * stride, keySize_) < 0) break;
                if (at < before ? CompareKeysAs(bytewise, next, leaf.Key(at), keySize_) >= 0
                                : !atEnd && afterLeaf != nullptr && CompareKeysAs(bytewise, afterLeaf, next, keySize_) <= 0)
                    break;
                ++n;
            }
            NoteAppending(atEnd);
            leaf.InsertEntries(at, keys + k * stride, stride, recordNumbers + k, n);
            while (n > 0 && leaf.Overfull()) leaf.DeleteEntries(at + --n, 1);
            if (n == 0) return 0;
            AddToPathCounts(path, n);
            leaf.SetCurrent(static_cast<std::uint16_t>(at + n));
            if (at == 0) Propagate(path, static_cast<int>(path.size()) - 1, leaf.Key(0));
            return static_cast<std::size_t>(n);
        },
        [&](std::size_t k) {
            // The key after it, when it follows in the index's order, may continue the run behind it.
            const std::uint8_t* next = k + 1 < count ? keys + (k + 1) * stride : nullptr;
            if (next != nullptr && CompareKeysAs(bytewise, keys + k * stride, next, keySize_) > 0) next = nullptr;
            InsertKeyOf(keys + k * stride, recordNumbers[k], false, next);
        });
}

void TIndexFile::LoadKeys(const std::uint8_t* keys, std::size_t stride, const std::uint32_t* recordNumbers,
                          std::size_t count) {
    DropCursorPage();
    // The level made last, page by page: its first key, its offset and the keys below it, for
    // the entries of the level above. The page made last stays pinned, to be linked to the next.
    std::vector<std::uint8_t> firstKeys;
    std::vector<std::uint32_t> offsets, counts;
    TPageRef last;
    auto begin = [&](std::uint8_t type) {
        TPageRef page = AllocatePage();
        page->SetPageType(type);
        if (last) {
            last->SetNextPage(page->PageOffset());
            page->SetPrevPage(last->PageOffset());
        }
        return page;
    };
    auto made = [&](TPageRef page, std::uint32_t keysBelow) {
        firstKeys.insert(firstKeys.end(), page->Key(0), page->Key(0) + keySize_);
        offsets.push_back(page->PageOffset());
        counts.push_back(keysBelow);
        last = std::move(page);
    };
    for (std::size_t k = 0; k < count;) {
        TPageRef page = begin(kPageLeaf);
        if (!compressed_) {
            const std::size_t n = std::min<std::size_t>(LeafCapacity(keySize_), count - k);
            page->InsertEntries(0, keys + k * stride, stride, recordNumbers + k, static_cast<int>(n));
            k += n;
        } else {
            // A compressed leaf's room depends on its keys: each round puts in as many as could
            // fit at six bytes each, and takes out again those at the end that overfill it; the
            // leaf keeps as many as inserts one by one leave in it.
            while (k < count) {
                const int room = (static_cast<int>(kPageEntryBytes) - std::min<int>(page->BytesUsed(), kPageEntryBytes)) / 6 + 1;
                const int n = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(room), count - k));
                const int at = page->Count();
                page->InsertEntries(at, keys + k * stride, stride, recordNumbers + k, n);
                int kept = n;
                while (kept > 0 && page->Overfull()) page->DeleteEntries(at + --kept, 1);
                k += static_cast<std::size_t>(kept);
                if (kept < n) break;
            }
            if (page->Count() == 0) Fail(kErrIndexBuffersCorrupt);
            // The first round took room for every entry a page could hold at six bytes each,
            // several times what stays: the room goes back before the next leaf takes its own.
            page->FitRoom();
        }
        const std::uint32_t entries = page->Count();
        made(std::move(page), entries);
    }
    // Each level above holds the first key, offset and key count of every page below it, its
    // pages as full as the level below.
    for (int depth = 1; offsets.size() > 1; ++depth) {
        if (depth >= kMaxTreeDepth) Fail(kErrIndexBuffersCorrupt);
        const std::vector<std::uint8_t> belowKeys = std::move(firstKeys);
        const std::vector<std::uint32_t> belowOffsets = std::move(offsets), belowCounts = std::move(counts);
        firstKeys.clear();
        offsets.clear();
        counts.clear();
        last.Reset();
        const std::size_t capacity = InnerCapacity(keySize_);
        for (std::size_t e = 0; e < belowOffsets.size();) {
            TPageRef page = begin(kPageInner);
            std::uint32_t total = 0;
            for (int i = 0; i < static_cast<int>(capacity) && e < belowOffsets.size(); ++i, ++e) {
                page->InsertEntry(i, belowKeys.data() + e * keySize_, belowOffsets[e], belowCounts[e]);
                total += belowCounts[e];
            }
            made(std::move(page), total);
        }
    }
    last->SetPageType(last->IsLeaf() ? kPageLeafRoot : kPageInnerRoot);
    SetRootOffset(last->PageOffset());
    // Keys that follow go in after these, as after inserts one by one.
    NoteAppending(true);
}

void TIndexFile::SortKeys(const std::uint8_t* keys, std::size_t stride, std::size_t count,
                          std::vector<std::uint32_t>& order) const {
    order.resize(count);
    const std::uint16_t length = keySize_;
    if (!BytewiseKeys() || descending_) {
        for (std::size_t i = 0; i < count; ++i) order[i] = static_cast<std::uint32_t>(i);
        std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
            return CompareKeys(keys + a * stride, keys + b * stride, length) < 0;
        });
        return;
    }
    // Keys compared byte by byte sort by their first eight bytes read as one number, and only
    // where those are alike by the rest; then by position, which keeps equal keys in order.
    struct TEntry {
        std::uint64_t Prefix;
        std::uint32_t Position;
    };
    // Filled once, not cleared first: its memory is mostly new, which the system hands out
    // faster asked for at once than page by page.
    std::vector<TEntry> entries;
    entries.reserve(count);
    PrefaultForWriting(entries.data(), count * sizeof(TEntry));
    const std::size_t head = std::min<std::size_t>(length, 8);
    for (std::size_t i = 0; i < count; ++i) {
        std::uint64_t prefix = 0;
        const std::uint8_t* key = keys + i * stride;
        for (std::size_t b = 0; b < 8; ++b) prefix = prefix << 8 | (b < head ? key[b] : 0u);
        entries.push_back({prefix, static_cast<std::uint32_t>(i)});
    }
    std::sort(entries.begin(), entries.end(), [&](const TEntry& a, const TEntry& b) {
        if (a.Prefix != b.Prefix) return a.Prefix < b.Prefix;
        if (length > 8) {
            const int rest = std::memcmp(keys + a.Position * stride + 8, keys + b.Position * stride + 8, length - 8u);
            if (rest != 0) return rest < 0;
        }
        return a.Position < b.Position;
    });
    for (std::size_t i = 0; i < count; ++i) order[i] = entries[i].Position;
}

void TIndexFile::Unlink(TPage& page) {
    if (page.PrevPage() != 0) {
        TPageRef prev = GetPage(page.PrevPage());
        prev->SetNextPage(page.NextPage());
    }
    if (page.NextPage() != 0) {
        TPageRef next = GetPage(page.NextPage());
        next->SetPrevPage(page.PrevPage());
    }
}

// The page at level is gone from its level (unlinked and freed): its parent's entry for it is
// deleted, with the same first-key and underflow handling as a key deleted from a leaf.
void TIndexFile::RemoveFromParent(TPath& path, int level) {
    TPathStep& up = path[static_cast<std::size_t>(level - 1)];
    TPage& parent = *up.Page;
    parent.DeleteEntry(up.Entry);
    if (up.Entry == 0 && parent.Count() > 0) Propagate(path, level - 1, parent.Key(0));
    Underflow(path, level - 1);
}

void TIndexFile::Underflow(TPath& path, int level) {
    TPage& page = *path[static_cast<std::size_t>(level)].Page;
    if (level == 0) {
        if (!page.IsRoot()) Fail(kErrIndexBuffersCorrupt);
        if (page.Count() == 0) {
            FreePage(page);
            SetRootOffset(0);
            return;
        }
        // An inner root with a single child hands the root over to it (repeatedly: with the
        // largest keys an inner page may hold one entry).
        TPageRef holder;
        TPage* root = &page;
        for (int depth = 0; !root->IsLeaf() && root->Count() == 1; ++depth) {
            TPageRef child = GetChild(*root, 0, depth);
            child->SetPageType(child->IsLeaf() ? kPageLeafRoot : kPageInnerRoot);
            child->SetPrevPage(0);
            child->SetNextPage(0);
            child->SetParentOffset(0);
            FreePage(*root);
            SetRootOffset(child->PageOffset());
            holder = std::move(child);
            root = holder.get();
        }
        return;
    }
    if (page.IsLeaf() && compressed_) {
        // Compressed leaves underflow only when empty.
        if (page.Count() == 0) {
            Unlink(page);
            FreePage(page);
            RemoveFromParent(path, level);
        }
        return;
    }
    const int capacity = page.IsLeaf() ? LeafCapacity(keySize_) : InnerCapacity(keySize_);
    if (page.Count() >= capacity / 2) return;
    TPathStep& up = path[static_cast<std::size_t>(level - 1)];
    TPage& parent = *up.Page;
    if (parent.Count() < 2) {
        // No sibling under the same parent (large keys leave one-entry inner pages): an empty
        // page leaves the tree, a non-empty one stays as it is.
        if (page.Count() == 0) {
            Unlink(page);
            FreePage(page);
            RemoveFromParent(path, level);
        }
        return;
    }
    const bool useRight = up.Entry == 0;
    const int neighbourEntry = useRight ? 1 : up.Entry - 1;
    TPageRef neighbour = GetChild(parent, neighbourEntry, level - 1);
    if (neighbour->IsLeaf() != page.IsLeaf()) Fail(kErrIndexBuffersCorrupt);
    if (capacity > page.Count() + neighbour->Count()) {
        // Merge the page into its neighbour.
        if (useRight)
            neighbour->TakeEntries(page, 0, page.Count(), 0);
        else
            neighbour->TakeEntries(page, 0, page.Count(), neighbour->Count());
        Unlink(page);
        FreePage(page);
        parent.SetSubCount(neighbourEntry, neighbour->TotalCount());
        if (useRight) parent.SetKey(neighbourEntry, neighbour->Key(0));
        RemoveFromParent(path, level);
        return;
    }
    // Redistribute: the underflowing page keeps total div 2 entries.
    const int total = page.Count() + neighbour->Count();
    const int wanted = total / 2 - page.Count();
    if (useRight)
        page.TakeEntries(*neighbour, 0, wanted, page.Count());
    else
        page.TakeEntries(*neighbour, neighbour->Count() - wanted, wanted, 0);
    TPage& left = useRight ? page : *neighbour;
    TPage& right = useRight ? *neighbour : page;
    const int leftEntry = useRight ? up.Entry : neighbourEntry;
    parent.SetSubCount(leftEntry, left.TotalCount());
    parent.SetSubCount(leftEntry + 1, right.TotalCount());
    parent.SetKey(leftEntry + 1, right.Key(0));
    // An emptied first page (the largest keys: a page of three underflows only when empty) now
    // begins with what it took: its entry above, and those above that while first, take it.
    if (useRight && page.Count() == wanted) Propagate(path, level, page.Key(0));
}

}  // namespace engine
