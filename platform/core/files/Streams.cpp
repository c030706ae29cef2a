/*
 * Moves bytes between callers, memory blocks and files behind one stream interface. The base class
 * builds its whole-transfer and copy operations on the virtual Read, Write and Seek and turns a
 * short count into an exception, so the kinds only have to report how far they got. The memory
 * streams share a block pointer, a size and a position, and whatever reallocates the owned bytes
 * must renew that pointer through SetPointer. The file stream keeps its position in the
 * descriptor, which it closes on destruction.
 */
#include "platform/core/files/Streams.h"
#include "platform/core/files/FileModes.h"

#include "platform/core/CodePage.h"
#include "platform/core/Exceptions.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr std::int64_t kCopyBufferSize = 61440;
// One system call moves at most this much; larger transfers loop.
constexpr std::int64_t kMaxTransfer = std::int64_t{1} << 30;

const char* const kReadError = "Stream read error";
const char* const kWriteError = "Stream write error";
const char* const kMemoryError = "Out of memory while expanding memory stream";

// The system's reason for an error, in English whatever the process locale.
std::string Reason(int error) {
    const char* text = strerrordesc_np(error);
    return text != nullptr ? text : "System error " + std::to_string(error);
}

}  // namespace

// ---- TStream ----

TStream::~TStream() = default;

std::int64_t TStream::Size() {
    // Relies on Seek returning the new position: the first call only asks, the second finds the
    // length, the third goes back.
    const std::int64_t position = Seek(0, soFromCurrent);
    const std::int64_t size = Seek(0, soFromEnd);
    Seek(position, soFromBeginning);
    return size;
}

void TStream::SetSize(std::int64_t) {}

void TStream::ReadBuffer(void* buffer, std::int64_t count) {
    // A negative count raises too, since the streams here read 0 bytes for it and 0 differs from
    // it. After a short read the position has already advanced past what was read.
    if (count != 0 && Read(buffer, count) != count) throw EReadError(kReadError);
}

void TStream::WriteBuffer(const void* buffer, std::int64_t count) {
    if (count != 0 && Write(buffer, count) != count) throw EWriteError(kWriteError);
}

std::int64_t TStream::CopyFrom(TStream& source, std::int64_t count) {
    if (count == 0) {
        source.SetPosition(0);
        count = source.Size();
    }
    if (count <= 0) return 0;
    const std::int64_t result = count;
    std::vector<unsigned char> buffer(static_cast<std::size_t>(std::min(count, kCopyBufferSize)));
    while (count > 0) {
        // With 150000 bytes to copy the chunks are 61440, 61440 and 27120; a shortfall on either
        // side raises out of the loop, with the earlier chunks already written.
        const std::int64_t chunk = std::min(count, kCopyBufferSize);
        source.ReadBuffer(buffer.data(), chunk);
        WriteBuffer(buffer.data(), chunk);
        count -= chunk;
    }
    return result;
}

// ---- TCustomMemoryStream ----

TCustomMemoryStream::TCustomMemoryStream(const void* memory, std::int64_t size)
    // The view never writes through the pointer: Write and SetSize refuse.
    : memory_(static_cast<unsigned char*>(const_cast<void*>(memory))),
      size_(memory == nullptr || size < 0 ? 0 : size) {}

// Leaves position_ alone, so a caller that shrinks the block adjusts it itself. A null pointer or
// a negative size gives an empty stream.
void TCustomMemoryStream::SetPointer(void* memory, std::int64_t size) {
    memory_ = static_cast<unsigned char*>(memory);
    size_ = memory == nullptr || size < 0 ? 0 : size;
}

std::int64_t TCustomMemoryStream::Read(void* buffer, std::int64_t count) {
    if (position_ < 0 || count <= 0 || position_ >= size_) return 0;
    const std::int64_t n = std::min(count, size_ - position_);
    std::memcpy(buffer, memory_ + position_, static_cast<std::size_t>(n));
    position_ += n;
    return n;
}

std::int64_t TCustomMemoryStream::Write(const void*, std::int64_t) { return 0; }

std::int64_t TCustomMemoryStream::Seek(std::int64_t offset, int origin) {
    std::int64_t base = 0;
    switch (origin) {
    case soFromBeginning: base = 0; break;
    case soFromCurrent: base = position_; break;
    case soFromEnd: base = size_; break;
    default: return position_;
    }
    std::int64_t position = 0;
    // The sum goes to a local first because the builtin stores a wrapped value on overflow;
    // position_ then stays as it was.
    if (!__builtin_add_overflow(base, offset, &position)) position_ = position;
    return position_;
}

void TCustomMemoryStream::SetSize(std::int64_t) {
    throw EStreamError("Cannot change the size of a read-only memory stream");
}

void TCustomMemoryStream::SaveToStream(TStream& stream) {
    if (size_ > 0) stream.WriteBuffer(memory_, size_);
}

void TCustomMemoryStream::SaveToFile(const std::string& fileName) {
    TFileStream file(fileName, fmCreate);
    SaveToStream(file);
}

// ---- TMemoryStream ----

void TMemoryStream::SetSize(std::int64_t size) {
    if (size < 0) throw EStreamError(kMemoryError);
    try {
        // Growth value-initialises the new bytes: zeros.
        bytes_.resize(static_cast<std::size_t>(size));
    } catch (const std::bad_alloc&) {
        throw EStreamError(kMemoryError);
    } catch (const std::length_error&) {
        throw EStreamError(kMemoryError);
    }
    // resize may have moved the bytes, so memory_ and size_ are renewed before anything uses them.
    SetPointer(bytes_.data(), size);
    if (position_ > size) position_ = size;
}

std::int64_t TMemoryStream::Write(const void* buffer, std::int64_t count) {
    if (position_ < 0 || count <= 0) return 0;
    std::int64_t end = 0;
    if (__builtin_add_overflow(position_, count, &end)) throw EStreamError(kMemoryError);
    // A stream of 4 bytes at position 10 taking 3 more grows to 13: bytes 4 to 9 stay zero and 10
    // to 12 get the data. A write that ends within size_ only overwrites.
    if (end > size_) {
        const std::int64_t position = position_;
        SetSize(end);  // zero-fills any gap between the old end and the position
        position_ = position;
    }
    std::memcpy(memory_ + position_, buffer, static_cast<std::size_t>(count));
    position_ = end;
    return count;
}

void TMemoryStream::Clear() {
    // Swapping with an empty vector frees the storage, which clear() would keep; memory_ dangles
    // until the next line resets it.
    std::vector<unsigned char>().swap(bytes_);
    SetPointer(nullptr, 0);
    position_ = 0;
}

void TMemoryStream::LoadFromStream(TStream& stream) {
    stream.SetPosition(0);
    const std::int64_t count = stream.Size();
    // The size changes before the read, so when ReadBuffer raises, the old contents may already be
    // cut or overwritten. A position beyond the new end is pulled back to it.
    SetSize(count);
    if (count > 0) stream.ReadBuffer(memory_, count);
}

void TMemoryStream::LoadFromFile(const std::string& fileName) {
    TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(file);
}

// ---- TStringStream ----

TStringStream::TStringStream(std::string_view text) {
    WriteString(text);
    // Back to the start, so that the first ReadString returns the text just stored.
    position_ = 0;
}

std::string TStringStream::DataString() const {
    return std::string(reinterpret_cast<const char*>(memory_), static_cast<std::size_t>(size_));
}

std::string TStringStream::ReadString(std::int64_t count) {
    if (position_ < 0 || count <= 0 || position_ >= size_) return std::string();
    // Sized by what is left, so a huge count allocates no more than the remaining bytes.
    std::string text(static_cast<std::size_t>(std::min(count, size_ - position_)), '\0');
    text.resize(static_cast<std::size_t>(Read(text.data(), static_cast<std::int64_t>(text.size()))));
    return text;
}

void TStringStream::WriteString(std::string_view text) {
    Write(text.data(), static_cast<std::int64_t>(text.size()));
}

// ---- TFileStream ----

TFileStream::TFileStream(const std::string& fileName, std::uint16_t mode) : fileName_(fileName) {
    const std::string path = Win1252ToUtf8(fileName);
    // Tested before the access bits, since fmCreate has none set and would pass for fmOpenRead
    // below.
    if ((mode & 0xFF00) == fmCreate) {
        handle_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, kPrivateFileMode);
        if (handle_ < 0)
            throw EFCreateError("Cannot create file \"" + fileName + "\". " + Reason(errno));
        return;
    }
    int flags = 0;
    int error = 0;
    // The mask drops the share flag: fmOpenRead | fmShareDenyWrite is 0x0020 and leaves 0, while
    // an access value of 3 ends as EINVAL.
    switch (mode & 0x000F) {
    case fmOpenRead: flags = O_RDONLY; break;
    case fmOpenWrite: flags = O_WRONLY; break;
    case fmOpenReadWrite: flags = O_RDWR; break;
    default: error = EINVAL; break;
    }
    if (error == 0) {
        handle_ = ::open(path.c_str(), flags | O_CLOEXEC);
        if (handle_ < 0) error = errno;
    }
    // A folder opens for reading on this system but is no file to stream.
    struct stat info {};
    // The descriptor has to be closed here, because the destructor does not run for a constructor
    // that throws.
    if (error == 0 && ::fstat(handle_, &info) == 0 && S_ISDIR(info.st_mode)) {
        ::close(handle_);
        handle_ = -1;
        error = EISDIR;
    }
    if (error != 0) throw EFOpenError("Cannot open file \"" + fileName + "\". " + Reason(error));
}

TFileStream::~TFileStream() {
    if (handle_ >= 0) ::close(handle_);
}

std::int64_t TFileStream::Read(void* buffer, std::int64_t count) {
    std::int64_t total = 0;
    auto* bytes = static_cast<unsigned char*>(buffer);
    while (total < count) {
        const ssize_t n = ::read(handle_, bytes + total,
                                 static_cast<std::size_t>(std::min(count - total, kMaxTransfer)));
        // A signal arrived before any byte moved, so the same piece is asked for again.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // the end of the file, or an error the short count reports
        total += n;
    }
    return total;
}

std::int64_t TFileStream::Write(const void* buffer, std::int64_t count) {
    std::int64_t total = 0;
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    while (total < count) {
        const ssize_t n = ::write(handle_, bytes + total,
                                  static_cast<std::size_t>(std::min(count - total, kMaxTransfer)));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // a full disk or another error: the short count reports it
        total += n;
    }
    return total;
}

std::int64_t TFileStream::Seek(std::int64_t offset, int origin) {
    int whence = SEEK_SET;
    switch (origin) {
    case soFromBeginning: whence = SEEK_SET; break;
    case soFromCurrent: whence = SEEK_CUR; break;
    case soFromEnd: whence = SEEK_END; break;
    default: return -1;
    }
    return ::lseek(handle_, offset, whence);
}

std::int64_t TFileStream::Size() {
    struct stat info {};
    // fstat leaves the position alone; seeking to the end and back is only the fallback.
    if (::fstat(handle_, &info) != 0) return TStream::Size();
    return info.st_size;
}

void TFileStream::SetSize(std::int64_t size) {
    if (size < 0 || ::ftruncate(handle_, size) != 0) {
        // ftruncate is not called for a negative size, so errno would be stale and EINVAL is used
        // instead.
        const int error = size < 0 ? EINVAL : errno;
        throw EWriteError("Cannot change the size of file \"" + fileName_ + "\". " + Reason(error));
    }
    // As the class library does, the position ends at the new end of the file.
    Seek(size, soFromBeginning);
}

}  // namespace platform
