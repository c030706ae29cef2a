// TBlobFile: the blob file and its header, and the locks with which processes share it. The
// block cache is in BlobBlocks.cpp, the values in BlobValues.cpp.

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

// Runs before the file is opened because ValidateHeader, IsBlockOffset and the cache index all
// measure offsets with this block size. Without a data file, or when it answers 0, the size is
// 512; any other value outside the limits raises before the file is touched.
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
        // An end offset equal to the header size means no blocks, so BlockCount answers 0 and the
        // first block appended lands right after the header.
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
        // Rethrows the error that stopped the header write; a failed delete was swallowed above so
        // that it cannot replace it.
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
        // The version is checked before the offsets, so a file of another version is reported as
        // such and not as damaged.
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
        // Swapping with an empty temporary gives the memory back; clear() would keep the capacity.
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
    // Read into a local image, so a failed read leaves header_ as it was.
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
    // The lower bound is tested first because the unsigned subtraction would wrap for a smaller
    // end. With a 512-byte header and 512-byte blocks, 1536 passes (two blocks), while 1500 leaves
    // a remainder of 476 and is refused.
    if (end < kBlobHeaderSize || (end - kBlobHeaderSize) % blockSize_ != 0 ||
        end > static_cast<std::uint32_t>(kMaxFileEnd))
        Fail(kErrBlobBuffersCorrupt);
    const std::uint32_t head = GetFreeHead();
    if (head != 0 && !IsBlockOffset(head)) Fail(kErrBlobBuffersCorrupt);
}

void TBlobFile::WriteHeader() {
    // Each header write moves the counter, which is how other processes learn that their cached
    // blocks are stale. It is compared only for equality, so wrapping past the 32-bit maximum does
    // no harm.
    WriteU32(&header_[kBlobHdrChangeCounter], ReadU32(&header_[kBlobHdrChangeCounter]) + 1);
    // Scrambling works in place, so it is done on a copy and header_ stays plain for the getters.
    std::vector<std::uint8_t> image(header_);
    if (Scrambled()) ScrambleBuffer(image.data(), image.size(), RecordSeedPair);
    Seek(0, 0);
    Write(image.data(), static_cast<std::int32_t>(image.size()));
    headerModified_ = false;
}

// Only asks: unlike CheckHeaderChanged it reloads nothing and drops no blocks. False can also mean
// that the counter could not be peeked.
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
    // Equal counters mean no header was written since the image was read, so the cached blocks
    // still hold.
    if (ReadU32(counter) == GetChangeCounter()) return;
    if (dataFile_) dataFile_->ForeignChangeSeen();
    ReadHeader();
    ValidateHeader();
    InvalidateBlocks();
}

bool TBlobFile::FlushAll(bool trim) {
    // The order matters: joining the chains changes block links and the free head, so it precedes
    // the block write, and the header with its new counter goes out after the blocks it describes.
    JoinChainsSetAside();
    const bool wrote = FlushBlocks();
    if (wrote || headerModified_) WriteHeader();
    EndTransaction();
    if (trim) TrimBlockCache();
    // Tells only whether blocks were written; a flush that wrote the header alone answers false.
    return wrote;
}

void TBlobFile::DiscardAll(bool trim) {
    InvalidateBlocks();
    if (trim) cacheRoom_ = NormalRoom();
    // Reading the header again also undoes an end offset or free head that was changed only in
    // memory, and ends the transaction's bookkeeping.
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

// Changes the image only; the file sees the new end when FlushAll finds headerModified_ set and
// writes the header.
void TBlobFile::SetEndOffset(std::uint32_t offset) noexcept {
    WriteU32(&header_[kBlobHdrEndOffset], offset);
    headerModified_ = true;
}

void TBlobFile::SetFreeHead(std::uint32_t offset) noexcept {
    WriteU32(&header_[kBlobHdrFreeHead], offset);
    headerModified_ = true;
}

// The end offset itself is not a block: with 512-byte blocks and an end of 1536, offsets 512 and
// 1024 pass and 1536 does not.
bool TBlobFile::IsBlockOffset(std::uint32_t offset) const noexcept {
    return offset >= kBlobHeaderSize && offset < GetEndOffset() && (offset - kBlobHeaderSize) % blockSize_ == 0;
}

// ---- locks ----

void TBlobFile::LockBlobFile() {
    for (int attempt = 1;; ++attempt) {
        if (LockRegion(kBlobWriteLockOffset, kBlobWriteLockLength, true)) return;
        // Tested before the wait, so the last failed attempt raises at once; a limit of 1 means a
        // single try.
        if (attempt >= lockAttempts_) Fail(kErrLockFailure);
        Wait(kBlobLockWait);
    }
}

void TBlobFile::UnlockBlobFile() {
    if (!(Exclusive() || ReadOnlyFile())) {
        if (!LockRegion(kBlobWriteLockOffset, kBlobWriteLockLength, false)) Fail(kErrUnlock);
    }
    // Once the lock is gone another process may write, so the next CheckHeaderChanged has to
    // compare counters again.
    headerCurrent_ = false;
}

void TBlobFile::LockBlobRead() {
    for (int attempt = 1;; ++attempt) {
        // Each reader locks one byte at a random slot, so readers rarely collide, and a retry
        // draws a new slot instead of waiting for the same byte.
        const auto slot = static_cast<std::uint16_t>(EngineRandom(65534) + 1);
        if (LockRegion(kBlobReadLockTop - slot, 1, true)) {
            // Kept because UnlockBlobRead must release exactly this byte. There is room for one
            // slot, so a read lock must be released before the next is taken.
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
