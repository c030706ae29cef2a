#pragma once
// In-memory files: the data, index and blob files of a table kept in memory. A file session
// (FileSession.h) holds one TMemoryFileList; the file handler (FileHandler.h) routes every
// operation of an in-memory table here, so the layers above work unchanged.
//
// Guarantees:
// - A file lives from CreateFile until DeleteFile or until its list is destroyed; closing its
//   handles keeps its contents.
// - Each open handle has its own position. No two open handles of one file share a number.
// - The contents grow in steps of kMemoryFileStep bytes (Capacity is always a multiple of it, or
//   0). Bytes beyond Size read as zeros when the file grows again, as on disk.
// - A byte-range lock belongs to the handle that took it: any overlapping lock is refused,
//   whoever asks, and only the taking handle can release it (closing the handle releases its
//   locks), the way the operating system treats handles of a disk file.
// - Names are matched after trimming blanks and ignoring letter case (Windows-1252 table).
//
// Nothing here raises: the file handler turns the results into engine errors. All callers hold
// the engine lock (FileSession.h). Files are shared through std::shared_ptr so that a file
// handler notices, through its std::weak_ptr, when the session freed the file under it.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/SystemList.h"

namespace engine {

// Contents are allocated in multiples of this many bytes.
inline constexpr std::int32_t kMemoryFileStep = 65535;

class TMemoryFile {
public:
    explicit TMemoryFile(std::string name);
    TMemoryFile(const TMemoryFile&) = delete;
    TMemoryFile& operator=(const TMemoryFile&) = delete;

    // The full name as given when the file was created (or last renamed).
    const std::string& Name() const noexcept { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    std::int32_t Size() const noexcept { return size_; }
    std::int32_t Capacity() const noexcept { return capacity_; }
    // The current opening does not share the file.
    bool Exclusive() const noexcept { return exclusive_; }
    void SetExclusive(bool exclusive) noexcept { exclusive_ = exclusive; }
    std::int32_t OpenCount() const noexcept { return handles_.Count(); }

    // Resizes the file; the contents up to the smaller size stay, new bytes are zeros. False
    // (nothing changed) for a negative size or when memory runs out.
    bool SetSize(std::int32_t newSize);

    // Adds a handle at position 0 and answers its number (> 0).
    std::int32_t NewHandle();
    // The index of the handle's record, -1 when it is not open.
    std::int32_t FindHandle(std::int32_t number) const;
    // Removes the handle and the locks it holds; an unknown number is ignored.
    void CloseHandle(std::int32_t number);
    // The handle's position; 0 for an unknown handle.
    std::int32_t Position(std::int32_t handle) const;

    // Copies up to count bytes from the handle's position and advances it: fewer at the end of
    // the file, 0 for an unknown handle or a position outside [0, Size].
    std::int32_t Read(std::int32_t handle, void* buffer, std::int32_t count);
    // Count 0 cuts the file at the handle's position and answers 0. Otherwise writes count bytes
    // at the position (growing the file) and answers count; 0 for an unknown handle, a negative
    // position or count, or when memory runs out.
    std::int32_t Write(std::int32_t handle, const void* buffer, std::int32_t count);
    // Moves the handle's position (origin 0 start, 1 current, 2 end) and answers it; 0 for an
    // unknown handle; -1 (position unchanged) when the result does not fit 32 bits.
    std::int32_t Seek(std::int32_t handle, std::int32_t offset, std::uint16_t origin);

    // Locks [offset, offset + length) for the handle: False when the range overlaps any lock of
    // any handle, when the handle is not open, or for offset < 0 or length <= 0.
    bool LockRange(std::int32_t handle, std::int32_t offset, std::int32_t length);
    // Releases the handle's lock with exactly this offset and length; False when it holds none.
    bool UnlockRange(std::int32_t handle, std::int32_t offset, std::int32_t length);

private:
    struct THandleRecord {
        std::int32_t Number = 0;
        std::int32_t Position = 0;
    };
    struct TLockRecord {
        std::int32_t Start = 0;
        std::int32_t End = 0;  // Start + Length - 1
        std::int32_t Length = 0;
        std::int32_t Handle = 0;  // the handle that took the lock
    };
    THandleRecord* Handle(std::int32_t number);

    bool exclusive_ = false;
    std::string name_;
    std::int32_t size_ = 0;
    std::vector<std::uint8_t> data_;  // Capacity() bytes; everything from Size() on is zero
    std::int32_t capacity_ = 0;
    TSystemList<TLockRecord> locks_;
    TSystemList<THandleRecord> handles_;
    std::int32_t lastHandle_ = 0;  // the number most recently given out
};

// Results of the list's opening operations: a handle number above 0, or one of these.
inline constexpr std::int32_t kMemoryNoSuchFile = -0x2B02;
inline constexpr std::int32_t kMemoryFileInUse = -0x2B05;
inline constexpr std::int32_t kMemoryOutOfMemory = -0x2B08;  // a copy ran out of memory

class TMemoryFileList {
public:
    TMemoryFileList() = default;
    TMemoryFileList(const TMemoryFileList&) = delete;
    TMemoryFileList& operator=(const TMemoryFileList&) = delete;

    // Creates the file (or empties an unopened one of that name), opens it exclusively and
    // answers the handle; kMemoryNoSuchFile when the name without folder and extension is blank,
    // kMemoryFileInUse when the file is open.
    std::int32_t CreateFile(const std::string& name, std::shared_ptr<TMemoryFile>& file);
    // Opens the file and answers the handle; kMemoryNoSuchFile when there is none,
    // kMemoryFileInUse when it is open exclusively or exclusive is asked of an open file.
    std::int32_t OpenFile(const std::string& name, std::shared_ptr<TMemoryFile>& file, bool exclusive);
    // Gives the file oldName the name newName. False when there is no such file, it is open, or
    // another file already has newName.
    bool RenameFile(const std::string& oldName, const std::string& newName);
    // Copies source into dest (created or emptied), opening source exclusively; 0 or one of the
    // negated codes above.
    std::int32_t CopyFile(const std::string& source, const std::string& dest);
    // Removes the file; False when there is none or it is open.
    bool DeleteFile(const std::string& name);
    bool FileExists(const std::string& name) const;
    // The file of that name, null when there is none.
    std::shared_ptr<TMemoryFile> Find(const std::string& name) const;
    std::int32_t Count() const noexcept { return files_.Count(); }

private:
    std::int32_t IndexOf(const std::string& name) const;

    TSystemList<std::shared_ptr<TMemoryFile>> files_;
};

// True when two file names are the same after trimming blanks and ignoring letter case.
bool SameMemoryFileName(const std::string& a, const std::string& b);

}  // namespace engine
