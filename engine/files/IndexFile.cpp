/*
 * Keeps one index file: its header, a page cache for each index, the region locks and the index
 * definitions. The header lives in memory as the byte image header_, and selecting an index loads
 * its descriptor into members that the page and key methods then work from. Pages come from the
 * cache or the file through GetPage, are changed in memory, and go back through FlushPages, after
 * which a caller writes the header. WriteHeader raises a change counter, and CheckHeaderChanged
 * compares that counter with the file to learn that another process wrote, then drops the cached
 * pages and reloads the definitions.
 */
#include "engine/files/IndexFile.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <numeric>

#include "engine/base/EngineError.h"
#include "engine/base/FileSession.h"
#include "engine/base/LargeTableAllocator.h"
#include "engine/base/Scrambler.h"
#include "engine/base/ShortString.h"
#include "engine/files/DataFileFormat.h"
#include "platform/core/text/Locale.h"
#include "platform/core/text/SysUtils.h"

namespace engine {

TIndexFile::TIndexFile(TIndexOwner* owner)
    : owner_(owner), header_(kIndexHeaderSize, 0), rangeStartKey_(kMaxIndexKeySize, 0),
      rangeEndKey_(kMaxIndexKeySize, 0) {}

TIndexFile::~TIndexFile() {
    try {
        Close();
    } catch (...) {
        // A destructor must not throw; the handler closes the file below in any case.
    }
}

std::string TIndexFile::MakeFileName(const std::string& name) const {
    return StripExtension(name) + ".IDX";
}

// Callers count on this not returning: after a failed range check GetDescriptor, for one, would go
// on to read past the descriptors. It dereferences indexName_, so that pointer must refer to a
// string even when no index is selected.
void TIndexFile::Fail(std::uint16_t code) const {
    RaiseEngineError(code, FileName(), {}, *indexName_);
}

// ---- file and header ----

void TIndexFile::CreateFile() {
    TFileHandler::CreateFile();
    std::fill(header_.begin(), header_.end(), 0);
    header_[kHdrVersion] = kIndexFileVersion;
    // With the end offset at the header size, the first page ever allocated lands directly behind
    // the header.
    WriteU32(&header_[kHdrEndOffset], kIndexHeaderSize);
    // The record id index exists from the start. Slot 0 stays all zero until DefinePrimaryIndex
    // fills it, a state HeaderIsSound accepts.
    TIndexDescriptor sys;
    sys.Name = kRecordIdIndexName;
    sys.KeySize = kRecordIdKeySize;
    EncodeDescriptor(sys, DescriptorBytes(header_.data(), kRecordIdIndex));
    DefinitionsChanged();
    headerCurrent_ = false;
    WriteHeader();
    // While headerCurrent_ is true, the counter on file is not compared at all. That holds only
    // where no other process can change the file: exclusive use or a read-only file.
    headerCurrent_ = Exclusive() || ReadOnlyFile();
    pageRequests_ = pageReads_ = runWrites_ = 0;
    // SetCurrentIndex returns at once when the number is unchanged, so -1 forces the descriptor to
    // be loaded from the new header.
    currentIndex_ = -1;
    SetCurrentIndex(0);
    ClearRange();
    SetNoCurrent();
}

void TIndexFile::Open() {
    if (IsOpen()) return;
    TFileHandler::Open();
    // On a shared file another process may be writing the header and pages at this moment:
    // reading them down to the first record needs the read lock, as every other read does, or
    // a half-written tree reads as a damaged one.
    bool readLocked = false;
    try {
        if (!Exclusive() && !ReadOnlyFile()) {
            LockIndexRead();
            readLocked = true;
            // The owner read its header before this lock: records appended since are in the
            // tree already, so its slot count must be brought up to date before pages are read.
            if (owner_) owner_->CheckOwnerHeader();
        }
        headerCurrent_ = false;
        ReadHeader();
        // The version is checked before the rest, so a file of another version is reported as such
        // and not as a damaged one.
        if (header_[kHdrVersion] != kIndexFileVersion) Fail(kErrVersion);
        ValidateHeader();
        headerCurrent_ = Exclusive() || ReadOnlyFile();
        pageRequests_ = pageReads_ = runWrites_ = 0;
        SetNoCurrent();
        currentIndex_ = -1;
        SetCurrentIndex(0);
        ClearRange();
        // First walks down the tree, which may be unusable when the owner is repairing it, so
        // repair mode opens without a position.
        if (!(owner_ && owner_->RepairMode())) First();
        if (readLocked) {
            // Cleared before the release, so that a failing UnlockIndexRead does not make the
            // handler below release the same slot again.
            readLocked = false;
            UnlockIndexRead();
        }
    } catch (...) {
        // The region is released directly because UnlockIndexRead raises its own error on failure,
        // which would replace the one being passed on.
        if (readLocked) LockRegion(kIndexReadLockTop - readLockSlot_, 1, false);
        Close();
        throw;
    }
}

// Cached pages are dropped here without being written, so changes must have gone through
// FlushPages and WriteHeader before. The cursor is given up before the page objects are freed, and
// each list loses any extra room it gained in a transaction.
void TIndexFile::Close() {
    if (IsOpen()) {
        SetNoCurrent();
        ClearPageLists();
        for (auto& list : caches_) list.Room = normalRoom_;
        rangeActive_ = false;
        pageRequests_ = pageReads_ = runWrites_ = 0;
        headerCurrent_ = false;
    }
    TFileHandler::Close();
}

void TIndexFile::ReadHeader() {
    Seek(0, 0);
    // The header is read into a separate image and replaces header_ only once it is complete, so a
    // failed read leaves the previous header in place.
    std::vector<std::uint8_t> image(kIndexHeaderSize, 0);
    try {
        Read(image.data(), static_cast<std::int32_t>(kIndexHeaderSize));
    } catch (const EStrataEngineError&) {
        // A file shorter than its header is not an index file.
        Fail(kErrIndexBuffersCorrupt);
    }
    if (Scrambled()) UnscrambleBuffer(image.data(), image.size(), RecordSeedPair);
    header_ = std::move(image);
    DefinitionsChanged();
}

// Checks a header image without touching the object, so that damaged offsets or sizes are caught
// before any page is followed. A fieldCount of 0 means the table's fields are not known, and the
// field numbers are then not checked.
bool TIndexFile::HeaderIsSound(const std::uint8_t* h, std::uint16_t fieldCount) {
    const std::uint32_t end = ReadU32(h + kHdrEndOffset);
    if (end < kIndexHeaderSize || end % kIndexPageSize != 0 || end > kMaxFileEnd) return false;
    const int secondaries = h[kHdrSecondaryCount];
    if (secondaries > kMaxSecondaryIndexes) return false;
    // Offset 0 stands for no page, as in an empty tree or an empty free list. Any other offset
    // must be page aligned, behind the header and before the end.
    auto offsetOk = [&](std::uint32_t o) {
        return o == 0 || (o % kIndexPageSize == 0 && o >= kIndexHeaderSize && o < end);
    };
    for (int n = 0; n < kIndexDescriptorCount; ++n) {
        // Slots past the secondary count may hold anything and are skipped. With two secondary
        // indexes, slots 0, 1 and 2 and the record id slot are checked.
        const bool used = n == 0 || n <= secondaries || n == kRecordIdIndex;
        if (!used) continue;
        const TIndexDescriptor d = DecodeDescriptor(DescriptorBytes(h, n));
        // A primary index not yet defined (or a table without one) has an empty descriptor.
        if (n == 0 && d.KeySize == 0 && d.FieldCount == 0 && d.RootOffset == 0 && d.FreeHead == 0) continue;
        if (d.KeySize == 0 || d.KeySize > kMaxIndexKeySize) return false;
        if (d.FieldCount > kMaxIndexKeyFields) return false;
        if (n != kRecordIdIndex && fieldCount > 0) {
            for (int i = 0; i < d.FieldCount; ++i) {
                const std::uint16_t f = d.FieldNumbers[static_cast<std::size_t>(i)];
                if (f == 0 || f > fieldCount) return false;
            }
        }
        if (!offsetOk(d.RootOffset) || !offsetOk(d.FreeHead)) return false;
    }
    return true;
}

void TIndexFile::ValidateHeader() const {
    if (!HeaderIsSound(header_.data(), owner_ ? owner_->GetFieldCount() : 0)) Fail(kErrIndexBuffersCorrupt);
}

void TIndexFile::WriteHeader() {
    // The counter is raised in header_ itself, so this process does not take its own write for a
    // foreign one. Unsigned wrapping from 4294967295 to 0 still gives a different value, and the
    // comparison tests only for inequality.
    WriteU32(&header_[kHdrChangeCounter], ReadU32(&header_[kHdrChangeCounter]) + 1);
    // Scrambling works in place, so it is done on a copy and header_ stays readable.
    std::vector<std::uint8_t> image(header_);
    if (Scrambled()) ScrambleBuffer(image.data(), image.size(), RecordSeedPair);
    Seek(0, 0);
    Write(image.data(), static_cast<std::int32_t>(image.size()));
}

// A result of false means changed or not known: it is also returned when the four bytes cannot be
// peeked. Nothing is reloaded here, which is left to CheckHeaderChanged.
bool TIndexFile::CounterUnchanged() {
    if (headerCurrent_) return true;
    std::uint8_t counter[4] = {};
    if (!PeekHead(0, counter, 4)) return false;
    if (Scrambled()) UnscrambleBuffer(counter, 4, RecordSeedPair);
    return ReadU32(counter) == ReadU32(&header_[kHdrChangeCounter]);
}

// Returns true when another process has changed the file and everything was reloaded. With 7 in
// memory and 9 on file, the header is read and validated, the cached pages are forgotten and the
// owner finds its position again; with 7 on both sides nothing else happens. Changes still
// unwritten in cached pages are lost by the reload.
bool TIndexFile::CheckHeaderChanged() {
    if (headerCurrent_) return false;
    std::uint8_t counter[4] = {};
    if (!PeekHead(0, counter, 4)) {
        Seek(0, 0);
        Read(counter, 4);
    }
    // The counter is the first run position of a scrambled header, so four bytes unscramble
    // alone.
    if (Scrambled()) UnscrambleBuffer(counter, 4, RecordSeedPair);
    if (ReadU32(counter) == ReadU32(&header_[kHdrChangeCounter])) return false;
    if (owner_) owner_->ForeignChangeSeen();
    ReadHeader();
    ValidateHeader();
    // The cached pages belong to the old state of the tree and must go before the owner
    // repositions, or the search would mix old and new pages.
    InvalidatePages();
    // The same index is selected again through -1, because its key size, fields or name may differ
    // in the new header.
    const int index = currentIndex_;
    currentIndex_ = -1;
    SetCurrentIndex(index);
    if (owner_) {
        owner_->ReapplyFilters();
        owner_->PositionOnCurrent();
    }
    return true;
}

void TIndexFile::IncRecordCount() {
    WriteU32(&header_[kHdrRecordCount], ReadU32(&header_[kHdrRecordCount]) + 1);
}

void TIndexFile::DecRecordCount() {
    const std::uint32_t n = ReadU32(&header_[kHdrRecordCount]);
    // At 0 the count stays 0, since the unsigned subtraction would wrap to 4294967295. Like
    // IncRecordCount, this changes only the memory image until WriteHeader runs.
    if (n > 0) WriteU32(&header_[kHdrRecordCount], n - 1);
}

void TIndexFile::SetRecordCount(std::uint32_t count) { WriteU32(&header_[kHdrRecordCount], count); }

// Empties every index but keeps its definition: only the root and free list offsets are cleared
// and the end goes back to the header size. The pages are dropped first, because their offsets now
// lie past the end.
void TIndexFile::EmptyIndexes() {
    if (!Exclusive()) Fail(kErrNeedExclusive);
    SetNoCurrent();
    ClearPageLists();
    for (int n = 0; n < kIndexDescriptorCount; ++n) {
        std::uint8_t* d = DescriptorBytes(header_.data(), n);
        WriteU32(d + kDescRootOffset, 0);
        WriteU32(d + kDescFreeHead, 0);
    }
    WriteU32(&header_[kHdrEndOffset], kIndexHeaderSize);
    WriteHeader();
    Seek(static_cast<std::int32_t>(kIndexHeaderSize), 0);
    Write(nullptr, 0);
    ClearRange();
}

std::uint32_t TIndexFile::GetHeaderRecordCount() const noexcept { return ReadU32(&header_[kHdrRecordCount]); }
int TIndexFile::GetIndexCount() const noexcept { return header_[kHdrSecondaryCount]; }
bool TIndexFile::GetNoPrimaryIndex() const noexcept { return header_[kHdrNoPrimaryIndex] != 0; }
std::uint32_t TIndexFile::GetEndOffset() const noexcept { return ReadU32(&header_[kHdrEndOffset]); }
std::uint32_t TIndexFile::GetChangeCounter() const noexcept { return ReadU32(&header_[kHdrChangeCounter]); }

TIndexDescriptor TIndexFile::GetDescriptor(int indexNo) const {
    if (indexNo < 0 || indexNo >= kIndexDescriptorCount) Fail(kErrIndexBuffersCorrupt);
    TIndexDescriptor d = DecodedDescriptor(indexNo);
    const std::uint8_t* bytes = DescriptorBytes(header_.data(), indexNo);
    // Root and free head change with SetRootOffset and SetFreeHead, which write into header_ and
    // leave the decoded copy alone. They are therefore read fresh, and UpdateIndexDescriptor
    // relies on this when it encodes the result back.
    d.RootOffset = ReadU32(bytes + kDescRootOffset);
    d.FreeHead = ReadU32(bytes + kDescFreeHead);
    return d;
}

// Decodes a slot on first use and keeps the result until DefinitionsChanged, which also ends the
// life of the returned reference. The number must already be in range, and RootOffset and FreeHead
// in the result may be out of date.
const TIndexDescriptor& TIndexFile::DecodedDescriptor(int indexNo) const {
    std::unique_ptr<TIndexDescriptor>& slot = decoded_[static_cast<std::size_t>(indexNo)];
    if (!slot) slot = std::make_unique<TIndexDescriptor>(DecodeDescriptor(DescriptorBytes(header_.data(), indexNo)));
    return *slot;
}

void TIndexFile::DefinitionsChanged() noexcept {
    // One counter for every index file of the process: a version seen with one file is never
    // taken for another's.
    static std::atomic<std::uint64_t> versions{0};
    // The first version handed out is 1, which leaves 0 to mean that no definitions have been
    // loaded yet.
    definitionsVersion_ = ++versions;
    PagesMoved();
    for (auto& slot : decoded_) slot.reset();
}

std::uint16_t TIndexFile::DescriptorKeySize(int indexNo) const {
    if (indexNo < 0 || indexNo >= kIndexDescriptorCount) Fail(kErrIndexBuffersCorrupt);
    return ReadU16(DescriptorBytes(header_.data(), indexNo) + kDescKeySize);
}

std::uint8_t TIndexFile::DescriptorFieldCount(int indexNo) const {
    if (indexNo < 0 || indexNo >= kIndexDescriptorCount) Fail(kErrIndexBuffersCorrupt);
    return DescriptorBytes(header_.data(), indexNo)[kDescFieldCount];
}

int TIndexFile::GetKeyFieldCount(int indexNo) const { return GetDescriptor(indexNo).FieldCount; }
bool TIndexFile::GetUnique(int indexNo) const { return GetDescriptor(indexNo).Unique; }

std::vector<std::uint16_t> TIndexFile::GetKeyFields(int indexNo) const {
    const TIndexDescriptor d = GetDescriptor(indexNo);
    return {d.FieldNumbers.begin(), d.FieldNumbers.begin() + std::min<int>(d.FieldCount, kMaxIndexKeyFields)};
}

// ---- page cache ----

int TIndexFile::CacheListOf(int indexNo) const noexcept {
    // A number without a list of its own, such as -1, shares list 0, so the result can index
    // caches_ without a further check.
    return indexNo >= 0 && indexNo < kPageCacheLists ? indexNo : 0;
}

TIndexFile::TCacheList& TIndexFile::CurrentList() { return caches_[CacheListOf(currentIndex_)]; }

std::int32_t TIndexFile::CachedPages(int indexNo) const {
    return static_cast<std::int32_t>(caches_[CacheListOf(indexNo)].Pages.size());
}
std::int32_t TIndexFile::CacheRoom(int indexNo) const { return caches_[CacheListOf(indexNo)].Room; }

int TIndexFile::PinnedPages() const {
    int pins = 0;
    for (const auto& list : caches_)
        for (const auto& p : list.Pages) pins += p->PinCount();
    return pins;
}

void TIndexFile::SetNormalCacheRoom(std::int32_t room) {
    // At least one page must fit, or TakePageObject could never create an object in an empty list.
    normalRoom_ = room < 1 ? 1 : room;
    TrimPageCaches();
}

void TIndexFile::Touch(TPage* page) { touched_.Add(page); }

void TIndexFile::Untouch(TPage* page) noexcept { touched_.Remove(page); }

void TIndexFile::Pin(TPage* page) {
    if (page->pinCount_ >= kMaxPagePins) Fail(kErrIndexBuffersCorrupt);
    ++page->pinCount_;
    // FlushPages looks only at the touched pages, so a page has to be pinned before it is changed
    // or the change would not be found.
    Touch(page);
}

// The page stays in the touched list, since it may carry changes; FlushPages removes it once it is
// clean and unheld.
void TIndexFile::Unpin(TPage* page) noexcept { page->ReleasePin(); }

// Walks from the back, where the least recently used pages stand because GetPage moves each page
// it finds to the front. Changed, pinned and cursor pages are passed over, and end() means that
// nothing can be given up.
TIndexFile::TCacheList::TPages::iterator TIndexFile::FindEvictable(TCacheList& list) {
    for (auto it = list.Pages.end(); it != list.Pages.begin();) {
        --it;
        TPage* p = it->get();
        if (!p->Modified() && p->PinCount() == 0 && p != currentPage_.get()) return it;
    }
    return list.Pages.end();
}

// Removes the references kept to a page by offset, by recent use and by touch. It has to run
// before the page is reset, because the page's offset is the key to the map entry.
void TIndexFile::UnlistPage(TCacheList& list, TCacheList::TPages::iterator it) noexcept {
    TPage* page = it->get();
    const auto found = list.ByOffset.find(page->PageOffset());
    // The entry is erased only if it leads to this very object, so another object listed under the
    // same offset keeps its entry.
    if (found != list.ByOffset.end() && found->second == it) list.ByOffset.erase(found);
    list.ForgetRecent(it);
    Untouch(page);
}

void TIndexFile::ForgetPage(TCacheList& list, TCacheList::TPages::iterator it, std::uint16_t keySize, bool compressed) {
    UnlistPage(list, it);
    (*it)->Reset(0, keySize, compressed);
    // The emptied object waits at the back, where TakePageObject looks first. A splice moves the
    // list node without invalidating iterators, which ByOffset and the recent slots depend on.
    list.Pages.splice(list.Pages.end(), list.Pages, it);
}

TIndexFile::TCacheList::TPages::iterator TIndexFile::DropPage(TCacheList& list, TCacheList::TPages::iterator it) {
    PagesMoved();
    UnlistPage(list, it);
    return list.Pages.erase(it);
}

void TIndexFile::ClearPageLists() noexcept {
    PagesMoved();
    touched_.clear();
    for (auto& list : caches_) {
        list.ByOffset.clear();
        list.ClearRecent();
        list.Pages.clear();
    }
}

// A page object for a new offset: a fresh one while the list has room (or grows inside a
// transaction), otherwise the least recently used page that nobody holds and nothing changed.
void TIndexFile::NotePageLayout(TCacheList& list) const noexcept {
    // A page object of another layout is about to enter the list. The value -1 matches no key
    // size, so the next LoadIndexDescriptor for this list goes through SettlePages instead of
    // returning early.
    if (list.SettledKeySize != keySize_ || list.SettledCompressed != compressed_) list.SettledKeySize = -1;
}

// Supplies an object with offset 0 at the front of the list, to which the caller gives its offset
// through PlacePage. It tries a forgotten object, then a new one while there is room, then a clean
// page to evict, and writes changed pages only when none of these is available.
TPage* TIndexFile::TakePageObject(TCacheList& list) {
    NotePageLayout(list);
    // A page object whose contents were forgotten is free for any offset; such objects wait at
    // the back.
    for (auto it = list.Pages.end(); it != list.Pages.begin();) {
        --it;
        TPage* p = it->get();
        if (p->PageOffset() != 0) break;
        if (p->PinCount() == 0 && !p->Modified()) {
            list.Pages.splice(list.Pages.begin(), list.Pages, it);
            p->Reset(0, keySize_, compressed_);
            return p;
        }
    }
    // The extra room lasts until TrimPageCaches or Close sets it back to normalRoom_.
    if (static_cast<std::int32_t>(list.Pages.size()) >= list.Room && owner_ && owner_->TransactionLocksHeld())
        list.Room += kPageCacheGrowth;
    if (static_cast<std::int32_t>(list.Pages.size()) < list.Room) {
        list.Pages.push_front(std::make_unique<TPage>(this, keySize_, compressed_));
        TPage* page = list.Pages.front().get();
        page->cacheList_ = static_cast<int>(&list - caches_);
        return page;
    }
    auto victim = FindEvictable(list);
    // When changed pages block every eviction, writing them makes them clean. The header follows
    // at once, so that its counter announces the new pages and its offsets agree with them.
    if (victim == list.Pages.end() && FlushPages()) {
        WriteHeader();
        victim = FindEvictable(list);
    }
    if (victim == list.Pages.end()) Fail(kErrIndexBuffersCorrupt);
    TPage* page = victim->get();
    ForgetPage(list, victim, keySize_, compressed_);
    // ForgetPage has put the object last, and PlacePage expects it first. With pages A, B, C,
    // where C is changed and B is clean, B is chosen: the list becomes A, C, B and then B, A, C.
    list.Pages.splice(list.Pages.begin(), list.Pages, std::prev(list.Pages.end()));
    return page;
}

void TIndexFile::PlacePage(TCacheList& list, TPage* page, std::uint32_t offset) {
    page->pageOffset_ = offset;
    // The page was just taken, so it stands at the front.
    list.ByOffset[offset] = list.Pages.begin();
    list.RecentSlot(offset) = {offset, list.Pages.begin()};
}

void TIndexFile::CheckOffset(std::uint32_t offset) const {
    if (offset % kIndexPageSize != 0 || offset < kIndexHeaderSize || offset >= GetEndOffset())
        Fail(kErrIndexBuffersCorrupt);
}

std::uint32_t TIndexFile::LeafRecordLimit() const noexcept {
    return owner_ ? owner_->GetSlotCount() : 0;
}

// Returns the page pinned, or an empty reference for offset 0. The recent slot is tried first,
// then the offset map, then the file, always in the cache list of the current index.
TPageRef TIndexFile::GetPage(std::uint32_t offset) {
    if (offset == 0) return {};
    ++pageRequests_;
    CheckOffset(offset);
    TCacheList& list = CurrentList();
    TCacheList::TRecent& recent = list.RecentSlot(offset);
    if (recent.Offset != offset) {
        const auto found = list.ByOffset.find(offset);
        // recent refers to the slot itself, so this also speeds up the next request for the
        // offset.
        if (found != list.ByOffset.end()) recent = {offset, found->second};
    }
    if (recent.Offset == offset) {
        TPage* p = recent.Place->get();
        Pin(p);
        if (recent.Place != list.Pages.begin()) list.Pages.splice(list.Pages.begin(), list.Pages, recent.Place);
        return TPageRef(p);
    }
    // Answering from the caches alone, a page the cache lacks is not read (nor a page object
    // given up for it): the operation starts again under the read lock.
    if (CacheOnly()) throw TCacheMiss{};
    TPage* page = TakePageObject(list);
    std::vector<std::uint8_t> image(kIndexPageSize, 0);
    try {
        Seek(static_cast<std::int32_t>(offset), 0);
        Read(image.data(), static_cast<std::int32_t>(kIndexPageSize));
        ++pageReads_;
        if (Scrambled()) UnscrambleBuffer(image.data(), image.size(), RecordSeedPair);
        page->Load(image.data(), LeafRecordLimit(), GetEndOffset());
    } catch (...) {
        // The object is still at the front and not yet listed under the offset, so a failed read
        // or a rejected image leaves no entry that a later request could find.
        ForgetPage(list, list.Pages.begin(), keySize_, compressed_);
        throw;
    }
    PlacePage(list, page, offset);
    Pin(page);
    return TPageRef(page);
}

// Takes the first page of the current index's free list, or extends the file by one page at the
// end offset. Either way the new head or end stands only in header_ until WriteHeader runs.
TPageRef TIndexFile::AllocatePage() {
    PagesMoved();
    const std::uint32_t head = GetFreeHead(currentIndex_);
    TPageRef page;
    if (head != 0) {
        page = GetPage(head);
        // The link to the next free page must be read before Clear below wipes the page.
        SetFreeHead(page->NextPage());
    } else {
        const std::uint32_t end = GetEndOffset();
        // The sum is formed in 64 bits, so an end offset near the 32-bit limit cannot wrap and
        // pass the check.
        if (static_cast<std::int64_t>(end) + kIndexPageSize > kMaxFileEnd) Fail(kErrIndexBuffersCorrupt);
        ++pageRequests_;
        TCacheList& list = CurrentList();
        TPage* p = TakePageObject(list);
        PlacePage(list, p, end);
        Pin(p);
        page = TPageRef(p);
        WriteU32(&header_[kHdrEndOffset], end + kIndexPageSize);
    }
    page->Clear();
    return page;
}

// Puts the page at the head of the current index's free list. Freeing A and then B on an empty
// list gives B, A, 0, and the next AllocatePage returns B. The old head must be stored in the page
// before the head is replaced, or the rest of the list would be lost.
void TIndexFile::FreePage(TPage& page) {
    PagesMoved();
    page.SetNextPage(GetFreeHead(currentIndex_));
    page.SetModified(true);
    SetFreeHead(page.PageOffset());
}

std::uint32_t TIndexFile::GetFreeHead(int indexNo) const noexcept {
    if (indexNo < 0 || indexNo >= kIndexDescriptorCount) return 0;
    return ReadU32(DescriptorBytes(header_.data(), indexNo) + kDescFreeHead);
}

void TIndexFile::SetFreeHead(std::uint32_t offset) {
    if (currentIndex_ < 0 || currentIndex_ >= kIndexDescriptorCount) Fail(kErrIndexBuffersCorrupt);
    WriteU32(DescriptorBytes(header_.data(), currentIndex_) + kDescFreeHead, offset);
}

std::uint32_t TIndexFile::GetRootOffset() const noexcept {
    if (currentIndex_ < 0 || currentIndex_ >= kIndexDescriptorCount) return 0;
    return ReadU32(DescriptorBytes(header_.data(), currentIndex_) + kDescRootOffset);
}

void TIndexFile::SetRootOffset(std::uint32_t offset) {
    PagesMoved();
    if (currentIndex_ < 0 || currentIndex_ >= kIndexDescriptorCount) Fail(kErrIndexBuffersCorrupt);
    WriteU32(DescriptorBytes(header_.data(), currentIndex_) + kDescRootOffset, offset);
}

// An index without pages has root offset 0 and yields an empty reference, which callers must test.
// A page that does not carry the root mark is reported as damage.
TPageRef TIndexFile::GetRootPage() {
    TPageRef root = GetPage(GetRootOffset());
    if (root && !root->IsRoot()) Fail(kErrIndexBuffersCorrupt);
    if (root) root->SetParentOffset(0);
    return root;
}

// Writes the changed pages that nobody is working on and returns whether there were any. On true
// the caller has to follow with WriteHeader, since only the raised counter tells other processes
// to drop their copies.
bool TIndexFile::FlushPages() {
    std::vector<TPage*> dirty;
    const int count = GetIndexCount();
    for (TPage* p : touched_) {
        const int n = p->cacheList_;
        if (!(n <= count || n == kRecordIdIndex)) continue;
        if (p->Modified() && p->PageOffset() != 0 && (p->PinCount() == 0 || HeldOnlyByCursor(*p))) dirty.push_back(p);
    }
    // A clean page nobody holds changes only after it is pinned again, which lists it again.
    for (std::size_t i = touched_.size(); i-- > 0;) {
        TPage* p = touched_[i];
        if (p->PinCount() == 0 && !p->Modified()) Untouch(p);
    }
    if (dirty.empty()) return false;
    std::sort(dirty.begin(), dirty.end(), [](TPage* a, TPage* b) { return a->PageOffset() < b->PageOffset(); });
    std::size_t start = 0;
    // Pages that follow each other in the file go out in one write. With page size P and changed
    // pages at 4P, 5P and 9P, there is one write of two pages and one of a single page.
    while (start < dirty.size()) {
        std::size_t end = start + 1;
        while (end < dirty.size() && dirty[end]->PageOffset() == dirty[end - 1]->PageOffset() + kIndexPageSize) ++end;
        // Each run's image is handed to the write, which keeps it as it is for a commit's
        // journal (no copy); Store fills every byte of a page's image.
        const std::size_t bytes = (end - start) * kIndexPageSize;
        std::shared_ptr<std::uint8_t[]> buffer = std::make_shared_for_overwrite<std::uint8_t[]>(bytes);
        PrefaultForWriting(buffer.get(), bytes);
        for (std::size_t i = start; i < end; ++i) {
            std::uint8_t* image = buffer.get() + (i - start) * kIndexPageSize;
            // Store clears Modified; a failed write below marks the run modified again.
            dirty[i]->Store(image);
            if (Scrambled()) ScrambleBuffer(image, kIndexPageSize, RecordSeedPair);
        }
        try {
            Seek(static_cast<std::int32_t>(dirty[start]->PageOffset()), 0);
            WriteShared(std::move(buffer), static_cast<std::int32_t>(bytes));
        } catch (...) {
            // Only the run that failed is marked again; runs written before it stay clean.
            for (std::size_t i = start; i < end; ++i) dirty[i]->SetModified(true);
            throw;
        }
        ++runWrites_;
        // A page still held by the cursor stays listed, because it can be changed again without a
        // new pin.
        for (std::size_t i = start; i < end; ++i)
            if (dirty[i]->PinCount() == 0) Untouch(dirty[i]);
        start = end;
    }
    return true;
}

// Between operations the cursor's leaf is pinned by the cursor alone, and nothing changes it
// while it is written: it is written back like an unpinned page, or a change on it would stay
// unwritten for as long as the cursor stands there.
bool TIndexFile::HeldOnlyByCursor(const TPage& page) const noexcept {
    return currentPage_.get() == &page && page.PinCount() == 1;
}

void TIndexFile::DropCursorPage() noexcept {
    currentPage_.Reset();
    lookupLeaf_.Reset();
}

// Forgets the contents of every cached page, changed ones included, but keeps the objects. Their
// offset becomes 0, so TakePageObject can use them again without allocating.
void TIndexFile::InvalidatePages() {
    DropCursorPage();
    touched_.Forget();
    for (auto& list : caches_) {
        list.ByOffset.clear();
        list.ClearRecent();
        for (auto& p : list.Pages) p->Reset(0, p->KeySize(), p->Compressed());
    }
}

void TIndexFile::ResetPagePins() {
    PagesMoved();
    // The cursor's reference is detached before the counts are cleared, since its pin is wiped
    // along with the others.
    currentPage_.Detach();
    for (auto& list : caches_)
        for (auto& p : list.Pages) p->pinCount_ = 0;
}

void TIndexFile::FreePageCaches() {
    bool dirty = false;
    for (auto& list : caches_)
        for (auto& p : list.Pages) dirty = dirty || p->Modified();
    if (dirty && FlushPages()) WriteHeader();
    DropCursorPage();
    ClearPageLists();
    // The lists are empty by now, so this only sets their room back to normal.
    TrimPageCaches();
}

void TIndexFile::TrimPageCaches() {
    for (auto& list : caches_) {
        if (static_cast<std::int32_t>(list.Pages.size()) > normalRoom_) {
            // The front holds the pages used last, so the cut falls on the older ones: with ten
            // pages and a normal room of eight, the last two are candidates.
            const auto cut = std::next(list.Pages.begin(), normalRoom_);
            bool dirty = false;
            for (auto it = cut; it != list.Pages.end(); ++it) {
                TPage* p = it->get();
                // The cursor's own pin would keep its page past the room, so the cursor lets go of
                // it first.
                if (p == currentPage_.get()) DropCursorPage();
                dirty = dirty || p->Modified();
            }
            // Changes are never dropped by a trim: they are written first.
            if (dirty && FlushPages()) WriteHeader();
            // A page some holder still pins is kept (past the room) rather than freed under it.
            for (auto it = cut; it != list.Pages.end();) {
                if ((*it)->PinCount() == 0)
                    it = DropPage(list, it);
                else
                    ++it;
            }
        }
        list.Room = normalRoom_;
    }
}

// ---- locks ----

int TIndexFile::LockAttempt(std::int32_t offset, std::int32_t length) {
    return LockRegion(offset, length, true) ? 1 : 0;
}

void TIndexFile::LockIndexFile() {
    for (int attempt = 1;; ++attempt) {
        if (LockAttempt(kIndexWriteLockOffset, kIndexWriteLockLength)) return;
        // The test comes before the wait, so three allowed attempts mean three tries with two
        // waits between them.
        if (attempt >= lockAttempts_) Fail(kErrLockFailure);
        Wait(kIndexLockWait);
    }
}

void TIndexFile::UnlockIndexFile() {
    if (!(Exclusive() || ReadOnlyFile())) {
        if (!LockRegion(kIndexWriteLockOffset, kIndexWriteLockLength, false)) Fail(kErrUnlock);
    }
    // Once the lock is released another process may write, so the counter has to be compared again
    // before the header is relied on.
    headerCurrent_ = false;
}

// Each reader locks a single byte at a random distance below kIndexReadLockTop, so several can
// read at the same time. If that byte is taken, the next attempt draws another one. The slot is
// remembered because the release must name the same byte.
void TIndexFile::LockIndexRead() {
    for (int attempt = 1;; ++attempt) {
        const auto slot = static_cast<std::uint16_t>(EngineRandom(65534) + 1);
        if (LockAttempt(kIndexReadLockTop - slot, 1)) {
            readLockSlot_ = slot;
            return;
        }
        if (attempt >= lockAttempts_) Fail(kErrLockFailure);
        Wait(kIndexLockWait);
    }
}

void TIndexFile::UnlockIndexRead() {
    if (!LockRegion(kIndexReadLockTop - readLockSlot_, 1, false)) Fail(kErrUnlock);
    headerCurrent_ = false;
}

// ---- index definitions ----

void TIndexFile::SetCurrentIndex(int indexNo) {
    if (indexNo == currentIndex_) return;
    if (indexNo != kPhysicalOrder && (indexNo < 0 || indexNo >= kIndexDescriptorCount)) Fail(kErrIndexBuffersCorrupt);
    // The cursor's leaf belongs to the tree of the index being left, so it is let go before the
    // number changes.
    DropCursorPage();
    currentIndex_ = indexNo;
    if (indexNo == kPhysicalOrder) {
        // Physical order has no descriptor, but Fail still dereferences indexName_, so it is
        // pointed at a shared name. The key size 0 makes OrderKeys return without work.
        indexName_ = &NoIndexName();
        keySize_ = 0;
        keyFieldCount_ = 0;
        return;
    }
    LoadIndexDescriptor();
}

void TIndexFile::LoadIndexDescriptor() {
    if (currentIndex_ < 0 || currentIndex_ >= kIndexDescriptorCount) return;
    const TIndexDescriptor& d = DecodedDescriptor(currentIndex_);
    const auto n = static_cast<std::size_t>(currentIndex_);
    // The name is copied only when the definitions have changed since the last load. indexName_
    // points to this copy and not into the decoded descriptor, which DefinitionsChanged destroys.
    if (loadedNameVersions_[n] != definitionsVersion_ || definitionsVersion_ == 0) {
        loadedNames_[n] = d.Name;
        loadedNameVersions_[n] = definitionsVersion_;
    }
    indexName_ = &loadedNames_[n];
    keySize_ = std::min<std::uint16_t>(d.KeySize, kMaxIndexKeySize);
    descending_ = d.Descending;
    caseInsensitive_ = d.CaseInsensitive;
    unique_ = d.Unique;
    compressed_ = d.Compressed;
    keyFieldCount_ = std::min<int>(d.FieldCount, kMaxIndexKeyFields);
    // The copies below take the size from the members, so both sides must be equally large or
    // memcpy would run past one of them.
    static_assert(sizeof(keyFields_) == sizeof(d.FieldNumbers) && sizeof(keyFieldDescending_) == sizeof(d.FieldDescending));
    std::memcpy(keyFields_, d.FieldNumbers.data(), sizeof(keyFields_));
    std::memcpy(keyFieldDescending_, d.FieldDescending.data(), sizeof(keyFieldDescending_));
    // Cached page objects of this list were made for the previous key size; forget them.
    TCacheList& list = CurrentList();
    if (list.SettledKeySize == keySize_ && list.SettledCompressed == compressed_) return;
    SettlePages(list);
}

// Forgets pages of another key layout in the list, so their objects can be used for the current
// one. Pinned or changed pages have to stay, and the list is then marked -1 so that the next load
// tries again.
void TIndexFile::SettlePages(TCacheList& list) {
    bool settled = true;
    std::vector<TCacheList::TPages::iterator> stale;
    for (auto it = list.Pages.begin(); it != list.Pages.end(); ++it) {
        TPage* p = it->get();
        if (p->KeySize() == keySize_ && p->Compressed() == compressed_) continue;
        if (p->PinCount() == 0 && !p->Modified())
            stale.push_back(it);
        else
            settled = false;
    }
    // Done after the walk, because ForgetPage moves a node to the end of the list and would cut
    // the loop short.
    for (const auto it : stale) ForgetPage(list, it, keySize_, compressed_);
    list.SettledKeySize = settled ? keySize_ : -1;
    list.SettledCompressed = compressed_;
}

void TIndexFile::SelectIndexByName(const std::string& name) {
    if (platform::CompareText(name, *indexName_) == 0 && currentIndex_ != kPhysicalOrder) return;
    const std::string wanted = platform::Trim(name);
    // A blank name selects the primary index, and -1 means not found yet, which keeps the loop
    // below running.
    int found = wanted.empty() ? 0 : -1;
    for (int n = 1; found < 0 && n <= GetIndexCount(); ++n)
        if (platform::CompareText(platform::Trim(GetDescriptor(n).Name), wanted) == 0) found = n;
    // Falling back to the primary index would hand the caller another order, range and key
    // layout than the one it asked for.
    if (found < 0) RaiseEngineError(kErrInvalidIndexName, FileName(), {}, name);
    SetCurrentIndex(found);
}

// Supplies the Compressed flag of a new index. One String field gives true when keys may repeat
// and false when they are unique, one field of another type gives false, and two or more fields
// give true in either case.
bool TIndexFile::CalcKeyFlag(int fieldCount, const std::uint16_t* fields, bool unique) const {
    if (fieldCount == 1) {
        if (unique) return false;
        const std::uint8_t type = owner_ ? owner_->GetFieldType(fields[0]) : 0;
        return type == FieldType::String;
    }
    return true;
}

void TIndexFile::DefinePrimaryIndex(std::uint16_t keySize, int fieldCount, const std::uint16_t* fields,
                                    const bool* descendingFlags, bool caseInsensitive, bool descending) {
    if (!Exclusive()) Fail(kErrNeedExclusive);
    if (GetDescriptor(0).KeySize > 0) Fail(kErrPrimaryIndexExists);
    if (fieldCount > kMaxIndexKeyFields || fieldCount < 0) Fail(kErrIndexLimits);
    if (fieldCount == 0) {
        // No fields means a table without a primary index. The flag records that choice, while the
        // zeroed descriptor is the form HeaderIsSound lets pass.
        header_[kHdrNoPrimaryIndex] = 1;
        std::memset(DescriptorBytes(header_.data(), 0), 0, kDescriptorSize);
    } else {
        if (keySize == 0 || keySize > kMaxIndexKeySize) Fail(kErrInvalidKeySize);
        TIndexDescriptor d;
        for (int i = 0; i < fieldCount; ++i) {
            if (owner_ && owner_->GetFieldType(fields[i]) == FieldType::Blob) Fail(kErrIndexFieldType);
            d.FieldNumbers[static_cast<std::size_t>(i)] = fields[i];
            d.FieldDescending[static_cast<std::size_t>(i)] = descendingFlags && descendingFlags[i];
        }
        d.KeySize = keySize;
        d.Descending = descending;
        d.CaseInsensitive = caseInsensitive;
        d.Unique = true;
        d.Compressed = CalcKeyFlag(fieldCount, fields, true);
        d.FieldCount = static_cast<std::uint8_t>(fieldCount);
        EncodeDescriptor(d, DescriptorBytes(header_.data(), 0));
    }
    DefinitionsChanged();
    WriteHeader();
    // Index 0 may already be current with its empty descriptor loaded, so -1 forces the new one to
    // be read.
    currentIndex_ = -1;
    SetCurrentIndex(0);
    ClearRange();
}

void TIndexFile::AddSecondaryIndex(const std::string& name, std::uint16_t keySize, int fieldCount,
                                   const std::uint16_t* fields, const bool* descendingFlags, bool unique,
                                   bool caseInsensitive, bool descending) {
    if (!Exclusive()) Fail(kErrNeedExclusive);
    const int count = GetIndexCount();
    if (count >= kMaxSecondaryIndexes) Fail(kErrIndexLimits);
    // The fields of the primary index count towards the limit: if it uses three, a secondary index
    // may have at most kMaxIndexKeyFields - 3.
    if (fieldCount < 1 || fieldCount + GetDescriptor(0).FieldCount > kMaxIndexKeyFields) Fail(kErrIndexLimits);
    const std::string trimmed = platform::Trim(name);
    if (trimmed.empty()) Fail(kErrIndexNameMissing);
    if (!platform::IsCharAlpha(trimmed[0])) RaiseEngineError(kErrInvalidIndexName, FileName(), {}, name);
    for (int n = 1; n <= count; ++n)
        if (platform::CompareText(platform::Trim(GetDescriptor(n).Name), trimmed) == 0)
            RaiseEngineError(kErrIndexExists, FileName(), {}, name);
    if (keySize == 0 || keySize > kMaxIndexKeySize) Fail(kErrInvalidKeySize);
    TIndexDescriptor d;
    for (int i = 0; i < fieldCount; ++i) {
        if (owner_ && owner_->GetFieldType(fields[i]) == FieldType::Blob) Fail(kErrIndexFieldType);
        d.FieldNumbers[static_cast<std::size_t>(i)] = fields[i];
        d.FieldDescending[static_cast<std::size_t>(i)] = descendingFlags && descendingFlags[i];
    }
    d.Name = name.substr(0, kIndexNameMax);
    d.KeySize = keySize;
    d.Descending = descending;
    d.CaseInsensitive = caseInsensitive;
    d.Unique = unique;
    d.Compressed = CalcKeyFlag(fieldCount, fields, unique);
    d.FieldCount = static_cast<std::uint8_t>(fieldCount);
    // Slot 0 is the primary index, so secondaries are numbered from 1: with two present, the new
    // one goes into slot 3.
    EncodeDescriptor(d, DescriptorBytes(header_.data(), count + 1));
    header_[kHdrSecondaryCount] = static_cast<std::uint8_t>(count + 1);
    DefinitionsChanged();
    WriteHeader();
    SetCurrentIndex(count + 1);
    ClearRange();
}

// Sorts count keys, stored stride bytes apart, together with their record numbers. Only an array
// of positions is sorted, and the keys are moved once at the end.
void TIndexFile::OrderKeys(std::uint8_t* keys, std::size_t stride, std::uint32_t* recordNumbers,
                           std::size_t count) const {
    const std::uint16_t size = keySize_;
    // Without a key size there is nothing to compare, and with a stride below the key size a
    // comparison would read into the next key.
    if (size == 0 || stride < size) return;
    const bool bytewise = BytewiseKeys();
    const auto before = [&](std::size_t a, std::size_t b) {
        return CompareKeysAs(bytewise, keys + a * stride, keys + b * stride, size) < 0;
    };
    // Finds how many leading keys already ascend strictly. If that is all of them, or there are
    // fewer than two, nothing is allocated or moved.
    std::size_t ordered = 1;
    while (ordered < count && before(ordered - 1, ordered)) ++ordered;
    if (ordered >= count) return;
    std::vector<std::uint32_t> order(count);
    std::iota(order.begin(), order.end(), 0u);
    // Each key moves back to its place while the keys so far took a few steps each on average;
    // past that the keys are sorted the general way (SortKeys). Keys in no order at all (a
    // words table's likeness codes) give up after a few dozen keys, not after eight steps for
    // every key.
    std::size_t budget = 64;
    // Each key adds eight steps to the initial 64 and every move costs one. In reverse order key i
    // needs i moves: after i = 21, 231 of 232 steps are used, and i = 22 runs out. Nearly ordered
    // input stays well within the budget.
    for (std::size_t i = ordered; i < count && budget > 0; ++i) {
        budget += 8;
        const std::uint32_t key = order[i];
        std::size_t at = i;
        for (; at > 0 && budget > 0 && before(key, order[at - 1]); --at, --budget) order[at] = order[at - 1];
        // The key is put into the gap even when the budget ran out on the way, so order still
        // names each position once and SortKeys can start from it.
        order[at] = key;
    }
    if (budget == 0) SortKeys(keys, stride, count, order);
    std::vector<std::uint8_t> sortedKeys(count * stride);
    std::vector<std::uint32_t> sortedNumbers(count);
    for (std::size_t i = 0; i < count; ++i) {
        // The whole stride is copied, so bytes stored behind the compared key travel with it.
        // Separate buffers are needed because writing in place would overwrite keys still to be
        // read.
        std::memcpy(sortedKeys.data() + i * stride, keys + std::size_t{order[i]} * stride, stride);
        sortedNumbers[i] = recordNumbers[order[i]];
    }
    std::memcpy(keys, sortedKeys.data(), sortedKeys.size());
    std::copy(sortedNumbers.begin(), sortedNumbers.end(), recordNumbers);
}

// Takes over only the name and the field numbers; key size, flags, root and free list stay, so the
// existing tree keeps its layout. The change is made in header_ alone and reaches the file with
// the next WriteHeader.
void TIndexFile::UpdateIndexDescriptor(int indexNo, const TIndexDescriptor& source) {
    if (!Exclusive()) Fail(kErrNeedExclusive);
    TIndexDescriptor d = GetDescriptor(indexNo);
    d.Name = source.Name.substr(0, kIndexNameMax);
    d.FieldNumbers = source.FieldNumbers;
    EncodeDescriptor(d, DescriptorBytes(header_.data(), indexNo));
    DefinitionsChanged();
    if (indexNo == currentIndex_) LoadIndexDescriptor();
}

// Puts back a complete, unscrambled header image. Unlike WriteHeader it writes the image with the
// change counter it carries, without raising it.
void TIndexFile::RestoreHeader(const std::vector<std::uint8_t>& image) {
    if (!Exclusive()) Fail(kErrNeedExclusive);
    if (image.size() != kIndexHeaderSize) Fail(kErrIndexBuffersCorrupt);
    header_ = image;
    DefinitionsChanged();
    std::vector<std::uint8_t> stored(header_);
    if (Scrambled()) ScrambleBuffer(stored.data(), stored.size(), RecordSeedPair);
    Seek(0, 0);
    Write(stored.data(), static_cast<std::int32_t>(stored.size()));
    // The key members and the name still describe the replaced header, so they are loaded again;
    // physical order has none to load.
    if (currentIndex_ != kPhysicalOrder) LoadIndexDescriptor();
}

}  // namespace engine
