#pragma once
// TVirtualStreamList joins segments of several streams into one text and reads, copies, cuts and
// inserts at a cursor.
//
// The cursor is a text position held as (Current, CurrentStart, CurrentOffset): the segment it
// lies in, the text position of that segment's first byte and the offset inside it; the end of a
// segment is a valid cursor position. Every operation checks its range against Size before it
// copies or changes anything.

#include "journal/shared/text/SegmentList.h"

namespace platform {
class TStream;
}

namespace journal {

class TVirtualStreamList : public TSegmentList {
public:
    TVirtualStreamList() = default;
    ~TVirtualStreamList() override;

    // Empties the list and puts the cursor at 0.
    void Clear() override;

    // Moves the cursor to Pos (0 <= Pos <= Size). Raises EInternalError "Non-zero seek on empty
    // list" or "Internal Seek Error" otherwise.
    void Seek(int Pos);
    // Text position of the cursor.
    int Position() const { return currentStart_ + currentOffset_; }

    // Reads Count bytes at the cursor into Dest and moves the cursor past them; returns Count
    // (0 for Count <= 0). Raises platform::EReadError "Attempted read of empty Virtual Stream" or
    // "Read beyond End of Virtual Stream" before copying anything when the bytes are not there.
    int Read(char* Dest, int Count);
    // Copies Count bytes at the cursor to Dest's position, segment by segment, and moves the
    // cursor past them. Raises like Read when the bytes are not there.
    void CopyTo(platform::TStream& Dest, int Count);

    // Removes Count bytes at the cursor and returns them as a list of their own. The cursor stays
    // at the cut position; when the pieces before and after the cut touch they merge again, so
    // cutting out an insertion restores the piece it had split. Raises EInternalError
    // "Internal Error - Deletion passed End of File" when Count reaches past the end.
    std::unique_ptr<TSegmentList> Cut(int Count);
    // Inserts Segment at the cursor (a segment of length <= 0 is released); the cursor ends just
    // after the inserted text.
    void InsertSegment(std::unique_ptr<TStreamSegment> Segment);
    // Inserts all segments of List, in order, at the cursor, and frees List; the cursor ends just
    // after the inserted text.
    void InsertList(std::unique_ptr<TSegmentList> List);

    TStreamSegment* Current() const { return current_; }
    int CurrentStart() const { return currentStart_; }
    int CurrentOffset() const { return currentOffset_; }

private:
    // A cleared cursor on a non-empty list starts at the first segment.
    void EnsureCursor();
    // Walks Count bytes from the cursor piece by piece, calling Transfer(done, n) for each run
    // of n bytes of the current piece at currentOffset_; the range is checked before anything
    // is transferred.
    template <class TransferPiece>
    void WalkPieces(int Count, TransferPiece transfer);
    // The segment after which text goes in at the cursor (nullptr: at the front) and its text
    // position; splits the current segment when the cursor lies inside it.
    TStreamSegment* InsertionPoint(int& AfterStart);

    TStreamSegment* current_ = nullptr;  // the segment of the cursor; nullptr when cleared
    int currentStart_ = 0;               // text position of current_'s first byte
    int currentOffset_ = 0;              // cursor offset inside current_
};

}  // namespace journal
