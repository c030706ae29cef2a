/*
 * Checks texts made of pieces that point into source streams, and the pool that hands out extents
 * of a memory buffer. The list tests set a position, insert, cut, read or copy there, and compare
 * the joined text, the piece count and the position afterwards. The pool tests compare offsets,
 * free extents and the end mark with expected values, in one case with a model run beside the
 * pool. The position is state shared by successive calls, so the order of seeks and edits matters.
 */
#include "journal/shared/text/SegmentList.h"
#include "journal/shared/text/TextBuffer.h"
#include "journal/shared/text/VirtualStreamList.h"
#include "platform/core/Exceptions.h"
#include "platform/core/files/Streams.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

using namespace journal;

namespace {

// The text of a virtual stream, read from the start.
std::string Text(TVirtualStreamList& list) {
    // The list's position is lost here, so a test that goes on to insert or cut seeks again first.
    std::string text(static_cast<std::size_t>(list.Size()), '\0');
    list.Seek(0);
    list.Read(text.data(), list.Size());
    return text;
}

// The segment gets only the address of the source, which must outlive it. Start and length are
// offsets in that source: (added, 2, 3) stands for "cde".
std::unique_ptr<TStreamSegment> Piece(platform::TStream& source, int start, int length) {
    return std::make_unique<TStreamSegment>(&source, start, length);
}

class VirtualStreamListTest : public ::testing::Test {
protected:
    // Members are destroyed in reverse order, so the list goes first, while the streams its
    // segments point to still exist.
    platform::TStringStream loaded{"0123456789"};
    platform::TStringStream added{"abcdefghij"};
    TVirtualStreamList list;
};

}  // namespace

TEST_F(VirtualStreamListTest, CuttingOutAnInsertionMergesTheSplitPieceAgain) {
    list.InsertSegment(Piece(loaded, 0, 10));
    list.Seek(4);
    // Position 4 lies inside the only piece, which is split into source ranges 0..3 and 4..9 with
    // "cde" between them: three segments.
    list.InsertSegment(Piece(added, 2, 3));
    EXPECT_EQ(Text(list), "0123cde456789");
    EXPECT_EQ(list.SegmentCount(), 3);

    list.Seek(4);
    // The two pieces left behind touch each other in the same source, so they must become one
    // segment again.
    std::unique_ptr<TSegmentList> cut = list.Cut(3);
    EXPECT_EQ(cut->Size(), 3);
    EXPECT_EQ(list.SegmentCount(), 1);
    EXPECT_EQ(list.Size(), 10);
    EXPECT_EQ(list.Position(), 4);
    EXPECT_EQ(Text(list), "0123456789");

    // Putting the cut text back splits the piece again at the same place.
    list.Seek(4);
    // The position ends behind the inserted text, 4 + 3 = 7.
    list.InsertList(std::move(cut));
    EXPECT_EQ(list.Position(), 7);
    EXPECT_EQ(Text(list), "0123cde456789");
}

TEST_F(VirtualStreamListTest, InsertListKeepsTheOrderWhenItsLastPieceContinuesThePieceBefore) {
    // The text "01234" + "ab" + "56789": cutting "ab56" and putting it back must not join "56"
    // to "01234" ahead of "ab".
    list.InsertSegment(Piece(loaded, 0, 10));
    list.Seek(5);
    list.InsertSegment(Piece(added, 0, 2));
    ASSERT_EQ(Text(list), "01234ab56789");
    list.Seek(5);
    // Takes "ab" and the first two characters of the last piece. What remains, "01234" and "789",
    // is adjacent in the text but not in the source.
    std::unique_ptr<TSegmentList> cut = list.Cut(4);
    ASSERT_EQ(Text(list), "01234789");
    list.Seek(5);
    // The cut piece "56" continues "01234" in the source. Joining on that alone would give
    // "0123456ab789".
    list.InsertList(std::move(cut));
    EXPECT_EQ(list.Position(), 9);
    EXPECT_EQ(Text(list), "01234ab56789");
}

TEST_F(VirtualStreamListTest, SeekReadAndCutStayInsideTheText) {
    try {
        list.Seek(1);
        FAIL() << "seek on an empty list";
    } catch (const EInternalError& e) {
        EXPECT_EQ(e.Message(), "Non-zero seek on empty list - Please save the file to resynchronise editor");
    }
    EXPECT_NO_THROW(list.Seek(0));
    // Filled with a marker so that a failed read that had copied something would show.
    char probe[4] = {'x', 'x', 'x', 'x'};
    try {
        list.Read(probe, 1);
        FAIL() << "read of an empty list";
    } catch (const platform::EReadError& e) {
        EXPECT_EQ(e.Message(), "Attempted read of empty Virtual Stream");
    }

    list.InsertSegment(Piece(loaded, 0, 4));
    // No seek is needed: the first insertion left the position behind its text, so this piece
    // follows it and the text is "0123abc".
    list.InsertSegment(Piece(added, 0, 3));
    EXPECT_NO_THROW(list.Seek(7));  // the end is a position
    for (int outside : {8, -1}) {
        try {
            list.Seek(outside);
            FAIL() << outside;
        } catch (const EInternalError& e) {
            EXPECT_NE(e.Message().find("Internal Seek Error"), std::string::npos);
        }
    }

    list.Seek(5);
    try {
        // 5 + 3 passes the size of 7. The read must fail as a whole, leaving buffer and position
        // alone, because the next read continues from 5.
        list.Read(probe, 3);
        FAIL() << "read past the end";
    } catch (const platform::EReadError& e) {
        EXPECT_EQ(e.Message(), "Read beyond End of Virtual Stream");
    }
    EXPECT_EQ(std::string(probe, 4), "xxxx");  // nothing was copied
    EXPECT_EQ(list.Position(), 5);
    EXPECT_EQ(list.Read(probe, 2), 2);
    EXPECT_EQ(std::string(probe, 2), "bc");

    platform::TStringStream out;
    list.Seek(2);
    EXPECT_THROW(list.CopyTo(out, 6), platform::EReadError);
    EXPECT_EQ(out.DataString(), "");
    list.Seek(2);
    // Crosses the border between the pieces at 4: "23" comes from one source and "abc" from the
    // other.
    list.CopyTo(out, 5);
    EXPECT_EQ(out.DataString(), "23abc");

    list.Seek(3);
    // 3 + 5 = 8 is past the end, so the cut is refused before the text changes.
    EXPECT_THROW(list.Cut(5), EInternalError);
    EXPECT_EQ(Text(list), "0123abc");
    list.Seek(3);
    EXPECT_EQ(list.Cut(4)->Size(), 4);  // up to the very end
    EXPECT_EQ(Text(list), "012");
    EXPECT_EQ(list.Position(), 3);
}

// Each step allocates or releases one extent both in the pool and in a plain map, then compares
// the end mark and the whole free list. The fixed seed makes a failing run repeatable.
TEST(FreeList, FirstFitSortedCoalescedAndTailShrinkAgainstAModel) {
    // The model: free extents by start, and the high-water mark.
    const unsigned seed = 15001;
    std::printf("FreeList seed %u\n", seed);
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    TMemoryBuffer pool;
    std::map<int, int> modelFree;  // start -> length
    int modelEnd = 0;
    std::vector<std::unique_ptr<TStreamSegment>> held;

    for (int step = 0; step < 4000; ++step) {
        // With nothing held the step must allocate; this also keeps the modulo in the release
        // branch from dividing by zero.
        if (held.empty() || random() % 2 == 0) {
            const int count = 1 + static_cast<int>(random() % 20);
            int expectedStart = -1;
            // The map is ordered by start, so the lowest extent that is long enough wins, not the
            // tightest. The request takes its front: 3 out of free 10..17 starts at 10 and leaves
            // 13..17 free.
            for (auto it = modelFree.begin(); it != modelFree.end(); ++it) {
                if (it->second >= count) {
                    expectedStart = it->first;
                    const int rest = it->second - count;
                    modelFree.erase(it);
                    if (rest > 0) modelFree[expectedStart + count] = rest;
                    break;
                }
            }
            // Nothing fits, so the extent starts at the end mark. A free extent touching the mark
            // is not stretched: with 0..4 free and the mark at 5, a request for 7 starts at 5.
            if (expectedStart < 0) {
                expectedStart = modelEnd;
                modelEnd += count;
            }
            std::unique_ptr<TStreamSegment> segment = pool.Allocate(count);
            ASSERT_EQ(segment->Start(), expectedStart);
            ASSERT_EQ(segment->Length(), count);
            held.push_back(std::move(segment));
        } else {
            const std::size_t index = random() % held.size();
            std::unique_ptr<TStreamSegment> segment = std::move(held[index]);
            held.erase(held.begin() + static_cast<std::ptrdiff_t>(index));
            // Read before the segment is handed to the pool further down.
            const int start = segment->Start();
            const int length = segment->Length();
            auto next = modelFree.lower_bound(start);
            // A free extent just before the tail stays listed: with 0..4 free, releasing 5..9
            // lowers the mark to 5 and keeps 0..4.
            if (next == modelFree.end() && start + length == modelEnd) {
                modelEnd -= length;  // the tail shrinks only for the last extent itself
            } else {
                int newStart = start;
                int newLength = length;
                if (next != modelFree.end() && start + length == next->first) {
                    newLength += next->second;
                    modelFree.erase(next);
                }
                // Looked up anew because the erase above may have invalidated the iterator. With
                // 0..3 and 9..11 free, releasing 4..8 first grows to length 8, then joins the
                // front to give 0..11.
                auto before = modelFree.lower_bound(start);
                if (before != modelFree.begin()) {
                    --before;
                    if (before->first + before->second == start) {
                        newStart = before->first;
                        newLength += before->second;
                        modelFree.erase(before);
                    }
                }
                modelFree[newStart] = newLength;
            }
            pool.Release(std::move(segment));
        }
        ASSERT_EQ(pool.EndOffset(), modelEnd);
        std::map<int, int> actual;
        int previousEnd = -1;
        for (TStreamSegment* s = pool.First(); s; s = s->Next()) {
            // Strictly greater, since a start equal to the previous end would mean two touching
            // extents left unjoined. The initial -1 lets an extent start at 0.
            ASSERT_GT(s->Start(), previousEnd) << "sorted and coalesced";
            previousEnd = s->Start() + s->Length();
            actual[s->Start()] = s->Length();
        }
        ASSERT_EQ(actual, modelFree);
    }
}

TEST(FreeList, WrittenTextStaysWhereItWasWritten) {
    TMemoryBuffer pool;
    std::unique_ptr<TStreamSegment> a = pool.AllocateAndWrite("hello", 5);
    std::unique_ptr<TStreamSegment> b = pool.AllocateAndWrite("world", 5);
    pool.Release(std::move(a));
    // Leaves bytes 3 and 4 free and must not touch "world", which begins at 5.
    std::unique_ptr<TStreamSegment> c = pool.AllocateAndWrite("HEL", 3);  // reuses the first extent
    EXPECT_EQ(c->Start(), 0);
    char text[5];
    ASSERT_EQ(b->Read(text, 0, 5), 5);
    EXPECT_EQ(std::string(text, 5), "world");
    ASSERT_EQ(c->Read(text, 0, 3), 3);
    EXPECT_EQ(std::string(text, 3), "HEL");
    // A segment held by a list goes back to its pool when the list lets it go.
    {
        TSegmentList holder;
        holder.Append(std::move(b));
    }
    EXPECT_EQ(pool.EndOffset(), 5);  // "world" was the tail: the mark falls back
}
