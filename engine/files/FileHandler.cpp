/*
 * Reads, writes, locks and flushes one table file through one interface, whether it lies on disk
 * or in the session's memory files. A handler is configured while closed, then opened or created,
 * used at a current position and closed; failures are raised through Fail with the file's name.
 * BeginUndo starts a unit: on an open disk file, writes are queued until WriteKeptBack makes them,
 * and reads, seeks and lengths answer as if they had been made. Other files are written directly,
 * with old bytes saved for RestoreUndo. A write counter ties cached lengths and flushes to the
 * writes they cover.
 */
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
#include "engine/files/WriteUndo.h"
#include "platform/core/files/FileSystem.h"

namespace engine {

using platform::TFileAccess;
using platform::TFileErrorKind;
using platform::TFileShare;
using platform::TFileStatus;

namespace {

using TGuard = std::lock_guard<std::recursive_mutex>;

// Holds the replaceable wait routine. The static is built on first use and returned by reference,
// so SetWaitHandler assigns to the same object that Wait calls.
std::function<void(unsigned)>& WaitHandler() {
    static std::function<void(unsigned)> handler;
    return handler;
}

std::string Decimal(std::int64_t value) { return std::to_string(value); }

}  // namespace

// ---- free routines ----

TFileStatus OpenOSFile(const std::string& name, int mode, platform::TWinFile& file) {
    // The low two bits of the mode choose the access and the next four above bit 4 the sharing.
    // Mode 0x42 gives ReadWrite (low bits 2) with DenyNone (0x42 >> 4 is 4), while 0x20 gives Read
    // held exclusively.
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

// An installed handler replaces the platform's wait altogether, so it decides how long the pause
// really is. Setting an empty function brings the platform's wait back.
void Wait(unsigned milliseconds) {
    if (const auto& handler = WaitHandler())
        handler(milliseconds);
    else
        platform::Wait(milliseconds);
}

void SetWaitHandler(std::function<void(unsigned)> handler) { WaitHandler() = std::move(handler); }

// ---- TFileHandler ----

namespace {
// A handler keeps the memory of its last unit (TFileHandler::EndUndo) up to this much.
constexpr std::size_t kKeptUndoBytes = 16u << 20;
}  // namespace


TFileHandler::TFileHandler() = default;

// The qualified call names this class's own Close, since parts of a derived class are already gone
// here. ReleaseHead runs again for a handler that was not open, or whose Close threw; a second
// call finds head_ null and unmaps nothing.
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

// Callers rely on this not returning: Read, for one, uses the memory file straight after a Fail
// for a null one.
void TFileHandler::Fail(std::uint16_t code) const { RaiseEngineError(code, fileName_); }

void TFileHandler::CheckClosed() const {
    if (isOpen_) Fail(kErrFileInUse);
}

// SetFileName, RenameFile and CopyFile pass their names through here before using them;
// RenameOpenFile takes its name as already complete.
std::string TFileHandler::MakeFileName(const std::string& name) const { return name; }

// Setting the value already held is allowed on an open handler; a change is not. Here a change
// would make Close release the wrong kind of file, as it picks the branch by inMemory_.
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
    // The names are compared after MakeFileName, so giving an open handler the name it already has
    // passes without an error.
    std::string fullName = MakeFileName(name);
    if (fullName == fileName_) return;
    CheckClosed();
    fileName_ = std::move(fullName);
}

std::int32_t TFileHandler::Handle() const noexcept { return inMemory_ ? handle_ : file_.Descriptor(); }

// memoryFile_ does not own the file, so it can expire while isOpen_ is still true. That is why the
// in-memory paths lock it again at each use.
bool TFileHandler::HasMemoryFile() const noexcept {
    TGuard guard(EngineLock());
    return !memoryFile_.expired();
}

// Opening an open handler does nothing. Otherwise isOpen_ is set last, so a failure on the way
// leaves the handler closed.
void TFileHandler::Open() {
    if (isOpen_) return;
    readOnlyFile_ = false;
    if (!inMemory_) {
        if (!platform::FileExists(fileName_)) Fail(kErrInvalidPath);
        bool readOnlyAttribute = false;
        if (TFileStatus status = platform::GetReadOnlyAttribute(fileName_, readOnlyAttribute); status.Failed())
            Fail(MapOSError(status));
        // The attribute is looked at before the mode is chosen, so a write-protected file is
        // opened for reading instead of being refused for read-write access. readOnlyFile_ records
        // that the file, not the caller, asked for it.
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
            // The lock covers only the call on the shared set of memory files; Fail runs after it
            // is released.
            TGuard guard(EngineLock());
            result = session.MemoryFiles().OpenFile(fileName_, memoryFile, exclusive_);
        }
        // One number carries both outcomes: a negative result is an error code with its sign
        // turned, so -n raises error n, and any other value is the handle.
        if (result < 0) Fail(static_cast<std::uint16_t>(-result));
        memoryFile_ = memoryFile;
        handle_ = result;
    }
    isOpen_ = true;
    if (trace_) TraceLine("Open of file " + fileName_);
}

// Needs a closed handler set to exclusive, and leaves it open on the new file, so no Open has to
// follow.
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

// Drops what was cached about the open file. headLength_ must still hold the mapped length when
// munmap is called, and clearing headRefused_ lets the next file opened try a mapping again.
// Clearing readLength_.Checked keeps an old length from being applied to another file.
void TFileHandler::ReleaseHead() noexcept {
    if (head_ != nullptr) ::munmap(const_cast<unsigned char*>(head_), headLength_);
    head_ = nullptr;
    headLength_ = 0;
    headRefused_ = false;
    whole_.Release();
    imagePageReads_.clear();
    readLength_.Checked = false;
}

// Null means that the caller has to use ordinary reads; it is not an error. The pointer must not
// be used after Close, which releases the mapping through ReleaseHead.
const std::uint8_t* TFileHandler::MapForImages(std::int64_t length) noexcept {
    if (inMemory_ || trace_ || !isOpen_ || length <= 0) return nullptr;
    // Only the part within the file's length is ever touched.
    return whole_.Cover(file_.Descriptor(), length) ? whole_.Bytes() : nullptr;
}

// Starts a span in which MappedBytes may answer. Dropping the checked length makes the first read
// of the span ask the system again. Spans do not nest, because a single flag is kept: the first
// EndMappedReads ends them all.
void TFileHandler::BeginMappedReads() noexcept {
    mappedReads_ = true;
    readLength_.Checked = false;
}

void TFileHandler::EndMappedReads() noexcept {
    mappedReads_ = false;
    readLength_.Checked = false;
}

// Returns a pointer into the mapping, or null when the ordinary read must be used, be it for the
// handler's state or for a range not wholly inside the file.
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
        // An empty file cannot be mapped, so Cover is skipped for it; its length of 0 then makes
        // the range check below refuse any count.
        if (file_.Size(length).Failed() || (length > 0 && !whole_.Cover(file_.Descriptor(), length))) return nullptr;
        readLength_.Checked = true;
        readLength_.Length = length;
        readLength_.Writes = writeCount_;
    }
    // Once the offset is known not to exceed the length, the subtraction cannot go negative, and
    // no sum can overflow. With a length of 8192 and an offset of 8000, a count of 192 passes and
    // 193 is left to the ordinary read.
    if (offset > readLength_.Length || count > readLength_.Length - offset) return nullptr;
    return whole_.Bytes() + offset;
}

// The mapped path leaves the file position where it was, the other path moves it. Callers must
// therefore seek before any later Read or Write that depends on the position.
std::int32_t TFileHandler::ReadAt(std::int32_t offset, void* buffer, std::int32_t count) {
    if (const std::uint8_t* mapped = MappedBytes(offset, count)) {
        std::memcpy(buffer, mapped, static_cast<std::size_t>(count));
        return count;
    }
    Seek(offset, 0);
    return Read(buffer, count);
}

// Copies bytes from a mapping of the file's first page, made on the first call and kept until
// ReleaseHead. False asks the caller to read the ordinary way and leaves the buffer untouched.
bool TFileHandler::MapAndPeekHead(std::int32_t offset, void* buffer, std::int32_t count) noexcept {
    if (inMemory_ || trace_ || !isOpen_ || headRefused_ || offset < 0 || count < 0) return false;
    if (head_ == nullptr) {
        const int fd = file_.Descriptor();
        const long page = ::sysconf(_SC_PAGESIZE);
        struct stat st {};
        // A page wholly beyond the end of the file cannot be read through a mapping: an empty
        // file is read the ordinary way.
        if (fd < 0 || page <= 0 || ::fstat(fd, &st) != 0 || st.st_size <= 0) return false;
        // MAP_SHARED lets later writes to the file show through the kept mapping. A whole page is
        // mapped even for a shorter file, and the bytes past its end read as zero, so success does
        // not prove that the file holds that many bytes.
        void* mapped = ::mmap(nullptr, static_cast<std::size_t>(page), PROT_READ, MAP_SHARED, fd, 0);
        if (mapped == MAP_FAILED) {
            // Stops each later call from trying again. An empty file above does not set this, so a
            // mapping is tried once the file has grown.
            headRefused_ = true;
            return false;
        }
        head_ = static_cast<const unsigned char*>(mapped);
        headLength_ = static_cast<std::size_t>(page);
    }
    // Both values are known not to be negative, so the casts keep them. With a page of 4096 bytes,
    // 6 bytes at offset 4090 are copied and 7 are refused.
    if (static_cast<std::size_t>(offset) + static_cast<std::size_t>(count) > headLength_) return false;
    std::memcpy(buffer, head_ + offset, static_cast<std::size_t>(count));
    return true;
}

// May be called on a closed handler: it then releases nothing more and writes no trace line.
// Mappings and the known length go first, as they describe the file about to be let go.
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
    // A try meant to be answered from the caches alone ends here, before the position or the file
    // is touched.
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
    // Only an exclusive handler may get fewer bytes than it asked for. With 60 bytes left and 100
    // asked for, it returns 60, while a shared handler raises kErrRead, the position having
    // already moved.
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
    // During a unit the head on disk may not reflect the handler's own writes, so it is not used
    // to vouch for a length.
    const bool peeked = !undo_ && PeekHead(0, head, sizeof head);
    if (peeked && knownLength_.Known && knownLength_.Writes == writeCount_ &&
        std::memcmp(head, knownLength_.Head, sizeof head) == 0)
        return knownLength_.Length;
    // The head was copied before the length is asked for. If another process changes the file
    // between the two, the older counter is stored, the next comparison fails, and the length is
    // asked for again.
    const std::int32_t length = GetFileSize();
    knownLength_.Known = peeked;
    knownLength_.Length = length;
    knownLength_.Writes = writeCount_;
    std::memcpy(knownLength_.Head, head, sizeof head);
    return length;
}

// Records a length that the unit's own bookkeeping already gives, sparing the next BeginUndo a
// system call. If the head cannot be peeked, Known stays false and the system is asked after all.
void TFileHandler::KnowLength(std::int32_t length) noexcept {
    knownLength_.Known = PeekHead(0, knownLength_.Head, sizeof knownLength_.Head);
    knownLength_.Length = length;
    knownLength_.Writes = writeCount_;
}

void TFileHandler::BeginUndo() {
    std::unique_ptr<TWriteUndo> undo = spareUndo_ ? std::move(spareUndo_) : std::make_unique<TWriteUndo>();
    // Must come before undo_ is set: with a unit active, LengthForUndo would not use its known
    // length, and GetFileSize could answer from the unit itself.
    undo->Length = LengthForUndo();
    if (!inMemory_ && isOpen_) {
        // From here Position and Size stand for the file's position and length, and Seek, Read and
        // Write work on them without moving the real file. In-memory files skip this and are
        // written directly, each write saving the old bytes first.
        undo->KeepBack = true;
        undo->Position = file_.Position();
        undo->Size = undo->Length;
    }
    undo_ = std::move(undo);
}

// Does not make kept writes: WriteKeptBack must have run before, or they are given up. After it,
// KeepBack is false and only the unit's lists and images are let go.
void TFileHandler::EndUndo() noexcept {
    // Kept writes that were never made leave the file at its length when recording began.
    if (undo_ && undo_->KeepBack) {
        file_.Seek(undo_->Position, platform::TSeekOrigin::Begin);
        KnowLength(undo_->Length);
    }
    // The memory of the unit's lists and images stays with the handler for its next unit: a unit
    // that rewrites most of a table (a search marking nearly every entry) uses megabytes of it,
    // which, handed back, the system would take back and give anew at the next such unit, at a
    // fault per 4 KB.
    if (undo_) {
        // Held is compared after Reuse, against 16 << 20 = 16777216 bytes. A unit holding more is
        // not moved to spareUndo_ and is freed by the reset below, which finds nothing to free in
        // the other case.
        undo_->Reuse();
        if (undo_->Held() <= kKeptUndoBytes) spareUndo_ = std::move(undo_);
    }
    undo_.reset();
}

bool TFileHandler::KeepingWritesBack() const noexcept { return undo_ && undo_->KeepBack; }
bool TFileHandler::HasKeptWrites() const noexcept { return undo_ && undo_->KeepBack && !undo_->Kept.empty(); }
// Returns 0 when no unit is active, which looks the same as a unit begun on an empty file.
std::int32_t TFileHandler::LengthBeforeUndo() const noexcept { return undo_ ? undo_->Length : 0; }

// Makes the queued writes and cuts on the real file and ends the keeping back. Later writes of the
// same unit go directly to the file, with KeepBeforeImage saving what they replace.
void TFileHandler::WriteKeptBack() {
    if (!KeepingWritesBack()) return;
    TWriteUndo& undo = *undo_;
    // Checked while the file is still untouched: without images taken beforehand, a failure
    // half-way through the writes could not be rolled back.
    if (!undo.ImagesTaken && !undo.Kept.empty()) Fail(kErrWrite);
    // From here on the file is written: a failure part-way leaves it for RestoreUndo, which
    // writes back the images taken above and cuts to the length at the start.
    undo.KeepBack = false;
    std::vector<const TWriteUndo::TKeptWrite*> order;
    order.reserve(undo.Kept.size());
    // The writes that touch the change counter go first when no other write or cut reaches the
    // bytes they cover: then the order of overlapping writes is kept.
    std::int64_t counterEnd = 0;
    // Finds how far the writes reach that touch bytes 0 to 3. With writes of 4 bytes at 0 and 50
    // bytes at 100, counterEnd is 4 and the first can go ahead. With 512 bytes at 0 and another
    // write at 300, the two overlap and the recorded order stays.
    for (const TWriteUndo::TKeptWrite& kept : undo.Kept)
        if (!kept.Cut && kept.Offset < 4 && kept.End() > 0) counterEnd = std::max(counterEnd, kept.End());
    bool counterFirst = counterEnd > 0;
    for (const TWriteUndo::TKeptWrite& kept : undo.Kept) {
        const bool touchesCounter = !kept.Cut && kept.Offset < 4 && kept.End() > 0;
        // A cut counts here too: one below counterEnd would remove bytes that a counter write
        // moved ahead of it had just stored.
        if (!touchesCounter && kept.Offset < counterEnd) counterFirst = false;
    }
    if (counterFirst)
        for (const TWriteUndo::TKeptWrite& kept : undo.Kept)
            if (!kept.Cut && kept.Offset < 4 && kept.End() > 0) order.push_back(&kept);
    // The condition is the opposite of the one above, so each write enters the list once. When the
    // counter does not go first, this loop takes them all in recorded order.
    for (const TWriteUndo::TKeptWrite& kept : undo.Kept)
        if (!counterFirst || kept.Cut || kept.Offset >= 4 || kept.End() <= 0) order.push_back(&kept);
    largeWrites_.clear();
    // The list points into undo.Kept, which must not change until the loop is done; it is cleared
    // only after the last write succeeded.
    for (const TWriteUndo::TKeptWrite* kept : order) {
        const TFileStatus status = kept->Cut ? file_.Truncate(kept->Offset)
                                             : file_.WriteAt(kept->Offset, kept->Bytes(), kept->Count);
        if (status.Failed()) Fail(kErrWrite);
        if (!kept->Cut && kept->Count >= kStartWriteBackBytes)
            largeWrites_.emplace_back(kept->Offset, static_cast<std::int64_t>(kept->Count));
        if (trace_) TraceLine("Write to file " + fileName_ + " of " + Decimal(static_cast<std::int64_t>(kept->Count)));
    }
    undo.Kept.clear();
    // Seeks made during the unit moved only undo.Position, so the real file is now brought to the
    // position callers believe it has.
    file_.Seek(undo.Position, platform::TSeekOrigin::Begin);
    // The kept writes and cuts give the length exactly.
    KnowLength(static_cast<std::int32_t>(undo.Size));
}

// Works on the ranges noted by the last WriteKeptBack and forgets them, so a second call does
// nothing.
void TFileHandler::StartLargeWriteBack() noexcept {
    // Only a hint to the system: a failure changes nothing of what is stored or promised.
    if (isOpen_ && !inMemory_)
        for (const auto& [offset, count] : largeWrites_) file_.StartWriteBack(offset, count);
    largeWrites_.clear();
}

// Saves the bytes that a direct write is about to replace. WriteBytes calls it before touching the
// file, so if the image cannot be read, the exception stops the write as well.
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
    // Reading the image moved the position past it; the coming write has to start at the old
    // place.
    if (Seek(position, 0) != position) Fail(kErrWrite);
    const auto kept = static_cast<std::size_t>(std::max(got, 0));
    undo_->ImageBytes.GiveBack(size - kept);
    // The span points into ImageBytes, so that memory must stay in place until the unit is
    // restored or ended.
    undo_->Images.push_back({position, std::span<const std::uint8_t>(bytes, kept)});
}

// Returns false if any step failed, but still tries the remaining ones, so as much as possible is
// put back.
bool TFileHandler::RestoreUndo() noexcept {
    if (!undo_) return true;
    // undo_ is emptied first so that the writes below go straight to the file and are not recorded
    // as part of the unit. An EndUndo that follows finds nothing to do.
    const std::unique_ptr<TWriteUndo> undo = std::move(undo_);
    if (undo->KeepBack) {
        // Nothing reached the file: forgetting the kept writes is the whole undo.
        file_.Seek(undo->Position, platform::TSeekOrigin::Begin);
        return true;
    }
    bool restored = true;
    // The newest image goes back first, so that the oldest wins where writes overlapped. If a byte
    // A was overwritten by B and then C, the images are A and B; B is restored first, then A.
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
            // A write of no bytes cuts the file at the current position, here the length it had
            // when the unit began.
            Write(nullptr, 0);
        }
    } catch (...) {
        restored = false;
    }
    return restored;
}

void TFileHandler::KeepWriteBack(const void* buffer, std::int32_t count, std::shared_ptr<const std::uint8_t[]>* shared) {
    TWriteUndo& undo = *undo_;
    // Checked before anything is queued, so a refused write leaves the unit's position, size and
    // list as they were.
    if (undo.Position + count > kMaxFileEnd) Fail(kErrWrite);
    TWriteUndo::TKeptWrite kept;
    kept.Offset = static_cast<std::int32_t>(undo.Position);
    if (count == 0) {
        kept.Cut = true;
        // A cut sets the length to the current position, whichever way that changes it. A write
        // can only raise it: 50 bytes at 980 in a file of 1000 make both the position and the size
        // 1030.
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

// Builds what the file would hold had the queue been written. With 1000 bytes on disk and 50 kept
// at 980, a read of 100 at 950 finds 80 available: 50 come from the file, then the kept bytes go
// over buffer positions 30 to 79.
std::int32_t TFileHandler::ReadKeptBack(void* buffer, std::int32_t count) {
    TWriteUndo& undo = *undo_;
    auto* bytes = static_cast<std::uint8_t*>(buffer);
    const std::int64_t from = undo.Position;
    // The clamp gives 0 when the position lies past the end, instead of a negative count.
    const auto done = static_cast<std::int32_t>(std::clamp<std::int64_t>(undo.Size - from, 0, count));
    // Bytes that neither the file nor a kept write supplies must read as zero, such as the gap
    // left by seeking past the end before writing.
    std::memset(bytes, 0, static_cast<std::size_t>(done));
    // The file's own bytes, then each kept write and cut in order over them.
    if (from < undo.Length && done > 0) {
        const auto own = static_cast<std::size_t>(std::min<std::int64_t>(done, undo.Length - from));
        std::size_t got = 0;
        if (file_.ReadAt(from, bytes, own, got).Failed()) Fail(kErrRead);
    }
    const std::int64_t to = from + done;
    for (const TWriteUndo::TKeptWrite& kept : undo.Kept) {
        // A cut wipes everything from its offset on, and later writes fill in again. After a cut
        // at 600 and a write at 700, bytes 600 to 699 read as zero and not as what the disk still
        // holds.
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

// Passes the owner along so that KeepWriteBack can take it over instead of copying the bytes,
// which must then not be changed until the unit ends. In a direct write the owner is released on
// return.
void TFileHandler::WriteShared(std::shared_ptr<const std::uint8_t[]> bytes, std::int32_t count) {
    const void* buffer = bytes.get();
    WriteBytes(buffer, count, &bytes);
}

void TFileHandler::WriteBytes(const void* buffer, std::int32_t count, std::shared_ptr<const std::uint8_t[]>* shared) {
    if (cacheOnly_) throw TCacheMiss{};
    // Counted before the checks, so even a failed write, which may have changed part of the file,
    // makes the cached lengths stale and leaves the file counted as not fully forced.
    ++writeCount_;
    if (count < 0 || (inMemory_ && readOnly_)) Fail(kErrWrite);
    // A count of 0 means a cut at the current position in all the branches from here on.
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
        // The count is taken before the flush and stored only on success, so forcedWriteCount_
        // never claims a write that the flush did not cover.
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

// Picks the open disk files out of the list. Forced, Files and Written run in parallel, one index
// per handler, and Results is later read by the same index. In-memory and closed handlers only get
// their trace line, and those keeping writes back are passed over.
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
        // Noted now, because a write made while a background flush is running may not be covered
        // by it.
        flush->Written.push_back(handler->writeCount_);
    }
    return flush;
}

void TFileHandler::EndFlush(TBackgroundFlush& flush) {
    for (std::size_t n = 0; n < flush.Forced.size(); ++n) {
        // The first failure raises and leaves the handlers after it with their older count, so
        // their files still pass for not forced.
        if (flush.Results[n].Failed()) flush.Forced[n]->Fail(kErrWrite);
        flush.Forced[n]->forcedWriteCount_ = flush.Written[n];
        if (flush.Forced[n]->trace_) flush.Forced[n]->TraceLine("Flush to disk for file " + flush.Forced[n]->fileName_);
    }
}

// A returned object must be handed to FinishFlushTogether, and the handlers must stay alive and
// open until then, for the thread works on their files. Null means the flush is already finished,
// with failures raised from this call.
std::unique_ptr<TBackgroundFlush> TFileHandler::StartFlushTogether(std::span<TFileHandler* const> handlers) {
    std::unique_ptr<TBackgroundFlush> flush = CollectFlush(handlers);
    if (!flush->Files.empty() && !platform::FileFaultsActive()) {
        try {
            // The thread gets the plain pointer: the object stays at its place on the heap while
            // the caller moves the unique_ptr about.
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
    // Taken over first, so the caller's pointer is null even if EndFlush raises, and a second call
    // does nothing.
    const std::unique_ptr<TBackgroundFlush> finished = std::move(flush);
    if (finished->Thread.joinable()) finished->Thread.join();
    EndFlush(*finished);
}

// Origin 1 counts from the current position, 2 from the end, and any other value from the start.
// On disk files a result of -1 means the target was refused, which callers compare for.
std::int32_t TFileHandler::Seek(std::int32_t offset, std::uint16_t origin) {
    std::int32_t result = 0;
    if (undo_ && undo_->KeepBack) {
        TWriteUndo& undo = *undo_;
        const std::int64_t base = origin == 1 ? undo.Position : origin == 2 ? undo.Size : 0;
        const std::int64_t position = base + offset;
        // The sum is made in 64 bits, so it cannot wrap. From 2147483000 an offset of 1000 gives
        // 2147484000, above the limit of 2147483647, and the position stays as it was.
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
            // The system has already moved the file to a position that 32 bits cannot return, so
            // the old one is restored before reporting -1.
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
    // While writes are kept back the length on disk is out of date; Size includes the queued
    // writes and cuts.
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

// Only a closed handler can be renamed this way. fileName_ changes after the rename succeeded, so
// a failure leaves the handler on the old name.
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
        // An open in-memory file cannot be renamed; a closed handler of either kind is renamed by
        // name below.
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

// Reports a refused lock through its result instead of raising, so the caller can try again or
// give up.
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
    // Single bytes, in-memory files and exclusive handlers go through LockRegion byte by byte; a
    // longer run in a shared disk file is released in one call. A count of 0 or less returns true.
    if (count <= 1 || inMemory_ || exclusive_) {
        bool result = true;
        // LockRegion stands before the && so that it is called for each byte, even after one has
        // failed.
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
                // CreateFile insists on exclusive use, and SetExclusive on a closed handler. So
                // the trace file is created, closed, and only then opened again as shared.
                traceFile_->SetExclusive(true);
                traceFile_->CreateFile();
                traceFile_->Close();
                traceFile_->SetExclusive(false);
            }
            traceFile_->Open();
        }
        const std::string text = line + "\r\n";
        // Moves to the end before each line, so lines that others appended meanwhile are not
        // overwritten.
        traceFile_->Seek(0, 2);
        traceFile_->Write(text.data(), static_cast<std::int32_t>(text.size()));
    } catch (...) {
        // The trace is a diagnostic aid: a trace file that cannot be written never stops the
        // engine's own work.
        if (traceFile_ && !traceFile_->IsOpen()) traceFile_->exclusive_ = false;
    }
    // The session is compared again before the error is put back, so nothing is written through
    // the pointer if the current session has changed.
    if (session != nullptr && CurrentFileSession() == session) session->LastError() = std::move(saved);
}

}  // namespace engine
