// TBlobFile: the block cache (TBlock), reading blocks in, and writing modified blocks and
// runs back.

#include "engine/files/BlobFile.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <unordered_set>

#include "engine/base/EngineError.h"
#include "engine/base/FileSession.h"
#include "engine/base/LargeTableAllocator.h"
#include "engine/base/LittleEndian.h"
#include "engine/base/Prefetch.h"
#include "engine/base/Scrambler.h"
#include "engine/base/ShortString.h"
#include "engine/files/KeyEncoding.h"

namespace engine {

namespace {

// The most bytes FlushBlocks joins into one write (a single run or stretch of cached blocks may
// be longer and is written whole).
constexpr std::uint64_t kMaxRunWrite = 1u << 20;
constexpr std::size_t kRunChunkBytes = 256u << 10;

}  // namespace

// ---- TBlock ----

TBlock::TBlock(TBlobFile* owner, std::uint32_t dataSize) : owner_(owner), data_(dataSize, 0) {}

void TBlock::SetRecordNumber(std::uint32_t value) noexcept {
    if (recordNumber_ != value) {
        recordNumber_ = value;
        modified_ = true;
    }
}

void TBlock::SetPrevBlock(std::uint32_t offset) noexcept {
    if (prevBlock_ != offset) {
        prevBlock_ = offset;
        modified_ = true;
    }
}

void TBlock::SetNextBlock(std::uint32_t offset) noexcept {
    if (nextBlock_ != offset) {
        nextBlock_ = offset;
        modified_ = true;
    }
}

void TBlock::SetBlobSize(std::uint32_t size) noexcept {
    if (totalLength_ != size) {
        totalLength_ = size;
        modified_ = true;
    }
}

std::uint32_t TBlock::ReadData(std::uint32_t offset, std::uint32_t count, void* dest) const {
    if (count > data_.size()) owner_->Fail(kErrInvalidBlobLength);
    if (offset >= bytesUsed_) return 0;
    count = std::min<std::uint32_t>(count, bytesUsed_ - offset);
    std::memcpy(dest, data_.data() + offset, count);
    return count;
}

std::uint32_t TBlock::WriteData(std::uint32_t offset, std::uint32_t count, const void* source) {
    if (count > data_.size() || offset > data_.size() - count) owner_->Fail(kErrInvalidBlobLength);
    // A value written again over its own blocks mostly leaves most of them as they were: those
    // stay clean, and are neither journalled nor written.
    const auto used = static_cast<std::uint16_t>(offset + count);
    if (used == bytesUsed_ && std::memcmp(data_.data() + offset, source, count) == 0) return count;
    std::memcpy(data_.data() + offset, source, count);
    bytesUsed_ = used;
    modified_ = true;
    return count;
}

void TBlock::Clear() noexcept {
    std::fill(data_.begin(), data_.end(), 0);
    bytesUsed_ = 0;
    recordNumber_ = totalLength_ = prevBlock_ = nextBlock_ = 0;
    modified_ = false;
}

// ---- blocks ----

TBlock* TBlobFile::FindCached(std::uint32_t offset) noexcept {
    const TBlockList::iterator* found = cacheIndex_.Find(offset);
    if (found == nullptr) return nullptr;
    cache_.splice(cache_.begin(), cache_, *found);
    return cache_.front().get();
}

TBlock* TBlobFile::FindCachedQuietly(std::uint32_t offset) {
    if (!runs_.empty()) DissolveRunAt(offset);
    const TBlockList::iterator* found = cacheIndex_.Find(offset);
    return found == nullptr ? nullptr : (*found)->get();
}

void TBlobFile::Touch(TBlock* block) { touched_.Add(block); }

void TBlobFile::Untouch(TBlock* block) noexcept { touched_.Remove(block); }

void TBlobFile::AddCached(std::unique_ptr<TBlock> block) {
    const std::uint32_t offset = block->blockOffset_;
    cache_.push_front(std::move(block));
    cacheIndex_.Put(offset, cache_.begin());
}

void TBlobFile::AddCachedCold(std::unique_ptr<TBlock> block) {
    const std::uint32_t offset = block->blockOffset_;
    cache_.push_back(std::move(block));
    cacheIndex_.Put(offset, std::prev(cache_.end()));
}

std::unique_ptr<TBlock> TBlobFile::RemoveCached(TBlockList::iterator it) {
    std::unique_ptr<TBlock> block = std::move(*it);
    Untouch(block.get());
    cacheIndex_.Remove(block->blockOffset_, it);
    cache_.erase(it);
    return block;
}

void TBlobFile::ClearCache() noexcept {
    ClearRuns();
    touched_.clear();
    cacheIndex_.Clear();
    cache_.clear();
}

std::unique_ptr<TBlock> TBlobFile::MakeRoom() {
    if (static_cast<std::int32_t>(cache_.size()) < cacheRoom_)
        return std::make_unique<TBlock>(this, GetBlockDataSize());
    if (dataFile_ && dataFile_->TransactionLocksHeld()) {
        // A transaction writes nothing before its commit: the cache grows instead.
        cacheRoom_ += kBlockCacheGrowth;
        return std::make_unique<TBlock>(this, GetBlockDataSize());
    }
    for (int round = 0; round < 2; ++round) {
        for (auto it = cache_.rbegin(); it != cache_.rend(); ++it) {
            if (!(*it)->modified_ && (*it)->pinCount_ == 0) {
                std::unique_ptr<TBlock> block = RemoveCached(std::next(it).base());
                block->Clear();
                block->blockOffset_ = 0;
                return block;
            }
        }
        if (round == 0 && FlushBlocks()) WriteHeader();
    }
    Fail(kErrBlobBuffersCorrupt);
}

void TBlobFile::EncodeBlock(const TBlock& block, std::uint8_t* image) const {
    EncodeImage(image, block.prevBlock_, block.nextBlock_, block.bytesUsed_, block.recordNumber_, block.totalLength_,
                block.data_.data(), static_cast<std::uint32_t>(block.data_.size()));
}

void TBlobFile::EncodeImage(std::uint8_t* image, std::uint32_t prev, std::uint32_t next, std::uint16_t used,
                            std::uint32_t record, std::uint32_t total, const std::uint8_t* data,
                            std::uint32_t count) const {
    const std::uint32_t dataSize = GetBlockDataSize();
    WriteU32(image + kBlockPrev, prev);
    WriteU32(image + kBlockNext, next);
    WriteU16(image + kBlockBytesUsed, used);
    WriteU32(image + kBlockRecordNumber, record);
    WriteU32(image + kBlockTotalLength, total);
    std::memcpy(image + kBlockHeaderSize, data, count);
    if (count < dataSize) std::memset(image + kBlockHeaderSize + count, 0, dataSize - count);
    if (Scrambled()) {
        ScrambleBuffer(image, kBlockHeaderSize, RecordSeedPair);
        ScrambleBuffer(image + kBlockHeaderSize, dataSize, RecordSeedPair);
    }
}

void TBlobFile::LoadBlock(TBlock& block, std::uint32_t offset) {
    std::vector<std::uint8_t> image(blockSize_, 0);
    std::int32_t got = 0;
    try {
        got = ReadAt(static_cast<std::int32_t>(offset), image.data(), static_cast<std::int32_t>(blockSize_));
    } catch (const EStrataEngineError&) {
        // The file ends inside a block its header counts: a damaged (truncated) file.
        Fail(kErrBlobBuffersCorrupt);
    }
    if (got < static_cast<std::int32_t>(blockSize_)) Fail(kErrBlobBuffersCorrupt);
    if (!DecodeBlock(block, image.data(), offset)) Fail(kErrBlobBuffersCorrupt);
}

void TBlobFile::UnscrambleImage(std::uint8_t* image) const noexcept {
    if (!Scrambled()) return;
    UnscrambleBuffer(image, kBlockHeaderSize, RecordSeedPair);
    UnscrambleBuffer(image + kBlockHeaderSize, blockSize_ - kBlockHeaderSize, RecordSeedPair);
}

bool TBlobFile::ViewImage(std::uint8_t* image, TBlockView& view) const noexcept {
    UnscrambleImage(image);
    return ViewPlainImage(image, view);
}

bool TBlobFile::ViewPlainImage(const std::uint8_t* image, TBlockView& view) const noexcept {
    const std::uint16_t used = ReadU16(&image[kBlockBytesUsed]);
    if (used > GetBlockDataSize()) return false;
    view.Next = ReadU32(&image[kBlockNext]);
    view.RecordNumber = ReadU32(&image[kBlockRecordNumber]);
    view.BytesUsed = used;
    view.Data = image + kBlockHeaderSize;
    view.TotalLength = ReadU32(&image[kBlockTotalLength]);
    return true;
}

bool TBlobFile::DecodeBlock(TBlock& block, std::uint8_t* image, std::uint32_t offset) const {
    UnscrambleImage(image);
    return DecodePlainBlock(block, image, offset);
}

bool TBlobFile::DecodePlainBlock(TBlock& block, const std::uint8_t* image, std::uint32_t offset) const {
    TBlockView view;
    if (!ViewPlainImage(image, view)) return false;
    block.prevBlock_ = ReadU32(&image[kBlockPrev]);
    block.nextBlock_ = view.Next;
    block.bytesUsed_ = view.BytesUsed;
    block.recordNumber_ = view.RecordNumber;
    block.totalLength_ = ReadU32(&image[kBlockTotalLength]);
    std::memcpy(block.data_.data(), view.Data, block.data_.size());
    block.modified_ = false;
    block.blockOffset_ = offset;
    return true;
}

std::uint32_t TBlobFile::ReadRun(std::uint32_t offset, std::uint32_t count, std::vector<std::uint8_t>& images,
                                 std::size_t at) {
    if (CacheOnly()) throw TCacheMiss{};
    const std::uint32_t end = GetEndOffset();
    if (!IsBlockOffset(offset) || offset >= end) return 0;
    count = std::min<std::uint32_t>(count, (end - offset) / blockSize_);
    // Blocks already cached (perhaps modified) keep what they hold: the run stops before the
    // first of them.
    std::uint32_t run = cacheIndex_.UnheldRun(offset, count);
    if (!runs_.empty()) {
        // The runs lie in ascending order: the one holding offset, or else the next one, ends it.
        const auto after = std::upper_bound(runs_.begin(), runs_.end(), offset,
                                            [](std::uint32_t at, const TBlockRun& held) { return at < held.First; });
        if (after != runs_.begin() && offset < std::prev(after)->End(blockSize_)) run = 0;
        else if (after != runs_.end()) run = std::min(run, (after->First - offset) / blockSize_);
    }
    if (run < 2) return 0;
    // Only whole blocks read are used: the room needs no clearing (and room kept from earlier
    // reads is not cut, so it is not cleared again when it grows back).
    const std::size_t bytes = static_cast<std::size_t>(run) * blockSize_;
    if (images.size() < at + bytes) images.resize(at + bytes);
    std::int32_t got = 0;
    try {
        got = ReadAt(static_cast<std::int32_t>(offset), images.data() + at, static_cast<std::int32_t>(bytes));
    } catch (const EStrataEngineError&) {
        return 0;
    }
    return static_cast<std::uint32_t>(std::max(got, 0)) / blockSize_;
}

void TBlobFile::ReadAhead(std::uint32_t offset, std::uint32_t count) {
    // Never more than half the cache, so the blocks read stay while the value is assembled.
    count = std::min<std::uint32_t>(count, static_cast<std::uint32_t>(std::max(cacheRoom_ / 2, 0)));
    std::vector<std::uint8_t> images;
    const std::uint32_t whole = ReadRun(offset, count, images);
    for (std::uint32_t i = 0; i < whole; ++i) {
        // A block that does not decode is left to the single read, which reports the damage
        // when the value really reaches it.
        std::unique_ptr<TBlock> block = MakeRoom();
        if (!DecodeBlock(*block, images.data() + static_cast<std::size_t>(i) * blockSize_, offset + i * blockSize_))
            continue;
        block->pinCount_ = 0;
        AddCached(std::move(block));
    }
}

bool TBlobFile::LoadAround(TBlobBuffer& buffer) {
    const std::uint32_t offset = buffer.FirstBlock();
    const std::uint32_t perWindow = kReadAroundBytes / blockSize_;
    if (perWindow < 2 || !runs_.empty() || CacheOnly() || !IsBlockOffset(offset)) return false;
    // The window starts at the block itself: a value's blocks mostly follow its first one, so a
    // value of up to a window is read whole with this one read, and values read in the order they
    // were stored find the next ones cached.
    const std::uint32_t count = std::min(perWindow, (GetEndOffset() - offset) / blockSize_);
    if (count < 2) return false;
    TBlobWindow& window = aroundWindow_;
    window.Forget();
    const std::size_t bytes = static_cast<std::size_t>(count) * blockSize_;
    if (window.Images.size() < bytes) window.Images.resize(bytes);
    std::int32_t got = 0;
    try {
        got = ReadAt(static_cast<std::int32_t>(offset), window.Images.data(), static_cast<std::int32_t>(bytes));
    } catch (const EStrataEngineError&) {
        return false;
    }
    const std::uint32_t whole = static_cast<std::uint32_t>(std::max(got, 0)) / blockSize_;
    if (whole == 0) return false;
    for (std::uint32_t i = 0; i < whole; ++i) UnscrambleImage(window.Images.data() + static_cast<std::size_t>(i) * blockSize_);
    TBlockView first;
    if (!ViewPlainImage(window.Images.data(), first)) return false;
    // Inside a transaction the value is mostly read to be changed (a word's list): its blocks
    // join the cache, where the change finds them, and no neighbour does (the cache grows there
    // instead of giving blocks up). The window still saves the read of the rest of its chain.
    const bool inTransaction = InTransaction();
    if (inTransaction || first.TotalLength <= GetBlockDataSize() || first.TotalLength > kUncachedValueBytes ||
        (cachesShortValues_ && first.TotalLength <= kCachedShortValueBytes && ReadBefore(offset))) {
        CacheAround(offset, window.Images.data(), whole, first.TotalLength, !inTransaction);
        return false;
    }
    // A value of several blocks is taken from the window past the cache: read in no particular
    // order (a phrase check's texts, a list's memos), its blocks and their neighbours would only
    // push out the blocks read for themselves. The window's bytes are the file's only while the
    // read lock lasts: it is forgotten with the value.
    struct TForget {
        TBlobWindow& Window;
        ~TForget() { Window.Forget(); }
    } forget{window};
    window.First = offset;
    window.Blocks = whole;
    window.Reach = perWindow;
    buffer.SetSize(0);
    const std::uint32_t owner = ReadChain(
        offset, window, [&](std::uint32_t length) { buffer.Reserve(length); },
        [&](const std::uint8_t* data, std::uint32_t length) { buffer.Append(data, length); });
    buffer.SetRecordNumber(owner);
    buffer.SetModified(false);
    return true;
}

bool TBlobFile::ReadBefore(std::uint32_t offset) noexcept {
    std::uint32_t& seen = readPastCache_[(offset / blockSize_) % readPastCache_.size()];
    if (seen == offset) return true;
    seen = offset;
    return false;
}

void TBlobFile::CacheAround(std::uint32_t offset, const std::uint8_t* images, std::uint32_t whole, std::uint32_t total,
                            bool withNeighbours) {
    // A long value is read past the cache: its neighbours would only push other blocks out.
    const bool neighbours = total <= kUncachedValueBytes;
    // The blocks to cache: the block at offset first, then (for a short value) those its length
    // needs and (withNeighbours) kReadAroundNeighbours more. Blocks already cached (perhaps
    // modified) keep what they hold.
    const std::uint32_t dataSize = GetBlockDataSize();
    const std::uint32_t own = dataSize == 0 ? 1 : std::max<std::uint32_t>(1, (total + dataSize - 1) / dataSize);
    const std::uint32_t reach = neighbours ? std::min(whole, own + (withNeighbours ? kReadAroundNeighbours : 0)) : 0;
    std::uint32_t wanted[kReadAroundBytes / kMinBlobBlockSize];
    std::uint32_t taken = 0;
    if (!IsCached(offset)) wanted[taken++] = 0;
    for (std::uint32_t i = 1; i < reach; ++i)
        if (!IsCached(offset + i * blockSize_)) wanted[taken++] = i;
    // The blocks given up for them are chosen before any of them joins the cold end: the least
    // recently used that are unpinned and unmodified. Each keeps its place in the cache's list
    // and index, moved to its new offset, so nothing is allocated or freed.
    const std::size_t spare = cacheRoom_ > static_cast<std::int32_t>(cache_.size())
                                 ? static_cast<std::size_t>(cacheRoom_) - cache_.size() : 0;
    TBlockList::iterator reused[kReadAroundBytes / kMinBlobBlockSize];
    std::size_t reusable = 0;
    for (auto it = cache_.rbegin(); it != cache_.rend() && spare + reusable < taken; ++it)
        if (!(*it)->modified_ && (*it)->pinCount_ == 0) reused[reusable++] = std::next(it).base();
    taken = static_cast<std::uint32_t>(std::min<std::size_t>(taken, spare + reusable));
    for (std::uint32_t k = 0; k < taken; ++k) {
        const std::uint32_t at = offset + wanted[k] * blockSize_;
        const std::uint8_t* image = images + static_cast<std::size_t>(wanted[k]) * blockSize_;
        const auto place = at == offset ? cache_.begin() : cache_.end();
        if (k < spare) {
            auto block = std::make_unique<TBlock>(this, GetBlockDataSize());
            if (!DecodePlainBlock(*block, image, at)) continue;
            if (at == offset) AddCached(std::move(block));
            else AddCachedCold(std::move(block));
            continue;
        }
        const TBlockList::iterator it = reused[k - spare];
        TBlock& block = **it;
        Untouch(&block);
        // Its old offset's entry goes only when it leads to this block (at is not indexed: only
        // blocks the cache lacks are wanted).
        cacheIndex_.Remove(block.blockOffset_, it);
        if (!DecodePlainBlock(block, image, at)) {
            cache_.erase(it);
            continue;
        }
        cacheIndex_.Put(at, it);
        cache_.splice(place, cache_, it);
    }
}

TBlock* TBlobFile::GetBlock(std::uint32_t offset) {
    const std::uint32_t end = GetEndOffset();
    if (offset == end) {
        if (CacheOnly()) throw TCacheMiss{};
        if (static_cast<std::uint64_t>(end) + blockSize_ > static_cast<std::uint64_t>(kMaxFileEnd))
            Fail(kErrBlobBuffersCorrupt);
        std::unique_ptr<TBlock> block = MakeRoom();
        block->Clear();
        block->blockOffset_ = offset;
        block->pinCount_ = 1;
        Touch(block.get());
        AddCached(std::move(block));
        SetEndOffset(end + blockSize_);
        return cache_.front().get();
    }
    if (!IsBlockOffset(offset)) Fail(kErrBlobBuffersCorrupt);
    if (!runs_.empty()) DissolveRunAt(offset);
    if (TBlock* cached = FindCached(offset)) return PinFound(cached);
    // Answering from the caches alone, a block the cache lacks is not read (nor a cached block
    // given up for it): the operation starts again under the read lock.
    if (CacheOnly()) throw TCacheMiss{};
    std::unique_ptr<TBlock> block = MakeRoom();
    LoadBlock(*block, offset);
    block->pinCount_ = 1;
    Touch(block.get());
    AddCached(std::move(block));
    return cache_.front().get();
}

void TBlobFile::ReleaseBlock(TBlock* block) noexcept {
    if (block && block->pinCount_ > 0) --block->pinCount_;
}

TBlock* TBlobFile::NewBlock() {
    const std::uint32_t head = GetFreeHead();
    TBlock* block = GetBlock(head != 0 ? head : GetEndOffset());
    if (head != 0) {
        // A free block in use elsewhere, or a free chain leading off the grid, is damage that
        // would hand one block to two values.
        const std::uint32_t next = block->nextBlock_;
        if (block->pinCount_ > 1 || (next != 0 && !IsBlockOffset(next))) {
            ReleaseBlock(block);
            Fail(kErrBlobBuffersCorrupt);
        }
        SetFreeHead(next);
    }
    block->Clear();
    // Whatever is written into it, the block's new state goes to the file.
    block->modified_ = true;
    return block;
}

void TBlobFile::FreeBlock(TBlock* block) {
    block->SetNextBlock(GetFreeHead());
    block->modified_ = true;
    SetFreeHead(block->blockOffset_);
}

bool TBlobFile::FlushBlocks() {
    std::vector<TBlock*> dirty;
    for (TBlock* block : touched_)
        if (block->modified_ && block->pinCount_ == 0) dirty.push_back(block);
    // A clean block nobody holds changes only after it is pinned again, which lists it again.
    for (std::size_t i = touched_.size(); i-- > 0;) {
        TBlock* block = touched_[i];
        if (!block->modified_ && block->pinCount_ == 0) Untouch(block);
    }
    if (dirty.empty() && runs_.empty()) return false;
    std::sort(dirty.begin(), dirty.end(), [](const TBlock* a, const TBlock* b) { return a->blockOffset_ < b->blockOffset_; });
    // Cached blocks and runs in file order: a piece is one run, or cached blocks that lie one
    // after another.
    struct TPiece {
        std::uint32_t First;
        std::uint32_t Bytes;
        const TBlockRun* Run;  // null: the dirty blocks [From, To)
        std::size_t From;
        std::size_t To;
    };
    std::vector<TPiece> pieces;
    pieces.reserve(runs_.size() + dirty.size());
    PrefaultForWriting(pieces.data(), pieces.capacity() * sizeof(TPiece));
    std::size_t i = 0;
    std::size_t r = 0;
    while (i < dirty.size() || r < runs_.size()) {
        if (r < runs_.size() && (i == dirty.size() || runs_[r].First < dirty[i]->blockOffset_)) {
            const TBlockRun& run = runs_[r++];
            pieces.push_back({run.First, run.Blocks * blockSize_, &run, 0, 0});
            continue;
        }
        std::size_t j = i + 1;
        while (j < dirty.size() && dirty[j]->blockOffset_ == dirty[j - 1]->blockOffset_ + blockSize_) ++j;
        pieces.push_back({dirty[i]->blockOffset_, static_cast<std::uint32_t>(j - i) * blockSize_, nullptr, i, j});
        i = j;
    }
    // Pieces that lie one after another go with one write (up to kMaxRunWrite bytes), from an
    // image of its own that the write keeps (nothing is copied again for the rollback journal).
    // The values a transaction appends lie so, and a write each costs more than its bytes.
    // Runs whose images lie one after another in memory too (carved from one chunk) are written
    // from there: such a write ends where the chunk does.
    auto follows = [](const TPiece& before, const TPiece& piece) {
        if (before.Run == nullptr || piece.Run == nullptr) return false;
        const auto& a = before.Run->Images;
        const auto& b = piece.Run->Images;
        const bool oneChunk = !a.owner_before(b) && !b.owner_before(a);
        return oneChunk && b.get() == a.get() + before.Bytes;
    };
    for (std::size_t p = 0; p < pieces.size();) {
        std::size_t q = p + 1;
        std::uint64_t bytes = pieces[p].Bytes;
        const bool carved = pieces[p].Run != nullptr && (q == pieces.size() || follows(pieces[p], pieces[q]));
        while (q < pieces.size() && pieces[q].First == pieces[q - 1].First + pieces[q - 1].Bytes &&
               bytes + pieces[q].Bytes <= kMaxRunWrite && (!carved || follows(pieces[q - 1], pieces[q])))
            bytes += pieces[q++].Bytes;
        std::shared_ptr<std::uint8_t[]> images;
        if (carved) {
            images = pieces[p].Run->Images;
        } else {
            // Every byte of the image is copied or encoded: no filling first.
            images = std::make_shared_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(bytes));
            PrefaultForWriting(images.get(), static_cast<std::size_t>(bytes));
            std::uint8_t* at = images.get();
            for (std::size_t k = p; k < q; ++k) {
                const TPiece& piece = pieces[k];
                if (piece.Run != nullptr)
                    std::memcpy(at, piece.Run->Images.get(), piece.Bytes);
                else
                    for (std::size_t b = piece.From; b < piece.To; ++b) EncodeBlock(*dirty[b], at + (b - piece.From) * blockSize_);
                at += piece.Bytes;
            }
        }
        Seek(static_cast<std::int32_t>(pieces[p].First), 0);
        WriteShared(std::move(images), static_cast<std::int32_t>(bytes));
        ++runWrites_;
        for (std::size_t k = p; k < q; ++k) {
            for (std::size_t b = pieces[k].From; b < pieces[k].To; ++b) {
                dirty[b]->modified_ = false;
                Untouch(dirty[b]);
            }
        }
        p = q;
    }
    ClearRuns();
    return true;
}

void TBlobFile::ClearRuns() noexcept {
    runs_.clear();
    runChunk_.reset();
    runChunkUsed_ = runChunkSize_ = 0;
}

std::shared_ptr<std::uint8_t[]> TBlobFile::CarveRunImages(std::size_t bytes) {
    if (bytes > kRunChunkBytes / 4) {
        std::shared_ptr<std::uint8_t[]> images = std::make_shared_for_overwrite<std::uint8_t[]>(bytes);
        PrefaultForWriting(images.get(), bytes);
        return images;
    }
    if (!runChunk_ || runChunkSize_ - runChunkUsed_ < bytes) {
        // A chunk is mostly carved whole (a transaction saves many values).
        runChunk_ = std::make_shared_for_overwrite<std::uint8_t[]>(kRunChunkBytes);
        PrefaultForWriting(runChunk_.get(), kRunChunkBytes);
        runChunkSize_ = kRunChunkBytes;
        runChunkUsed_ = 0;
    }
    // Shares the chunk's ownership, pointing at the carved bytes.
    std::shared_ptr<std::uint8_t[]> images(runChunk_, runChunk_.get() + runChunkUsed_);
    runChunkUsed_ += bytes;
    return images;
}

std::int32_t TBlobFile::RunBlocks() const noexcept {
    std::int64_t blocks = 0;
    for (const TBlockRun& run : runs_) blocks += run.Blocks;
    return static_cast<std::int32_t>(blocks);
}

bool TBlobFile::IsCached(std::uint32_t offset) const noexcept {
    return cacheIndex_.Contains(offset) || RunHolds(offset);
}

bool TBlobFile::RunHolds(std::uint32_t offset) const noexcept {
    if (runs_.empty() || offset < runs_.front().First || offset >= runs_.back().End(blockSize_)) return false;
    const auto after = std::upper_bound(runs_.begin(), runs_.end(), offset,
                                        [](std::uint32_t at, const TBlockRun& run) { return at < run.First; });
    return after != runs_.begin() && offset < std::prev(after)->End(blockSize_);
}

void TBlobFile::DissolveRunAt(std::uint32_t offset) {
    if (!RunHolds(offset)) return;
    const auto after = std::upper_bound(runs_.begin(), runs_.end(), offset,
                                        [](std::uint32_t at, const TBlockRun& run) { return at < run.First; });
    const TBlockRun run = *std::prev(after);
    runs_.erase(std::prev(after));
    // Each block as it would be after the save had it cached: modified, unpinned, listed for
    // the next write.
    std::vector<std::uint8_t> image(blockSize_);
    for (std::uint32_t i = 0; i < run.Blocks; ++i) {
        std::unique_ptr<TBlock> block = MakeRoom();
        // Decoded from a copy: decoding unscrambles in place, and the image stays as encoded.
        std::memcpy(image.data(), run.Images.get() + static_cast<std::size_t>(i) * blockSize_, blockSize_);
        if (!DecodeBlock(*block, image.data(), run.First + i * blockSize_)) Fail(kErrBlobBuffersCorrupt);
        block->modified_ = true;
        block->pinCount_ = 0;
        TBlock* added = block.get();
        AddCached(std::move(block));
        Touch(added);
    }
}

void TBlobFile::InvalidateBlocks() noexcept { ClearCache(); }

void TBlobFile::ResetBlockPins() noexcept {
    for (auto& block : cache_) block->pinCount_ = 0;
}

void TBlobFile::FreeBlockCache() noexcept {
    ClearCache();
    if (blockSize_ >= kMinBlobBlockSize) cacheRoom_ = NormalRoom();
}

std::int32_t TBlobFile::NormalRoom() const noexcept {
    if (normalRoomSet_ > 0) return normalRoomSet_;
    return std::min<std::int32_t>(static_cast<std::int32_t>(kBlockCacheBytes / std::max<std::uint32_t>(blockSize_, 1)),
                                  kMaxBlockCacheRoom);
}

void TBlobFile::SetNormalCacheRoom(std::int32_t blocks) {
    normalRoomSet_ = std::max(blocks, 0);
    cacheRoom_ = NormalRoom();
    if (IsOpen()) TrimBlockCache();
}

void TBlobFile::TrimBlockCache() {
    const std::int32_t normal = NormalRoom();
    if (dataFile_ && dataFile_->TransactionLocksHeld()) return;
    // From the least recently used end; an erased block's neighbour towards the front is next.
    for (auto it = cache_.end(); it != cache_.begin() && static_cast<std::int32_t>(cache_.size()) > normal;) {
        const auto block = std::prev(it);
        if (!(*block)->modified_ && (*block)->pinCount_ == 0) RemoveCached(block);
        else it = block;
    }
    cacheRoom_ = std::max(normal, static_cast<std::int32_t>(cache_.size()));
}

}  // namespace engine
