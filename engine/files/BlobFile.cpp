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

// ---- TBlobFile: file and header ----

TBlobFile::TBlobFile(TDataFileLink* dataFile) : dataFile_(dataFile), header_(kBlobHeaderSize, 0) {}

TBlobFile::~TBlobFile() {
    try {
        Close();
    } catch (...) {
        // A destructor must not throw; the handler closes the file in any case.
    }
}

std::string TBlobFile::MakeFileName(const std::string& name) const { return StripExtension(name) + ".BLB"; }

void TBlobFile::Fail(std::uint16_t code) const { RaiseEngineError(code, FileName()); }

void TBlobFile::Attach(const std::string& dataFileName, bool exclusive, bool readOnly, bool inMemory) {
    SetInMemory(inMemory);
    SetExclusive(exclusive);
    SetReadOnly(readOnly);
    SetFileName(dataFileName);
}

void TBlobFile::TakeBlockSize() {
    std::uint32_t size = dataFile_ ? dataFile_->GetBlobBlockSize() : 512;
    if (size == 0) size = 512;
    if (size < kMinBlobBlockSize || size > kMaxBlobBlockSize) Fail(kErrBlobSettings);
    blockSize_ = size;
    cacheIndex_.SetGrid(kBlobHeaderSize, size);
    cacheRoom_ = NormalRoom();
}

void TBlobFile::CreateFile() {
    TakeBlockSize();
    TFileHandler::CreateFile();
    try {
        std::fill(header_.begin(), header_.end(), 0);
        header_[kBlobHdrVersion] = kBlobFileVersion;
        WriteU32(&header_[kBlobHdrEndOffset], kBlobHeaderSize);
        WriteHeader();
        headerModified_ = false;
        headerCurrent_ = Exclusive() || ReadOnlyFile();
        runWrites_ = 0;
    } catch (...) {
        // The file was made or emptied above: without its header it is no blob file, and it
        // must not be taken for one.
        Close();
        try {
            TFileHandler::DeleteFile();
        } catch (...) {
        }
        throw;
    }
}

void TBlobFile::Open() {
    if (IsOpen()) return;
    TakeBlockSize();
    TFileHandler::Open();
    try {
        headerCurrent_ = false;
        ReadHeader();
        if (header_[kBlobHdrVersion] != kBlobFileVersion) Fail(kErrVersion);
        ValidateHeader();
        headerCurrent_ = Exclusive() || ReadOnlyFile();
        runWrites_ = 0;
    } catch (...) {
        Close();
        throw;
    }
}

void TBlobFile::Close() {
    if (IsOpen()) {
        FreeAllBlobs();
        FreeBlockCache();
        std::vector<std::uint8_t>().swap(runImages_);
        std::vector<std::uint8_t>().swap(spareRoom_);
        EndTransaction();
        headerCurrent_ = false;
        headerModified_ = false;
    }
    TFileHandler::Close();
}

void TBlobFile::ReadHeader() {
    Seek(0, 0);
    std::vector<std::uint8_t> image(kBlobHeaderSize, 0);
    try {
        Read(image.data(), static_cast<std::int32_t>(kBlobHeaderSize));
    } catch (const EStrataEngineError&) {
        // A file shorter than its header is not a blob file.
        Fail(kErrBlobBuffersCorrupt);
    }
    if (Scrambled()) UnscrambleBuffer(image.data(), image.size(), RecordSeedPair);
    header_ = std::move(image);
    headerModified_ = false;
    // The header read again is the committed one: whatever a transaction set aside is gone with
    // the caches.
    EndTransaction();
}

void TBlobFile::ValidateHeader() const {
    const std::uint32_t end = GetEndOffset();
    if (end < kBlobHeaderSize || (end - kBlobHeaderSize) % blockSize_ != 0 ||
        end > static_cast<std::uint32_t>(kMaxFileEnd))
        Fail(kErrBlobBuffersCorrupt);
    const std::uint32_t head = GetFreeHead();
    if (head != 0 && !IsBlockOffset(head)) Fail(kErrBlobBuffersCorrupt);
}

void TBlobFile::WriteHeader() {
    WriteU32(&header_[kBlobHdrChangeCounter], ReadU32(&header_[kBlobHdrChangeCounter]) + 1);
    std::vector<std::uint8_t> image(header_);
    if (Scrambled()) ScrambleBuffer(image.data(), image.size(), RecordSeedPair);
    Seek(0, 0);
    Write(image.data(), static_cast<std::int32_t>(image.size()));
    headerModified_ = false;
}

bool TBlobFile::CounterUnchanged() {
    if (headerCurrent_) return true;
    std::uint8_t counter[4] = {};
    if (!PeekHead(0, counter, 4)) return false;
    if (Scrambled()) UnscrambleBuffer(counter, 4, RecordSeedPair);
    return ReadU32(counter) == GetChangeCounter();
}

void TBlobFile::CheckHeaderChanged() {
    if (headerCurrent_) return;
    std::uint8_t counter[4] = {};
    if (!PeekHead(0, counter, 4)) {
        Seek(0, 0);
        Read(counter, 4);
    }
    // The counter opens the header's one scrambled run, so its four bytes unscramble alone; the
    // image holds the plain counter.
    if (Scrambled()) UnscrambleBuffer(counter, 4, RecordSeedPair);
    if (ReadU32(counter) == GetChangeCounter()) return;
    if (dataFile_) dataFile_->ForeignChangeSeen();
    ReadHeader();
    ValidateHeader();
    InvalidateBlocks();
}

bool TBlobFile::FlushAll(bool trim) {
    JoinChainsSetAside();
    const bool wrote = FlushBlocks();
    if (wrote || headerModified_) WriteHeader();
    EndTransaction();
    if (trim) TrimBlockCache();
    return wrote;
}

void TBlobFile::DiscardAll(bool trim) {
    InvalidateBlocks();
    if (trim) cacheRoom_ = NormalRoom();
    ReadHeader();
    ValidateHeader();
}

std::uint32_t TBlobFile::GetEndOffset() const noexcept { return ReadU32(&header_[kBlobHdrEndOffset]); }
std::uint32_t TBlobFile::GetFreeHead() const noexcept { return ReadU32(&header_[kBlobHdrFreeHead]); }
std::uint32_t TBlobFile::GetChangeCounter() const noexcept { return ReadU32(&header_[kBlobHdrChangeCounter]); }

std::uint32_t TBlobFile::BlockCount() const noexcept {
    const std::uint32_t end = GetEndOffset();
    return end > kBlobHeaderSize ? (end - kBlobHeaderSize) / blockSize_ : 0;
}

void TBlobFile::SetEndOffset(std::uint32_t offset) noexcept {
    WriteU32(&header_[kBlobHdrEndOffset], offset);
    headerModified_ = true;
}

void TBlobFile::SetFreeHead(std::uint32_t offset) noexcept {
    WriteU32(&header_[kBlobHdrFreeHead], offset);
    headerModified_ = true;
}

bool TBlobFile::IsBlockOffset(std::uint32_t offset) const noexcept {
    return offset >= kBlobHeaderSize && offset < GetEndOffset() && (offset - kBlobHeaderSize) % blockSize_ == 0;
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
    // The values a transaction appends lie so, and a write each cost more than its bytes.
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

// ---- locks ----

void TBlobFile::LockBlobFile() {
    for (int attempt = 1;; ++attempt) {
        if (LockRegion(kBlobWriteLockOffset, kBlobWriteLockLength, true)) return;
        if (attempt >= lockAttempts_) Fail(kErrLockFailure);
        Wait(kBlobLockWait);
    }
}

void TBlobFile::UnlockBlobFile() {
    if (!(Exclusive() || ReadOnlyFile())) {
        if (!LockRegion(kBlobWriteLockOffset, kBlobWriteLockLength, false)) Fail(kErrUnlock);
    }
    headerCurrent_ = false;
}

void TBlobFile::LockBlobRead() {
    for (int attempt = 1;; ++attempt) {
        const auto slot = static_cast<std::uint16_t>(EngineRandom(65534) + 1);
        if (LockRegion(kBlobReadLockTop - slot, 1, true)) {
            readLockSlot_ = slot;
            return;
        }
        if (attempt >= lockAttempts_) Fail(kErrLockFailure);
        Wait(kBlobLockWait);
    }
}

void TBlobFile::UnlockBlobRead() {
    // Reads through the file's mapping end with the lock that kept other processes from cutting
    // the file.
    EndMappedReads();
    if (!LockRegion(kBlobReadLockTop - readLockSlot_, 1, false)) Fail(kErrUnlock);
    headerCurrent_ = false;
}

}  // namespace engine
