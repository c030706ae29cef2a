/*
 * Keeps sequences of byte ranges that lie in streams, and hands out and takes back ranges of one
 * stream. Segments pass between lists as owning pointers; while linked they are raw nodes that the
 * list frees or gives back itself. Linking goes through the insert methods, which fuse neighbours
 * that touch, so a segment pointer held across an insert may be dead afterwards. When a list is
 * cleared, each segment with a pool of its own travels back to that pool, which files it by start
 * offset for later allocation. The pool and its stream must therefore still exist at that moment.
 */
#include "journal/shared/text/SegmentList.h"

#include "platform/core/files/Streams.h"

namespace journal {

namespace {

// The merge rule: a directly followed by b in one stream.
bool Touch(const TStreamSegment& a, const TStreamSegment& b) {
    return a.Source() == b.Source() && a.Start() + a.Length() == b.Start();
}

}  // namespace

// ---- TStreamSegment ----

TStreamSegment::TStreamSegment(platform::TStream* Source, int Start, int Length)
    : source_(Source), start_(Start), length_(Length) {}

TStreamSegment::~TStreamSegment() = default;

std::unique_ptr<TStreamSegment> TStreamSegment::Clone() const {
    return std::make_unique<TStreamSegment>(source_, start_, length_);
}

void TStreamSegment::Release(std::unique_ptr<TStreamSegment> Segment, const TSegmentList* List) {
    if (!Segment) return;
    TFreeList* pool = Segment->Pool();
    // A pool that clears itself must not get its own extents back, since that would relink them
    // into the list being emptied. In that case, and for a segment without a pool, the object is
    // freed when the parameter goes out of scope.
    if (pool && static_cast<const TSegmentList*>(pool) != List) pool->Release(std::move(Segment));
}

int TStreamSegment::Read(char* Dest, int Offset, int Count) const {
    if (!source_ || Count <= 0) return 0;
    // This moves the stream's position, which all segments of that stream share. Count is not cut
    // to the segment's length, so the caller must keep Offset + Count within it.
    source_->SetPosition(start_ + Offset);
    return static_cast<int>(source_->Read(Dest, Count));
}

// ---- TAllocatedSegment ----

TAllocatedSegment::TAllocatedSegment(platform::TStream* Source, int Start, int Length, TFreeList* Pool)
    : TStreamSegment(Source, Start, Length), pool_(Pool) {}

std::unique_ptr<TStreamSegment> TAllocatedSegment::Clone() const {
    // The copy names the same pool and the same bytes, so one of the two must be narrowed before
    // both can be released, as SplitAt does.
    return std::make_unique<TAllocatedSegment>(Source(), Start(), Length(), pool_);
}

// ---- TSegmentList ----

TSegmentList::~TSegmentList() { TSegmentList::Clear(); }

void TSegmentList::Clear() {
    TStreamSegment* segment = first_;
    first_ = last_ = nullptr;
    size_ = 0;
    while (segment) {
        // The successor is read first because Release may free the segment or link it into its
        // pool's list.
        TStreamSegment* next = segment->next_;
        segment->prev_ = segment->next_ = nullptr;
        TStreamSegment::Release(std::unique_ptr<TStreamSegment>(segment), this);
        segment = next;
    }
}

int TSegmentList::SegmentCount() const {
    int count = 0;
    for (const TStreamSegment* s = first_; s; s = s->next_) ++count;
    return count;
}

bool TSegmentList::MergeWithNext(TStreamSegment* Segment) {
    TStreamSegment* next = Segment ? Segment->next_ : nullptr;
    if (!next || !Touch(*Segment, *next)) return false;
    // The list's size stays as it is, because the bytes only move from one member to another.
    Segment->length_ += next->length_;
    Segment->next_ = next->next_;
    if (next->next_)
        next->next_->prev_ = Segment;
    else
        last_ = Segment;
    // The bytes now belong to Segment, so the merged object is simply freed, never released.
    delete next;
    return true;
}

void TSegmentList::Append(std::unique_ptr<TStreamSegment> Segment) {
    if (!last_)
        InsertFirst(std::move(Segment));
    else
        InsertAfter(last_, std::move(Segment));
}

TStreamSegment* TSegmentList::InsertFirst(std::unique_ptr<TStreamSegment> Segment) {
    if (!Segment) return nullptr;
    TStreamSegment* s = Segment.release();
    size_ += s->length_;
    s->prev_ = nullptr;
    s->next_ = first_;
    if (first_)
        first_->prev_ = s;
    else
        last_ = s;
    first_ = s;
    MergeWithNext(s);
    return s;
}

TStreamSegment* TSegmentList::InsertAfter(TStreamSegment* After, std::unique_ptr<TStreamSegment> Segment) {
    if (!Segment) return nullptr;
    if (!After) return InsertFirst(std::move(Segment));
    TStreamSegment* s = Segment.release();
    size_ += s->length_;
    s->prev_ = After;
    s->next_ = After->next_;
    if (After->next_)
        After->next_->prev_ = s;
    else
        last_ = s;
    After->next_ = s;
    // The successor is merged before After is tried, because the second merge may delete s. With
    // After at 0 to 5, s at 5 to 8 and a successor at 8 to 10, s first grows to 5 to 10, then
    // After takes it and becomes 0 to 10.
    MergeWithNext(s);
    return MergeWithNext(After) ? After : s;
}

TStreamSegment* TSegmentList::SplitAt(TStreamSegment* Segment, int Offset) {
    if (Offset <= 0) return Segment;
    if (Offset >= Segment->length_) return Segment->next_;
    // Cloning keeps the tail in the same pool as the head. Splitting start 10, length 8 at offset
    // 3 leaves 10 with length 3 and a tail at 13 with length 5; the total size is unchanged.
    std::unique_ptr<TStreamSegment> tail = Segment->Clone();
    TStreamSegment* t = tail.release();
    t->start_ = Segment->start_ + Offset;
    t->length_ = Segment->length_ - Offset;
    Segment->length_ = Offset;
    t->prev_ = Segment;
    t->next_ = Segment->next_;
    if (Segment->next_)
        Segment->next_->prev_ = t;
    else
        last_ = t;
    Segment->next_ = t;
    return t;
}

std::unique_ptr<TStreamSegment> TSegmentList::Remove(TStreamSegment* Segment) {
    if (Segment->prev_)
        Segment->prev_->next_ = Segment->next_;
    else
        first_ = Segment->next_;
    if (Segment->next_)
        Segment->next_->prev_ = Segment->prev_;
    else
        last_ = Segment->prev_;
    Segment->prev_ = Segment->next_ = nullptr;
    size_ -= Segment->length_;
    return std::unique_ptr<TStreamSegment>(Segment);
}

void TSegmentList::MoveListAfter(TStreamSegment* After, std::unique_ptr<TSegmentList> Other) {
    if (!Other || !Other->first_) return;
    TStreamSegment* runFirst = Other->first_;
    TStreamSegment* runLast = Other->last_;
    size_ += Other->size_;
    // Other is emptied before it is destroyed, otherwise its destructor would release the segments
    // that now belong here.
    Other->first_ = Other->last_ = nullptr;
    Other->size_ = 0;

    TStreamSegment* next = After ? After->next_ : first_;
    runFirst->prev_ = After;
    runLast->next_ = next;
    if (After)
        After->next_ = runFirst;
    else
        first_ = runFirst;
    if (next)
        next->prev_ = runLast;
    else
        last_ = runLast;
    // The far end goes first: in a run of one segment, merging into After may delete runLast. A
    // null After is simply ignored by MergeWithNext.
    MergeWithNext(runLast);
    MergeWithNext(After);
}

// ---- TFreeList ----

TFreeList::TFreeList(std::unique_ptr<platform::TStream> Stream) : stream_(std::move(Stream)) {}

// Clearing here, before the members go, frees the extents while their stream still exists.
TFreeList::~TFreeList() { Clear(); }

std::unique_ptr<TStreamSegment> TFreeList::Allocate(int Count) {
    if (!stream_) return nullptr;
    for (TStreamSegment* extent = First(); extent; extent = extent->Next()) {
        if (extent->Length() >= Count) {
            // The remainder stays in the list at its sorted place; an extent of exactly Count
            // bytes is not split and leaves whole.
            SplitAt(extent, Count);
            return Remove(extent);
        }
    }
    auto segment = std::make_unique<TAllocatedSegment>(stream_.get(), endOffset_, Count, this);
    endOffset_ += Count;
    return segment;
}

std::unique_ptr<TStreamSegment> TFreeList::AllocateAndWrite(const char* Text, int Count) {
    std::unique_ptr<TStreamSegment> segment = Allocate(Count);
    if (segment && Count > 0) {
        stream_->SetPosition(segment->Start());
        stream_->WriteBuffer(Text, Count);
    }
    return segment;
}

void TFreeList::Release(std::unique_ptr<TStreamSegment> Segment) {
    if (!Segment) return;
    TStreamSegment* extent = First();
    while (extent && extent->Start() < Segment->Start()) extent = extent->Next();
    if (extent) {
        // Linking before the first extent that does not start lower keeps the order by start. With
        // 0 to 4 and 10 to 12 free, releasing 4 to 10 leaves one extent, 0 to 12.
        InsertAfter(extent->Prev(), std::move(Segment));
    } else if (Segment->Start() + Segment->Length() == endOffset_) {
        // The space returns to the unused end and the segment object is freed on return. Releasing
        // 15 to 20 with the end at 20 makes the next new extent start at 15.
        endOffset_ -= Segment->Length();
    } else {
        Append(std::move(Segment));
    }
}

// ---- TMemoryBuffer ----

TMemoryBuffer::TMemoryBuffer() : TFreeList(std::make_unique<platform::TMemoryStream>()) {}

}  // namespace journal
