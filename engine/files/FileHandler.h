#pragma once
// TFileHandler: the base of the engine's data, index and blob files. One handler names, creates,
// opens, closes, reads, writes, seeks, flushes, deletes, renames and copies one file, and offers
// the byte-range lock with which the engine co-ordinates several processes.
//
// The file is either a disk file, reached through the platform file layer (Windows share modes
// and locks), or an in-memory file of the current file session (MemoryFile.h, FileSession.h).
// Both paths behave alike towards the caller. Every failure raises EStrataEngineError through
// RaiseEngineError with the handler's FileName as the file detail; a failed Open or CreateFile
// leaves the handler closed, and a failed delete, rename or copy changes nothing.
//
// Settings (name, in-memory, exclusive, read-only) change only while the handler is closed;
// delete, rename and copy work only on a closed handler and leave it closed.
//
// Descendants override MakeFileName (their extension) and Open, Close and CreateFile (calling the
// inherited one, then reading, releasing or writing their headers). The destructor closes an open
// handler through TFileHandler::Close only, so a descendant whose Close must do more calls it from
// its own destructor.
//
// Positions and counts are 32-bit: no write may end past kMaxFileEnd, where the lock ranges of
// the index and blob files begin.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/core/files/FileMapping.h"
#include "platform/core/files/WinFile.h"

namespace engine {

class TMemoryFile;
class TFileHandler;

// The files of a FlushTogether, the write counts they are forced up to, and their statuses; the
// thread that forces them when it runs beside its caller (TFileHandler::StartFlushTogether).
class TBackgroundFlush {
public:
    std::vector<TFileHandler*> Forced;
    std::vector<platform::TWinFile*> Files;
    std::vector<std::uint64_t> Written;
    std::vector<platform::TFileStatus> Results;
    std::thread Thread;  // not joinable when the flush was made on the caller's thread

    // A flush dropped unfinished (its owner gone on an error) still ends before its files may.
    ~TBackgroundFlush() {
        if (Thread.joinable()) Thread.join();
    }
};

// Modes of OpenOSFile: the low two bits give the access (0 read, 1 write, 2 read and write), bits
// 4 to 7 the sharing (4 shares everything; every other value shares nothing here).
inline constexpr int kOpenReadExclusive = 0x10;
inline constexpr int kOpenReadWriteExclusive = 0x12;
inline constexpr int kOpenReadShared = 0x40;
inline constexpr int kOpenReadWriteShared = 0x42;

// No write may end beyond this position.
inline constexpr std::int64_t kMaxFileEnd = 0x7FFF0000;
// A unit's before-images read the bytes of a page of the file until this many units read them;
// from then on they take them from a mapping of the file (TFileHandler::KeptBackImages). An
// edited entry's word lists are rewritten two or three times at most in a row and stay read; a
// stream of small changes spread over thousands of record pages (memo writes) reaches the
// mapping after a few, where each later unit's read costs more than the page's one fault.
inline constexpr std::uint8_t kImageReadsBeforeMapping = 4;
// Writes of at least this many bytes (a long memo's blocks) that a unit made without forcing
// them are started on their way to the disk at once (TFileHandler::StartLargeWriteBack).
inline constexpr std::size_t kStartWriteBackBytes = 32 * 1024;

// Raised instead of reaching the file while a handler answers from its caches alone
// (TFileHandler::SetCacheOnly): the operation that needed the file starts again under the
// table's read lock. Not an engine error: it never leaves the engine.
struct TCacheMiss {};

// When to try answering from the caches alone. A try that misses costs the work done until the
// miss and an exception, far more than the lock it would have saved; so after a miss the next
// tries wait, the longer the more tries missed in a row (up to 64 operations), and a workload the
// caches cannot hold pays next to nothing for them. Only speed depends on it, never an answer.
class TCacheTries {
public:
    bool Due() noexcept {
        if (wait_ == 0) return true;
        --wait_;
        return false;
    }
    void Hit() noexcept { backoff_ = 0; }
    void Missed() noexcept {
        backoff_ = backoff_ == 0 ? 1 : std::min<std::uint32_t>(backoff_ * 2, kLongestWait);
        wait_ = backoff_;
    }

private:
    static constexpr std::uint32_t kLongestWait = 64;
    std::uint32_t backoff_ = 0;
    std::uint32_t wait_ = 0;
};

// The trace file's name (in the current directory).
inline constexpr const char* kTraceFileName = "strataio.log";

class TFileHandler {
public:
    TFileHandler();
    // Closes an open handler (TFileHandler::Close) and the trace file.
    virtual ~TFileHandler();
    TFileHandler(const TFileHandler&) = delete;
    TFileHandler& operator=(const TFileHandler&) = delete;

    // The full name for name; the base returns name unchanged.
    virtual std::string MakeFileName(const std::string& name) const;
    // Opens the file named FileName: shared unless Exclusive, for reading only when ReadOnly or
    // when the disk file has the read-only attribute (which sets ReadOnly and ReadOnlyFile).
    // Nothing happens when open. Raises 0x2B02 for a missing file, the mapped system error
    // (MapOSError) otherwise; an in-memory file in use in a way that excludes the request gives
    // 0x2B05.
    virtual void Open();
    // Closes the file; an in-memory file keeps its contents. Closing a closed handler does nothing.
    virtual void Close();
    // Creates (or empties) the file and leaves it open. Raises 0x272F when open, 0x280D without
    // Exclusive, the mapped system error when the file cannot be created (also while another
    // handle, in any process, has it open: its contents stay).
    virtual void CreateFile();
    // Deletes the file. 0x272F when open; 0x2404 when it cannot be deleted (missing, in use).
    virtual void DeleteFile();
    // Renames the file to MakeFileName(newName), which becomes FileName. 0x272F when open;
    // 0x2B27 when the file cannot be renamed (missing, in use, or the new name is taken).
    virtual void RenameFile(const std::string& newName);
    // Renames the open disk file to fullName (taken as it is) while this handler keeps holding
    // it, so that no other handle can open the file under either name in between; FileName
    // stays the old name, and the handler is meant to be closed next. A closed handler renames
    // as RenameFile does, but to fullName. 0x2B27 when the file cannot be renamed (the new name
    // is taken, the old one no longer names the file); in memory, as RenameFile.
    void RenameOpenFile(const std::string& fullName);
    // Copies the file to MakeFileName(destName); FileName is unchanged. 0x272F when open; the
    // mapped system error (or 0x2B02 / 0x2B05 for in-memory files) when the copy fails.
    virtual void CopyFile(const std::string& destName);
    // Reads count bytes at the position and answers the count read. Fewer bytes than count raise
    // 0x2401, except on an Exclusive handler, which answers the short count.
    virtual std::int32_t Read(void* buffer, std::int32_t count);
    // Writes count bytes at the position; count 0 cuts the file at the position. Raises 0x2402
    // when not all bytes are written, the handler is read-only, or the write would end past
    // kMaxFileEnd.
    virtual void Write(const void* buffer, std::int32_t count);
    // Writes the first count bytes of bytes as Write does. The caller hands them over and never
    // changes them again: a write kept back for the rollback journal holds them instead of a copy
    // (a commit's megabytes of new memo blocks are not copied once more).
    void WriteShared(std::shared_ptr<const std::uint8_t[]> bytes, std::int32_t count);
    // Forces written data to the disk; 0x2402 when the system cannot. In-memory: nothing.
    virtual void Flush();
    // Flush of every handler of the list (null entries skipped), the files forced to the disk at
    // the same time (platform::FlushTogether); raises as the first of them that failed would.
    static void FlushTogether(std::span<TFileHandler* const> handlers);
    // FlushTogether of the handlers started on a thread of its own, so that the caller goes on
    // while the disk works; null when it was made at once instead, as FlushTogether makes it
    // (while test faults are set, so that flushes keep their numbers, or when no thread is to be
    // had). REQUIRES nothing writes to, cuts or closes the handlers' files until
    // FinishFlushTogether.
    static std::unique_ptr<TBackgroundFlush> StartFlushTogether(std::span<TFileHandler* const> handlers);
    // Waits for a flush StartFlushTogether started (nothing when null, or finished before) and
    // ends it as FlushTogether ends: raises as the first of its files that failed would.
    static void FinishFlushTogether(std::unique_ptr<TBackgroundFlush>& flush);

    // Moves the position (origin 0 start, 1 current, 2 end) and answers it. A disk file refuses a
    // position before the start or beyond 32 bits and answers -1, the position unchanged; an
    // in-memory handler without its file answers 0. Reports nothing else.
    std::int32_t Seek(std::int32_t offset, std::uint16_t origin);
    // Locks (lock) or unlocks [offset, offset + length); True on success. An Exclusive handler
    // answers True without locking; so does an in-memory handler without its file. Two handlers
    // conflict even within one process; only the handler that took a range can release it, with
    // exactly that offset and length.
    bool LockRegion(std::int32_t offset, std::int32_t length, bool lock);
    // Unlocks count one-byte ranges at offset, offset + 1, ..., each taken by LockRegion, with
    // one call where the file allows (a transaction's record locks released together). True on
    // success; on failure the ranges a disk file held stay held.
    bool UnlockByteRun(std::int32_t offset, std::int32_t count);
    // Whether the file named FileName exists (on disk, or in the session's memory-file list).
    bool Exists();
    // The file's length; the position is unchanged. 0x2401 when it cannot be read.
    std::int32_t GetFileSize();

    bool InMemory() const noexcept { return inMemory_; }
    bool Exclusive() const noexcept { return exclusive_; }
    bool ReadOnly() const noexcept { return readOnly_; }
    // The disk file carried the read-only attribute when it was last opened.
    bool ReadOnlyFile() const noexcept { return readOnlyFile_; }
    const std::string& FileName() const noexcept { return fileName_; }
    bool IsOpen() const noexcept { return isOpen_; }
    // Each setter does nothing when the value is unchanged (for SetFileName: when MakeFileName of
    // the name is the current FileName); otherwise it raises 0x272F while open.
    void SetInMemory(bool value);
    void SetExclusive(bool value);
    void SetReadOnly(bool value);
    void SetFileName(const std::string& name);

    // ---- undo of writes, and writes kept back for the rollback journal ----
    // While recording, a change's writes can be undone. A disk file keeps them back: the file
    // itself is untouched, and reads, seeks and the size answer as if the writes had been made.
    // The rollback journal (RollbackJournal.h) then takes the bytes the kept writes would
    // overwrite (KeptBackImages), makes them durable beside the table and has the writes made
    // (WriteKeptBack). An in-memory file writes through and keeps the overwritten bytes in
    // memory. Either way RestoreUndo leaves the file as recording found it: kept writes are
    // forgotten, made ones are overwritten with the kept bytes (the newest first) and the file
    // is cut back to its length when recording began.

    // Starts recording (forgetting what an earlier recording kept). 0x2401 when the file's
    // length cannot be read.
    void BeginUndo();
    // Stops recording and forgets what was kept. Writes still kept back are lost: the journal
    // has them written first.
    void EndUndo() noexcept;
    // Puts the kept bytes back and stops recording. Reports nothing; false when a write back
    // failed (the rest is still tried).
    bool RestoreUndo() noexcept;
    // Whether writes are being kept back (a disk file recording, before WriteKeptBack).
    bool KeepingWritesBack() const noexcept;
    // Whether any write or cut was kept back.
    bool HasKeptWrites() const noexcept;
    // The file's length when recording began.
    std::int32_t LengthBeforeUndo() const noexcept;
    // The bytes of the file the kept writes and cuts would overwrite or cut away, within the
    // length when recording began, as disjoint runs in file order (read from the file now).
    // The bytes are those the recording keeps for RestoreUndo: valid until it ends or this is
    // called again. REQUIRES KeepingWritesBack(). 0x2401 when the file cannot be read.
    std::vector<std::pair<std::int32_t, std::span<const std::uint8_t>>> KeptBackImages();
    // Makes the kept writes and cuts in their order, the first four bytes (the change counter)
    // first when that keeps the order of overlapping writes, so that another process reading
    // the file while it is torn sees a changed counter. From then on writes go straight to the
    // file and RestoreUndo puts back what KeptBackImages read. REQUIRES KeptBackImages was
    // called. 0x2402 when a write fails (what was made stays for RestoreUndo).
    void WriteKeptBack();
    // Starts the large writes (kStartWriteBackBytes or more) that the last WriteKeptBack made on
    // their way to the disk, without waiting and without forcing them (a unit that is not forced:
    // a later commit's flush of the file then waits for little). Reports nothing.
    void StartLargeWriteBack() noexcept;
    // Diagnostic trace into kTraceFileName in the current directory: one line per operation, CR LF
    // ended. Off when created. Tracing never raises.
    bool Trace() const noexcept { return trace_; }
    void SetTrace(bool value) noexcept { trace_ = value; }

    // The handle number of an open in-memory file (0 when closed); for a disk file the system
    // descriptor (-1 when closed; 0 is a valid descriptor).
    std::int32_t Handle() const noexcept;
    // Whether an in-memory handler still reaches its file (false after the session freed it).
    bool HasMemoryFile() const noexcept;
    // The disk file of the handler.
    const platform::TWinFile& DiskFile() const noexcept { return file_; }
    // Copies count bytes at offset, within the file's first page, from a shared read-only
    // mapping of that page: the system's own copy of the file, which shows what any process
    // writes as soon as it is written, read without a system call (the change counters that
    // every read operation compares). False, nothing copied, for an in-memory file, while
    // tracing, outside the first page, for an empty file or when the system will not map the
    // page: the caller reads then.
    bool PeekHead(std::int32_t offset, void* buffer, std::int32_t count) noexcept {
        // Asked twice at every row a walk positions: once the page is mapped, read in place.
        if (head_ != nullptr && isOpen_ && !inMemory_ && !trace_ && offset >= 0 && count >= 0 &&
            static_cast<std::size_t>(offset) + static_cast<std::size_t>(count) <= headLength_) {
            std::memcpy(buffer, head_ + offset, static_cast<std::size_t>(count));
            return true;
        }
        return MapAndPeekHead(offset, buffer, count);
    }

    // Reads through the shared mapping of the file (the bytes copied without a system call). The
    // caller brackets them with BeginMappedReads and EndMappedReads while it holds what keeps
    // every other process from cutting the file (the blob read lock): the file's length is asked
    // of the system at the first mapped read of each bracket (and after this handler's own
    // writes), and only bytes below it are ever touched, so a file cut or grown between
    // brackets is seen as it is.
    void BeginMappedReads() noexcept;
    void EndMappedReads() noexcept;
    // The count bytes at offset in the mapping, valid until the next write, Close or mapped read
    // that finds the file longer than the mapping; null where they cannot be read so: outside a
    // bracket, past the length checked, for an in-memory file, while tracing, while answering
    // from the caches alone or keeping writes back, or when the system will not map the file
    // (the caller then reads as always, with the same outcome).
    const std::uint8_t* MappedBytes(std::int64_t offset, std::int64_t count) noexcept;
    // Reads count bytes at offset as Seek and Read do, answering the count read; from the
    // mapping where MappedBytes gives them (the position then stays where it was).
    std::int32_t ReadAt(std::int32_t offset, void* buffer, std::int32_t count);

    // While set, Read, Write, Flush and GetFileSize raise TCacheMiss without reaching the file:
    // a reading operation tried from the caches alone must not read what a writer may be
    // changing at this moment (it holds no lock), so it starts again under the read lock.
    void SetCacheOnly(bool value) noexcept { cacheOnly_ = value; }
    bool CacheOnly() const noexcept { return cacheOnly_; }
    // When the next try from the caches alone is due (TCacheTries).
    TCacheTries& CacheTries() noexcept { return cacheTries_; }

    // How many writes and cuts this handler has made since it was made: a length or contents
    // remembered at one count are this handler's own as long as the count stays.
    std::uint64_t WriteCount() const noexcept { return writeCount_; }
    // Whether this handler wrote (or cut) anything since Flush last forced the file to the disk.
    bool HasUnforcedWrites() const noexcept { return writeCount_ != forcedWriteCount_; }

protected:
    // Raises code with FileName as the file detail.
    [[noreturn]] void Fail(std::uint16_t code) const;

private:
    // The open disk files of handlers that a FlushTogether forces; raises TCacheMiss where a
    // handler answers from its caches alone.
    static std::unique_ptr<TBackgroundFlush> CollectFlush(std::span<TFileHandler* const> handlers);
    // Notes each file forced up to its write count then, and raises for the first that failed.
    static void EndFlush(TBackgroundFlush& flush);
    // PeekHead where the page is not mapped yet (or cannot be read in place).
    bool MapAndPeekHead(std::int32_t offset, void* buffer, std::int32_t count) noexcept;
    struct TWriteUndo;
    void TraceLine(const std::string& line) noexcept;
    void CheckClosed() const;
    void KeepBeforeImage(std::int32_t count);
    void WriteBytes(const void* buffer, std::int32_t count, std::shared_ptr<const std::uint8_t[]>* shared);
    void KeepWriteBack(const void* buffer, std::int32_t count, std::shared_ptr<const std::uint8_t[]>* shared);
    // The file's length when recording begins (BeginUndo).
    std::int32_t LengthForUndo();
    // Remembers length as the file's length at this write count and change counter.
    void KnowLength(std::int32_t length) noexcept;
    std::int32_t ReadKeptBack(void* buffer, std::int32_t count);

    bool inMemory_ = false;
    std::weak_ptr<TMemoryFile> memoryFile_;  // the open in-memory file; expires when its session frees it
    std::string fileName_;
    std::int32_t handle_ = 0;                 // the in-memory handle number; 0 while closed
    platform::TWinFile file_;                 // the disk file
    bool exclusive_ = false;
    bool readOnly_ = false;
    bool readOnlyFile_ = false;
    bool isOpen_ = false;
    bool trace_ = false;
    bool cacheOnly_ = false;
    TCacheTries cacheTries_;
    std::uint64_t writeCount_ = 0;
    struct {
        bool Known = false;
        std::int32_t Length = 0;
        std::uint64_t Writes = 0;    // writeCount_ then
        std::uint8_t Head[4] = {};   // the first four bytes then
    } knownLength_;
    std::uint64_t forcedWriteCount_ = 0;  // writeCount_ when Flush last forced the file
    void ReleaseHead() noexcept;
    const unsigned char* head_ = nullptr;  // the mapped first page (PeekHead); null until used
    std::size_t headLength_ = 0;
    bool headRefused_ = false;             // the system would not map it
    // The whole file mapped for reading: the bytes a unit overwrites on pages units' images have
    // read kImageReadsBeforeMapping times (KeptBackImages), touched only within the file's length
    // at the start of a unit, and the mapped reads, touched only within readLength_.
    const std::uint8_t* MapForImages(std::int64_t length) noexcept;
    platform::TFileMapping whole_;
    // Per kImagePageBytes of the file, how many units' images read that page, up to
    // kImageReadsBeforeMapping (from then on they take it from the mapping). Cleared with the
    // mapping.
    std::vector<std::uint8_t> imagePageReads_;
    bool mappedReads_ = false;  // between BeginMappedReads and EndMappedReads
    struct {
        bool Checked = false;     // asked of the system since BeginMappedReads
        std::int64_t Length = 0;  // the file's length then
        std::uint64_t Writes = 0; // writeCount_ then
    } readLength_;
    std::unique_ptr<TFileHandler> traceFile_;  // created on first use
    std::unique_ptr<TWriteUndo> undo_;         // while recording the bytes writes overwrite
    std::unique_ptr<TWriteUndo> spareUndo_;    // the last unit's, kept for its memory (EndUndo)
    // The large writes the last WriteKeptBack made (offset, count), for StartLargeWriteBack.
    std::vector<std::pair<std::int64_t, std::int64_t>> largeWrites_;
};

// Opens an existing disk file with a mode above (kOpen...).
platform::TFileStatus OpenOSFile(const std::string& name, int mode, platform::TWinFile& file);
// Creates (or empties) a disk file, read and write, not shared.
platform::TFileStatus CreateOSFile(const std::string& name, platform::TWinFile& file);
// Copies source (opened shared) to dest, which is created or replaced; on failure dest is as it
// was.
platform::TFileStatus CopyOSFile(const std::string& source, const std::string& dest);

// Waits the given time (the lock retries of the data, index and blob files). Sleeps on the steady
// clock unless a test has put its own waiter in place.
void Wait(unsigned milliseconds);
// Replaces what Wait does (an empty function restores sleeping); tests count waits this way.
void SetWaitHandler(std::function<void(unsigned)> handler);

}  // namespace engine
