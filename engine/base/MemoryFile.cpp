/*
 * Keeps named files as byte vectors in memory and gives them the seek, read, write and lock
 * behaviour of disk files. The list finds a file by name and hands out a shared pointer with a
 * handle number; reads, writes and locks then go to the file itself, which looks that number up on
 * each call. Sharing rests on the count of open handles and one exclusive flag, so a file must
 * have its handles closed before it can be renamed, deleted or created anew.
 */
#include "engine/base/MemoryFile.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "platform/core/CodePage.h"
#include "platform/core/text/SysUtils.h"

namespace engine {

namespace {

constexpr std::int64_t kMaxPosition = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kCopyPiece = 8192;

// The name without folder and extension: what must not be blank for a file to be created.
std::string BareName(const std::string& name) {
    std::string result = name;
    // The folder goes first: in ".b/c" the last dot belongs to the folder, and cutting there first
    // would leave a valid name blank.
    if (auto slash = result.find_last_of("/\\"); slash != std::string::npos) result.erase(0, slash + 1);
    if (auto dot = result.rfind('.'); dot != std::string::npos) result.erase(dot);
    return platform::Trim(result);
}

}  // namespace

bool SameMemoryFileName(const std::string& a, const std::string& b) {
    return platform::AnsiUpperCase(platform::Trim(a)) == platform::AnsiUpperCase(platform::Trim(b));
}

// ---- TMemoryFile ----

TMemoryFile::TMemoryFile(std::string name) : name_(std::move(name)) {}

bool TMemoryFile::SetSize(std::int32_t newSize) {
    if (newSize < 0) return false;
    // Rounds up to whole steps: 0 stays 0, 1 gives 65,535 and 65,536 gives 131,070. The largest
    // multiple that fits is 2,147,450,880, so a size above that is refused although it fits 32
    // bits.
    const std::int64_t wanted = (std::int64_t{newSize} + kMemoryFileStep - 1) / kMemoryFileStep * kMemoryFileStep;
    if (wanted > kMaxPosition) return false;
    try {
        // The storage itself grows geometrically, so that appending page after page to a large
        // file copies its contents only a few times; Capacity keeps the 65,535-byte steps.
        const auto bytes = static_cast<std::size_t>(wanted);
        if (bytes > data_.capacity()) data_.reserve(std::max(bytes, data_.capacity() * 2));
        if (wanted != capacity_) data_.resize(bytes);
        // Resizing down keeps the vector's storage, so memory is asked back only when less than a
        // quarter of it is used.
        if (bytes < data_.capacity() / 4) data_.shrink_to_fit();
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Keep everything beyond Size zero, so that a file cut and grown again shows zeros in the gap
    // as a disk file does.
    if (newSize < size_) {
        // Bytes past the new capacity went with the resize, so only the kept part is cleared:
        // cutting 70,000 bytes to 10 clears bytes 10 to 65,534.
        const std::int32_t end = std::min<std::int32_t>(size_, static_cast<std::int32_t>(wanted));
        if (end > newSize) std::memset(data_.data() + newSize, 0, static_cast<std::size_t>(end - newSize));
    }
    capacity_ = static_cast<std::int32_t>(wanted);
    size_ = newSize;
    return true;
}

std::int32_t TMemoryFile::NewHandle() {
    std::int32_t number = lastHandle_;
    do {
        // Counts on from the last number given, so a closed number comes back only after the wrap
        // from the 32-bit maximum to 1; the loop skips numbers still open. Numbers stay above 0,
        // apart from the list's negative codes.
        number = number == std::numeric_limits<std::int32_t>::max() ? 1 : number + 1;
    } while (FindHandle(number) >= 0);
    lastHandle_ = number;
    handles_.Add(THandleRecord{number, 0});
    return number;
}

std::int32_t TMemoryFile::FindHandle(std::int32_t number) const {
    for (std::int32_t i = 0; i < handles_.Count(); ++i)
        if (handles_[i].Number == number) return i;
    return -1;
}

TMemoryFile::THandleRecord* TMemoryFile::Handle(std::int32_t number) {
    const std::int32_t index = FindHandle(number);
    return index < 0 ? nullptr : &handles_[index];
}

void TMemoryFile::CloseHandle(std::int32_t number) {
    const std::int32_t index = FindHandle(number);
    if (index < 0) return;
    handles_.Delete(index);
    // Runs backwards because a deletion moves the later locks down, and those were already
    // checked.
    for (std::int32_t i = locks_.Count() - 1; i >= 0; --i)
        if (locks_[i].Handle == number) locks_.Delete(i);
}

std::int32_t TMemoryFile::Position(std::int32_t handle) const {
    const std::int32_t index = FindHandle(handle);
    return index < 0 ? 0 : handles_[index].Position;
}

std::int32_t TMemoryFile::Read(std::int32_t handle, void* buffer, std::int32_t count) {
    THandleRecord* record = Handle(handle);
    if (record == nullptr || count <= 0) return 0;
    // Seek may leave the position below 0 or past the end.
    if (record->Position < 0 || record->Position > size_) return 0;
    const std::int32_t available = size_ - record->Position;
    const std::int32_t done = count > available ? available : count;
    if (done > 0) std::memcpy(buffer, data_.data() + record->Position, static_cast<std::size_t>(done));
    record->Position += done;
    return done;
}

std::int32_t TMemoryFile::Write(std::int32_t handle, const void* buffer, std::int32_t count) {
    THandleRecord* record = Handle(handle);
    // A position before the start (after a seek below 0) would write outside the contents.
    if (record == nullptr || count < 0 || record->Position < 0) return 0;
    if (count == 0) {
        // With the position past the end this grows the file instead: position 100 in a 40-byte
        // file gives size 100.
        SetSize(record->Position);
        return 0;
    }
    const std::int64_t end = std::int64_t{record->Position} + count;
    if (end > kMaxPosition) return 0;
    // Only a write past the end changes the size. If it starts beyond the old end, the gap reads
    // as zeros, because SetSize keeps the spare bytes zero.
    if (end > size_ && !SetSize(static_cast<std::int32_t>(end))) return 0;
    std::memcpy(data_.data() + record->Position, buffer, static_cast<std::size_t>(count));
    record->Position = static_cast<std::int32_t>(end);
    return count;
}

std::int32_t TMemoryFile::Seek(std::int32_t handle, std::int32_t offset, std::uint16_t origin) {
    THandleRecord* record = Handle(handle);
    if (record == nullptr) return 0;
    // An origin other than 1 or 2 counts from the start. A negative result is kept as the
    // position, and Read and Write then refuse it.
    std::int64_t position = offset;
    if (origin == 1)
        position += record->Position;
    else if (origin == 2)
        position += size_;
    if (position > kMaxPosition || position < std::numeric_limits<std::int32_t>::min()) return -1;
    record->Position = static_cast<std::int32_t>(position);
    return record->Position;
}

bool TMemoryFile::LockRange(std::int32_t handle, std::int32_t offset, std::int32_t length) {
    if (FindHandle(handle) < 0 || offset < 0 || length <= 0) return false;
    const std::int64_t last = std::int64_t{offset} + length - 1;
    if (last > kMaxPosition) return false;
    // Both ends are inclusive: a lock at offset 10 of length 5 covers 10 to 14, so a request at 14
    // is refused and one at 15 passes. Size plays no part, so bytes past the end can be locked.
    for (const TLockRecord& lock : locks_)
        if (lock.Start <= last && offset <= lock.End) return false;
    locks_.Add(TLockRecord{offset, static_cast<std::int32_t>(last), length, handle});
    return true;
}

bool TMemoryFile::UnlockRange(std::int32_t handle, std::int32_t offset, std::int32_t length) {
    for (std::int32_t i = 0; i < locks_.Count(); ++i) {
        const TLockRecord& lock = locks_[i];
        // Two adjacent locks need two calls, as one range spanning both matches neither.
        if (lock.Handle == handle && lock.Start == offset && lock.Length == length) {
            locks_.Delete(i);
            return true;
        }
    }
    return false;
}

// ---- TMemoryFileList ----

std::int32_t TMemoryFileList::IndexOf(const std::string& name) const {
    for (std::int32_t i = 0; i < files_.Count(); ++i)
        if (SameMemoryFileName(files_[i]->Name(), name)) return i;
    return -1;
}

std::shared_ptr<TMemoryFile> TMemoryFileList::Find(const std::string& name) const {
    const std::int32_t index = IndexOf(name);
    return index < 0 ? nullptr : files_[index];
}

std::int32_t TMemoryFileList::CreateFile(const std::string& name, std::shared_ptr<TMemoryFile>& file) {
    file.reset();
    if (BareName(name).empty()) return kMemoryNoSuchFile;
    std::shared_ptr<TMemoryFile> found = Find(name);
    if (found) {
        if (found->OpenCount() > 0) return kMemoryFileInUse;
        // The same object is reused, so it keeps its place in the list and its earlier spelling of
        // the name.
        found->SetSize(0);
    } else {
        found = std::make_shared<TMemoryFile>(name);
        files_.Add(found);
    }
    found->SetExclusive(true);
    file = found;
    return found->NewHandle();
}

std::int32_t TMemoryFileList::OpenFile(const std::string& name, std::shared_ptr<TMemoryFile>& file,
                                       bool exclusive) {
    file.reset();
    std::shared_ptr<TMemoryFile> found = Find(name);
    if (!found) return kMemoryNoSuchFile;
    if (found->OpenCount() > 0) {
        if (found->Exclusive() || exclusive) return kMemoryFileInUse;
    } else {
        // The first opening sets the flag afresh; what an earlier opening left no longer counts
        // once no handle is open.
        found->SetExclusive(exclusive);
    }
    file = found;
    return found->NewHandle();
}

bool TMemoryFileList::RenameFile(const std::string& oldName, const std::string& newName) {
    const std::int32_t index = IndexOf(oldName);
    if (index < 0 || files_[index]->OpenCount() > 0) return false;
    // Two files under one name would leave the second unreachable; a change of letter case only
    // is the same file.
    const std::int32_t other = IndexOf(newName);
    if (other >= 0 && other != index) return false;
    files_[index]->SetName(newName);
    return true;
}

std::int32_t TMemoryFileList::CopyFile(const std::string& source, const std::string& dest) {
    std::shared_ptr<TMemoryFile> from;
    // The source is opened before dest is created: if both names mean one file, CreateFile finds
    // it in use and fails instead of emptying it.
    const std::int32_t in = OpenFile(source, from, true);
    if (in < 0) return in;
    std::shared_ptr<TMemoryFile> to;
    const std::int32_t out = CreateFile(dest, to);
    if (out < 0) {
        from->CloseHandle(in);
        return out;
    }
    std::vector<std::uint8_t> piece(kCopyPiece);
    std::int32_t result = 0;
    for (;;) {
        const std::int32_t done = from->Read(in, piece.data(), kCopyPiece);
        if (done > 0 && to->Write(out, piece.data(), done) != done) {
            result = kMemoryOutOfMemory;
            break;
        }
        // A short piece marks the end: 20,000 bytes go as 8,192, 8,192 and 3,616. Exactly 8,192
        // bytes take a second read, which answers 0.
        if (done < kCopyPiece) break;
    }
    from->CloseHandle(in);
    to->CloseHandle(out);
    return result;
}

bool TMemoryFileList::DeleteFile(const std::string& name) {
    const std::int32_t index = IndexOf(name);
    if (index < 0 || files_[index]->OpenCount() > 0) return false;
    // Drops the list's reference; the contents go once nobody else shares the file.
    files_.Delete(index);
    return true;
}

bool TMemoryFileList::FileExists(const std::string& name) const { return IndexOf(name) >= 0; }

}  // namespace engine
