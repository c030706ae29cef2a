// TDataFile as a cursor: moving, fetching into the caller's buffer, key searches, the index,
// ranges, bookmarks, filters and a second cursor on the same table. Each operation is a short
// TReadBracket around an operation of the index file (TIndexFileLink), followed by fetching the
// record the index cursor stands on as the current record.
//
// Before-first and after-last are the index cursor's own flags: First goes to the first entry
// and one step back, which leaves the cursor on that entry with the BOF flag set (Last likewise
// with EOF). The flags therefore survive a repositioning after another process changed the
// table, and the current record is the one under the cursor also at either end.

#include <algorithm>
#include <array>
#include <cstring>
#include <type_traits>
#include <utility>

#include "engine/base/EngineError.h"
#include "engine/base/FileSession.h"
#include "engine/base/LittleEndian.h"
#include "engine/datafile/DataFile.h"
#include "engine/datafile/LockBrackets.h"
#include "engine/files/IndexFormat.h"
#include "platform/core/text/SysUtils.h"

namespace engine {
namespace {

// Expression filters one cursor may have.
constexpr int kMaxExpressionFilters = 128;

bool IsSecondaryIndex(int indexNo) { return indexNo >= 1 && indexNo <= 30; }

}  // namespace

// ---- helpers ----

TIndexFileLink& TDataFile::Cursor() const {
    if (!indexFile_ || !IsOpen()) Fail(kErrNotInitialized);
    return *indexFile_;
}

void TDataFile::FetchCurrent(int direction, std::uint32_t readAhead) {
    SetCurrentRecord(nullptr);
    TIndexFileLink& cursor = Cursor();
    const std::uint32_t recordNo = cursor.GetRecordNumber();
    if (recordNo == 0) return;
    if (direction == 0 && readAhead > 1) {
        SetCurrentRecord(GetRecord(recordNo, true, !cursor.PhysicalOrder(), 1, readAhead));
        return;
    }
    // A record the cursor jumped to (a key search, a bookmark) is asked for on its own.
    if (direction == 0) SetCurrentRecord(GetRecordAround(recordNo));
    else SetCurrentRecord(GetRecord(recordNo, true, !cursor.PhysicalOrder(), direction > 0 ? 1 : -1));
}

void TDataFile::CopyCurrent(std::uint8_t* dest) const {
    if (dest != nullptr && current_.Get() != nullptr)
        std::memcpy(dest, current_.Get()->GetBuffer(), GetRecordSize());
}

std::uint16_t TDataFile::AtEnd(std::uint16_t code, std::uint8_t* dest) const {
    if (dest != nullptr) InitRecord(dest);
    return code;
}

std::vector<std::uint8_t> TDataFile::KeyOfRecord(const std::uint8_t* record) {
    // Built on the stack: a heap block of the longest key size is too large for the allocator's
    // per-thread cache, and every edit of a record (a memo write) positions on it this way.
    std::array<std::uint8_t, kMaxIndexKeySize> key{};
    BuildKey(record, key.data());
    const std::size_t size = std::min<std::size_t>(Cursor().KeySize(), key.size());
    return std::vector<std::uint8_t>(key.begin(), key.begin() + static_cast<std::ptrdiff_t>(size));
}

std::vector<std::uint8_t> TDataFile::OutermostKey(bool below) const {
    const TIndexFileLink& cursor = Cursor();
    // Every key begins with a flag byte of 0 or 1 (inverted, 254 or 255, in a descending field):
    // all zero bytes lie at or below every key and all 255 bytes at or above, and a descending
    // index turns the order round.
    const bool zeros = below != cursor.Descending();
    return std::vector<std::uint8_t>(cursor.KeySize(), zeros ? 0x00 : 0xFF);
}

std::vector<std::uint8_t> TDataFile::SourceKey(const std::uint8_t* source, bool keyIsReady) {
    if (!keyIsReady) return KeyOfRecord(source);
    return std::vector<std::uint8_t>(source, source + Cursor().KeySize());
}

std::size_t TDataFile::KeyFieldsLength(int fieldCount) const {
    const std::vector<std::uint16_t> fields = Cursor().KeyFields();
    std::size_t length = 0;
    for (int i = 0; i < fieldCount && i < static_cast<int>(fields.size()); ++i)
        length += static_cast<std::size_t>(FieldDef(kStoredFieldDefs, fields[static_cast<std::size_t>(i)]).PhysicalSize()) + 1;
    return length;
}

// ---- reading from the caches alone ----
//
// A read bracket takes the index read lock so that no writer is half-way through a change of the
// files while they are read, and brings the headers up to date. When the change counters of the
// data and index files (read through their shared mappings, no system call) are still the ones
// the caches were last brought up to date with, every writer that finished a change since would
// have moved one of them (each change writes its headers with a new counter before it lets go
// of the header lock; a killed writer's unit is rolled back with counters above both the torn
// and the restored ones). The caches then hold the table as it was when the last change before
// now ended, and an operation answered from them alone reads the table as at that moment: as if
// it had run just before any writer that may be busy now. Such an operation needs no lock.
// Anything the caches lack would have to come from the files, which a busy writer may be
// changing: every read, write and length query of the three files raises TCacheMiss while the
// operation runs so, and the operation starts again, under the read lock, from where it
// started (the index cursor and the current record are put back first).

bool TDataFile::CanReadFromCaches() {
    if (!TakesLocks() || locks_.TableLocked() || transaction_.LocksHeld() || locks_.HeaderLocked()) return false;
    if (!indexFile_ || !indexFile_->CursorFromCaches()) return false;
    std::uint8_t counter[4];
    if (!PeekHead(HeaderLayout::ChangeCounter, counter, sizeof counter)) return false;
    return ReadU32(counter) == header_.ChangeCounter();
}

// The three files answer from their caches alone while this lives; unless Done was called, the
// index cursor and the current record are put back as they were when it began.
//
// The record current at the start stays pinned throughout without a pin of its own
// (TCurrentRecord::KeepForUndo).
class TDataFile::TCachesOnly {
public:
    explicit TCachesOnly(TDataFile& file) : file_(file) {
        file_.indexFile_->BeginCachesOnly();
        kept_ = file_.current_.KeepForUndo();
        file_.SetCacheOnly(true);
        if (file_.blobFile_) file_.blobFile_->ReadCachesOnly(true);
    }
    ~TCachesOnly() {
        file_.SetCacheOnly(false);
        if (file_.blobFile_) file_.blobFile_->ReadCachesOnly(false);
        file_.indexFile_->EndCachesOnly(!done_);
        if (!file_.current_.EndKeeping()) return;
        if (done_) file_.ReleaseRecord(kept_);
        else file_.SetCurrentRecord(kept_);  // the kept pin becomes the current record's again
    }
    TCachesOnly(const TCachesOnly&) = delete;
    TCachesOnly& operator=(const TCachesOnly&) = delete;

    void Done() noexcept { done_ = true; }

private:
    TDataFile& file_;
    TRecord* kept_ = nullptr;
    bool done_ = false;
};

template <typename F>
auto TDataFile::ReadOperation(F&& operation) -> decltype(operation()) {
    // Inside an operation already answering from the caches alone: a miss ends the outer one.
    if (CacheOnly()) return operation();
    if (CacheTries().Due() && CanReadFromCaches()) {
        try {
            TCachesOnly only(*this);
            if constexpr (std::is_void_v<decltype(operation())>) {
                operation();
                only.Done();
                CacheTries().Hit();
                return;
            } else {
                auto result = operation();
                only.Done();
                CacheTries().Hit();
                return result;
            }
        } catch (...) {
            // The caches lacked something (TCacheMiss), or the operation failed: either way it
            // runs again from where it started, under the read lock, as every read runs there.
            CacheTries().Missed();
        }
    }
    TReadBracket bracket(*this);
    return operation();
}

// ---- moving and fetching ----

void TDataFile::First() {
    TIndexFileLink& cursor = Cursor();
    ReadOperation([&] {
        cursor.First();
        cursor.MoveBy(-1);
        FetchCurrent(1);
    });
}

void TDataFile::Last() {
    TIndexFileLink& cursor = Cursor();
    ReadOperation([&] {
        cursor.Last();
        cursor.MoveBy(1);
        FetchCurrent(-1);
    });
}

std::uint16_t TDataFile::GetCurrentRecord(std::uint8_t* dest, bool lock) {
    // A record lock another process holds is waited for outside the index read lock: that
    // process needs the index write lock to post the record, and waiting under the read lock
    // would hold off the very post it waits for until every retry had run out. The record is
    // then locked and read under the read lock as always, fresh from the disk when the other
    // process changed the table meanwhile.
    struct TWaitedLock {
        TDataFile& File;
        std::uint32_t RecordNo = 0;  // locked by the wait, not yet handed to a read bracket
        ~TWaitedLock() {
            if (RecordNo == 0) return;
            try {
                File.UnlockRecord(RecordNo);
            } catch (...) {
                // Closing the file frees what a refused release keeps.
            }
        }
    } waited{*this};
    // The record the caller stands on, to be told apart from whatever the cursor finds once
    // the headers are brought up to date: another process may have deleted it meanwhile, and
    // the cursor then stands on its successor, which the caller never chose.
    const std::uint32_t chosenNo = lock && current_.Get() != nullptr ? current_.Get()->RecordNo() : 0;
    const std::int32_t chosenId = chosenNo != 0 ? current_.Get()->GetRecordID() : 0;
    if (!lock) {
        return ReadOperation([&]() -> std::uint16_t {
            TIndexFileLink& cursor = Cursor();
            if (cursor.AtBOF()) return AtEnd(kErrBeginningOfFile, dest);
            if (cursor.AtEOF()) return AtEnd(kErrEndOfFile, dest);
            FetchCurrent(0);
            if (current_.Get() == nullptr) return AtEnd(kErrEndOfFile, dest);
            CopyCurrent(dest);
            return 0;
        });
    }
    for (;;) {
        TReadBracket bracket(*this);
        TIndexFileLink& cursor = Cursor();
        if (cursor.AtBOF()) return AtEnd(kErrBeginningOfFile, dest);
        if (cursor.AtEOF()) return AtEnd(kErrEndOfFile, dest);
        if (lock) {
            const std::uint32_t recordNo = cursor.GetRecordNumber();
            if (waited.RecordNo != 0 && waited.RecordNo != recordNo) {
                // The record went meanwhile (the other process deleted it): the cursor stands
                // on another one, which is locked below.
                UnlockRecord(std::exchange(waited.RecordNo, 0u));
            }
            if (waited.RecordNo == 0 && locks_.RetryCount() > 0 && !TryLockRecord(recordNo, 0, false)) {
                bracket.Release();
                if (!TryLockRecord(recordNo, locks_.RetryCount() - 1u, true)) Fail(kErrRecordLocked);
                waited.RecordNo = recordNo;
                continue;
            }
            bracket.LockRecord(recordNo);  // from here the bracket releases it on a failure
            waited.RecordNo = 0;
        }
        FetchCurrent(0);
        if (chosenNo != 0 && (current_.Get() == nullptr || current_.Get()->RecordNo() != chosenNo ||
                              current_.Get()->GetRecordID() != chosenId)) {
            // The chosen record is gone (its slot holds another record, or the index no longer
            // leads to it): the lock just taken is released by the bracket, and the cursor stays
            // on the record it found, which the caller may show instead.
            Fail(kErrRecordNotFound);
        }
        if (current_.Get() == nullptr) return AtEnd(kErrEndOfFile, dest);
        CopyCurrent(dest);
        return 0;
    }
}

std::uint16_t TDataFile::GetNextRecord(std::uint8_t* dest) {
    TIndexFileLink& cursor = Cursor();
    return ReadOperation([&]() -> std::uint16_t {
        if (cursor.AtBOF())
            cursor.First();
        else
            cursor.MoveBy(1);
        if (cursor.AtEOF()) {
            FetchCurrent(0);
            return AtEnd(kErrEndOfFile, dest);
        }
        FetchCurrent(1);
        CopyCurrent(dest);
        return 0;
    });
}

std::uint16_t TDataFile::GetPriorRecord(std::uint8_t* dest) {
    TIndexFileLink& cursor = Cursor();
    return ReadOperation([&]() -> std::uint16_t {
        if (cursor.AtEOF())
            cursor.Last();
        else
            cursor.MoveBy(-1);
        if (cursor.AtBOF()) {
            FetchCurrent(0);
            return AtEnd(kErrBeginningOfFile, dest);
        }
        FetchCurrent(-1);
        CopyCurrent(dest);
        return 0;
    });
}

void TDataFile::SetRecordNumber(std::uint32_t n) {
    TReadBracket bracket(*this);
    Cursor().SetRecordNumber(n);
    FetchCurrent(1);
}

void TDataFile::RefreshCurrent() {
    ReadOperation([&] { FetchCurrent(0); });
}

// ---- key searches ----

bool TDataFile::FindKey(const std::uint8_t* source, bool keyIsReady, int fieldCount, int partialLength,
                        bool nearest, std::uint8_t* dest) {
    const std::uint32_t readAhead = std::exchange(findReadAhead_, 0);
    const std::uint32_t steps = std::exchange(findSteps_, 0);
    if (source == nullptr) return false;
    return ReadOperation([&] {
        return FindKeyInBracket(source, keyIsReady, fieldCount, partialLength, nearest, dest, readAhead, steps);
    });
}

bool TDataFile::FindKeyInBracket(const std::uint8_t* source, bool keyIsReady, int fieldCount, int partialLength,
                                 bool nearest, std::uint8_t* dest, std::uint32_t readAhead,
                                 std::uint32_t steps) {
    TIndexFileLink& cursor = Cursor();
    const TIndexFileLink::TKeyShape shape = cursor.SelectedKeyShape();
    if (shape.PhysicalOrder) return false;
    // The search key on the stack: a search is asked for far too often to allocate one.
    std::array<std::uint8_t, kMaxIndexKeySize> key;
    const std::size_t keySize = std::min<std::size_t>(shape.KeySize, key.size());
    if (keyIsReady) {
        std::memcpy(key.data(), source, keySize);
    } else {
        key.fill(0);
        BuildKey(source, key.data());
    }
    const int keyFields = shape.KeyFieldCount;
    const bool partial = (fieldCount > 0 && fieldCount < keyFields) || (IsSecondaryIndex(shape.Index) && !shape.Unique) ||
                         (fieldCount == 0 && partialLength > 0);
    bool found = false;
    if (!partial) {
        found = cursor.StepToKey(key.data(), steps) || cursor.FindKey(key.data(), nearest, false);
    } else {
        int fields = fieldCount;
        if (fields == 0 && partialLength <= 0) fields = keyFields;
        fields = std::min(fields, keyFields);
        std::size_t length = KeyFieldsLength(fields);
        // The flag byte and the first characters of the next key field (a string).
        if (partialLength > 0 && fields < keyFields)
            length = std::min(length + 1 + static_cast<std::size_t>(partialLength), KeyFieldsLength(fields + 1));
        length = std::min<std::size_t>(length, keySize);
        // The rest makes the key come before every key it begins, in the index's order.
        std::fill(key.begin() + static_cast<std::ptrdiff_t>(length), key.begin() + static_cast<std::ptrdiff_t>(keySize),
                  cursor.Descending() ? 0xFF : 0x00);
        cursor.FindKey(key.data(), true, false);
        const std::uint8_t* reached = cursor.CurrentKey();
        found = !cursor.AtEOF() && reached != nullptr &&
                cursor.CompareKeys(reached, key.data(), static_cast<std::uint16_t>(length)) == 0;
    }
    if (cursor.AtEOF()) cursor.Last();
    // One record is asked for: the records after it in the index, read with it, would mostly
    // never be asked for and would push cached records out. Only a walk that said it will
    // visit them has them read with it.
    FetchCurrent(0, readAhead);
    // A key found on a record that could not be read hands on an empty record, never the bytes
    // dest held before.
    if (found && dest != nullptr && current_.Get() == nullptr) std::memset(dest, 0, GetRecordSize());
    CopyCurrent(dest);
    return found;
}

// ---- ranges ----

void TDataFile::ApplyRange(const std::vector<std::uint8_t>& start, const std::vector<std::uint8_t>& end) {
    Cursor().SetRange(start.data(), end.data());
    ReapplyFilters();
    PositionOnCurrent();
}

void TDataFile::SetRange(const std::uint8_t* start, const std::uint8_t* end, bool keyIsReady, int startFields,
                         int endFields) {
    TReadBracket bracket(*this);
    TIndexFileLink& cursor = Cursor();
    if (!cursor.PhysicalOrder()) {
        const int keyFields = cursor.KeyFieldCount();
        const bool padAlways = IsSecondaryIndex(cursor.SelectedIndex()) && !cursor.Unique();
        auto bound = [&](const std::uint8_t* source, int fields, bool isStart) {
            if (source == nullptr) return OutermostKey(isStart);
            std::vector<std::uint8_t> key = SourceKey(source, keyIsReady);
            if ((fields > 0 && fields < keyFields) || padAlways) {
                const int used = fields == 0 ? keyFields : std::min(fields, keyFields);
                const std::size_t length = std::min(KeyFieldsLength(used), key.size());
                // A start comes before, an end after every key it begins, in the index's order.
                const bool low = isStart != cursor.Descending();
                std::fill(key.begin() + static_cast<std::ptrdiff_t>(length), key.end(), low ? 0x00 : 0xFF);
            }
            return key;
        };
        ApplyRange(bound(start, startFields, true), bound(end, endFields, false));
    }
    FetchCurrent(0);
}

void TDataFile::CancelRange() {
    TReadBracket bracket(*this);
    Cursor().ClearRange();
    ReapplyFilters();
    PositionOnCurrent();
    FetchCurrent(0);
}

bool TDataFile::RangeActive() const { return Cursor().RangeActive(); }

// ---- the current index ----

void TDataFile::SetCurrentIndex(int indexNo) {
    TIndexFileLink& cursor = Cursor();
    const bool known = indexNo == 0 || indexNo == kRecordIdIndex || indexNo == kPhysicalOrder ||
                       (indexNo >= 1 && indexNo <= cursor.GetIndexCount());
    if (!known) RaiseEngineError(kErrInvalidIndexName, FileName(), {}, std::to_string(indexNo));
    if (indexNo == cursor.SelectedIndex()) return;
    TReadBracket bracket(*this);
    cursor.ClearRange();
    cursor.SelectIndex(indexNo);
    ReapplyFilters();
    PositionOnCurrent();
    FetchCurrent(1);
}

void TDataFile::SetCurrentIndexByName(const std::string& name) {
    TIndexFileLink& cursor = Cursor();
    const std::string wanted = platform::Trim(name);
    const int current = cursor.SelectedIndex();
    if (current != kPhysicalOrder && platform::CompareText(wanted, platform::Trim(cursor.GetIndexName(current))) == 0)
        return;
    int indexNo = wanted.empty() ? 0 : -1;
    for (int n = 1; indexNo < 0 && n <= cursor.GetIndexCount(); ++n)
        if (platform::CompareText(platform::Trim(cursor.GetIndexName(n)), wanted) == 0) indexNo = n;
    if (indexNo < 0) RaiseEngineError(kErrInvalidIndexName, FileName(), {}, name);
    SetCurrentIndex(indexNo);
}

int TDataFile::GetCurrentIndex() const { return Cursor().SelectedIndex(); }

std::string TDataFile::GetCurrentIndexName() const {
    const TIndexFileLink& cursor = Cursor();
    return cursor.GetIndexName(cursor.SelectedIndex());
}

// ---- bookmarks ----

std::uint16_t TDataFile::GetBookmarkSize() const {
    const TIndexFileLink& cursor = Cursor();
    return cursor.PhysicalOrder() ? 4 : cursor.KeySize();
}

std::vector<std::uint8_t> TDataFile::GetBookmark() const {
    std::vector<std::uint8_t> bookmark(GetBookmarkSize(), 0);
    CopyBookmark(bookmark.data());
    return bookmark;
}

void TDataFile::CopyBookmark(std::uint8_t* dest) const { CopyBookmarkAndNumber(dest); }

std::uint32_t TDataFile::CopyBookmarkAndNumber(std::uint8_t* dest) const { return Cursor().CopyBookmarkAndNumber(dest); }

std::uint32_t TIndexFileLink::CopyBookmarkAndNumber(std::uint8_t* dest) {
    if (PhysicalOrder()) {
        const std::uint32_t recordNo = GetRecordNumber();
        WriteU32(dest, recordNo);
        return recordNo;
    }
    const std::size_t size = KeySize();
    if (const std::uint8_t* key = CurrentKey())
        std::memcpy(dest, key, size);
    else
        std::memset(dest, 0, size);
    return GetPosition();
}

void TDataFile::GotoBookmark(const std::uint8_t* bookmark) {
    // A place put back after a search or a walk (a kept bookmark) is mostly still cached.
    TIndexFileLink& cursor = Cursor();
    ReadOperation([&] {
        if (cursor.PhysicalOrder())
            cursor.GotoPhysicalRecord(ReadU32(bookmark));
        else
            cursor.FindKey(bookmark, true, false);
        FetchCurrent(0);
    });
}

int TDataFile::CompareBookmarks(const std::uint8_t* bookmark1, const std::uint8_t* bookmark2) const {
    const TIndexFileLink& cursor = Cursor();
    if (cursor.PhysicalOrder()) {
        const std::uint32_t a = ReadU32(bookmark1);
        const std::uint32_t b = ReadU32(bookmark2);
        return a < b ? -1 : (a > b ? 1 : 0);
    }
    const int result = cursor.CompareKeys(bookmark1, bookmark2, cursor.KeySize());
    return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

// ---- filters ----

std::int32_t TDataFile::AddFilter(const TFilterSource& source) {
    TIndexFileLink& cursor = Cursor();
    if (cursor.GetExpressionFilterCount() >= kMaxExpressionFilters) Fail(kErrTooManyFilters);
    return cursor.AddFilter(source);
}

std::uint16_t TDataFile::AfterFilterChange(std::uint16_t code, bool activation, std::int32_t handle) {
    if (code != 0) return code;
    TIndexFileLink& cursor = Cursor();
    if (activation) cursor.BuildFilterSet(handle);
    cursor.CombineFilterSets();
    PositionOnCurrent();
    FetchCurrent(0);
    return 0;
}

std::uint16_t TDataFile::RemoveFilter(std::int32_t handle) {
    TReadBracket bracket(*this);
    return AfterFilterChange(Cursor().RemoveFilter(handle), false, handle);
}

std::uint16_t TDataFile::ActivateFilter(std::int32_t handle) {
    TReadBracket bracket(*this);
    return AfterFilterChange(Cursor().ActivateFilter(handle), true, handle);
}

std::uint16_t TDataFile::DeactivateFilter(std::int32_t handle) {
    TReadBracket bracket(*this);
    return AfterFilterChange(Cursor().DeactivateFilter(handle), false, handle);
}

// ---- a second cursor ----

std::uint16_t TDataFile::GotoCursor(TDataFile& other) {
    TReadBracket bracket(*this);
    TIndexFileLink& cursor = Cursor();
    std::uint16_t result = kErrRecordNotFound;
    if (!cursor.PhysicalOrder()) {
        const TRecord* record = other.CurrentRecord();
        const std::vector<std::uint8_t> key =
            record != nullptr ? KeyOfRecord(record->GetBuffer()) : std::vector<std::uint8_t>(cursor.KeySize(), 0);
        if (cursor.FindKey(key.data(), false, false)) result = 0;
    }
    FetchCurrent(1);
    return result;
}

std::unique_ptr<TDataFile> TDataFile::CloneCursor() {
    if (Exclusive()) Fail(kErrAccessDenied);
    TReadBracket bracket(*this);
    TIndexFileLink& cursor = Cursor();
    auto clone = std::make_unique<TDataFile>(owner_);
    clone->SetFileName(FileName());
    clone->SetInMemory(InMemory());
    clone->SetExclusive(false);
    clone->SetReadOnly(ReadOnly());
    clone->SetLockRetryCount(locks_.RetryCount());
    clone->SetLockWaitTime(locks_.WaitTime());
    {
        // The session knows the table's password only for the time of the opening when it did
        // not know it before.
        struct TPasswordGuard {
            std::string password;
            ~TPasswordGuard() {
                if (password.empty()) return;
                if (TFileSession* session = CurrentFileSession()) session->RemovePassword(password);
            }
        } guard;
        if (IsEncrypted() && !password_.empty() && !GetEngineSession().HasPassword(password_)) {
            GetEngineSession().AddPassword(password_);
            guard.password = password_;
        }
        clone->Open();
    }
    // The same working definitions (not-stored fields included); records cached while the
    // index file positioned itself were made for the stored ones.
    clone->fields_.Working() = fields_.Working();
    clone->records_.SetRecordSizes(clone->GetStoredRecordSize(), records_.ExtraSize());
    clone->ResetCache(true);
    clone->SetCurrentIndex(cursor.SelectedIndex());
    if (cursor.RangeActive()) {
        TReadBracket cloneBracket(*clone);
        clone->ApplyRange(cursor.RangeStartKey(), cursor.RangeEndKey());
    }
    for (const TFilterCopy& filter : cursor.CopyFilters()) {
        const std::int32_t handle = clone->AddFilter(filter.Source);
        if (filter.Active) clone->ActivateFilter(handle);
    }
    clone->GotoCursor(*this);
    return clone;
}

// ---- counts and repositioning ----

std::uint32_t TDataFile::GetRecordCount() { return Cursor().GetRecordCount(); }

std::uint32_t TDataFile::GetRecordNumber() {
    TIndexFileLink& cursor = Cursor();
    return cursor.PhysicalOrder() ? cursor.GetRecordNumber() : cursor.GetPosition();
}

void TDataFile::ReapplyFilters() {
    TIndexFileLink& cursor = Cursor();
    // The index may already name slots another process added (the index file asks this when
    // it found its own header changed): the slot count must be the file's first.
    CheckHeader();
    cursor.ComputeRangePositions();
    if (cursor.PhysicalOrder() || cursor.SetMode()) {
        cursor.RebuildFilterSets();
        cursor.CombineFilterSets();
    }
}

void TDataFile::ReapplyFiltersAfterChange(std::uint32_t recordNo) {
    TIndexFileLink& cursor = Cursor();
    CheckHeader();
    cursor.ComputeRangePositions();
    if (!cursor.PhysicalOrder() && !cursor.SetMode()) return;
    // Another process's change read from the header, a switch of index or range, a slot count
    // this change does not explain: the sets refuse to follow and are built again.
    if (recordNo != 0 && cursor.FollowRecordChange(recordNo)) return;
    cursor.RebuildFilterSets();
    cursor.CombineFilterSets();
}

void TDataFile::PositionOnCurrent() {
    TIndexFileLink& cursor = Cursor();
    CheckHeader();
    if (cursor.PhysicalOrder()) {
        if (current_.Get() != nullptr && current_.Get()->RecordNo() != 0)
            cursor.GotoPhysicalRecord(current_.Get()->RecordNo());
        else
            cursor.First();
        return;
    }
    // A change that inserted the current record's key into this index last left the cursor on
    // it, its position counted: no search is needed.
    if (current_.Get() != nullptr && cursor.StayOnInsertedEntry(current_.Get()->RecordNo())) return;
    const std::vector<std::uint8_t> key =
        current_.Get() != nullptr ? KeyOfRecord(current_.Get()->GetBuffer()) : OutermostKey(true);
    cursor.FindKey(key.data(), true, true);
}

}  // namespace engine
