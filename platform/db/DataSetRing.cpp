// The record-buffer ring of TDataSet and the moves that fill it.
//
// Invariants while the cursor is open:
//  - ring_ holds bufferCount_ + 1 allocated buffers; positions 0..recordCount_-1 hold consecutive
//    records in cursor order, position recordCount_ is free for reading ahead;
//  - 0 <= activeRecord_ < max(recordCount_, 1);
//  - currentRecord_ is the ring position whose record the descendant's cursor stands on, or -1;
//  - ringShift_ counts records dropped from the front (negative: added in front) since the last
//    scroll event, so that link windows can follow.

#include <algorithm>

#include "platform/db/base/DBConsts.h"
#include "platform/db/DataLink.h"
#include "platform/db/DataSet.h"
#include "platform/db/DataSource.h"

namespace platform {

// Keeps a sliding run of records by rotating buffer pointers, without copying record data.
// GetNextRecord and GetPriorRecord put the descendant's cursor on the ring's edge, read into the
// spare buffer and rotate it into place only when the read succeeds. First, Last and Resync
// rebuild the run and report a data set change, while MoveBy slides it and reports the distance
// gathered in ringShift_. A record's ring position therefore holds only until the next move or
// refill.
TRecordBuffer TDataSet::ActiveBuffer() const noexcept {
    if (ring_.empty()) return nullptr;
    if (recordCount_ == 0 && state_ != dsInsert) return nullptr;
    return ring_[static_cast<std::size_t>(activeRecord_)];
}

TRecordBuffer TDataSet::Buffers(int index) const {
    if (index < 0 || index >= static_cast<int>(ring_.size())) DatabaseError(SFieldIndexError);
    return ring_[static_cast<std::size_t>(index)];
}

// With recordCount_ at 0, ring_[0] becomes the read-ahead buffer, and the next read starts from
// wherever the caller puts the cursor.
void TDataSet::ClearBuffers() noexcept {
    recordCount_ = 0;
    activeRecord_ = 0;
    currentRecord_ = -1;
    bof_ = true;
    eof_ = true;
}

void TDataSet::FreeAllBuffers() {
    ClearBuffers();
    for (TRecordBuffer& b : ring_)
        if (b != nullptr) FreeRecordBuffer(b);
    ring_.clear();
    if (tempBuffer_ != nullptr) FreeRecordBuffer(tempBuffer_);
    if (ownCalcBuffer_ != nullptr) FreeRecordBuffer(ownCalcBuffer_);
    tempBuffer_ = nullptr;
    ownCalcBuffer_ = nullptr;
    calcBuffer_ = nullptr;
    bufferCount_ = 0;
}

void TDataSet::SetBufListSize(int size) {
    FreeAllBuffers();
    if (size <= 0) return;
    try {
        // Filled with nullptr first, so that FreeAllBuffers can skip the entries not yet allocated
        // if AllocRecordBuffer throws.
        ring_.assign(static_cast<std::size_t>(size), nullptr);
        for (TRecordBuffer& b : ring_) b = AllocRecordBuffer();
        tempBuffer_ = AllocRecordBuffer();
        ownCalcBuffer_ = AllocRecordBuffer();
        calcBuffer_ = ownCalcBuffer_;
        bufferCount_ = size - 1;
    } catch (...) {
        FreeAllBuffers();
        throw;
    }
}

void TDataSet::SetBufferCount(int count) {
    count = std::max(count, 1);
    if (count == bufferCount_) return;
    if (ring_.empty()) {
        bufferCount_ = count;
        return;
    }
    if (count > bufferCount_) {
        const std::size_t extra = static_cast<std::size_t>(count - bufferCount_);
        for (std::size_t i = 0; i < extra; ++i) ring_.push_back(AllocRecordBuffer());
        bufferCount_ = count;
        // Fill behind the records first, then in front of them. Not while a record is being
        // edited or inserted: the new buffer stands between records there, and the ring fills
        // again when the edit ends.
        if (recordCount_ > 0 && state_ != dsInactive && state_ != dsEdit && state_ != dsInsert) {
            GetNextRecords();
            GetPriorRecords();
        }
        return;
    }
    // Shrinking: keep a window of `count` records that holds the active one.
    if (recordCount_ > count) {
        // Drops just enough in front to keep the active record: with 6 records, the active one at
        // 4 and count 3, drop is 2, records 2 to 4 stay and the active one ends at position 2.
        const int drop = std::max(0, activeRecord_ - count + 1);
        if (drop > 0) {
            std::rotate(ring_.begin(), ring_.begin() + drop, ring_.begin() + recordCount_);
            activeRecord_ -= drop;
            currentRecord_ = currentRecord_ >= drop ? currentRecord_ - drop : -1;
            ringShift_ += drop;
        }
        recordCount_ = count;
        if (currentRecord_ >= recordCount_) currentRecord_ = -1;
    }
    // The buffers beyond the new ring and its read-ahead buffer go.
    while (static_cast<int>(ring_.size()) > count + 1) {
        FreeRecordBuffer(ring_.back());
        ring_.pop_back();
    }
    bufferCount_ = count;
}

void TDataSet::UpdateBufferCount() {
    int count = 1;
    for (TDataSource* s : dataSources_)
        for (TDataLink* l : s->links_)
            count = std::max(count, l->BufferCount());
    if (count == bufferCount_ || !IsCursorOpen() || ring_.empty()) {
        if (ring_.empty()) bufferCount_ = count;
        return;
    }
    // Last counts the records it puts in front without clearing the count itself, so counting
    // starts from zero here and the links hear only of this resize.
    ringShift_ = 0;
    SetBufferCount(count);
    const int shift = ringShift_;
    ringShift_ = 0;
    // The windows follow the records they showed.
    if (state_ != dsInactive) DataEvent(deDataSetScroll, shift);
}

// Does nothing when the cursor is known to be there already. The flags bfBOF and bfEOF mark new
// records made by Insert in an empty data set and by Append; these have no stored record to go to,
// so the cursor goes to that end instead.
void TDataSet::SetCurrentRecord(int index) {
    if (currentRecord_ == index) return;
    TRecordBuffer buffer = ring_[static_cast<std::size_t>(index)];
    switch (GetBookmarkFlag(buffer)) {
    case bfCurrent:
    case bfInserted: InternalSetToRecord(buffer); break;
    case bfBOF: InternalFirst(); break;
    case bfEOF: InternalLast(); break;
    }
    currentRecord_ = index;
}

void TDataSet::UpdateCursorPos() {
    if (recordCount_ > 0 && !ring_.empty()) SetCurrentRecord(activeRecord_);
}

// Reads the record after the last one in the ring. When the ring is full its first record drops
// out. The active record keeps its data (its position moves with the ring).
bool TDataSet::GetNextRecord() {
    // The read is relative to the cursor, so it must stand on the ring's last record. An empty
    // ring reads from where the caller left the cursor, such as just after InternalFirst.
    if (recordCount_ > 0) SetCurrentRecord(recordCount_ - 1);
    TRecordBuffer scratch = ring_[static_cast<std::size_t>(recordCount_)];
    const bool ok = GetRecord(scratch, gmNext, true) == grOK;
    if (!ok) {
        CursorPosChanged();
        return false;
    }
    if (recordCount_ < bufferCount_) {
        ++recordCount_;
    } else {
        // With 3 buffers, A B C plus D just read becomes B C D, and A's buffer is the new spare;
        // an active record at position 2 is then at 1.
        std::rotate(ring_.begin(), ring_.begin() + 1, ring_.begin() + bufferCount_ + 1);
        ++ringShift_;
        if (activeRecord_ > 0) --activeRecord_;
    }
    currentRecord_ = recordCount_ - 1;
    return true;
}

// Reads the record before the first one in the ring and puts it in front. When the ring is full
// its last record drops out.
bool TDataSet::GetPriorRecord() {
    if (recordCount_ > 0) SetCurrentRecord(0);
    TRecordBuffer scratch = ring_[static_cast<std::size_t>(recordCount_)];
    const bool ok = GetRecord(scratch, gmPrior, true) == grOK;
    if (!ok) {
        CursorPosChanged();
        return false;
    }
    // Moves the spare buffer to the front: A B C plus Z just read becomes Z A B C, and in a full
    // ring of 3 the buffer of C turns into the spare.
    std::rotate(ring_.begin(), ring_.begin() + recordCount_, ring_.begin() + recordCount_ + 1);
    const bool hadRecords = recordCount_ > 0;
    if (recordCount_ < bufferCount_) ++recordCount_;
    --ringShift_;
    if (hadRecords) activeRecord_ = std::min(activeRecord_ + 1, recordCount_ - 1);
    currentRecord_ = 0;
    return true;
}

int TDataSet::GetNextRecords() {
    int n = 0;
    while (recordCount_ < bufferCount_ && GetNextRecord()) ++n;
    return n;
}

int TDataSet::GetPriorRecords() {
    int n = 0;
    while (recordCount_ < bufferCount_ && GetPriorRecord()) ++n;
    return n;
}

// A closed data set is at neither end, although IsEmpty holds; an open one without records is at
// both, unless a record is being inserted.
bool TDataSet::Bof() const noexcept { return Active() && (bof_ || (recordCount_ == 0 && state_ != dsInsert)); }
bool TDataSet::Eof() const noexcept { return Active() && (eof_ || (recordCount_ == 0 && state_ != dsInsert)); }
bool TDataSet::IsEmpty() const noexcept { return !Active() || (recordCount_ == 0 && state_ != dsInsert); }

void TDataSet::First() {
    CheckBrowseMode();
    DoBeforeScroll();
    ClearBuffers();
    try {
        InternalFirst();
        GetNextRecords();
    } catch (...) {
        bof_ = true;
        eof_ = recordCount_ == 0;
        DataEvent(deDataSetChange, 0);
        throw;
    }
    bof_ = true;
    // ClearBuffers set both flags, so this one is worked out again: with even one record it stays
    // false until a move forward fails.
    eof_ = recordCount_ == 0;
    DataEvent(deDataSetChange, 0);
    DoAfterScroll();
}

void TDataSet::Last() {
    CheckBrowseMode();
    DoBeforeScroll();
    ClearBuffers();
    try {
        InternalLast();
        GetPriorRecords();
    } catch (...) {
        activeRecord_ = std::max(recordCount_ - 1, 0);
        eof_ = true;
        bof_ = recordCount_ == 0;
        DataEvent(deDataSetChange, 0);
        throw;
    }
    activeRecord_ = std::max(recordCount_ - 1, 0);
    eof_ = true;
    bof_ = recordCount_ == 0;
    DataEvent(deDataSetChange, 0);
    DoAfterScroll();
}

int TDataSet::MoveBy(int distance) {
    CheckBrowseMode();
    int moved = 0;
    if ((distance > 0 && !Eof()) || (distance < 0 && !Bof())) {
        DoBeforeScroll();
        bof_ = false;
        eof_ = false;
        ringShift_ = 0;
        try {
            // Steps inside the ring need no read; past its edge the ring slides. With 3 filled
            // buffers and the active record at 1, MoveBy(3) steps to 2 and then reads two records,
            // so the links hear a shift of 2 and the answer is 3.
            while (distance > 0) {
                if (activeRecord_ < recordCount_ - 1) {
                    ++activeRecord_;
                } else if (GetNextRecord()) {
                    activeRecord_ = recordCount_ - 1;
                } else {
                    // Set only when a step finds no record, so landing exactly on the last record
                    // leaves Eof false.
                    eof_ = true;
                    break;
                }
                --distance;
                ++moved;
            }
            while (distance < 0) {
                if (activeRecord_ > 0) {
                    --activeRecord_;
                } else if (GetPriorRecord()) {
                    activeRecord_ = 0;
                } else {
                    bof_ = true;
                    break;
                }
                ++distance;
                --moved;
            }
        } catch (...) {
            DataEvent(deDataSetScroll, ringShift_);
            ringShift_ = 0;
            throw;
        }
        DataEvent(deDataSetScroll, ringShift_);
        ringShift_ = 0;
        DoAfterScroll();
    }
    return moved;
}

void TDataSet::Resync(TResyncMode mode) {
    CheckActive();
    if (ring_.empty()) return;
    TRecordBuffer scratch = ring_[static_cast<std::size_t>(recordCount_)];
    if (mode & rmExact) {
        CursorPosChanged();
        if (GetRecord(scratch, gmCurrent, true) != grOK) DatabaseError(SRecordNotFound);
    } else if (GetRecord(scratch, gmCurrent, false) != grOK && GetRecord(scratch, gmNext, false) != grOK &&
               GetRecord(scratch, gmPrior, false) != grOK) {
        ClearBuffers();
        DataEvent(deDataSetChange, 0);
        return;
    }
    // The number of records wanted before the current one: 2 with 5 buffers when centring,
    // otherwise as many as now, so that it keeps its position.
    const int before = (mode & rmCenter) ? (bufferCount_ - 1) / 2 : std::min(activeRecord_, bufferCount_ - 1);
    std::swap(ring_[0], ring_[static_cast<std::size_t>(recordCount_)]);
    recordCount_ = 1;
    activeRecord_ = 0;
    currentRecord_ = 0;
    bof_ = false;
    eof_ = false;
    try {
        for (int i = 0; i < before && GetPriorRecord(); ++i) {
        }
        GetNextRecords();
        // Near the end too few records follow, so the rest is filled from in front: centred on the
        // last record with 5 buffers, 2 are read before it, none after, then 2 more, and it ends
        // at position 4.
        GetPriorRecords();
    } catch (...) {
        DataEvent(deDataSetChange, 0);
        throw;
    }
    ringShift_ = 0;
    DataEvent(deDataSetChange, 0);
}

void TDataSet::Refresh() {
    CheckBrowseMode();
    // InternalRefresh and Resync work from the descendant's cursor, which may have been left
    // elsewhere by reading ahead.
    UpdateCursorPos();
    DoBeforeRefresh();
    InternalRefresh();
    Resync(0);
    DoAfterRefresh();
}

TBookmark TDataSet::GetBookmark() {
    TBookmark bookmark;
    if (!Active() || recordCount_ == 0 || bookmarkSize_ <= 0) return bookmark;
    TRecordBuffer buffer = ActiveBuffer();
    // An inserted buffer may carry the bookmark of its neighbour, copied in by Insert, so only a
    // bfCurrent buffer gives an answer.
    if (buffer == nullptr || GetBookmarkFlag(buffer) != bfCurrent) return bookmark;
    bookmark.resize(static_cast<std::size_t>(bookmarkSize_));
    GetBookmarkData(buffer, bookmark.data());
    return bookmark;
}

void TDataSet::GotoBookmark(const TBookmark& bookmark) {
    if (bookmark.empty()) return;
    CheckBrowseMode();
    DoBeforeScroll();
    InternalGotoBookmark(bookmark.data());
    Resync(rmExact | rmCenter);
    DoAfterScroll();
}

bool TDataSet::BookmarkValid(const TBookmark&) { return false; }

int TDataSet::CompareBookmarks(const TBookmark& bookmark1, const TBookmark& bookmark2) {
    if (bookmark1.empty()) return bookmark2.empty() ? 0 : -1;
    if (bookmark2.empty()) return 1;
    // Two bookmarks that both have content count as equal here; a descendant that can order its
    // records overrides this.
    return 0;
}

}  // namespace platform
