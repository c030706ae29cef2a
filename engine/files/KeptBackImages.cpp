// TFileHandler::KeptBackImages: the before-images of a unit's kept writes, cut from the bytes
// the writes change, for the rollback journal.

#include <algorithm>
#include <cstring>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "engine/base/EngineError.h"
#include "engine/files/FileHandler.h"
#include "engine/files/WriteUndo.h"

namespace engine {

std::vector<TFileHandler::TWriteUndo::TRange> TFileHandler::TWriteUndo::TouchedRuns() const {
    std::vector<TRange> ranges;
    for (const TKeptWrite& kept : Kept) {
        const std::int64_t end = kept.Cut ? Length : std::min<std::int64_t>(kept.End(), Length);
        if (kept.Offset < end) ranges.emplace_back(kept.Offset, end);
    }
    std::sort(ranges.begin(), ranges.end());
    std::vector<TRange> merged;
    for (const TRange& range : ranges) {
        if (!merged.empty() && range.first <= merged.back().second)
            merged.back().second = std::max(merged.back().second, range.second);
        else
            merged.push_back(range);
    }
    return merged;
}

TFileHandler::TWriteUndo::TWritesByRun TFileHandler::TWriteUndo::WritesByRun(const std::vector<TRange>& runs) const {
    TWritesByRun byRun;
    byRun.From.assign(runs.size() + 1, 0);
    std::vector<std::uint32_t> runOfKept(Kept.size(), 0);  // the run's number + 1; 0: none
    const auto keptEndOf = [this](const TKeptWrite& kept) {
        return kept.Cut ? static_cast<std::int64_t>(Length) : std::min<std::int64_t>(kept.End(), Length);
    };
    for (std::size_t k = 0; k < Kept.size(); ++k) {
        const TKeptWrite& kept = Kept[k];
        if (kept.Offset >= keptEndOf(kept)) continue;
        const auto holder = std::upper_bound(runs.begin(), runs.end(), kept.Offset,
                                             [](std::int64_t offset, const TRange& run) { return offset < run.first; });
        runOfKept[k] = static_cast<std::uint32_t>(holder - runs.begin());
        ++byRun.From[runOfKept[k]];
    }
    for (std::size_t r = 0; r < runs.size(); ++r) byRun.From[r + 1] += byRun.From[r];
    byRun.Writes.resize(byRun.From.back());
    std::vector<std::uint32_t> next(byRun.From.begin(), byRun.From.end() - 1);
    for (std::size_t k = 0; k < Kept.size(); ++k)
        if (runOfKept[k] != 0) byRun.Writes[next[runOfKept[k] - 1]++] = &Kept[k];
    return byRun;
}

void TFileHandler::TWriteUndo::MarkChanged(const TWritesByRun& writes, std::size_t run, const TRange& runRange,
                                           std::int64_t partStart, std::int64_t partEnd, std::int64_t firstChunk,
                                           std::int64_t chunkBytes, const std::uint8_t* old, std::int64_t oldStart,
                                           std::uint8_t* changed) {
    const std::int64_t from = runRange.first;
    const std::int64_t to = runRange.second;
    const std::int64_t kChunk = chunkBytes;
    auto mark = [&](std::int64_t first, std::int64_t last) {  // absolute byte positions
        for (std::int64_t chunk = (first - from) / kChunk; chunk <= (last - from) / kChunk; ++chunk)
            changed[static_cast<std::size_t>(chunk - firstChunk)] = 1;
    };
    for (std::uint32_t k = writes.From[run]; k < writes.From[run + 1]; ++k) {
        const TKeptWrite& kept = *writes.Writes[k];
        std::int64_t at = std::max<std::int64_t>({kept.Offset, from, partStart});
        const std::int64_t stop = std::min(kept.Cut ? to : std::min(kept.End(), to), partEnd);
        if (at >= stop) continue;
        if (kept.Cut) {
            mark(at, stop - 1);
            continue;
        }
        const auto differs = [&](std::int64_t position, std::int64_t count) {
            return std::memcmp(kept.Bytes() + (position - kept.Offset), old + (position - oldStart),
                               static_cast<std::size_t>(count)) != 0;
        };
        // A first part of a chunk (a write not starting on one), then whole chunks compared word
        // by word, then the bytes after the last whole chunk.
        const std::int64_t aligned = from + (at - from + kChunk - 1) / kChunk * kChunk;
        if (aligned > at) {
            const std::int64_t head = std::min(aligned, stop);
            if (differs(at, head - at)) mark(at, head - 1);
            at = head;
        }
        const std::uint8_t* now = kept.Bytes() + (at - kept.Offset);
        const std::uint8_t* before = old + (at - oldStart);
        std::uint8_t* flags = changed + ((at - from) / kChunk - firstChunk);
        const std::int64_t words = (stop - at) / kChunk;
        for (std::int64_t w = 0; w < words; ++w) {
            std::uint64_t a = 0;
            std::uint64_t b = 0;
            std::memcpy(&a, now + w * kChunk, sizeof a);
            std::memcpy(&b, before + w * kChunk, sizeof b);
            flags[w] = static_cast<std::uint8_t>(flags[w] | (a != b ? 1 : 0));
        }
        const std::int64_t tail = at + words * kChunk;
        if (tail < stop && differs(tail, stop - tail)) mark(tail, stop - 1);
    }
}

std::vector<std::pair<std::int32_t, std::span<const std::uint8_t>>> TFileHandler::KeptBackImages() {
    std::vector<std::pair<std::int32_t, std::span<const std::uint8_t>>> runs;
    if (!KeepingWritesBack()) return runs;
    TWriteUndo& undo = *undo_;
    const std::vector<TWriteUndo::TRange> merged = undo.TouchedRuns();
    undo.Images.clear();
    // Only the bytes some kept write changes (or a cut takes away) need their old value: a page
    // written whole mostly keeps most of its bytes. A byte counts when any write of the unit
    // gives it another value, not only the last one, as a kill may come between two writes.
    // Changes are found by 8-byte chunk of the range; chunks closer than kChunkGap unchanged
    // chunks are kept as one run. A rewritten chain of 64-byte blob blocks changes each block's
    // data but not its header: kept apart, every block was an image of its own (allocated,
    // copied, journalled), and a word list rewritten whole cost about two hundred.
    constexpr std::int64_t kChunk = 8;
    constexpr std::int64_t kChunkGap = 16;
    // The old bytes are read, runs lying close together with one read, until units have read
    // their pages kImageReadsBeforeMapping times; from then on they are taken from a shared
    // mapping of the file where the system gives one. A unit runs with the table's header lock
    // (or the table exclusive), so no other process cuts the file below its length at the start,
    // and what this handler keeps back has not reached it yet. A first touch of a mapped page
    // costs the system a fault that, on a virtual machine, costs twenty reads or more (more than
    // a hundred of a page read a moment ago): a page a few units overwrite (a word's list,
    // rewritten now and then; the same list again when an entry is edited twice) is read each
    // time, while the pages units overwrite again and again (headers, the last pages of a
    // growing file, a busy index page) pay the fault once and are then read for nothing.
    // Each kept write lies within one run (the runs are the union of the writes): every write is
    // met once, at its own run, not once per run (a commit of thousands of changed records keeps
    // back thousands of writes in hundreds of runs).
    constexpr std::int64_t kReadGap = 8192;  // a gap up to this many bytes is read, not skipped
    constexpr std::int64_t kImagePageBytes = 4096;
    // The old bytes are read a window of this size at a time into one buffer, and each window's
    // images are cut before the next is read: a unit that rewrites most of a table (a search
    // marking nearly every entry changes a byte or two of every record and three indexes' leaves)
    // reads megabytes whose changed chunks make a few hundred KB of images. Read whole into memory
    // of their own, every 4 KB of them would cost the system a new page (on a virtual machine 10
    // to 30 us each, far more than the read): more than the rest of the unit's images.
    constexpr std::int64_t kWindowBytes = 64 * 1024;
    std::vector<std::pair<std::size_t, std::size_t>> clusters;  // [first run, last run + 1)
    for (std::size_t r = 0; r < merged.size(); ++r) {
        if (!clusters.empty() && merged[r].first - merged[r - 1].second <= kReadGap)
            clusters.back().second = r + 1;
        else
            clusters.emplace_back(r, r + 1);
    }
    const auto pages = [](std::int64_t from, std::int64_t to) {  // [first page, last page]
        return std::pair<std::size_t, std::size_t>(static_cast<std::size_t>(from / kImagePageBytes),
                                                   static_cast<std::size_t>((to - 1) / kImagePageBytes));
    };
    const auto pageBusy = [this](std::size_t page) {
        return page < imagePageReads_.size() && imagePageReads_[page] >= kImageReadsBeforeMapping;
    };
    const std::uint8_t* mapped = nullptr;
    bool mapTried = false;
    std::vector<bool> fromMapping(clusters.size(), false);
    std::int64_t longestRead = 0;
    for (std::size_t c = 0; c < clusters.size(); ++c) {
        const std::int64_t start = merged[clusters[c].first].first;
        const std::int64_t end = merged[clusters[c].second - 1].second;
        const auto [first, last] = pages(start, end);
        bool busy = true;
        for (std::size_t page = first; page <= last && busy; ++page) busy = pageBusy(page);
        if (busy && !mapTried) {
            mapped = MapForImages(undo.Length);
            mapTried = true;
        }
        if (busy && mapped != nullptr)
            fromMapping[c] = true;
        else
            longestRead = std::max(longestRead, end - start);
    }
    const TWriteUndo::TWritesByRun writesByRun = undo.WritesByRun(merged);
    const auto windowSize = static_cast<std::size_t>(std::min(longestRead, kWindowBytes));
    if (undo.WindowSize < windowSize) {
        undo.Window = std::make_unique_for_overwrite<std::uint8_t[]>(windowSize);
        undo.WindowSize = windowSize;
    }
    std::uint8_t* const window = undo.Window.get();
    std::vector<std::uint8_t> changed(static_cast<std::size_t>(kWindowBytes / kChunk + 2), 0);
    // The image being cut: it takes every chunk it passes, and ends at its last changed chunk once
    // more than kChunkGap unchanged chunks follow that one, or its run ends.
    bool open = false;
    std::int64_t openOffset = 0;      // where the image starts in the file
    std::uint8_t* openBytes = nullptr;
    std::size_t openSize = 0;
    std::int64_t lastChanged = 0;     // the chunk's number within its run
    std::int64_t lastChangedEnd = 0;  // where that chunk ends in the file
    const auto close = [&] {
        if (!open) return;
        const auto size = static_cast<std::size_t>(lastChangedEnd - openOffset);
        undo.ImageBytes.GiveBack(openSize - size);
        undo.Images.push_back({static_cast<std::int32_t>(openOffset), std::span<const std::uint8_t>(openBytes, size)});
        open = false;
    };
    for (std::size_t c = 0; c < clusters.size(); ++c) {
        const auto [firstRun, lastRun] = clusters[c];
        const std::int64_t start = merged[firstRun].first;
        const std::int64_t end = merged[lastRun - 1].second;
        std::size_t r = firstRun;
        for (std::int64_t ws = start; ws < end;) {
            std::int64_t we = std::min(ws + kWindowBytes, end);
            // A window ends on a chunk boundary of the run it cuts, so that no chunk is split.
            // (It starts on one: the window starts on a chunk boundary of a run it starts in, and
            // holds at least a chunk.)
            for (std::size_t cut = r; cut < lastRun && merged[cut].first < we; ++cut)
                if (merged[cut].second > we) we = merged[cut].first + (we - merged[cut].first) / kChunk * kChunk;
            const std::uint8_t* old = nullptr;
            if (fromMapping[c]) {
                old = mapped + ws;
            } else {
                std::size_t done = 0;
                const auto size = static_cast<std::size_t>(we - ws);
                if (file_.ReadAt(ws, window, size, done).Failed() || done != size) Fail(kErrRead);
                old = window;
            }
            for (; r < lastRun && merged[r].first < we; ++r) {
                const std::int64_t from = merged[r].first;
                const std::int64_t to = merged[r].second;
                const std::int64_t partStart = std::max(from, ws);
                const std::int64_t partEnd = std::min(to, we);
                const std::int64_t firstChunk = (partStart - from) / kChunk;
                const std::int64_t endChunk = (partEnd - from + kChunk - 1) / kChunk;
                std::fill_n(changed.begin(), endChunk - firstChunk, std::uint8_t{0});
                TWriteUndo::MarkChanged(writesByRun, r, merged[r], partStart, partEnd, firstChunk, kChunk, old, ws,
                                        changed.data());
                // The chunks an image takes within the part follow each other: they are copied in
                // one stretch when it closes or the part ends, not grown by eight bytes a chunk (a
                // unit that rewrites most of a table passes millions of chunks).
                // The first changed chunk in [chunk, limit), or limit.
                const auto nextChanged = [&](std::int64_t chunk, std::int64_t limit) {
                    if (chunk >= limit) return limit;
                    const std::uint8_t* flags = changed.data() + (chunk - firstChunk);
                    const void* found = std::memchr(flags, 1, static_cast<std::size_t>(limit - chunk));
                    return found == nullptr ? limit : chunk + (static_cast<const std::uint8_t*>(found) - flags);
                };
                // Chunks [a, b) of the run join the open image.
                const auto take = [&](std::int64_t a, std::int64_t b) {
                    if (a >= b) return;
                    const std::int64_t byteStart = from + a * kChunk;
                    const std::int64_t byteEnd = std::min(from + b * kChunk, to);
                    const auto count = static_cast<std::size_t>(byteEnd - byteStart);
                    std::memcpy(undo.ImageBytes.Extend(openBytes, openSize, count), old + (byteStart - ws), count);
                    openSize += count;
                };
                std::int64_t taken = firstChunk;  // the open image holds the part's chunks before this
                for (std::int64_t chunk = firstChunk; chunk < endChunk;) {
                    if (!open) {
                        chunk = nextChanged(chunk, endChunk);
                        if (chunk == endChunk) break;
                        open = true;
                        openOffset = from + chunk * kChunk;
                        openSize = 0;
                        lastChanged = chunk;
                        taken = chunk;
                    }
                    // The image goes on while no more than kChunkGap unchanged chunks follow its
                    // last changed one.
                    const std::int64_t limit = std::min(endChunk, lastChanged + kChunkGap + 1);
                    const std::int64_t next = nextChanged(chunk, limit);
                    if (next < limit) {
                        lastChanged = next;
                        lastChangedEnd = std::min(from + (next + 1) * kChunk, to);
                        chunk = next + 1;
                        continue;
                    }
                    chunk = limit;
                    if (chunk < endChunk) {
                        take(taken, lastChanged + 1);
                        close();
                    }
                }
                // An image the run's end closes ends at its last changed chunk; one the window's
                // end cuts goes on in the next.
                if (open) take(taken, partEnd < to ? endChunk : lastChanged + 1);
                if (partEnd < to) break;  // the run goes on in the next window
                close();
            }
            ws = we;
        }
        if (fromMapping[c]) continue;
        const auto [first, last] = pages(start, end);
        if (last >= imagePageReads_.size()) imagePageReads_.resize(last + 1, 0);
        for (std::size_t page = first; page <= last; ++page)
            if (imagePageReads_[page] < kImageReadsBeforeMapping) ++imagePageReads_[page];
    }
    runs.reserve(undo.Images.size());
    for (const TWriteUndo::TImage& image : undo.Images) runs.emplace_back(image.Offset, image.Bytes);
    undo.ImagesTaken = true;
    return runs;
}

}  // namespace engine
