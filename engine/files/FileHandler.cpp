#include "engine/files/FileHandler.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/base/EngineError.h"
#include "engine/base/FileSession.h"
#include "engine/base/MemoryFile.h"
#include "platform/core/files/FileSystem.h"

namespace engine {

using platform::TFileAccess;
using platform::TFileErrorKind;
using platform::TFileShare;
using platform::TFileStatus;

namespace {

using TGuard = std::lock_guard<std::recursive_mutex>;

std::function<void(unsigned)>& WaitHandler() {
    static std::function<void(unsigned)> handler;
    return handler;
}

std::string Decimal(std::int64_t value) { return std::to_string(value); }

}  // namespace

// ---- free routines ----

TFileStatus OpenOSFile(const std::string& name, int mode, platform::TWinFile& file) {
    const TFileAccess access = (mode & 0x03) == 0 ? TFileAccess::Read : TFileAccess::ReadWrite;
    // The file layer knows "share everything" and "share nothing"; a mode that shares only reading
    // or only writing is held exclusively, never more openly than asked.
    const TFileShare share = ((mode >> 4) & 0x0F) == 4 ? TFileShare::DenyNone : TFileShare::Exclusive;
    return file.Open(name, access, share);
}

TFileStatus CreateOSFile(const std::string& name, platform::TWinFile& file) {
    return file.Create(name, TFileShare::Exclusive);
}

TFileStatus CopyOSFile(const std::string& source, const std::string& dest) {
    return platform::CopyFile(source, dest, false);
}

void Wait(unsigned milliseconds) {
    if (const auto& handler = WaitHandler())
        handler(milliseconds);
    else
        platform::Wait(milliseconds);
}

void SetWaitHandler(std::function<void(unsigned)> handler) { WaitHandler() = std::move(handler); }

// ---- TFileHandler ----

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

namespace {
// A handler keeps the memory of its last unit (TFileHandler::EndUndo) up to this much.
constexpr std::size_t kKeptUndoBytes = 16u << 20;
}  // namespace


TFileHandler::TFileHandler() = default;

TFileHandler::~TFileHandler() {
    if (isOpen_) {
        try {
            TFileHandler::Close();
        } catch (...) {
            // Closing releases only; nothing may escape a destructor.
        }
    }
    ReleaseHead();
}

void TFileHandler::Fail(std::uint16_t code) const { RaiseEngineError(code, fileName_); }

void TFileHandler::CheckClosed() const {
    if (isOpen_) Fail(kErrFileInUse);
}

std::string TFileHandler::MakeFileName(const std::string& name) const { return name; }

void TFileHandler::SetInMemory(bool value) {
    if (value == inMemory_) return;
    CheckClosed();
    inMemory_ = value;
}

void TFileHandler::SetExclusive(bool value) {
    if (value == exclusive_) return;
    CheckClosed();
    exclusive_ = value;
}

void TFileHandler::SetReadOnly(bool value) {
    if (value == readOnly_) return;
    CheckClosed();
    readOnly_ = value;
}

void TFileHandler::SetFileName(const std::string& name) {
    std::string fullName = MakeFileName(name);
    if (fullName == fileName_) return;
    CheckClosed();
    fileName_ = std::move(fullName);
}

std::int32_t TFileHandler::Handle() const noexcept { return inMemory_ ? handle_ : file_.Descriptor(); }

bool TFileHandler::HasMemoryFile() const noexcept {
    TGuard guard(EngineLock());
    return !memoryFile_.expired();
}

void TFileHandler::Open() {
    if (isOpen_) return;
    readOnlyFile_ = false;
    if (!inMemory_) {
        if (!platform::FileExists(fileName_)) Fail(kErrInvalidPath);
        bool readOnlyAttribute = false;
        if (TFileStatus status = platform::GetReadOnlyAttribute(fileName_, readOnlyAttribute); status.Failed())
            Fail(MapOSError(status));
        if (readOnlyAttribute) {
            readOnly_ = true;
            readOnlyFile_ = true;
        }
        const int mode = readOnly_ ? (exclusive_ ? kOpenReadExclusive : kOpenReadShared)
                                   : (exclusive_ ? kOpenReadWriteExclusive : kOpenReadWriteShared);
        if (TFileStatus status = OpenOSFile(fileName_, mode, file_); status.Failed()) Fail(MapOSError(status));
    } else {
        TFileSession& session = GetEngineSession();
        std::shared_ptr<TMemoryFile> memoryFile;
        std::int32_t result = 0;
        {
            TGuard guard(EngineLock());
            result = session.MemoryFiles().OpenFile(fileName_, memoryFile, exclusive_);
        }
        if (result < 0) Fail(static_cast<std::uint16_t>(-result));
        memoryFile_ = memoryFile;
        handle_ = result;
    }
    isOpen_ = true;
    if (trace_) TraceLine("Open of file " + fileName_);
}

void TFileHandler::CreateFile() {
    CheckClosed();
    if (!exclusive_) Fail(kErrNeedExclusive);
    if (!inMemory_) {
        if (TFileStatus status = CreateOSFile(fileName_, file_); status.Failed()) Fail(MapOSError(status));
    } else {
        TFileSession& session = GetEngineSession();
        std::shared_ptr<TMemoryFile> memoryFile;
        std::int32_t result = 0;
        {
            TGuard guard(EngineLock());
            result = session.MemoryFiles().CreateFile(fileName_, memoryFile);
        }
        if (result < 0) Fail(static_cast<std::uint16_t>(-result));
        memoryFile_ = memoryFile;
        handle_ = result;
    }
    isOpen_ = true;
    if (trace_) TraceLine("Creation of file " + fileName_);
}

void TFileHandler::ReleaseHead() noexcept {
    if (head_ != nullptr) ::munmap(const_cast<unsigned char*>(head_), headLength_);
    head_ = nullptr;
    headLength_ = 0;
    headRefused_ = false;
    whole_.Release();
    imagePageReads_.clear();
    readLength_.Checked = false;
}

const std::uint8_t* TFileHandler::MapForImages(std::int64_t length) noexcept {
    if (inMemory_ || trace_ || !isOpen_ || length <= 0) return nullptr;
    // Only the part within the file's length is ever touched.
    return whole_.Cover(file_.Descriptor(), length) ? whole_.Bytes() : nullptr;
}

void TFileHandler::BeginMappedReads() noexcept {
    mappedReads_ = true;
    readLength_.Checked = false;
}

void TFileHandler::EndMappedReads() noexcept {
    mappedReads_ = false;
    readLength_.Checked = false;
}

const std::uint8_t* TFileHandler::MappedBytes(std::int64_t offset, std::int64_t count) noexcept {
    // Whatever the handler's own reads would do besides reading (a miss of a try from the caches
    // alone, the writes a unit keeps back, a trace line) keeps the ordinary read.
    if (!mappedReads_ || inMemory_ || trace_ || cacheOnly_ || !isOpen_ || (undo_ && undo_->KeepBack) || offset < 0 ||
        count <= 0 || whole_.Refused())
        return nullptr;
    if (!readLength_.Checked || readLength_.Writes != writeCount_) {
        // The length is asked of the system once per span (and again after a write of this
        // handler's own, which may have cut the file): no other process cuts the file meanwhile.
        readLength_.Checked = false;
        std::int64_t length = 0;
        if (file_.Size(length).Failed() || (length > 0 && !whole_.Cover(file_.Descriptor(), length))) return nullptr;
        readLength_.Checked = true;
        readLength_.Length = length;
        readLength_.Writes = writeCount_;
    }
    if (offset > readLength_.Length || count > readLength_.Length - offset) return nullptr;
    return whole_.Bytes() + offset;
}

std::int32_t TFileHandler::ReadAt(std::int32_t offset, void* buffer, std::int32_t count) {
    if (const std::uint8_t* mapped = MappedBytes(offset, count)) {
        std::memcpy(buffer, mapped, static_cast<std::size_t>(count));
        return count;
    }
    Seek(offset, 0);
    return Read(buffer, count);
}

bool TFileHandler::MapAndPeekHead(std::int32_t offset, void* buffer, std::int32_t count) noexcept {
    if (inMemory_ || trace_ || !isOpen_ || headRefused_ || offset < 0 || count < 0) return false;
    if (head_ == nullptr) {
        const int fd = file_.Descriptor();
        const long page = ::sysconf(_SC_PAGESIZE);
        struct stat st {};
        // A page wholly beyond the end of the file cannot be read through a mapping: an empty
        // file is read the ordinary way.
        if (fd < 0 || page <= 0 || ::fstat(fd, &st) != 0 || st.st_size <= 0) return false;
        void* mapped = ::mmap(nullptr, static_cast<std::size_t>(page), PROT_READ, MAP_SHARED, fd, 0);
        if (mapped == MAP_FAILED) {
            headRefused_ = true;
            return false;
        }
        head_ = static_cast<const unsigned char*>(mapped);
        headLength_ = static_cast<std::size_t>(page);
    }
    if (static_cast<std::size_t>(offset) + static_cast<std::size_t>(count) > headLength_) return false;
    std::memcpy(buffer, head_ + offset, static_cast<std::size_t>(count));
    return true;
}

void TFileHandler::Close() {
    ReleaseHead();
    knownLength_.Known = false;
    if (!inMemory_) {
        file_.Close();
    } else {
        TGuard guard(EngineLock());
        if (auto memoryFile = memoryFile_.lock(); memoryFile && handle_ > 0) memoryFile->CloseHandle(handle_);
        memoryFile_.reset();
    }
    const bool wasOpen = isOpen_;
    handle_ = 0;
    isOpen_ = false;
    if (wasOpen && trace_) TraceLine("Close of file " + fileName_);
}

std::int32_t TFileHandler::Read(void* buffer, std::int32_t count) {
    if (cacheOnly_) throw TCacheMiss{};
    if (count < 0) Fail(kErrRead);
    if (undo_ && undo_->KeepBack) return ReadKeptBack(buffer, count);
    std::int32_t done = 0;
    if (!inMemory_) {
        std::size_t read = 0;
        if (file_.Read(buffer, static_cast<std::size_t>(count), read).Failed()) Fail(kErrRead);
        done = static_cast<std::int32_t>(read);
    } else {
        TGuard guard(EngineLock());
        auto memoryFile = memoryFile_.lock();
        if (!memoryFile) Fail(kErrRead);
        done = memoryFile->Read(handle_, buffer, count);
    }
    if (done < count && !exclusive_) Fail(kErrRead);
    if (trace_) TraceLine("Read from file " + fileName_ + " of " + Decimal(count));
    return done;
}

std::int32_t TFileHandler::LengthForUndo() {
    // Asked of the system only when the handler cannot vouch for it: while the file's first
    // four bytes (its change counter) read as when the length was last known and this handler
    // has written nothing since, nobody changed the length, for every process that grows or
    // cuts a table file writes a new counter with it, and a roll-back sets the counters above
    // anything they held.
    std::uint8_t head[4] = {};
    const bool peeked = !undo_ && PeekHead(0, head, sizeof head);
    if (peeked && knownLength_.Known && knownLength_.Writes == writeCount_ &&
        std::memcmp(head, knownLength_.Head, sizeof head) == 0)
        return knownLength_.Length;
    const std::int32_t length = GetFileSize();
    knownLength_.Known = peeked;
    knownLength_.Length = length;
    knownLength_.Writes = writeCount_;
    std::memcpy(knownLength_.Head, head, sizeof head);
    return length;
}

void TFileHandler::KnowLength(std::int32_t length) noexcept {
    knownLength_.Known = PeekHead(0, knownLength_.Head, sizeof knownLength_.Head);
    knownLength_.Length = length;
    knownLength_.Writes = writeCount_;
}

void TFileHandler::BeginUndo() {
    std::unique_ptr<TWriteUndo> undo = spareUndo_ ? std::move(spareUndo_) : std::make_unique<TWriteUndo>();
    undo->Length = LengthForUndo();
    if (!inMemory_ && isOpen_) {
        undo->KeepBack = true;
        undo->Position = file_.Position();
        undo->Size = undo->Length;
    }
    undo_ = std::move(undo);
}

void TFileHandler::EndUndo() noexcept {
    // Kept writes that were never made leave the file at its length when recording began.
    if (undo_ && undo_->KeepBack) {
        file_.Seek(undo_->Position, platform::TSeekOrigin::Begin);
        KnowLength(undo_->Length);
    }
    // The memory of the unit's lists and images stays with the handler for its next unit: a unit
    // that rewrites most of a table (a search marking nearly every entry) uses megabytes of it,
    // which, handed back, the system took back and had to give anew at the next such unit, at a
    // fault per 4 KB.
    if (undo_) {
        undo_->Reuse();
        if (undo_->Held() <= kKeptUndoBytes) spareUndo_ = std::move(undo_);
    }
    undo_.reset();
}

bool TFileHandler::KeepingWritesBack() const noexcept { return undo_ && undo_->KeepBack; }
bool TFileHandler::HasKeptWrites() const noexcept { return undo_ && undo_->KeepBack && !undo_->Kept.empty(); }
std::int32_t TFileHandler::LengthBeforeUndo() const noexcept { return undo_ ? undo_->Length : 0; }

std::vector<std::pair<std::int32_t, std::span<const std::uint8_t>>> TFileHandler::KeptBackImages() {
    std::vector<std::pair<std::int32_t, std::span<const std::uint8_t>>> runs;
    if (!KeepingWritesBack()) return runs;
    TWriteUndo& undo = *undo_;
    // What the kept writes touch within the length at the start, merged into disjoint runs.
    std::vector<std::pair<std::int64_t, std::int64_t>> ranges;
    for (const TWriteUndo::TKeptWrite& kept : undo.Kept) {
        const std::int64_t end = kept.Cut ? undo.Length : std::min<std::int64_t>(kept.End(), undo.Length);
        if (kept.Offset < end) ranges.emplace_back(kept.Offset, end);
    }
    std::sort(ranges.begin(), ranges.end());
    std::vector<std::pair<std::int64_t, std::int64_t>> merged;
    for (const auto& range : ranges) {
        if (!merged.empty() && range.first <= merged.back().second)
            merged.back().second = std::max(merged.back().second, range.second);
        else
            merged.push_back(range);
    }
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
    // of their own, every 4 KB of them cost the system a new page (on a virtual machine 10 to
    // 30 us each, far more than the read): the first such unit of a process paid more for that
    // memory than for the rest of its images.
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
    // The kept writes of each run, run by run (each lies within one run: the runs are the union
    // of the writes), so that every write is met at its own run's windows alone.
    std::vector<std::uint32_t> keptFrom(merged.size() + 1, 0);
    std::vector<std::uint32_t> runOfKept(undo.Kept.size(), 0);
    const auto keptEndOf = [&undo](const TWriteUndo::TKeptWrite& kept) {
        return kept.Cut ? static_cast<std::int64_t>(undo.Length) : std::min<std::int64_t>(kept.End(), undo.Length);
    };
    for (std::size_t k = 0; k < undo.Kept.size(); ++k) {
        const TWriteUndo::TKeptWrite& kept = undo.Kept[k];
        if (kept.Offset >= keptEndOf(kept)) continue;
        const auto holder = std::upper_bound(merged.begin(), merged.end(), kept.Offset,
                                             [](std::int64_t offset, const auto& run) { return offset < run.first; });
        runOfKept[k] = static_cast<std::uint32_t>(holder - merged.begin());  // the run's number + 1
        ++keptFrom[runOfKept[k]];
    }
    for (std::size_t r = 0; r < merged.size(); ++r) keptFrom[r + 1] += keptFrom[r];
    std::vector<const TWriteUndo::TKeptWrite*> keptByRun(keptFrom.back());
    {
        std::vector<std::uint32_t> next(keptFrom.begin(), keptFrom.end() - 1);
        for (std::size_t k = 0; k < undo.Kept.size(); ++k)
            if (runOfKept[k] != 0) keptByRun[next[runOfKept[k] - 1]++] = &undo.Kept[k];
    }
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
                auto mark = [&](std::int64_t first, std::int64_t last) {  // absolute byte positions
                    for (std::int64_t chunk = (first - from) / kChunk; chunk <= (last - from) / kChunk; ++chunk)
                        changed[static_cast<std::size_t>(chunk - firstChunk)] = 1;
                };
                for (std::uint32_t k = keptFrom[r]; k < keptFrom[r + 1]; ++k) {
                    const TWriteUndo::TKeptWrite& kept = *keptByRun[k];
                    std::int64_t at = std::max<std::int64_t>({kept.Offset, from, partStart});
                    const std::int64_t stop = std::min(kept.Cut ? to : std::min(kept.End(), to), partEnd);
                    if (at >= stop) continue;
                    if (kept.Cut) {
                        mark(at, stop - 1);
                        continue;
                    }
                    const auto differs = [&](std::int64_t from_, std::int64_t count) {
                        return std::memcmp(kept.Bytes() + (from_ - kept.Offset), old + (from_ - ws),
                                           static_cast<std::size_t>(count)) != 0;
                    };
                    // A first part of a chunk (a write not starting on one), then whole chunks
                    // compared word by word, then the bytes after the last whole chunk.
                    const std::int64_t aligned = from + (at - from + kChunk - 1) / kChunk * kChunk;
                    if (aligned > at) {
                        const std::int64_t head = std::min(aligned, stop);
                        if (differs(at, head - at)) mark(at, head - 1);
                        at = head;
                    }
                    const std::uint8_t* now = kept.Bytes() + (at - kept.Offset);
                    const std::uint8_t* before = old + (at - ws);
                    std::uint8_t* flags = changed.data() + ((at - from) / kChunk - firstChunk);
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
                // The chunks an image takes within the part follow each other: they are copied in
                // one stretch when it closes or the part ends. (Taken chunk by chunk, a unit that
                // rewrote most of a table spent a third of its commit growing images by eight bytes.)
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

void TFileHandler::WriteKeptBack() {
    if (!KeepingWritesBack()) return;
    TWriteUndo& undo = *undo_;
    if (!undo.ImagesTaken && !undo.Kept.empty()) Fail(kErrWrite);
    // From here on the file is written: a failure part-way leaves it for RestoreUndo, which
    // writes back the images taken above and cuts to the length at the start.
    undo.KeepBack = false;
    std::vector<const TWriteUndo::TKeptWrite*> order;
    order.reserve(undo.Kept.size());
    // The writes that touch the change counter go first when no other write or cut reaches the
    // bytes they cover: then the order of overlapping writes is kept.
    std::int64_t counterEnd = 0;
    for (const TWriteUndo::TKeptWrite& kept : undo.Kept)
        if (!kept.Cut && kept.Offset < 4 && kept.End() > 0) counterEnd = std::max(counterEnd, kept.End());
    bool counterFirst = counterEnd > 0;
    for (const TWriteUndo::TKeptWrite& kept : undo.Kept) {
        const bool touchesCounter = !kept.Cut && kept.Offset < 4 && kept.End() > 0;
        if (!touchesCounter && kept.Offset < counterEnd) counterFirst = false;
    }
    if (counterFirst)
        for (const TWriteUndo::TKeptWrite& kept : undo.Kept)
            if (!kept.Cut && kept.Offset < 4 && kept.End() > 0) order.push_back(&kept);
    for (const TWriteUndo::TKeptWrite& kept : undo.Kept)
        if (!counterFirst || kept.Cut || kept.Offset >= 4 || kept.End() <= 0) order.push_back(&kept);
    largeWrites_.clear();
    for (const TWriteUndo::TKeptWrite* kept : order) {
        const TFileStatus status = kept->Cut ? file_.Truncate(kept->Offset)
                                             : file_.WriteAt(kept->Offset, kept->Bytes(), kept->Count);
        if (status.Failed()) Fail(kErrWrite);
        if (!kept->Cut && kept->Count >= kStartWriteBackBytes)
            largeWrites_.emplace_back(kept->Offset, static_cast<std::int64_t>(kept->Count));
        if (trace_) TraceLine("Write to file " + fileName_ + " of " + Decimal(static_cast<std::int64_t>(kept->Count)));
    }
    undo.Kept.clear();
    file_.Seek(undo.Position, platform::TSeekOrigin::Begin);
    // The kept writes and cuts give the length exactly.
    KnowLength(static_cast<std::int32_t>(undo.Size));
}

void TFileHandler::StartLargeWriteBack() noexcept {
    // Only a hint to the system: a failure changes nothing of what is stored or promised.
    if (isOpen_ && !inMemory_)
        for (const auto& [offset, count] : largeWrites_) file_.StartWriteBack(offset, count);
    largeWrites_.clear();
}

void TFileHandler::KeepBeforeImage(std::int32_t count) {
    const std::int32_t position = Seek(0, 1);
    if (position < 0) Fail(kErrWrite);
    // Bytes past the length at the start need no image: the file is cut back to that length.
    const std::int32_t end = undo_->Cut ? std::min(GetFileSize(), undo_->Length) : undo_->Length;
    if (position >= end) return;
    const auto size = static_cast<std::size_t>(std::min(count, end - position));
    std::uint8_t* bytes = nullptr;
    undo_->ImageBytes.Extend(bytes, 0, size);
    const std::int32_t got = Read(bytes, static_cast<std::int32_t>(size));
    if (Seek(position, 0) != position) Fail(kErrWrite);
    const auto kept = static_cast<std::size_t>(std::max(got, 0));
    undo_->ImageBytes.GiveBack(size - kept);
    undo_->Images.push_back({position, std::span<const std::uint8_t>(bytes, kept)});
}

bool TFileHandler::RestoreUndo() noexcept {
    if (!undo_) return true;
    const std::unique_ptr<TWriteUndo> undo = std::move(undo_);
    if (undo->KeepBack) {
        // Nothing reached the file: forgetting the kept writes is the whole undo.
        file_.Seek(undo->Position, platform::TSeekOrigin::Begin);
        return true;
    }
    bool restored = true;
    for (auto it = undo->Images.rbegin(); it != undo->Images.rend(); ++it) {
        try {
            if (Seek(it->Offset, 0) != it->Offset) Fail(kErrWrite);
            Write(it->Bytes.data(), static_cast<std::int32_t>(it->Bytes.size()));
        } catch (...) {
            restored = false;
        }
    }
    try {
        if (GetFileSize() > undo->Length) {
            if (Seek(undo->Length, 0) != undo->Length) Fail(kErrWrite);
            Write(nullptr, 0);
        }
    } catch (...) {
        restored = false;
    }
    return restored;
}

void TFileHandler::KeepWriteBack(const void* buffer, std::int32_t count, std::shared_ptr<const std::uint8_t[]>* shared) {
    TWriteUndo& undo = *undo_;
    if (undo.Position + count > kMaxFileEnd) Fail(kErrWrite);
    TWriteUndo::TKeptWrite kept;
    kept.Offset = static_cast<std::int32_t>(undo.Position);
    if (count == 0) {
        kept.Cut = true;
        undo.Size = undo.Position;
    } else {
        // Bytes handed over stay as they are until the unit ends: holding them is enough.
        if (shared != nullptr) {
            kept.Shared = std::move(*shared);
        } else {
            const auto* bytes = static_cast<const std::uint8_t*>(buffer);
            kept.Own.assign(bytes, bytes + count);
        }
        kept.Count = static_cast<std::size_t>(count);
        undo.Position += count;
        undo.Size = std::max(undo.Size, undo.Position);
    }
    undo.Kept.push_back(std::move(kept));
    if (trace_) TraceLine("Write to file " + fileName_ + " of " + Decimal(count));
}

std::int32_t TFileHandler::ReadKeptBack(void* buffer, std::int32_t count) {
    TWriteUndo& undo = *undo_;
    auto* bytes = static_cast<std::uint8_t*>(buffer);
    const std::int64_t from = undo.Position;
    const auto done = static_cast<std::int32_t>(std::clamp<std::int64_t>(undo.Size - from, 0, count));
    std::memset(bytes, 0, static_cast<std::size_t>(done));
    // The file's own bytes, then each kept write and cut in order over them.
    if (from < undo.Length && done > 0) {
        const auto own = static_cast<std::size_t>(std::min<std::int64_t>(done, undo.Length - from));
        std::size_t got = 0;
        if (file_.ReadAt(from, bytes, own, got).Failed()) Fail(kErrRead);
    }
    const std::int64_t to = from + done;
    for (const TWriteUndo::TKeptWrite& kept : undo.Kept) {
        if (kept.Cut) {
            if (kept.Offset < to) {
                const std::int64_t start = std::max<std::int64_t>(kept.Offset, from);
                std::memset(bytes + (start - from), 0, static_cast<std::size_t>(to - start));
            }
            continue;
        }
        const std::int64_t start = std::max<std::int64_t>(kept.Offset, from);
        const std::int64_t end = std::min(kept.End(), to);
        if (start < end)
            std::memcpy(bytes + (start - from), kept.Bytes() + (start - kept.Offset),
                        static_cast<std::size_t>(end - start));
    }
    undo.Position = to;
    if (done < count && !exclusive_) Fail(kErrRead);
    if (trace_) TraceLine("Read from file " + fileName_ + " of " + Decimal(count));
    return done;
}

void TFileHandler::Write(const void* buffer, std::int32_t count) { WriteBytes(buffer, count, nullptr); }

void TFileHandler::WriteShared(std::shared_ptr<const std::uint8_t[]> bytes, std::int32_t count) {
    const void* buffer = bytes.get();
    WriteBytes(buffer, count, &bytes);
}

void TFileHandler::WriteBytes(const void* buffer, std::int32_t count, std::shared_ptr<const std::uint8_t[]>* shared) {
    if (cacheOnly_) throw TCacheMiss{};
    ++writeCount_;
    if (count < 0 || (inMemory_ && readOnly_)) Fail(kErrWrite);
    if (undo_ && undo_->KeepBack) return KeepWriteBack(buffer, count, shared);
    if (undo_ && count > 0) KeepBeforeImage(count);
    if (undo_ && count == 0) undo_->Cut = true;
    if (!inMemory_) {
        if (file_.Position() + count > kMaxFileEnd) Fail(kErrWrite);
        const TFileStatus status = count == 0 ? file_.Truncate(file_.Position())
                                              : file_.Write(buffer, static_cast<std::size_t>(count));
        if (status.Failed()) Fail(kErrWrite);
    } else {
        TGuard guard(EngineLock());
        auto memoryFile = memoryFile_.lock();
        if (!memoryFile || memoryFile->Position(handle_) + std::int64_t{count} > kMaxFileEnd) Fail(kErrWrite);
        if (memoryFile->Write(handle_, buffer, count) != count) Fail(kErrWrite);
        // A cut of an in-memory file must not be taken for a failed write: check it happened.
        if (count == 0 && (memoryFile->Position(handle_) < 0 || memoryFile->Size() != memoryFile->Position(handle_)))
            Fail(kErrWrite);
    }
    if (trace_) TraceLine("Write to file " + fileName_ + " of " + Decimal(count));
}

void TFileHandler::Flush() {
    if (cacheOnly_) throw TCacheMiss{};
    // Kept writes are made, and forced to the disk, by the rollback journal.
    if (undo_ && undo_->KeepBack) return;
    if (!inMemory_ && isOpen_) {
        const std::uint64_t written = writeCount_;
        if (file_.Flush().Failed()) Fail(kErrWrite);
        forcedWriteCount_ = written;
    }
    if (trace_) TraceLine("Flush to disk for file " + fileName_);
}

void TFileHandler::FlushTogether(std::span<TFileHandler* const> handlers) {
    std::unique_ptr<TBackgroundFlush> flush = CollectFlush(handlers);
    flush->Results = platform::FlushTogether(flush->Files);
    EndFlush(*flush);
}

std::unique_ptr<TBackgroundFlush> TFileHandler::CollectFlush(std::span<TFileHandler* const> handlers) {
    auto flush = std::make_unique<TBackgroundFlush>();
    for (TFileHandler* handler : handlers) {
        if (handler == nullptr) continue;
        if (handler->cacheOnly_) throw TCacheMiss{};
        if (handler->undo_ && handler->undo_->KeepBack) continue;
        if (handler->inMemory_ || !handler->isOpen_) {
            if (handler->trace_) handler->TraceLine("Flush to disk for file " + handler->fileName_);
            continue;
        }
        flush->Forced.push_back(handler);
        flush->Files.push_back(&handler->file_);
        flush->Written.push_back(handler->writeCount_);
    }
    return flush;
}

void TFileHandler::EndFlush(TBackgroundFlush& flush) {
    for (std::size_t n = 0; n < flush.Forced.size(); ++n) {
        if (flush.Results[n].Failed()) flush.Forced[n]->Fail(kErrWrite);
        flush.Forced[n]->forcedWriteCount_ = flush.Written[n];
        if (flush.Forced[n]->trace_) flush.Forced[n]->TraceLine("Flush to disk for file " + flush.Forced[n]->fileName_);
    }
}

std::unique_ptr<TBackgroundFlush> TFileHandler::StartFlushTogether(std::span<TFileHandler* const> handlers) {
    std::unique_ptr<TBackgroundFlush> flush = CollectFlush(handlers);
    if (!flush->Files.empty() && !platform::FileFaultsActive()) {
        try {
            TBackgroundFlush* running = flush.get();
            flush->Thread = std::thread([running] { running->Results = platform::FlushTogether(running->Files); });
            return flush;
        } catch (const std::system_error&) {
        }
    }
    flush->Results = platform::FlushTogether(flush->Files);
    EndFlush(*flush);
    return nullptr;
}

void TFileHandler::FinishFlushTogether(std::unique_ptr<TBackgroundFlush>& flush) {
    if (!flush) return;
    const std::unique_ptr<TBackgroundFlush> finished = std::move(flush);
    if (finished->Thread.joinable()) finished->Thread.join();
    EndFlush(*finished);
}

std::int32_t TFileHandler::Seek(std::int32_t offset, std::uint16_t origin) {
    std::int32_t result = 0;
    if (undo_ && undo_->KeepBack) {
        TWriteUndo& undo = *undo_;
        const std::int64_t base = origin == 1 ? undo.Position : origin == 2 ? undo.Size : 0;
        const std::int64_t position = base + offset;
        if (position < 0 || position > std::numeric_limits<std::int32_t>::max()) {
            result = -1;
        } else {
            undo.Position = position;
            result = static_cast<std::int32_t>(position);
        }
    } else if (!inMemory_) {
        const platform::TSeekOrigin from = origin == 1   ? platform::TSeekOrigin::Current
                                           : origin == 2 ? platform::TSeekOrigin::End
                                                         : platform::TSeekOrigin::Begin;
        const std::int64_t before = file_.Position();
        std::int64_t position = -1;
        if (file_.Seek(offset, from, &position).Failed()) {
            result = -1;
        } else if (position > std::numeric_limits<std::int32_t>::max()) {
            file_.Seek(before, platform::TSeekOrigin::Begin);
            result = -1;
        } else {
            result = static_cast<std::int32_t>(position);
        }
    } else {
        TGuard guard(EngineLock());
        if (auto memoryFile = memoryFile_.lock()) result = memoryFile->Seek(handle_, offset, origin);
    }
    if (trace_) TraceLine("Seek in file " + fileName_ + " from " + Decimal(origin) + " to position " + Decimal(offset));
    return result;
}

std::int32_t TFileHandler::GetFileSize() {
    if (cacheOnly_) throw TCacheMiss{};
    if (undo_ && undo_->KeepBack) return static_cast<std::int32_t>(undo_->Size);
    if (!inMemory_) {
        std::int64_t size = 0;
        if (file_.Size(size).Failed() || size > std::numeric_limits<std::int32_t>::max()) Fail(kErrRead);
        return static_cast<std::int32_t>(size);
    }
    TGuard guard(EngineLock());
    auto memoryFile = memoryFile_.lock();
    if (!memoryFile) Fail(kErrRead);
    return memoryFile->Size();
}

void TFileHandler::DeleteFile() {
    CheckClosed();
    if (!inMemory_) {
        if (platform::DeleteFile(fileName_).Failed()) Fail(kErrDelete);
    } else {
        TFileSession& session = GetEngineSession();
        bool deleted = false;
        {
            TGuard guard(EngineLock());
            deleted = session.MemoryFiles().DeleteFile(fileName_);
        }
        if (!deleted) Fail(kErrDelete);
    }
    if (trace_) TraceLine("Deletion of file " + fileName_);
}

void TFileHandler::RenameFile(const std::string& newName) {
    CheckClosed();
    std::string fullName = MakeFileName(newName);
    if (!inMemory_) {
        if (platform::RenameFile(fileName_, fullName).Failed()) Fail(kErrUnknownOSError);
    } else {
        TFileSession& session = GetEngineSession();
        bool renamed = false;
        {
            TGuard guard(EngineLock());
            renamed = session.MemoryFiles().RenameFile(fileName_, fullName);
        }
        if (!renamed) Fail(kErrUnknownOSError);
    }
    std::string oldName = std::move(fileName_);
    fileName_ = std::move(fullName);
    if (trace_) TraceLine("Rename of file " + oldName + " to " + fileName_);
}

void TFileHandler::RenameOpenFile(const std::string& fullName) {
    if (inMemory_ || !isOpen_) {
        if (isOpen_) Fail(kErrFileInUse);
        if (!inMemory_) {
            if (platform::RenameFile(fileName_, fullName).Failed()) Fail(kErrUnknownOSError);
        } else {
            TFileSession& session = GetEngineSession();
            bool renamed = false;
            {
                TGuard guard(EngineLock());
                renamed = session.MemoryFiles().RenameFile(fileName_, fullName);
            }
            if (!renamed) Fail(kErrUnknownOSError);
        }
        fileName_ = fullName;
        return;
    }
    if (platform::RenameOpenFile(file_, fullName).Failed()) Fail(kErrUnknownOSError);
    if (trace_) TraceLine("Rename of open file " + fileName_ + " to " + fullName);
}

void TFileHandler::CopyFile(const std::string& destName) {
    CheckClosed();
    const std::string dest = MakeFileName(destName);
    if (!inMemory_) {
        if (TFileStatus status = CopyOSFile(fileName_, dest); status.Failed()) Fail(MapOSError(status));
    } else {
        TFileSession& session = GetEngineSession();
        std::int32_t result = 0;
        {
            TGuard guard(EngineLock());
            result = session.MemoryFiles().CopyFile(fileName_, dest);
        }
        if (result < 0) Fail(static_cast<std::uint16_t>(-result));
    }
    if (trace_) TraceLine("Copy of file " + fileName_ + " to " + dest);
}

bool TFileHandler::Exists() {
    bool exists = false;
    if (!inMemory_) {
        exists = platform::FileExists(fileName_);
    } else {
        TFileSession& session = GetEngineSession();
        TGuard guard(EngineLock());
        exists = session.MemoryFiles().FileExists(fileName_);
    }
    if (trace_) TraceLine("File exists test for file " + fileName_);
    return exists;
}

bool TFileHandler::LockRegion(std::int32_t offset, std::int32_t length, bool lock) {
    bool result = true;
    if (exclusive_) {
        // An exclusively opened file has no other user to exclude.
    } else if (!inMemory_) {
        result = (lock ? file_.Lock(offset, length) : file_.Unlock(offset, length)).Ok();
    } else {
        TGuard guard(EngineLock());
        if (auto memoryFile = memoryFile_.lock())
            result = lock ? memoryFile->LockRange(handle_, offset, length)
                          : memoryFile->UnlockRange(handle_, offset, length);
    }
    if (trace_) TraceLine(std::string(lock ? "Lock in file " : "Unlock in file ") + fileName_ + " from position " +
              Decimal(offset) + " for " + Decimal(length));
    return result;
}

bool TFileHandler::UnlockByteRun(std::int32_t offset, std::int32_t count) {
    if (count <= 1 || inMemory_ || exclusive_) {
        bool result = true;
        for (std::int32_t i = 0; i < count; ++i) result = LockRegion(offset + i, 1, false) && result;
        return result;
    }
    const bool result = file_.UnlockRun(offset, count).Ok();
    if (trace_) TraceLine("Unlock in file " + fileName_ + " from position " + Decimal(offset) + " for " + Decimal(count));
    return result;
}

void TFileHandler::TraceLine(const std::string& line) noexcept {
    if (!trace_) return;
    // A failure of the trace file must not replace the details of the session's last error.
    TFileSession* session = CurrentFileSession();
    TLastError saved;
    if (session != nullptr) saved = session->LastError();
    try {
        if (!traceFile_) {
            traceFile_ = std::make_unique<TFileHandler>();
            traceFile_->SetFileName(kTraceFileName);
        }
        if (!traceFile_->IsOpen()) {
            if (!traceFile_->Exists()) {
                traceFile_->SetExclusive(true);
                traceFile_->CreateFile();
                traceFile_->Close();
                traceFile_->SetExclusive(false);
            }
            traceFile_->Open();
        }
        const std::string text = line + "\r\n";
        traceFile_->Seek(0, 2);
        traceFile_->Write(text.data(), static_cast<std::int32_t>(text.size()));
    } catch (...) {
        // The trace is a diagnostic aid: a trace file that cannot be written never stops the
        // engine's own work.
        if (traceFile_ && !traceFile_->IsOpen()) traceFile_->exclusive_ = false;
    }
    if (session != nullptr && CurrentFileSession() == session) session->LastError() = std::move(saved);
}

}  // namespace engine
