#pragma once
// TBlobFile: a table's blob file (".BLB"), where memo and binary values live as chains of
// fixed-size blocks; TBlock: one cached block; TBlobBuffer: one open value, held in memory.
//
// File layout: BlobFormat.h.
//
// Guarantees:
// - Nothing read from the file is trusted. Block offsets are checked against the header's end
//   offset and the block grid, every chain walk is bounded by the number of blocks in the file and
//   remembers the blocks it visited, and a value longer than the file can hold is refused
//   (0x2303). A short block read never leaves stale bytes in a block.
// - A chain is freed only after it was walked whole: a chain that loops or runs into another
//   record's block raises 0x270E before anything is freed; in repair mode it is cut at the bad
//   link, one line is logged, and the foreign or repeated block is left alone (freeing it would
//   take a block of another record's value).
// - Blocks are read with the system's reads. Only a reader of many values (ReadValue) that
//   brackets its reads with BeginMappedReads under the read lock reads them through a shared
//   read-only mapping of the file (TFileHandler::MappedBytes), and only below the length the
//   system gave once the lock was held: no process cuts the file while a reader holds the lock,
//   and a file cut or grown before is seen as it is. UnlockBlobRead ends such a bracket. (A first
//   touch of a mapped page costs more than reading it: one value read once is read, not mapped.)
// - Blocks are written only by FlushBlocks (one write per stretch of adjacent blocks, runs and
//   cached blocks alike, up to 1 MB), the header only by WriteHeader.
// - Inside a transaction a value saved into blocks appended at the end of the file is held as
//   one run: its blocks encoded, with their headers, in one image as the file holds them, instead
//   of one cached block each. Asking for any block of a run (a read, a rewrite, a free) turns the
//   whole run into ordinary modified cached blocks first, so everything else sees blocks as
//   always; the commit writes a run from its own image, in file order with the other blocks.
// - A failed change leaves modified blocks in the cache for the owning data file to write back
//   (FlushAll) or forget (DiscardAll).
// - Inside a transaction (the data file holds its transaction locks) blocks that hold committed
//   values are never overwritten before the commit: a value the transaction rewrites moves to
//   other blocks, and the chains it leaves (and those of deleted records) join the free chain
//   only at the commit. The commit then writes no committed byte but the links that join them,
//   so its rollback journal keeps no copy of the old values. A transaction that is not durable
//   (a few changes made one unit) rewrites values in their own blocks, as a change outside a
//   transaction does: its commit journals the few blocks that changed, not every block of each
//   value anew.
// - Open values are numbered 1 to 64 (the handle; the data file keeps it negated in the record's
//   blob field while the value is open). Value operations answer engine codes instead of raising.

#include <array>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/base/SmallPool.h"
#include "engine/files/BlobFormat.h"
#include "engine/files/BlockIndex.h"
#include "engine/files/FileHandler.h"
#include "engine/files/TableFileLinks.h"
#include "engine/files/TouchedList.h"
#include "engine/files/VisitedBlocks.h"

namespace engine {

class TBlobFile;

// Open values at one time, and pins on one block.
inline constexpr int kMaxOpenBlobs = 64;
inline constexpr std::uint16_t kMaxBlockPins = 64;
// The cache holds about this many bytes of blocks outside transactions, at most 8,192 blocks,
// and grows by 256 blocks at a time inside one. 4 MB keep the memos a user reads again and again
// (a journal's notes, dozens of long dreams) in memory; memory is taken only as blocks are read.
inline constexpr std::uint32_t kBlockCacheBytes = 4u << 20;
inline constexpr std::int32_t kMaxBlockCacheRoom = 8192;
inline constexpr std::int32_t kBlockCacheGrowth = 256;
// A value longer than this is read into its buffer past the cache, apart from its first block: it
// is held whole in the buffer while open, and its blocks would push out the blocks of many short
// values that are read again and again.
inline constexpr std::uint32_t kUncachedValueBytes = 16384;
// A value whose first block the cache lacks is read with the blocks that follow that block, up
// to this many bytes of the file in one read: a value's own blocks mostly lie one after another
// from its first, and values stored one after another lie side by side, and a program
// reading a list of records reads their values in much the same order. For a value of one block
// the neighbours join the cache at its cold end, so unless they are read soon they are the first
// blocks to leave again. A miss costs a lock, a read and an unlock: 8 KB (sixteen short values of
// 512-byte blocks) share those calls, while a read of 8 KB costs the system little more than one
// of 4 KB. A value of several blocks is taken from the read without entering the cache
// (LoadAround): read in no particular order (a phrase check's texts), its blocks and their
// neighbours would only push out the blocks read for themselves.
inline constexpr std::uint32_t kReadAroundBytes = 8192;
// Of that window, a short value's own blocks (as many as its length needs) and at most this many
// after them join the cache: with small blocks (a word index's lists) the window holds a hundred
// and more, and caching every one would cost more than the read.
inline constexpr std::uint32_t kReadAroundNeighbours = 16;
// A file that caches short values (SetCachesShortValues) takes values of several blocks up to
// this many bytes into its cache: read from the cache block by block, a longer value costs more
// than the one read of its window.
inline constexpr std::uint32_t kCachedShortValueBytes = 4096;
// A reader of many values (ReadValue) reads the blocks its window lacks from the block it needs
// on: kReadAroundBytes at first, twice as many each time the values it reads lie right after
// the window, up to this many (a word search reading its candidates' texts in the order they
// were stored reads the file through in reads of this size).
inline constexpr std::uint32_t kValueWindowBytes = 65536;
// A value read through the mapping has at most this many bytes of its chain fetched ahead.
inline constexpr std::uint32_t kPrefetchBytes = 16384;
// The room for a long value's block images is kept between reads up to this size.
inline constexpr std::size_t kKeptRunBytes = 256u << 10;
// The room of a closed value's bytes is kept for the next value opened up to this size: short
// values are opened and closed again on every read.
inline constexpr std::size_t kKeptValueBytes = kUncachedValueBytes;

// The repair-mode log lines (followed by the record number, ", " and "error fixed").
inline constexpr const char* kRecursiveBlockLine = "Recursive intra-block pointer in BLOB file for physical record # ";
inline constexpr const char* kInvalidBlockLine = "Invalid intra-block pointer in BLOB file for physical record # ";

// One cached block. Setting a header field to a different value marks the block modified.
class TBlock {
public:
    TBlock(TBlobFile* owner, std::uint32_t dataSize);
    // A cache fills with many blocks at a time: they and their bytes come from the small pool.
    static void* operator new(std::size_t bytes) { return TSmallPool::Take(bytes); }
    static void operator delete(void* block, std::size_t bytes) noexcept { TSmallPool::Give(block, bytes); }

    TBlobFile* Owner() const noexcept { return owner_; }
    bool Modified() const noexcept { return modified_; }
    void SetModified(bool value) noexcept { modified_ = value; }
    std::uint32_t BlockOffset() const noexcept { return blockOffset_; }
    std::uint16_t BytesUsed() const noexcept { return bytesUsed_; }
    std::uint32_t RecordNumber() const noexcept { return recordNumber_; }
    std::uint32_t TotalLength() const noexcept { return totalLength_; }
    std::uint32_t PrevBlock() const noexcept { return prevBlock_; }
    std::uint32_t NextBlock() const noexcept { return nextBlock_; }
    std::uint16_t PinCount() const noexcept { return pinCount_; }
    const std::uint8_t* Data() const noexcept { return data_.data(); }

    void SetRecordNumber(std::uint32_t value) noexcept;
    void SetPrevBlock(std::uint32_t offset) noexcept;
    void SetNextBlock(std::uint32_t offset) noexcept;
    // The value's total length (kept in the first block).
    void SetBlobSize(std::uint32_t size) noexcept;

    // Copies up to count bytes from data offset into dest, cut to BytesUsed; answers the count
    // copied. Count above B - 18 raises 0x272D.
    std::uint32_t ReadData(std::uint32_t offset, std::uint32_t count, void* dest) const;
    // Copies count bytes to data offset; BytesUsed becomes offset + count. Answers count.
    // offset + count above B - 18 raises 0x272D. Writing what the block already holds (the
    // same bytes, the same BytesUsed) leaves it unmodified.
    std::uint32_t WriteData(std::uint32_t offset, std::uint32_t count, const void* source);

private:
    friend class TBlobFile;
    friend class TTouchedList<TBlock>;
    void Clear() noexcept;

    TBlobFile* owner_;
    bool modified_ = false;
    std::uint32_t blockOffset_ = 0;
    std::vector<std::uint8_t, TPoolAllocator<std::uint8_t>> data_;
    std::uint16_t bytesUsed_ = 0;
    std::uint32_t recordNumber_ = 0;
    std::uint32_t totalLength_ = 0;
    std::uint32_t prevBlock_ = 0;
    std::uint32_t nextBlock_ = 0;
    std::uint16_t pinCount_ = 0;
    // Its place among the blocks pinned since they were last found clean (npos: not among them).
    std::size_t touchedSlot_ = kNotTouched;
};

// One open value. Changing Size marks it modified.
//
// A long value is kept as it was read: in the block images read from the file (and copies of
// the data of blocks that came from the cache), as pieces of the block data size each, piece i
// holding the value's bytes from i times that size on. Reading copies from the pieces, so the
// bytes go from the file to the reader with one copy in between fewer. Anything that needs the
// value laid out whole (Data, a change) lays it out first, once.
class TBlobBuffer {
public:
    explicit TBlobBuffer(TBlobFile* owner) : owner_(owner) {}
    TBlobFile* Owner() const noexcept { return owner_; }
    bool Modified() const noexcept { return modified_; }
    void SetModified(bool value) noexcept { modified_ = value; }
    std::uint32_t RecordNumber() const noexcept { return recordNumber_; }
    void SetRecordNumber(std::uint32_t value) noexcept { recordNumber_ = value; }
    std::uint16_t FieldNumber() const noexcept { return fieldNumber_; }
    void SetFieldNumber(std::uint16_t value) noexcept { fieldNumber_ = value; }
    std::uint32_t FirstBlock() const noexcept { return firstBlock_; }
    void SetFirstBlock(std::uint32_t offset) noexcept { firstBlock_ = offset; }
    std::uint32_t Size() const noexcept { return pieceSize_ != 0 ? size_ : static_cast<std::uint32_t>(data_.size()); }
    // Resizes the value (new bytes are 0) and marks it modified when the size changes.
    void SetSize(std::uint32_t size);
    // Makes room for size bytes without changing the value.
    void Reserve(std::uint32_t size) {
        LayOut();
        data_.reserve(size);
    }
    // Adds count bytes from source at the end (not marking the value modified: loading).
    void Append(const std::uint8_t* source, std::uint32_t count) {
        LayOut();
        data_.insert(data_.end(), source, source + count);
    }
    // Copies count bytes to offset, growing the value as needed (a gap before offset is 0), and
    // marks it modified. Bytes written past the end are not zero-filled first.
    void Put(std::uint32_t offset, std::uint32_t count, const void* source);
    // Copies count bytes from offset (offset + count within Size) to dest.
    void CopyOut(std::uint32_t offset, std::uint32_t count, void* dest) const;
    // The value laid out whole.
    std::uint8_t* Data() {
        LayOut();
        return data_.data();
    }
    const std::uint8_t* Data() const {
        LayOut();
        return data_.data();
    }
    // Loading: the value becomes size bytes held in pieces of pieceSize bytes (all but the last
    // whole), piece i starting at pieces[i] in images.
    void HoldPieces(std::vector<std::uint8_t>&& images, std::vector<std::uint32_t>&& pieces, std::uint32_t pieceSize,
                    std::uint32_t size);
    // The images a value held in pieces keeps (empty otherwise), handed back for the next long
    // value as the buffer is freed: the value is left empty.
    std::vector<std::uint8_t> ReleaseImages() noexcept;
    bool HeldInPieces() const noexcept { return pieceSize_ != 0; }
    // The room the value's bytes take (emptied first) handed over, for a later value; and such a
    // room taken over for this value (which must be empty).
    std::vector<std::uint8_t> GiveRoom() noexcept {
        data_.clear();
        return std::move(data_);
    }
    void TakeRoom(std::vector<std::uint8_t>&& room) noexcept {
        data_ = std::move(room);
        data_.clear();
    }
    std::size_t Room() const noexcept { return data_.capacity(); }

private:
    // Lays a value held in pieces out whole (nothing when it is).
    void LayOut() const;

    TBlobFile* owner_;
    bool modified_ = false;
    std::uint32_t recordNumber_ = 0;
    std::uint16_t fieldNumber_ = 0;
    std::uint32_t firstBlock_ = 0;
    // The value laid out whole, or (pieceSize_ not 0) the images and pieces it is held in.
    mutable std::vector<std::uint8_t> data_;
    mutable std::vector<std::uint8_t> images_;
    mutable std::vector<std::uint32_t> pieces_;
    mutable std::uint32_t pieceSize_ = 0;
    std::uint32_t size_ = 0;
};

// A stretch of a value's bytes as the blob file's mapping holds them (TBlobFile::ViewValue).
struct TBlobPiece {
    const std::uint8_t* Data = nullptr;
    std::uint32_t Size = 0;
};

// Blocks of a blob file read with one read for a reader that reads many values one after
// another (TBlobFile::ReadValue): what the file held when they were read, unscrambled. Good only
// while the reader's read lock lasts, since another process may change the file afterwards.
struct TBlobWindow {
    std::vector<std::uint8_t> Images;
    std::uint32_t First = 0;   // the offset of the first block held
    std::uint32_t Blocks = 0;  // blocks held (0: none)
    std::uint32_t Reach = 0;   // blocks the next read asks for (grows while reads run forward)
    void Forget() noexcept { Blocks = 0; }
};

class TBlobFile : public TFileHandler, public TBlobFileLink {
public:
    // dataFile answers the block size, encryption, transaction and repair questions; null means
    // plain, B = 512, no transaction, no repair.
    explicit TBlobFile(TDataFileLink* dataFile);
    ~TBlobFile() override;

    TDataFileLink* DataFile() const noexcept { return dataFile_; }

    // ---- file and header ----
    // name with its extension replaced by ".BLB".
    std::string MakeFileName(const std::string& name) const override;
    // Opens and reads the header. Raises 0x2F03 for a version other than 3, 0x251A for a block
    // size outside 64 to 65,535, 0x2303 for a header whose end offset or free head is off the
    // block grid. A failed open leaves the file closed.
    void Open() override;
    // Frees every open value and every cached block (modified ones are not written), then closes.
    void Close() override;
    // Creates the file exclusively with an empty header (end offset 512, no free blocks). When
    // the header cannot be written, the file made (or emptied) is deleted and the file closed.
    void CreateFile() override;
    bool Exists() override { return TFileHandler::Exists(); }
    void DeleteFile() override { TFileHandler::DeleteFile(); }
    void RenameFile(const std::string& newName) override { TFileHandler::RenameFile(newName); }
    void RenameOpenFile(const std::string& fullName) override { TFileHandler::RenameOpenFile(fullName); }
    void Attach(const std::string& dataFileName, bool exclusive, bool readOnly, bool inMemory) override;
    void ReadHeader();
    void WriteHeader();
    // Unless the header is current, compares the file's change counter (unscrambled) with the
    // image's; when they differ the header is read again and every cached block forgotten.
    void CheckHeaderChanged() override;
    TFileHandler* Handler() override { return this; }
    TBlobFile* ValueFile() noexcept override { return this; }
    // Writes modified blocks and, when anything was written, the header.
    bool FlushAll(bool trim) override;
    // The handler's undo of writes (FileHandler.h) for the data file's record changes.
    void BeginWriteUndo() override {
        if (IsOpen()) BeginUndo();
    }
    void EndWriteUndo() noexcept override { EndUndo(); }
    void UndoWrites() noexcept override { RestoreUndo(); }
    // Forgets every cached block and reads the header again.
    void DiscardAll(bool trim) override;

    std::uint32_t GetBlockSize() const noexcept { return blockSize_; }
    std::uint32_t GetBlockDataSize() const noexcept { return blockSize_ - kBlockHeaderSize; }
    std::uint32_t GetEndOffset() const noexcept;
    std::uint32_t GetFreeHead() const noexcept;
    std::uint32_t GetChangeCounter() const noexcept;
    // Blocks the file holds (end offset - 512) / B.
    std::uint32_t BlockCount() const noexcept;
    bool HeaderCurrent() const noexcept { return headerCurrent_; }
    bool CounterUnchanged() override;
    void ReadCachesOnly(bool on) noexcept override { SetCacheOnly(on); }
    const std::uint8_t* HeaderImage() const noexcept { return header_.data(); }

    // ---- blocks ----
    // The block at offset, pinned. The end offset appends a new, empty block. An offset off the
    // block grid or past the end, a full cache with nothing to evict, or a 65th pin raise 0x2303.
    TBlock* GetBlock(std::uint32_t offset);
    // Unpins block (null allowed).
    void ReleaseBlock(TBlock* block) noexcept;
    // A cleared block, pinned and modified, from the free chain or the end of the file.
    TBlock* NewBlock();
    // Puts block on the free chain (its other fields stay until reuse).
    void FreeBlock(TBlock* block);
    // Writes every modified, unpinned block; true when anything was written.
    bool FlushBlocks();
    // Forgets every cached block.
    void InvalidateBlocks() noexcept;
    // Every cached block's pin count to 0 (after an error unwound its holders).
    void ResetBlockPins() noexcept;
    // Frees every cached block object (nothing is written).
    void FreeBlockCache() noexcept;
    // Cuts the cache back to its normal room, dropping unpinned, unmodified blocks.
    void TrimBlockCache();
    // The room outside transactions in blocks (0: the normal room for the block size; tests make
    // it small). Only while no transaction grows the cache.
    void SetNormalCacheRoom(std::int32_t blocks);
    std::int32_t CachedBlocks() const noexcept { return static_cast<std::int32_t>(cache_.size()); }
    // Blocks held in runs (values a transaction saved at the end of the file, not yet written).
    std::int32_t RunBlocks() const noexcept;
    // Whether the cache (or a run) holds the block at offset; nothing in the cache changes.
    bool IsCached(std::uint32_t offset) const noexcept;
    std::int32_t CacheRoom() const noexcept { return cacheRoom_; }
    // Values of several blocks, up to kCachedShortValueBytes, join the cache whole as a value of one
    // block does when they are read a second time, for a file whose values are read again and
    // again (a word index's lists, read by every search naming their word): from then on the
    // value is read from the cache alone, without a read lock or a read. A value read once is
    // still read past the cache. Off by default (LoadAround).
    void SetCachesShortValues(bool on) noexcept { cachesShortValues_ = on; }
    // Block writes since the file was opened (one per stretch of adjacent blocks).
    std::uint64_t RunWrites() const noexcept { return runWrites_; }

    // ---- values (engine codes, 0 = success) ----
    // A new buffer in a free slot (handle 1 to 64), loaded when firstBlock is not 0 (a damaged
    // chain raises 0x2303 or 0x2207 and opens nothing); 0x2516 when 64 are open. With load
    // false the value opens empty (and modified), to be written whole: nothing is read, and
    // saving it replaces the chain at firstBlock.
    std::uint16_t OpenBlob(std::uint32_t firstBlock, std::uint16_t fieldNumber, std::int32_t& handle,
                           bool load = true);
    // The value whose chain starts at firstBlock (0: empty) copied into out, read as an open
    // value reads it (the same checks raise the same damage codes) without opening one: blocks
    // the cache holds (perhaps with unwritten changes) from the cache, the others from window,
    // which a block it lacks fills from the file with one read of that block and those after it
    // (more of them while the values read lie further on in the file). Only a block that has to
    // be read alone joins the cache, as it would for an open value.
    // REQUIRES the caller to hold what an open needs (the blob read lock, unless the file takes
    // none) for as long as it uses window. Between BeginMappedReads and UnlockBlobRead the blocks
    // come from the file's mapping, where it holds them.
    void ReadValue(std::uint32_t firstBlock, std::string& out, TBlobWindow& window);
    // The value whose chain starts at firstBlock (0: empty) as pieces of the file's mapping,
    // appended to pieces in their order, where every block of its chain lies there as the file
    // holds it (none cached, the file not encrypted, no run held) and the chain reads whole and
    // sound as ReadValue checks it; false otherwise, pieces left as they were (ReadValue then
    // reads the value, and raises what damage raises). Nothing is read into memory of the
    // file's, and only a lack of memory raises. The pieces are valid while bytes the mapping
    // gave are (until the bracket ends or this file writes): another thread may read them
    // meanwhile.
    // REQUIRES what ReadValue requires, between BeginMappedReads and UnlockBlobRead.
    bool ViewValue(std::uint32_t firstBlock, std::vector<TBlobPiece>& pieces);
    // Brings the first bytes of the value whose chain starts at firstBlock into the processor's
    // cache where the file's mapping holds them: a hint for a reader that knows which values it
    // reads next (nothing changes). REQUIRES what ReadValue requires.
    void PrefetchValue(std::uint32_t firstBlock) noexcept;
    // handle receives the buffer's first block; the buffer is freed. 0x272E for an unknown handle.
    std::uint16_t CloseBlob(std::int32_t& handle);
    // Count bytes copied from offset; 0x2207 when the value ends before offset + length.
    std::uint16_t ReadBlob(std::int32_t handle, std::uint32_t offset, std::uint32_t length,
                           std::uint32_t& count, void* dest) const;
    std::uint16_t WriteBlob(std::int32_t handle, std::uint32_t offset, std::uint32_t count, const void* source);
    std::uint16_t SetBlobSize(std::int32_t handle, std::uint32_t size);
    std::uint16_t GetBlobSize(std::int32_t handle, std::uint32_t& size) const;
    bool IsBlobHandle(std::int32_t handle) const noexcept;
    // The buffer of handle, or null.
    TBlobBuffer* Buffer(std::int32_t handle) const noexcept;
    int OpenBlobCount() const noexcept { return openBlobCount_; }
    // The size of the open value; the handle may be given negated, as the record keeps it.
    std::uint32_t BlobBufferSize(std::int32_t handle) const override;

    // ---- per record ----
    void SetBlobRecordNumber(std::uint32_t recordNumber) noexcept;
    void SetBuffersRecordNo(std::uint32_t recordNumber) noexcept override { SetBlobRecordNumber(recordNumber); }
    // Writes every modified open value back as a chain (an emptied one frees its chain). Values
    // of two records raise 0x2303; so does a first block owned by another record. A damaged old
    // chain is reused only up to its first bad link; the rest is left alone.
    void SaveBlobs() override;
    void FlushBlobBuffers() { SaveBlobs(); }
    // About count values are to be saved inside the transaction now open, each at the end of
    // the file: room to note them is made at once (a hint; nothing changes).
    void ExpectSavedValues(std::size_t count) { runs_.reserve(runs_.size() + count); }
    // Hands each open value's field number and first block to store (the data file writes them
    // into the record's blob fields).
    void StoreBlobOffsets(const std::function<void(std::uint16_t fieldNumber, std::uint32_t firstBlock)>& store) const override;
    void KeepBufferStates() override;
    void RestoreBufferStates() noexcept override;
    void FreeAllBlobs() noexcept;
    void CloseBlobBuffers() noexcept { FreeAllBlobs(); }
    // Frees the chain at firstBlock (when not 0) and sets firstBlock to 0.
    void FreeBlob(std::uint32_t& firstBlock, std::uint32_t recordNumber) override;
    // Frees the chain starting at firstBlock, owned by recordNumber. The whole chain is checked
    // first: a foreign or repeated block (the first one included) raises 0x270E, or in repair mode
    // cuts the chain before it, logs one line and frees only the blocks before the cut.
    void FreeBlockChain(std::uint32_t firstBlock, std::uint32_t recordNumber);

    // ---- locks ----
    void LockBlobFile() override;
    void UnlockBlobFile() override;
    void LockBlobRead() override;
    void UnlockBlobRead() override;
    void SetLockAttempts(int attempts) noexcept { lockAttempts_ = attempts; }

    // Receives the repair-mode log lines.
    std::function<void(const std::string&)> OnRepairLog;

    [[noreturn]] void Fail(std::uint16_t code) const;

private:
    bool Scrambled() const noexcept { return dataFile_ && dataFile_->IsEncrypted(); }
    bool RepairMode() const noexcept { return dataFile_ && dataFile_->RepairMode(); }
    void TakeBlockSize();
    void ValidateHeader() const;
    bool IsBlockOffset(std::uint32_t offset) const noexcept;
    void LoadBlock(TBlock& block, std::uint32_t offset);
    // Fills block from a block image at offset (unscrambled here when encrypted); false for an
    // image whose byte count exceeds the block (damage).
    bool DecodeBlock(TBlock& block, std::uint8_t* image, std::uint32_t offset) const;
    // DecodeBlock for an image already unscrambled.
    bool DecodePlainBlock(TBlock& block, const std::uint8_t* image, std::uint32_t offset) const;
    // What a value's read needs of one block: its link, owner and data bytes.
    struct TBlockView {
        std::uint32_t Next = 0;
        std::uint32_t RecordNumber = 0;
        std::uint16_t BytesUsed = 0;
        const std::uint8_t* Data = nullptr;
        std::uint32_t TotalLength = 0;  // of the value, kept in its first block
    };
    static TBlockView ViewOf(const TBlock& block) noexcept {
        return {block.nextBlock_, block.recordNumber_, block.bytesUsed_, block.data_.data(), block.totalLength_};
    }
    // Unscrambles a block image in place (its header and its data, each a run of its own) when
    // the table is encrypted.
    void UnscrambleImage(std::uint8_t* image) const noexcept;
    // The view of a block image, unscrambled in place when encrypted (so taken once per image);
    // false for an image whose byte count exceeds the block (damage).
    bool ViewImage(std::uint8_t* image, TBlockView& view) const noexcept;
    // The view of a block image as the file holds it unscrambled; false as ViewImage.
    bool ViewPlainImage(const std::uint8_t* image, TBlockView& view) const noexcept;
    // The view of the block at offset for ReadValue: from the cache when it holds the block,
    // else from window (filled as ReadValue says); the block is pinned into pin when it had to
    // be read alone.
    void ViewForReading(std::uint32_t offset, TBlobWindow& window, TBlock*& pin, TBlockView& view);
    // Caches up to count blocks from offset on with one read, unpinned, stopping at the first
    // block already cached; a failed read or a block that does not decode is left out.
    void ReadAhead(std::uint32_t offset, std::uint32_t count);
    // Reads up to count blocks from offset on with one read into images from at on (growing
    // them as needed), stopping before the first block already cached (which may hold changes);
    // answers the number of whole blocks read (0 after a failed read: the blocks are then read
    // one by one, which reports damage).
    std::uint32_t ReadRun(std::uint32_t offset, std::uint32_t count, std::vector<std::uint8_t>& images,
                          std::size_t at = 0);
    // The cached block at offset without moving it to the front; null when not cached. A run
    // holding offset becomes cached blocks first.
    TBlock* FindCachedQuietly(std::uint32_t offset);
    // Reads the kReadAroundBytes window of the file from the first block of buffer's value on
    // (never past the file's end) with one read; not while answering from the caches alone nor
    // while the transaction holds values as runs. REQUIRES the cache to lack that block. Outside
    // a transaction a value of several blocks, up to kUncachedValueBytes, is then loaded (unless
    // the file caches such values and this one is short and was read before:
    // SetCachesShortValues) from the window (blocks the cache holds, perhaps changed, from the
    // cache; blocks beyond the window read as ReadValue reads them) and nothing joins the cache:
    // true. Otherwise the window's blocks join the cache (CacheAround; inside a transaction,
    // whose cache would grow by the neighbours, the value's own blocks alone) and the answer is
    // false, as it is when nothing could be read: the value is loaded through the cache, whose
    // single reads report damage.
    bool LoadAround(TBlobBuffer& buffer);
    // Caches blocks of the window images (whole blocks from offset on, unscrambled) that the
    // cache lacks: the block at offset as the most recently used; for a short value (total, its
    // length, within kUncachedValueBytes) the blocks its length needs and, withNeighbours,
    // kReadAroundNeighbours more at the cold end. Only blocks the cache can take without writing
    // anything back; a block that does not decode is left out.
    void CacheAround(std::uint32_t offset, const std::uint8_t* images, std::uint32_t whole, std::uint32_t total,
                     bool withNeighbours);
    // The window LoadAround reads into: its room is kept, its blocks are forgotten after each value.
    TBlobWindow aroundWindow_;
    void EncodeBlock(const TBlock& block, std::uint8_t* image) const;
    // Writes one block image: the header fields, count data bytes (zeros after them), scrambled
    // when the table is encrypted.
    void EncodeImage(std::uint8_t* image, std::uint32_t prev, std::uint32_t next, std::uint16_t used,
                     std::uint32_t record, std::uint32_t total, const std::uint8_t* data, std::uint32_t count) const;
    // ---- runs: values a transaction saved into blocks appended at the end ----
    struct TBlockRun {
        std::uint32_t First = 0;  // the first block's offset
        std::uint32_t Blocks = 0;
        std::shared_ptr<std::uint8_t[]> Images;  // Blocks images of B bytes, as the file holds them
        std::uint32_t End(std::uint32_t blockSize) const noexcept { return First + Blocks * blockSize; }
    };
    // Saves buffer as a run at the end of the file when it may be held as one (inside a
    // transaction, no free block to reuse, room in the file); false otherwise, nothing done.
    bool SaveAsRun(TBlobBuffer& buffer);
    // Turns the run holding offset (if any) into modified cached blocks.
    void DissolveRunAt(std::uint32_t offset);
    // Whether a run holds offset.
    bool RunHolds(std::uint32_t offset) const noexcept;
    // In ascending order of offsets (each is appended at the end of the file).
    std::vector<TBlockRun> runs_;
    // The runs' images are carved one after another out of chunks of kRunChunkBytes (a longer
    // run has a chunk of its own): a transaction that saves thousands of small values allocates
    // a few chunks, not an image each, and the images of runs that lie one after another in the
    // file lie so in memory, written from there without a copy. The chunk being filled, and how
    // much of it is taken; it goes when the runs go.
    std::shared_ptr<std::uint8_t[]> runChunk_;
    std::size_t runChunkUsed_ = 0;
    std::size_t runChunkSize_ = 0;
    // Room for bytes of run images, carved from the current chunk or a new one.
    std::shared_ptr<std::uint8_t[]> CarveRunImages(std::size_t bytes);
    void ClearRuns() noexcept;
    TBlock* FindCached(std::uint32_t offset) noexcept;
    std::unique_ptr<TBlock> MakeRoom();
    void LoadValue(TBlobBuffer& buffer);
    // Follows the chain at firstBlock as ReadValue says, handing reserve the value's length and
    // append its bytes in order; answers the record number that owns the value.
    template <class TReserve, class TAppend>
    std::uint32_t ReadChain(std::uint32_t firstBlock, TBlobWindow& window, TReserve&& reserve, TAppend&& append);
    void SaveValue(TBlobBuffer& buffer);
    void FreeRest(std::uint32_t offset, std::uint32_t recordNumber, TVisitedBlocks& visited);
    // ---- blocks of a transaction ----
    // Whether the data file holds its transaction locks (nothing is written before the commit).
    bool InTransaction() const noexcept;
    // At the transaction's first change of a value: remembers the end offset the file had
    // before it (the blocks from there on hold nothing committed).
    void NoteTransaction() noexcept;
    // Whether the block at offset may hold a committed value that the transaction must not
    // overwrite.
    bool HoldsCommittedValue(std::uint32_t offset) const noexcept;
    // Keeps the chain from first to last off the free chain until the commit.
    void SetChainAside(std::uint32_t first, std::uint32_t last);
    // The sound part of the chain at offset, owned by recordNumber, set aside whole; walked as
    // FreeRest walks (stopping at the first foreign, repeated or off-grid block).
    void SetRestAside(std::uint32_t offset, std::uint32_t recordNumber, const TVisitedBlocks& visited);
    // At the commit: the chains set aside join the free chain, each by its last block's link.
    void JoinChainsSetAside();
    // The transaction ended (committed, forgotten, or the header read again).
    void EndTransaction() noexcept;
    void SetEndOffset(std::uint32_t offset) noexcept;
    void SetFreeHead(std::uint32_t offset) noexcept;
    void Log(const char* line, std::uint32_t recordNumber);

    TDataFileLink* dataFile_;
    bool transactionNoted_ = false;  // NoteTransaction ran since the transaction began
    std::uint32_t committedEnd_ = 0;  // the end offset before the transaction's first change
    // The chains of committed blocks the transaction freed, (first, last), in the order freed.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> chainsAside_;
    std::vector<std::uint8_t> header_;
    bool headerCurrent_ = false;
    bool headerModified_ = false;
    std::uint16_t readLockSlot_ = 0;
    int lockAttempts_ = kBlobLockAttempts;
    std::uint32_t blockSize_ = 512;
    int openBlobCount_ = 0;
    std::unique_ptr<TBlobBuffer> blobs_[kMaxOpenBlobs];
    // The slots from here on are free: the walks over the open values of every change stop
    // here (a value takes the lowest free slot, so most walks look at one slot, not all).
    int openLimit_ = 0;
    std::span<std::unique_ptr<TBlobBuffer>> OpenSlots() noexcept { return {blobs_, static_cast<std::size_t>(openLimit_)}; }
    std::span<const std::unique_ptr<TBlobBuffer>> OpenSlots() const noexcept {
        return {blobs_, static_cast<std::size_t>(openLimit_)};
    }
    // What KeepBufferStates remembered of each open value (by slot).
    struct TBufferState {
        TBlobBuffer* Buffer = nullptr;
        std::uint32_t FirstBlock = 0;
        std::uint32_t RecordNumber = 0;
        bool Modified = false;
    };
    std::vector<TBufferState> keptStates_;
    // The cached blocks, most recently used first, and where each offset stands in that list: a
    // transaction lets the cache grow to every block it touched, so finding, moving and adding
    // a block must not cost a walk of the whole cache.
    using TBlockList = std::list<std::unique_ptr<TBlock>, TPoolAllocator<std::unique_ptr<TBlock>>>;
    TBlockList cache_;
    TBlockIndex<TBlockList::iterator> cacheIndex_;
    // Puts block at the front of the cache under its offset.
    void AddCached(std::unique_ptr<TBlock> block);
    // Puts block at the back of the cache (the next to be evicted) under its offset.
    void AddCachedCold(std::unique_ptr<TBlock> block);
    // Takes the block at it out of the cache (and out of the index when listed under it).
    std::unique_ptr<TBlock> RemoveCached(TBlockList::iterator it);
    void ClearCache() noexcept;
    // The room outside transactions.
    std::int32_t NormalRoom() const noexcept;
    // The blocks pinned since they were last found clean: only these can be modified, so
    // writing back looks at them alone instead of every cached block.
    TTouchedList<TBlock> touched_;
    void Touch(TBlock* block);
    void Untouch(TBlock* block) noexcept;
    std::int32_t normalRoomSet_ = 0;
    // The room for a long value's images, handed back when the value is closed and kept for the
    // next one (up to kKeptRunBytes).
    std::vector<std::uint8_t> runImages_;
    void KeepRunImages(std::vector<std::uint8_t>&& images) noexcept;
    // The room of the last short value closed, for the next value opened (only the memory: each
    // value has its own buffer object, which KeepBufferStates tells apart by its address).
    std::vector<std::uint8_t> spareRoom_;
    // The cached block at offset, found with one look-up, moved to the front and pinned as
    // GetBlock would; null when it is not cached.
    TBlock* PinCached(std::uint32_t offset);
    // A block found in the cache, pinned and touched for a change.
    TBlock* PinFound(TBlock* block);
    std::int32_t cacheRoom_ = 0;
    bool cachesShortValues_ = false;  // SetCachesShortValues
    // The first blocks of values of several blocks read past the cache lately, each at a place
    // its block number chooses (a later one takes the place): a value found there is read again.
    std::array<std::uint32_t, 256> readPastCache_{};
    // Whether the value at offset was read past the cache lately; notes it otherwise.
    bool ReadBefore(std::uint32_t offset) noexcept;
    std::uint64_t runWrites_ = 0;
};

}  // namespace engine
