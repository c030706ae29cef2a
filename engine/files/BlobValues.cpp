// TBlobFile: open values (TBlobBuffer), reading and saving them, freeing a record's chains, and
// the chains a transaction sets aside until its commit.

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

// Unpins a block when the holder leaves scope, also on an exception.
class TBlockPin {
public:
    TBlockPin(TBlobFile& file, TBlock* block) noexcept : file_(file), block_(block) {}
    ~TBlockPin() { file_.ReleaseBlock(block_); }
    TBlockPin(const TBlockPin&) = delete;
    TBlockPin& operator=(const TBlockPin&) = delete;
    TBlock* get() const noexcept { return block_; }
    TBlock* operator->() const noexcept { return block_; }
    void reset(TBlock* block) noexcept {
        file_.ReleaseBlock(block_);
        block_ = block;
    }

private:
    TBlobFile& file_;
    TBlock* block_;
};

}  // namespace

// ---- TBlobBuffer ----

void TBlobBuffer::SetSize(std::uint32_t size) {
    if (size == Size()) return;
    LayOut();
    data_.resize(size, 0);
    modified_ = true;
}

void TBlobBuffer::Put(std::uint32_t offset, std::uint32_t count, const void* source) {
    LayOut();
    const auto* bytes = static_cast<const std::uint8_t*>(source);
    if (offset > data_.size()) data_.resize(offset, 0);
    const std::size_t over = std::min<std::size_t>(count, data_.size() - offset);
    if (over > 0) std::memcpy(data_.data() + offset, bytes, over);
    if (over < count) data_.insert(data_.end(), bytes + over, bytes + count);
    modified_ = true;
}

void TBlobBuffer::CopyOut(std::uint32_t offset, std::uint32_t count, void* dest) const {
    if (count == 0) return;
    if (pieceSize_ == 0) {
        std::memcpy(dest, data_.data() + offset, count);
        return;
    }
    auto* to = static_cast<std::uint8_t*>(dest);
    std::size_t piece = offset / pieceSize_;
    std::uint32_t within = offset % pieceSize_;
    while (count > 0) {
        const std::uint32_t n = std::min(count, pieceSize_ - within);
        std::memcpy(to, images_.data() + pieces_[piece] + within, n);
        to += n;
        count -= n;
        ++piece;
        within = 0;
    }
}

void TBlobBuffer::HoldPieces(std::vector<std::uint8_t>&& images, std::vector<std::uint32_t>&& pieces,
                             std::uint32_t pieceSize, std::uint32_t size) {
    data_.clear();
    images_ = std::move(images);
    pieces_ = std::move(pieces);
    pieceSize_ = pieceSize;
    size_ = size;
}

std::vector<std::uint8_t> TBlobBuffer::ReleaseImages() noexcept {
    std::vector<std::uint8_t> images = std::move(images_);
    images_.clear();
    data_.clear();
    std::vector<std::uint32_t>().swap(pieces_);
    pieceSize_ = 0;
    size_ = 0;
    return images;
}

void TBlobBuffer::LayOut() const {
    if (pieceSize_ == 0) return;
    data_.clear();
    data_.reserve(size_);
    for (std::size_t piece = 0; piece < pieces_.size(); ++piece) {
        const std::uint32_t from = static_cast<std::uint32_t>(piece) * pieceSize_;
        const std::uint32_t n = std::min(pieceSize_, size_ - from);
        data_.insert(data_.end(), images_.data() + pieces_[piece], images_.data() + pieces_[piece] + n);
    }
    pieceSize_ = 0;
    std::vector<std::uint32_t>().swap(pieces_);
    std::vector<std::uint8_t>().swap(images_);
}

// ---- values ----

TBlobBuffer* TBlobFile::Buffer(std::int32_t handle) const noexcept {
    if (handle < 1 || handle > kMaxOpenBlobs) return nullptr;
    return blobs_[handle - 1].get();
}

bool TBlobFile::IsBlobHandle(std::int32_t handle) const noexcept { return Buffer(handle) != nullptr; }

std::uint32_t TBlobFile::BlobBufferSize(std::int32_t handle) const {
    // A damaged record may hold the most negative number, which has no positive counterpart.
    const TBlobBuffer* buffer = Buffer(handle < 0 ? Negate(handle) : handle);
    if (!buffer) Fail(kErrInvalidBlobHandle);
    return buffer->Size();
}

TBlock* TBlobFile::PinCached(std::uint32_t offset) {
    // The block at the end offset is a new one, and a run's blocks are not cached yet: GetBlock's.
    if (offset == GetEndOffset() || !IsBlockOffset(offset) || RunHolds(offset)) return nullptr;
    TBlock* cached = FindCached(offset);
    return cached != nullptr ? PinFound(cached) : nullptr;
}

TBlock* TBlobFile::PinFound(TBlock* block) {
    if (block->pinCount_ >= kMaxBlockPins) Fail(kErrBlobBuffersCorrupt);
    ++block->pinCount_;
    Touch(block);
    return block;
}

void TBlobFile::LoadValue(TBlobBuffer& buffer) {
    // A first block outside the file's blocks is damage; at the end offset, fetching it would
    // append a block and leave the header changed by a read.
    if (!IsBlockOffset(buffer.FirstBlock())) Fail(kErrBlobBuffersCorrupt);
    TBlock* cached = PinCached(buffer.FirstBlock());
    if (cached == nullptr && FindCachedQuietly(buffer.FirstBlock()) == nullptr && LoadAround(buffer)) return;
    TBlockPin first(*this, cached != nullptr ? cached : GetBlock(buffer.FirstBlock()));
    const std::uint32_t total = first->TotalLength();
    // No value is longer than all blocks of the file together.
    if (static_cast<std::uint64_t>(total) > static_cast<std::uint64_t>(BlockCount()) * GetBlockDataSize())
        Fail(kErrBlobBuffersCorrupt);
    const std::uint32_t owner = first->RecordNumber();
    // The buffer grows with the blocks actually read: a damaged header's end offset can make a
    // huge total length pass the check above, and the memory taken must stay within what the
    // file holds.
    buffer.SetSize(0);
    TVisitedBlocks visited(buffer.FirstBlock());
    const std::uint32_t fileBlocks = BlockCount();
    std::uint32_t done = 0;
    TBlockView current = ViewOf(*first.get());
    TBlockPin next(*this, nullptr);
    // The blocks of a value mostly follow each other in the file: the rest of the chain is read
    // with one read where it is not cached yet (the chain is still followed link by link). A long
    // value's blocks are taken from such reads, of at most 1 MB each, without entering the cache:
    // the buffer keeps the images read and holds the value as pieces of them, so its bytes are
    // copied once more only when the value is read from the buffer.
    const bool pastCache = total > kUncachedValueBytes;
    const std::uint32_t runLimit = std::max<std::uint32_t>(2, (1u << 20) / blockSize_);
    std::uint32_t runFirst = 0;
    std::uint32_t runBlocks = 0;
    auto blocksLeft = [&] { return (total - done + GetBlockDataSize() - 1) / GetBlockDataSize(); };
    if (!pastCache) {
        buffer.Reserve(total);
        if (total > GetBlockDataSize() && first->NextBlock() != 0 && FindCachedQuietly(first->NextBlock()) == nullptr)
            ReadAhead(first->NextBlock(), (total - 1) / GetBlockDataSize());
    }
    // A long value's images (the room kept from the last one) and the pieces of them it is held
    // in; where the current block's data lies in them (kNoPlace: in a cached block, whose data
    // is copied into them); how far they are taken by pieces; where the current run's images
    // lie in them, and how many of those the chain took.
    constexpr std::size_t kNoPlace = static_cast<std::size_t>(-1);
    std::vector<std::uint8_t> images;
    std::vector<std::uint32_t> pieces;
    std::size_t currentAt = kNoPlace;
    std::size_t used = 0;
    std::size_t runAt = 0;
    std::size_t runEnd = 0;
    std::uint32_t runTaken = 0;
    std::uint32_t runNext = 0;  // the offset of the run's image after the last one taken (0: none)
    std::uint32_t runNextAt = 0;
    if (pastCache) images = std::move(runImages_);
    auto take = [&](std::uint32_t count) {
        if (!pastCache) {
            buffer.Append(current.Data, count);
            return;
        }
        if (currentAt == kNoPlace) {
            // Behind the current run's images, which the chain may still take.
            const std::size_t place = std::max(used, runEnd);
            if (images.size() < place + count) images.resize(place + count);
            if (count > 0) std::memcpy(images.data() + place, current.Data, count);
            currentAt = place;
            used = place + count;
        }
        pieces.push_back(static_cast<std::uint32_t>(currentAt));
    };
    try {
        while (done < total) {
            const std::uint32_t want = std::min(GetBlockDataSize(), total - done);
            const std::uint32_t got = std::min<std::uint32_t>(want, current.BytesUsed);
            take(got);
            done += got;
            if (got < want || done >= total || current.Next == 0) break;
            const std::uint32_t offset = current.Next;
            // A chain that comes back to a block, or runs into another record's value, is damaged;
            // so is a link off the block grid, or to the end offset (where fetching a block
            // would append one, and the failed read would leave the header changed). The run's
            // next image is a block of the file.
            if ((offset != runNext && !IsBlockOffset(offset)) || !visited.Insert(offset) || visited.Count() > fileBlocks)
                Fail(kErrBlobBuffersCorrupt);
            // Where the block lies in the run (runBlocks: not in it). The chain mostly goes on to
            // the run's next image, which is found without a division.
            std::uint32_t at = runBlocks;
            if (offset == runNext) {
                at = runNextAt;
            } else if (offset >= runFirst) {
                const std::uint32_t index = (offset - runFirst) / blockSize_;
                if (index < runBlocks && runFirst + index * blockSize_ == offset) at = index;
            }
            if (pastCache && at == runBlocks && FindCachedQuietly(offset) == nullptr) {
                // The chain left the run: the images it did not take are given up (the new run
                // is read over them), and the new run is as long as twice what the chain took
                // of the last one (at least 8 blocks), so a chain that jumps about the file (a
                // value written into a free chain, which runs backwards) is not read a whole
                // run per block.
                const std::uint32_t length =
                    runBlocks == 0 ? runLimit : std::clamp<std::uint32_t>(2 * runTaken, 8, runLimit);
                runFirst = offset;
                runAt = (used + 63) & ~std::size_t{63};
                runBlocks = ReadRun(offset, std::min(blocksLeft(), length), images, runAt);
                runEnd = runAt + static_cast<std::size_t>(runBlocks) * blockSize_;
                runTaken = 0;
                runNext = 0;
                at = 0;  // the run starts with the block (or is empty: 0 blocks)
                pieces.reserve(pieces.size() + runBlocks + 1);
            }
            const std::size_t image = runAt + static_cast<std::size_t>(at) * blockSize_;
            if (at < runBlocks && ViewImage(images.data() + image, current)) {
                // The chain visits no block twice, so each image of the run is taken once.
                next.reset(nullptr);
                currentAt = image + kBlockHeaderSize;
                used = std::max(used, image + blockSize_);
                ++runTaken;
                runNext = at + 1 < runBlocks ? offset + blockSize_ : 0;
                runNextAt = at + 1;
            } else {
                // Cached (found with one look-up), not in a run, or an image that does not
                // decode: the single read reports damage.
                TBlock* block = PinCached(offset);
                if (block == nullptr) {
                    // A short value's chain that runs on past the blocks cached (the window read
                    // around its first block ended inside it) reads the rest with one read, not a
                    // read per block.
                    if (!pastCache && at == runBlocks && FindCachedQuietly(offset) == nullptr && blocksLeft() > 1)
                        ReadAhead(offset, blocksLeft());
                    block = GetBlock(offset);
                }
                next.reset(block);
                current = ViewOf(*next.get());
                currentAt = kNoPlace;
            }
            if (current.RecordNumber != owner) Fail(kErrBlobBuffersCorrupt);
        }
        if (done < total) Fail(kErrEndOfBlob);
    } catch (...) {
        KeepRunImages(std::move(images));
        throw;
    }
    if (pastCache) buffer.HoldPieces(std::move(images), std::move(pieces), GetBlockDataSize(), done);
    buffer.SetRecordNumber(owner);
    buffer.SetModified(false);
}

void TBlobFile::ViewForReading(std::uint32_t offset, TBlobWindow& window, TBlock*& pin, TBlockView& view) {
    if (IsCached(offset)) {
        if (TBlock* block = FindCachedQuietly(offset)) {
            view = ViewOf(*block);
            return;
        }
    }
    // A block the window holds already was read for this value (LoadAround) or with one read
    // before it.
    const std::uint32_t end = window.First + window.Blocks * blockSize_;
    const bool inWindow = window.Blocks != 0 && offset >= window.First && offset < end;
    if (inWindow && ViewPlainImage(window.Images.data() + (offset - window.First), view)) return;
    // The block as the file's mapping shows it, where it can be read so (a scrambled image is
    // unscrambled in a copy: the window's).
    if (!Scrambled()) {
        const std::uint8_t* image = MappedBytes(offset, blockSize_);
        if (image != nullptr && ViewPlainImage(image, view)) return;
    }
    if (!inWindow) {
        // Values read one after another in the file's order find their blocks right after the
        // window: the next read takes more of them.
        const std::uint32_t least = std::max<std::uint32_t>(2, kReadAroundBytes / blockSize_);
        const std::uint32_t most = std::max(least, kValueWindowBytes / blockSize_);
        const bool onward = window.Blocks != 0 && offset >= end && offset - end < window.Blocks * blockSize_;
        window.Reach = onward ? std::min(most, std::max(least, window.Reach * 2)) : least;
        window.Blocks = 0;
        const std::uint32_t read = ReadRun(offset, window.Reach, window.Images);
        if (read > 0) {
            for (std::uint32_t i = 0; i < read; ++i) UnscrambleImage(window.Images.data() + static_cast<std::size_t>(i) * blockSize_);
            window.First = offset;
            window.Blocks = read;
        }
    }
    if (!inWindow && window.Blocks != 0 && offset >= window.First && offset < window.First + window.Blocks * blockSize_ &&
        ViewPlainImage(window.Images.data() + (offset - window.First), view))
        return;
    // Not readable with others (a single block before a cached one, a failed read, an image
    // that does not decode): the block's own read reports the damage.
    pin = GetBlock(offset);
    view = ViewOf(*pin);
}

template <class TReserve, class TAppend>
std::uint32_t TBlobFile::ReadChain(std::uint32_t firstBlock, TBlobWindow& window, TReserve&& reserve, TAppend&& append) {
    if (!IsBlockOffset(firstBlock)) Fail(kErrBlobBuffersCorrupt);
    TBlock* pinned = nullptr;
    struct TRelease {
        TBlobFile& File;
        TBlock*& Block;
        ~TRelease() { File.ReleaseBlock(Block); }
    } release{*this, pinned};
    TBlockView current;
    ViewForReading(firstBlock, window, pinned, current);
    const std::uint32_t total = current.TotalLength;
    if (static_cast<std::uint64_t>(total) > static_cast<std::uint64_t>(BlockCount()) * GetBlockDataSize())
        Fail(kErrBlobBuffersCorrupt);
    const std::uint32_t owner = current.RecordNumber;
    const std::uint32_t fileBlocks = BlockCount();
    // The chain mostly runs on block after block from its first: where the mapping holds them,
    // the bytes of its first kPrefetchBytes are asked of the memory all at once, instead of each
    // block's after the last one's arrived (a value read in no particular order is rarely in the
    // processor's caches). Only a hint: nothing depends on it.
    const std::uint32_t span =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(kPrefetchBytes, (std::uint64_t{total} + GetBlockDataSize() - 1) /
                                                                              GetBlockDataSize() * blockSize_));
    if (const std::uint8_t* chain = span > blockSize_ ? MappedBytes(firstBlock, span) : nullptr)
        PrefetchBytes(chain + 64, span - 64);  // the first line is being read already
    TVisitedBlocks visited(firstBlock);
    std::uint32_t done = 0;
    reserve(total);
    while (done < total) {
        const std::uint32_t want = std::min(GetBlockDataSize(), total - done);
        const std::uint32_t got = std::min<std::uint32_t>(want, current.BytesUsed);
        append(current.Data, got);
        done += got;
        if (got < want || done >= total || current.Next == 0) break;
        const std::uint32_t offset = current.Next;
        if (!IsBlockOffset(offset) || !visited.Insert(offset) || visited.Count() > fileBlocks)
            Fail(kErrBlobBuffersCorrupt);
        ReleaseBlock(pinned);
        pinned = nullptr;
        ViewForReading(offset, window, pinned, current);
        if (current.RecordNumber != owner) Fail(kErrBlobBuffersCorrupt);
    }
    if (done < total) Fail(kErrEndOfBlob);
    return owner;
}

void TBlobFile::ReadValue(std::uint32_t firstBlock, std::string& out, TBlobWindow& window) {
    out.clear();
    if (firstBlock == 0) return;
    ReadChain(
        firstBlock, window, [&](std::uint32_t total) { out.reserve(total); },
        [&](const std::uint8_t* data, std::uint32_t count) { out.append(reinterpret_cast<const char*>(data), count); });
}

bool TBlobFile::ViewValue(std::uint32_t firstBlock, std::vector<TBlobPiece>& pieces) {
    if (firstBlock == 0) return true;
    if (Scrambled() || !runs_.empty() || CacheOnly() || !IsBlockOffset(firstBlock)) return false;
    TBlockView current;
    // The block at offset as the mapping shows it, where no cached block stands for it.
    auto view = [&](std::uint32_t offset) {
        if (IsCached(offset)) return false;
        const std::uint8_t* image = MappedBytes(offset, blockSize_);
        return image != nullptr && ViewPlainImage(image, current);
    };
    if (!view(firstBlock)) return false;
    const std::uint32_t total = current.TotalLength;
    const std::uint32_t fileBlocks = BlockCount();
    if (static_cast<std::uint64_t>(total) > static_cast<std::uint64_t>(fileBlocks) * GetBlockDataSize()) return false;
    const std::uint32_t owner = current.RecordNumber;
    // The chain mostly runs on block after block from its first: the headers of the blocks that
    // follow it are asked of the memory all at once, not each after the last one's arrived (the
    // walk reads nothing else of them).
    const std::uint64_t blocks = (std::uint64_t{total} + GetBlockDataSize() - 1) / GetBlockDataSize();
    const auto span = static_cast<std::uint32_t>(std::min<std::uint64_t>(kPrefetchBytes, blocks * blockSize_));
    if (const std::uint8_t* chain = span > blockSize_ ? MappedBytes(firstBlock, span) : nullptr)
        for (std::uint32_t at = blockSize_; at < span; at += blockSize_) PrefetchBytes(chain + at, 1);
    const std::size_t before = pieces.size();
    TVisitedBlocks visited(firstBlock);
    std::uint32_t done = 0;
    // The walk of ReadChain, each block's bytes noted instead of copied.
    while (done < total) {
        const std::uint32_t want = std::min(GetBlockDataSize(), total - done);
        const std::uint32_t got = std::min<std::uint32_t>(want, current.BytesUsed);
        if (got > 0) pieces.push_back({current.Data, got});
        done += got;
        if (got < want || done >= total || current.Next == 0) break;
        const std::uint32_t offset = current.Next;
        if (!IsBlockOffset(offset) || !visited.Insert(offset) || visited.Count() > fileBlocks || !view(offset) ||
            current.RecordNumber != owner)
            break;
    }
    if (done < total) {
        pieces.resize(before);
        return false;
    }
    return true;
}

void TBlobFile::PrefetchValue(std::uint32_t firstBlock) noexcept {
    if (Scrambled() || !IsBlockOffset(firstBlock)) return;
    // The first block's header and the bytes after it: ReadChain asks for the rest of the chain
    // once it knows the value's length from the header.
    const std::uint32_t span = std::min<std::uint32_t>(blockSize_, 256);
    if (const std::uint8_t* image = MappedBytes(firstBlock, span)) PrefetchBytes(image, span);
}

void TBlobFile::KeepRunImages(std::vector<std::uint8_t>&& images) noexcept {
    // A very long value's room is given up; otherwise the larger room is kept.
    if (images.capacity() <= kKeptRunBytes && images.capacity() > runImages_.capacity()) runImages_ = std::move(images);
}

std::uint16_t TBlobFile::OpenBlob(std::uint32_t firstBlock, std::uint16_t fieldNumber, std::int32_t& handle,
                                  bool load) {
    int slot = 0;
    while (slot < kMaxOpenBlobs && blobs_[slot]) ++slot;
    if (slot == kMaxOpenBlobs) return kErrTooManyBlobs;
    auto buffer = std::make_unique<TBlobBuffer>(this);
    if (spareRoom_.capacity() > 0) buffer->TakeRoom(std::move(spareRoom_));
    buffer->SetFieldNumber(fieldNumber);
    buffer->SetFirstBlock(firstBlock);
    if (firstBlock != 0 && load) LoadValue(*buffer);
    // Opened empty over a stored value, the value differs from what the file holds: saved
    // unwritten, it empties the field.
    buffer->SetModified(firstBlock != 0 && !load);
    blobs_[slot] = std::move(buffer);
    openLimit_ = std::max(openLimit_, slot + 1);
    ++openBlobCount_;
    handle = slot + 1;
    return 0;
}

std::uint16_t TBlobFile::CloseBlob(std::int32_t& handle) {
    TBlobBuffer* buffer = Buffer(handle);
    if (!buffer) return kErrInvalidBlobHandle;
    const std::int32_t slot = handle - 1;
    handle = static_cast<std::int32_t>(buffer->FirstBlock());
    if (buffer->HeldInPieces()) KeepRunImages(buffer->ReleaseImages());
    if (buffer->Room() <= kKeptValueBytes && buffer->Room() > spareRoom_.capacity()) spareRoom_ = buffer->GiveRoom();
    blobs_[slot].reset();
    while (openLimit_ > 0 && !blobs_[openLimit_ - 1]) --openLimit_;
    --openBlobCount_;
    return 0;
}

std::uint16_t TBlobFile::ReadBlob(std::int32_t handle, std::uint32_t offset, std::uint32_t length,
                                  std::uint32_t& count, void* dest) const {
    count = 0;
    const TBlobBuffer* buffer = Buffer(handle);
    if (!buffer) return kErrInvalidBlobHandle;
    std::uint16_t result = 0;
    const std::uint32_t size = buffer->Size();
    if (static_cast<std::uint64_t>(offset) + length <= size) {
        count = length;
    } else {
        count = offset < size ? size - offset : 0;
        result = kErrEndOfBlob;
    }
    buffer->CopyOut(offset, count, dest);
    return result;
}

std::uint16_t TBlobFile::WriteBlob(std::int32_t handle, std::uint32_t offset, std::uint32_t count, const void* source) {
    TBlobBuffer* buffer = Buffer(handle);
    if (!buffer) return kErrInvalidBlobHandle;
    const std::uint64_t end = static_cast<std::uint64_t>(offset) + count;
    if (end > 0xFFFFFFFFull) return kErrInvalidBlobLength;
    if (count > 0) buffer->Put(offset, count, source);
    else if (end > buffer->Size()) buffer->SetSize(static_cast<std::uint32_t>(end));
    buffer->SetModified(true);
    return 0;
}

std::uint16_t TBlobFile::SetBlobSize(std::int32_t handle, std::uint32_t size) {
    TBlobBuffer* buffer = Buffer(handle);
    if (!buffer) return kErrInvalidBlobHandle;
    buffer->SetSize(size);
    return 0;
}

std::uint16_t TBlobFile::GetBlobSize(std::int32_t handle, std::uint32_t& size) const {
    const TBlobBuffer* buffer = Buffer(handle);
    if (!buffer) return kErrInvalidBlobHandle;
    size = buffer->Size();
    return 0;
}

// ---- per record ----

// The four walks over the open values below come with every insert and update of a table with
// memo fields; with no value open (most changes) they have nothing to look at.
void TBlobFile::SetBlobRecordNumber(std::uint32_t recordNumber) noexcept {
    if (openBlobCount_ == 0) return;
    for (auto& buffer : OpenSlots())
        if (buffer) buffer->SetRecordNumber(recordNumber);
}

void TBlobFile::SaveBlobs() {
    if (openBlobCount_ == 0) return;
    bool haveRecord = false;
    std::uint32_t record = 0;
    for (auto& buffer : OpenSlots()) {
        if (!buffer || !buffer->Modified()) continue;
        if (haveRecord && buffer->RecordNumber() != record) Fail(kErrBlobBuffersCorrupt);
        haveRecord = true;
        record = buffer->RecordNumber();
    }
    for (auto& buffer : OpenSlots()) {
        if (!buffer || !buffer->Modified()) continue;
        if (buffer->Size() > 0) {
            SaveValue(*buffer);
        } else {
            std::uint32_t first = buffer->FirstBlock();
            FreeBlob(first, buffer->RecordNumber());
            buffer->SetFirstBlock(first);
        }
        buffer->SetModified(false);
    }
}

void TBlobFile::SaveValue(TBlobBuffer& buffer) {
    const std::uint32_t record = buffer.RecordNumber();
    const std::uint32_t dataSize = GetBlockDataSize();
    NoteTransaction();
    TBlockPin current(*this, nullptr);
    // Inside a transaction a committed value is not overwritten: it moves to other blocks, and
    // its old chain is set aside until the commit.
    std::uint32_t leaving = 0;
    if (buffer.FirstBlock() != 0) {
        current.reset(GetBlock(buffer.FirstBlock()));
        if (current->RecordNumber() != record) Fail(kErrBlobBuffersCorrupt);
        if (HoldsCommittedValue(buffer.FirstBlock())) {
            leaving = buffer.FirstBlock();
            current.reset(nullptr);
        }
    }
    if (current.get() == nullptr && SaveAsRun(buffer)) {
        // The new blocks all lie past the end the file had when the transaction began, where
        // setting the old chain aside stops.
        TVisitedBlocks none;
        if (leaving != 0) SetRestAside(leaving, record, none);
        buffer.SetModified(false);
        return;
    }
    // The old chain's blocks, for reading ahead what the value reuses and what is freed after it.
    const std::uint32_t oldBlocks =
        current.get() == nullptr ? 0 : (std::max<std::uint32_t>(current->TotalLength(), 1) - 1) / dataSize + 1;
    if (current.get() == nullptr) {
        current.reset(NewBlock());
        current->SetRecordNumber(record);
        buffer.SetFirstBlock(current->BlockOffset());
    }
    current->SetPrevBlock(0);
    current->SetBlobSize(buffer.Size());
    // Blocks of the old chain already reused by this value; the old chain is followed only while
    // its successors are this record's and not met before.
    TVisitedBlocks visited(current->BlockOffset());
    bool reuseOld = leaving == 0;
    std::uint32_t done = 0;
    const std::uint32_t size = buffer.Size();
    for (;;) {
        const std::uint32_t n = std::min(dataSize, size - done);
        done += current->WriteData(0, n, buffer.Data() + done);
        if (done >= size) break;
        TBlock* next = nullptr;
        const std::uint32_t old = current->NextBlock();
        if (reuseOld && old != 0) {
            if (!visited.Contains(old) && IsBlockOffset(old)) {
                // The old chain is reused block by block, and a value opened to be written whole
                // (or read past the cache) left it uncached: the rest of it, which mostly lies in
                // one run, is read ahead with one read, as far as the new value or the old one
                // reaches, not one read per block.
                const std::uint32_t reused = done / dataSize;
                const std::uint32_t ahead = std::max((size - done + dataSize - 1) / dataSize,
                                                     oldBlocks > reused ? oldBlocks - reused : 0);
                TBlock* candidate = PinCached(old);
                if (candidate == nullptr) {
                    if (ahead > 1 && FindCachedQuietly(old) == nullptr) ReadAhead(old, ahead);
                    candidate = GetBlock(old);
                }
                if (candidate->RecordNumber() == record && candidate->PinCount() == 1) {
                    next = candidate;
                } else {
                    ReleaseBlock(candidate);
                }
            }
            if (!next) reuseOld = false;  // a damaged link: the rest of the old chain stays as it is
        }
        if (!next) next = NewBlock();
        visited.Insert(next->BlockOffset());
        current->SetNextBlock(next->BlockOffset());
        next->SetPrevBlock(current->BlockOffset());
        next->SetRecordNumber(record);
        next->SetBlobSize(0);
        current.reset(next);
    }
    if (done < size) Fail(kErrEndOfBlob);
    const std::uint32_t rest = current->NextBlock();
    current->SetNextBlock(0);
    current.reset(nullptr);
    if (reuseOld && rest != 0) FreeRest(rest, record, visited);
    if (leaving != 0) SetRestAside(leaving, record, visited);
    buffer.SetModified(false);
}

bool TBlobFile::SaveAsRun(TBlobBuffer& buffer) {
    if (!transactionNoted_ || !InTransaction() || GetFreeHead() != 0) return false;
    const std::uint32_t size = buffer.Size();
    const std::uint32_t dataSize = GetBlockDataSize();
    const std::uint32_t first = GetEndOffset();
    const std::uint32_t blocks = (size + dataSize - 1) / dataSize;
    if (size == 0 || static_cast<std::uint64_t>(first) + static_cast<std::uint64_t>(blocks) * blockSize_ >
                         static_cast<std::uint64_t>(kMaxFileEnd))
        return false;
    TBlockRun run;
    run.First = first;
    run.Blocks = blocks;
    run.Images = CarveRunImages(static_cast<std::size_t>(blocks) * blockSize_);
    const std::uint32_t record = buffer.RecordNumber();
    // The chain runs forward through the run; the first block carries the total length.
    for (std::uint32_t i = 0; i < blocks; ++i) {
        const std::uint32_t at = first + i * blockSize_;
        const std::uint32_t done = i * dataSize;
        const std::uint32_t count = std::min(dataSize, size - done);
        EncodeImage(run.Images.get() + static_cast<std::size_t>(i) * blockSize_, i == 0 ? 0 : at - blockSize_,
                    i + 1 < blocks ? at + blockSize_ : 0, static_cast<std::uint16_t>(count), record, i == 0 ? size : 0,
                    buffer.Data() + done, count);
    }
    runs_.push_back(std::move(run));
    SetEndOffset(first + blocks * blockSize_);
    buffer.SetFirstBlock(first);
    return true;
}

void TBlobFile::StoreBlobOffsets(const std::function<void(std::uint16_t, std::uint32_t)>& store) const {
    if (openBlobCount_ == 0) return;
    for (const auto& buffer : OpenSlots())
        if (buffer) store(buffer->FieldNumber(), buffer->FirstBlock());
}

void TBlobFile::KeepBufferStates() {
    keptStates_.clear();
    if (openBlobCount_ == 0) return;
    for (const auto& buffer : OpenSlots())
        if (buffer)
            keptStates_.push_back({buffer.get(), buffer->FirstBlock(), buffer->RecordNumber(), buffer->Modified()});
}

void TBlobFile::RestoreBufferStates() noexcept {
    for (const TBufferState& kept : keptStates_) {
        // Only values still open in the same buffer object are put back.
        for (const auto& buffer : OpenSlots()) {
            if (buffer.get() != kept.Buffer) continue;
            buffer->SetFirstBlock(kept.FirstBlock);
            buffer->SetRecordNumber(kept.RecordNumber);
            buffer->SetModified(kept.Modified);
        }
    }
    keptStates_.clear();
}

void TBlobFile::FreeAllBlobs() noexcept {
    for (auto& buffer : blobs_) buffer.reset();
    openLimit_ = 0;
    openBlobCount_ = 0;
    keptStates_.clear();
}

void TBlobFile::FreeBlob(std::uint32_t& firstBlock, std::uint32_t recordNumber) {
    if (firstBlock == 0) return;
    FreeBlockChain(firstBlock, recordNumber);
    firstBlock = 0;
}

void TBlobFile::Log(const char* line, std::uint32_t recordNumber) {
    if (OnRepairLog) OnRepairLog(std::string(line) + std::to_string(recordNumber) + ", error fixed");
}

void TBlobFile::FreeBlockChain(std::uint32_t firstBlock, std::uint32_t recordNumber) {
    // Walk the whole chain first, so that a damaged one is refused (or cut) before any block of
    // it is freed. Each block is released once its links are read.
    std::vector<std::uint32_t> chain;
    TVisitedBlocks visited;
    const char* fault = nullptr;
    std::uint32_t offset = firstBlock;
    while (offset != 0) {
        if (visited.Contains(offset) || !IsBlockOffset(offset)) {
            fault = visited.Contains(offset) ? kRecursiveBlockLine : kInvalidBlockLine;
            break;
        }
        TBlockPin block(*this, GetBlock(offset));
        if (block->RecordNumber() != recordNumber) {
            fault = kInvalidBlockLine;
            break;
        }
        visited.Insert(offset);
        chain.push_back(offset);
        offset = block->NextBlock();
    }
    if (fault) {
        if (!RepairMode()) Fail(kErrInvalidBlobOffset);
        Log(fault, recordNumber);
        if (!chain.empty()) {
            TBlockPin last(*this, GetBlock(chain.back()));
            last->SetNextBlock(0);
        }
    }
    NoteTransaction();
    if (InTransaction() && !chain.empty()) {
        // The last block's link ends the chain (also where a repair cut it): the chain joins
        // the free chain whole at the commit.
        SetChainAside(chain.front(), chain.back());
        return;
    }
    for (const std::uint32_t at : chain) {
        TBlockPin block(*this, GetBlock(at));
        FreeBlock(block.get());
    }
}

void TBlobFile::FreeRest(std::uint32_t offset, std::uint32_t recordNumber, TVisitedBlocks& visited) {
    // The old chain's tail beyond the new value's end. A value being saved must not fail on a
    // damaged tail: its sound part is freed, and from the first block that is foreign, repeated
    // (also one the new value now holds) or off the grid, nothing is touched.
    std::vector<std::uint32_t> chain;
    while (offset != 0 && !visited.Contains(offset) && IsBlockOffset(offset)) {
        TBlockPin block(*this, GetBlock(offset));
        if (block->RecordNumber() != recordNumber) break;
        visited.Insert(offset);
        chain.push_back(offset);
        offset = block->NextBlock();
    }
    for (const std::uint32_t at : chain) {
        TBlockPin block(*this, GetBlock(at));
        FreeBlock(block.get());
    }
}

// ---- blocks of a transaction ----

bool TBlobFile::InTransaction() const noexcept { return dataFile_ && dataFile_->TransactionLocksHeld(); }

void TBlobFile::NoteTransaction() noexcept {
    if (transactionNoted_ || !InTransaction()) return;
    transactionNoted_ = true;
    committedEnd_ = GetEndOffset();
}

bool TBlobFile::HoldsCommittedValue(std::uint32_t offset) const noexcept {
    return transactionNoted_ && InTransaction() && dataFile_->TransactionDurable() && offset < committedEnd_;
}

void TBlobFile::SetChainAside(std::uint32_t first, std::uint32_t last) { chainsAside_.emplace_back(first, last); }

void TBlobFile::SetRestAside(std::uint32_t offset, std::uint32_t recordNumber, const TVisitedBlocks& visited) {
    // Only the chain's links and owners are needed, not its blocks: the run the chain mostly
    // lies in (a value opened to be written whole was not read) is read once and its blocks are
    // not cached. A block the cache holds answers from there; one outside the run is fetched.
    const std::uint32_t size = blockSize_;
    std::unique_ptr<std::uint8_t[]> run;
    std::size_t runBytes = 0;
    if (const TBlock* head = IsBlockOffset(offset) ? FindCachedQuietly(offset) : nullptr) {
        const std::uint64_t wanted = static_cast<std::uint64_t>(head->TotalLength()) / GetBlockDataSize() + 1;
        const std::uint64_t blocks = std::min<std::uint64_t>(wanted, (GetEndOffset() - offset) / size);
        if (blocks > 1) {
            // Filled by the read alone: only the whole blocks it read are looked at.
            run = std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(blocks * size));
            try {
                Seek(static_cast<std::int32_t>(offset), 0);
                const std::int32_t got = Read(run.get(), static_cast<std::int32_t>(blocks * size));
                runBytes = static_cast<std::size_t>(std::max(got, 0)) / size * size;
            } catch (const EStrataEngineError&) {
                runBytes = 0;  // the blocks are fetched one by one, where damage is reported
            }
        }
    }
    const std::uint32_t runStart = offset;
    auto links = [&](std::uint32_t at, std::uint32_t& owner, std::uint32_t& next) {
        if (const TBlock* cached = FindCachedQuietly(at)) {
            owner = cached->RecordNumber();
            next = cached->NextBlock();
            return;
        }
        if (at >= runStart && at - runStart < runBytes) {
            std::uint8_t header[kBlockHeaderSize];
            std::memcpy(header, run.get() + (at - runStart), kBlockHeaderSize);
            if (Scrambled()) UnscrambleBuffer(header, kBlockHeaderSize, RecordSeedPair);
            if (ReadU16(&header[kBlockBytesUsed]) <= GetBlockDataSize()) {
                owner = ReadU32(&header[kBlockRecordNumber]);
                next = ReadU32(&header[kBlockNext]);
                return;
            }
        }
        TBlockPin block(*this, GetBlock(at));
        owner = block->RecordNumber();
        next = block->NextBlock();
    };
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    // A committed chain lies below the end the file had when the transaction began: a link past
    // it is damage (and may lead into a value the transaction saved).
    // The new value's blocks (visited) are only looked up; the chain's own blocks are
    // remembered apart, without a set while the chain runs forward.
    std::optional<TVisitedBlocks> own;
    while (offset != 0 && offset < committedEnd_ && !visited.Contains(offset) && IsBlockOffset(offset)) {
        std::uint32_t owner = 0;
        std::uint32_t next = 0;
        links(offset, owner, next);
        if (owner != recordNumber) break;
        if (!own) own.emplace(offset);
        else if (!own->Insert(offset)) break;
        if (first == 0) first = offset;
        last = offset;
        offset = next;
    }
    if (first != 0) SetChainAside(first, last);
}

void TBlobFile::JoinChainsSetAside() {
    for (const auto& [first, last] : chainsAside_) {
        TBlockPin block(*this, GetBlock(last));
        block->SetNextBlock(GetFreeHead());
        block->modified_ = true;
        SetFreeHead(first);
    }
    chainsAside_.clear();
}

void TBlobFile::EndTransaction() noexcept {
    transactionNoted_ = false;
    committedEnd_ = 0;
    chainsAside_.clear();
}

}  // namespace engine
