/*
 * Treats a chain of stream segments as one text and moves a cursor through it. Read and CopyTo
 * share WalkPieces, which checks the range and then hands over one run per segment; Cut and the
 * two inserts split segments at the cursor, relink them and let touching neighbours merge.
 * Splitting, removing and merging can all leave the cursor on the wrong segment, so each edit
 * works out segment, start and offset anew before it returns.
 */
#include "journal/shared/text/VirtualStreamList.h"

#include "journal/shared/text/TextBuffer.h"
#include "platform/core/Exceptions.h"
#include "platform/core/files/Streams.h"

#include <algorithm>

namespace journal {

namespace {
const char* const kReadBeyondEnd = "Read beyond End of Virtual Stream";
const char* const kReadEmpty = "Attempted read of empty Virtual Stream";
}  // namespace

TVirtualStreamList::~TVirtualStreamList() { TSegmentList::Clear(); }

void TVirtualStreamList::Clear() {
    TSegmentList::Clear();
    current_ = nullptr;
    currentStart_ = 0;
    currentOffset_ = 0;
}

// Segments can also arrive through the inherited Append, which knows nothing of the cursor, so it
// may still be null on a filled list.
void TVirtualStreamList::EnsureCursor() {
    if (!current_ && First()) {
        current_ = First();
        currentStart_ = 0;
        currentOffset_ = 0;
    }
}

void TVirtualStreamList::Seek(int Pos) {
    if (!First()) {
        if (Pos != 0) InternalError("Non-zero seek on empty list");
        current_ = nullptr;
        currentStart_ = currentOffset_ = 0;
        return;
    }
    EnsureCursor();
    // Walks from the current segment, not from the front. A position on a border goes to the later
    // segment: with lengths 5 and 3, Seek(5) gives the second at offset 0, while Seek(8) stays in
    // it at offset 3, as nothing follows.
    while (Pos >= currentStart_ + current_->Length() && current_->Next()) {
        currentStart_ += current_->Length();
        current_ = current_->Next();
    }
    while (Pos < currentStart_ && current_->Prev()) {
        current_ = current_->Prev();
        currentStart_ -= current_->Length();
    }
    if (Pos < currentStart_ || Pos > currentStart_ + current_->Length()) InternalError("Internal Seek Error");
    currentOffset_ = Pos - currentStart_;
}

template <class TransferPiece>
void TVirtualStreamList::WalkPieces(int Count, TransferPiece transfer) {
    if (!First()) throw platform::EReadError(kReadEmpty);
    EnsureCursor();
    if (Count > Size() - Position()) throw platform::EReadError(kReadBeyondEnd);
    int done = 0;
    while (done < Count) {
        // The step to the next segment waits until more bytes are needed. With lengths 5 and 3,
        // the cursor at 3 and Count 4, this transfers (0, 2), moves on, transfers (2, 2) and ends
        // in the second segment at offset 2.
        if (currentOffset_ >= current_->Length()) {
            if (!current_->Next()) throw platform::EReadError(kReadBeyondEnd);
            currentStart_ += current_->Length();
            current_ = current_->Next();
            currentOffset_ = 0;
            continue;
        }
        const int n = std::min(Count - done, current_->Length() - currentOffset_);
        transfer(done, n);
        done += n;
        // Moved only after the transfer, because the callbacks read currentOffset_ as the start of
        // the run.
        currentOffset_ += n;
    }
}

int TVirtualStreamList::Read(char* Dest, int Count) {
    if (Count <= 0) return 0;
    WalkPieces(Count, [&](int done, int n) {
        if (current_->Read(Dest + done, currentOffset_, n) != n) throw platform::EReadError(kReadBeyondEnd);
    });
    return Count;
}

void TVirtualStreamList::CopyTo(platform::TStream& Dest, int Count) {
    if (Count <= 0) return;
    WalkPieces(Count, [&](int, int n) {
        current_->Source()->SetPosition(current_->Start() + currentOffset_);
        Dest.CopyFrom(*current_->Source(), n);
    });
}

std::unique_ptr<TSegmentList> TVirtualStreamList::Cut(int Count) {
    auto removed = std::make_unique<TSegmentList>();
    if (Count <= 0) return removed;
    EnsureCursor();
    const int pos = Position();
    if (!First() || Count > Size() - pos) InternalError("Internal Error - Deletion passed End of File");

    TStreamSegment* before;
    TStreamSegment* piece;
    if (currentOffset_ > 0) {
        piece = SplitAt(current_, currentOffset_);
        before = current_;
    } else {
        piece = current_;
        before = current_->Prev();
    }
    int remaining = Count;
    while (remaining > 0) {
        if (piece->Length() > remaining) SplitAt(piece, remaining);
        // Fetched first, because Remove unlinks the piece and Append passes it to the other list.
        // From here current_ may point into that list, so every branch below sets it again.
        TStreamSegment* next = piece->Next();
        remaining -= piece->Length();
        removed->Append(Remove(piece));
        piece = next;
    }
    TStreamSegment* after = piece;

    // Taken before the merge, which lengthens this segment.
    const int beforeLength = before ? before->Length() : 0;
    // If an insertion at 3 is cut out of a 10-byte piece, the parts of 3 and 7 join again and the
    // cursor becomes start 0, offset 3.
    if (before && after && MergeWithNext(before)) {
        current_ = before;
        currentStart_ = pos - beforeLength;
        currentOffset_ = beforeLength;
    } else if (after) {
        current_ = after;
        currentStart_ = pos;
        currentOffset_ = 0;
    } else if (Last()) {
        current_ = Last();
        currentStart_ = Size() - Last()->Length();
        currentOffset_ = Last()->Length();
    } else {
        current_ = nullptr;
        currentStart_ = currentOffset_ = 0;
    }
    return removed;
}

TStreamSegment* TVirtualStreamList::InsertionPoint(int& AfterStart) {
    AfterStart = 0;
    if (!First()) return nullptr;
    EnsureCursor();
    const int pos = Position();
    // Tested first, so that a cursor at the end of the last segment, whose offset is not 0, does
    // not cause a split.
    if (pos == Size()) {
        AfterStart = Size() - Last()->Length();
        return Last();
    }
    if (currentOffset_ == 0) {
        TStreamSegment* after = current_->Prev();
        AfterStart = after ? currentStart_ - after->Length() : 0;
        return after;
    }
    SplitAt(current_, currentOffset_);
    AfterStart = currentStart_;
    return current_;
}

void TVirtualStreamList::InsertSegment(std::unique_ptr<TStreamSegment> Segment) {
    if (!Segment) return;
    if (Segment->Length() <= 0) {
        TStreamSegment::Release(std::move(Segment), this);
        return;
    }
    const int pos = First() ? (EnsureCursor(), Position()) : 0;
    const int length = Segment->Length();
    int afterStart = 0;
    TStreamSegment* after = InsertionPoint(afterStart);
    TStreamSegment* holder = InsertAfter(after, std::move(Segment));
    // The new text may have merged into the segment before it. With 5 bytes in front and 3
    // inserted, the cursor is then start 0, offset 8; otherwise it is the new segment with start
    // 5, offset 3.
    if (holder == after) {
        current_ = after;
        currentStart_ = afterStart;
    } else {
        current_ = holder;
        currentStart_ = pos;
    }
    currentOffset_ = pos + length - currentStart_;
}

void TVirtualStreamList::InsertList(std::unique_ptr<TSegmentList> List) {
    if (!List || List->Size() == 0) return;
    const int pos = First() ? (EnsureCursor(), Position()) : 0;
    // Read now, since the list is given away below and the final Seek needs its size.
    const int total = List->Size();
    int afterStart = 0;
    TStreamSegment* after = InsertionPoint(afterStart);
    MoveListAfter(after, std::move(List));
    // The segment before the insertion point survives every merge; walk on from there.
    current_ = after ? after : First();
    currentStart_ = after ? afterStart : 0;
    currentOffset_ = 0;
    Seek(pos + total);
}

}  // namespace journal
