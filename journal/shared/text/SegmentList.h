#pragma once
// The pieces a text is made of: a segment is a stretch of bytes in some stream, a segment list
// joins segments into one sequence, and a free list manages the space of one stream that it owns,
// handing out and taking back extents of it.
//
// Ownership: a list owns the segments linked into it; a segment never owns its stream. A segment
// must not outlive its stream, so every list that holds segments of a stream is emptied before
// the stream is freed. A segment taken from a free list (TAllocatedSegment) goes back to that pool
// when the list holding it releases it.
//
// Merge rule: wherever a list links two segments of the same stream that touch (the first ends
// where the second starts), they become one segment. Only contiguous stretches of one stream merge.

#include <cstdint>
#include <memory>

namespace platform {
class TStream;
}

namespace journal {

class TSegmentList;
class TFreeList;

class TStreamSegment {
public:
    TStreamSegment(platform::TStream* Source, int Start, int Length);
    virtual ~TStreamSegment();
    TStreamSegment(const TStreamSegment&) = delete;
    TStreamSegment& operator=(const TStreamSegment&) = delete;

    // A new, unlinked segment with the same source, start and length (and pool).
    virtual std::unique_ptr<TStreamSegment> Clone() const;

    // Gives Segment up from List: a pool's segment goes back to its pool unless List is that pool;
    // any other segment is freed.
    static void Release(std::unique_ptr<TStreamSegment> Segment, const TSegmentList* List);

    // Reads Count bytes from Offset inside the segment into Dest; returns the bytes read.
    int Read(char* Dest, int Offset, int Count) const;

    platform::TStream* Source() const { return source_; }
    int Start() const { return start_; }
    int Length() const { return length_; }
    TStreamSegment* Prev() const { return prev_; }
    TStreamSegment* Next() const { return next_; }

protected:
    // The pool this segment's bytes come from, or nullptr.
    virtual TFreeList* Pool() const { return nullptr; }

private:
    friend class TSegmentList;
    friend class TFreeList;

    platform::TStream* source_;  // not owned
    int start_;                  // offset of the first byte in source_
    int length_;                 // bytes in the segment
    TStreamSegment* prev_ = nullptr;
    TStreamSegment* next_ = nullptr;
};

// A segment whose bytes were handed out by a free list.
class TAllocatedSegment : public TStreamSegment {
public:
    TAllocatedSegment(platform::TStream* Source, int Start, int Length, TFreeList* Pool);
    std::unique_ptr<TStreamSegment> Clone() const override;

protected:
    TFreeList* Pool() const override { return pool_; }

private:
    TFreeList* pool_;  // not owned
};

// A doubly linked sequence of segments that owns them. Size is the sum of their lengths.
class TSegmentList {
public:
    TSegmentList() = default;
    virtual ~TSegmentList();
    TSegmentList(const TSegmentList&) = delete;
    TSegmentList& operator=(const TSegmentList&) = delete;

    // Releases every segment (from the first) and empties the list.
    virtual void Clear();

    // Adds Segment at the end (merging with the last segment where the rule allows).
    void Append(std::unique_ptr<TStreamSegment> Segment);
    // Links Segment after After (nullptr: at the front), merging with its neighbours where the
    // rule allows. Returns the segment that now holds Segment's bytes: After when After absorbed
    // it, else Segment itself. A null Segment does nothing and returns nullptr.
    TStreamSegment* InsertAfter(TStreamSegment* After, std::unique_ptr<TStreamSegment> Segment);
    // Links Segment at the front; it absorbs the old first segment when they touch.
    TStreamSegment* InsertFirst(std::unique_ptr<TStreamSegment> Segment);
    // Splits Segment (a member) so that it keeps Offset bytes; returns the piece that starts at
    // Offset: Segment itself for Offset <= 0, its successor for Offset >= its length.
    TStreamSegment* SplitAt(TStreamSegment* Segment, int Offset);
    // Unlinks Segment (a member) and hands it to the caller.
    std::unique_ptr<TStreamSegment> Remove(TStreamSegment* Segment);
    // Moves all segments of Other, in order, to follow After (nullptr: to the front), then frees
    // Other. Segments merge only where the moved run meets After and the segment after it, so the
    // order of the text is kept whatever touches what.
    void MoveListAfter(TStreamSegment* After, std::unique_ptr<TSegmentList> Other);

    TStreamSegment* First() const { return first_; }
    TStreamSegment* Last() const { return last_; }
    int Size() const { return size_; }
    // Number of segments (walks the list).
    int SegmentCount() const;

protected:
    // Merges Segment's successor into Segment when they touch; true when it did.
    bool MergeWithNext(TStreamSegment* Segment);

private:
    TStreamSegment* first_ = nullptr;  // owned, like every segment linked from it
    TStreamSegment* last_ = nullptr;
    int size_ = 0;
};

// The free extents of a stream the list owns, sorted by start and coalesced. EndOffset is the
// high-water mark: space from there on has never been handed out.
class TFreeList : public TSegmentList {
public:
    explicit TFreeList(std::unique_ptr<platform::TStream> Stream);
    ~TFreeList() override;

    // Count bytes of the stream: the first free extent that is large enough (first fit), else new
    // space at EndOffset. nullptr when the list has no stream.
    std::unique_ptr<TStreamSegment> Allocate(int Count);
    // Allocate, then write Count bytes of Text at the segment's place in the stream.
    std::unique_ptr<TStreamSegment> AllocateAndWrite(const char* Text, int Count);
    // Takes back an extent of this pool: inserted in order and merged with touching free extents;
    // an extent at the very end lowers EndOffset instead.
    void Release(std::unique_ptr<TStreamSegment> Segment);

    platform::TStream* Stream() const { return stream_.get(); }
    int EndOffset() const { return endOffset_; }

private:
    std::unique_ptr<platform::TStream> stream_;
    int endOffset_ = 0;
};

// The pool of inserted text: a free list over a memory stream of its own.
class TMemoryBuffer : public TFreeList {
public:
    TMemoryBuffer();
};

}  // namespace journal
