#pragma once
// TFileHandler::TWriteUndo: what a handler records while a unit writes (TFileHandler::BeginUndo
// to EndUndo), for the rollback journal and for putting the file back.
//
// It holds the file's length at the start and, per write made, the bytes that write overwrote
// within that length (Images, whose bytes live in ImageBytes). A disk file first keeps its
// writes back (KeepBack): the writes and cuts in order (Kept), with the position and size they
// give; KeptBackImages then cuts the before-images of what they change, and WriteKeptBack makes
// them. Invariants: every image lies within the length at the start, images never overlap, and
// an image's bytes stay where they are until the recording ends (the journal is written from
// them). Used by the handler's own files only.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "engine/files/FileHandler.h"

namespace engine {

// What a recording of writes keeps: the file's length at the start and, per write made, the
// bytes it overwrote within that length. A disk file first keeps its writes back (KeepBack):
// the writes and cuts in order, with the position and size they give.
struct TFileHandler::TWriteUndo {
    struct TImage {
        std::int32_t Offset = 0;
        std::span<const std::uint8_t> Bytes;  // in ImageBytes
    };
    // The images' bytes, one after the other in blocks that never move (the journal is written
    // from them): a unit's images are thousands of a few bytes each (a mark changed in every
    // record), each a vector of its own cost an allocation, and their memory, new to a process at
    // its first such unit, a fault every 4 KB.
    class TImageBytes {
    public:
        // Room for count more bytes right after the last `growing` bytes handed out, which start
        // at `start` (an image still being cut: moved to a new block with them when the last one
        // is full). Returns where the count bytes go; `start` follows a move.
        std::uint8_t* Extend(std::uint8_t*& start, std::size_t growing, std::size_t count) {
            if (left_ < count) {
                // The next block, kept from an earlier unit, when it is large enough; else a new one.
                const std::size_t next = blocks_.empty() ? 0 : current_ + 1;
                if (next >= blocks_.size() || blocks_[next].Size < growing + count) {
                    // A small first block: a handler whose units change a few bytes keeps no more.
                    const std::size_t size = std::max(blocks_.empty() ? kFirstBlock : kBlock, 2 * (growing + count));
                    blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(next),
                                   {std::make_unique_for_overwrite<std::uint8_t[]>(size), size});
                    held_ += size;
                }
                current_ = next;
                std::uint8_t* block = blocks_[next].Bytes.get();
                if (growing > 0) std::memmove(block, start, growing);
                start = block;
                end_ = block + growing;
                left_ = blocks_[next].Size - growing;
            }
            if (growing == 0) start = end_;
            std::uint8_t* at = end_;
            end_ += count;
            left_ -= count;
            return at;
        }
        // Gives the last count bytes handed out back.
        void GiveBack(std::size_t count) noexcept {
            end_ -= count;
            left_ += count;
        }
        // Every byte given back, the blocks kept for the next unit.
        void Reuse() noexcept {
            current_ = 0;
            end_ = blocks_.empty() ? nullptr : blocks_[0].Bytes.get();
            left_ = blocks_.empty() ? 0 : blocks_[0].Size;
        }
        std::size_t Held() const noexcept { return held_; }

    private:
        static constexpr std::size_t kFirstBlock = 4 * 1024;
        static constexpr std::size_t kBlock = 64 * 1024;
        struct TBlock {
            std::unique_ptr<std::uint8_t[]> Bytes;
            std::size_t Size = 0;
        };
        std::vector<TBlock> blocks_;
        std::size_t current_ = 0;
        std::size_t held_ = 0;
        std::uint8_t* end_ = nullptr;
        std::size_t left_ = 0;
    };
    struct TKeptWrite {
        std::int32_t Offset = 0;
        bool Cut = false;  // a cut of the file at Offset instead of a write
        // The bytes: a copy of the caller's, or bytes handed over (WriteShared), held as they are.
        std::vector<std::uint8_t> Own;
        std::shared_ptr<const std::uint8_t[]> Shared;
        std::size_t Count = 0;
        const std::uint8_t* Bytes() const noexcept { return Shared ? Shared.get() : Own.data(); }
        std::int64_t End() const { return Offset + static_cast<std::int64_t>(Count); }
    };
    std::int32_t Length = 0;
    // Whether a write cut the file meanwhile. Until then the file is at least Length long (files
    // only grow while a change holds its locks), so no write needs to ask for the size.
    bool Cut = false;
    std::vector<TImage> Images;
    TImageBytes ImageBytes;

    bool KeepBack = false;
    bool ImagesTaken = false;
    std::vector<TKeptWrite> Kept;
    std::int64_t Position = 0;  // the position and size the kept writes give
    std::int64_t Size = 0;
    // The buffer the old bytes are read into (KeptBackImages).
    std::unique_ptr<std::uint8_t[]> Window;
    std::size_t WindowSize = 0;

    // ---- cutting the before-images (KeptBackImages.cpp) ----
    // A stretch of the file, [first, second).
    using TRange = std::pair<std::int64_t, std::int64_t>;
    // What the kept writes touch within the length at the start (a cut: all of it from its
    // offset on), merged into disjoint runs in file order.
    std::vector<TRange> TouchedRuns() const;
    // The kept writes of each run of runs (each lies within one run: the runs are the union of
    // the writes), so that every write is met at its own run alone: those of run r are
    // Writes[From[r]] to Writes[From[r + 1] - 1], in the order they were made.
    struct TWritesByRun {
        std::vector<std::uint32_t> From;
        std::vector<const TKeptWrite*> Writes;
    };
    TWritesByRun WritesByRun(const std::vector<TRange>& runs) const;
    // Marks in changed (one flag per chunkBytes-byte chunk of run from its chunk firstChunk on)
    // the chunks of [partStart, partEnd) that a kept write of the run gives another value than
    // old holds (old: the file's bytes from oldStart on) or that a cut takes away.
    static void MarkChanged(const TWritesByRun& writes, std::size_t run, const TRange& runRange,
                            std::int64_t partStart, std::int64_t partEnd, std::int64_t firstChunk,
                            std::int64_t chunkBytes, const std::uint8_t* old, std::int64_t oldStart,
                            std::uint8_t* changed);

    // Made ready for the next unit, keeping the memory of its lists, images and window.
    void Reuse() noexcept {
        Length = 0;
        Cut = false;
        Images.clear();
        ImageBytes.Reuse();
        KeepBack = false;
        ImagesTaken = false;
        Kept.clear();
        Position = 0;
        Size = 0;
    }
    std::size_t Held() const noexcept {
        return ImageBytes.Held() + Images.capacity() * sizeof(TImage) + Kept.capacity() * sizeof(TKeptWrite) +
               WindowSize;
    }
};

}  // namespace engine
