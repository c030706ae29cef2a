#include "supervisor/archive/OpenedArchive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/core/files/LittleEndian.h"
#include "platform/core/text/Paths.h"

namespace supervisor::archive {

namespace {

// ---- the archive's directory, read before libzip reads it ----

// The end-of-directory records and the directory's records, as the zip format lays them out.
constexpr std::uint32_t kEndSignature = 0x06054b50;         // end of central directory
constexpr std::uint32_t kEnd64LocatorSignature = 0x07064b50;
constexpr std::uint32_t kEnd64Signature = 0x06064b50;
constexpr std::uint32_t kEntrySignature = 0x02014b50;       // central directory file header
constexpr std::size_t kEndSize = 22, kEnd64LocatorSize = 20, kEnd64Size = 56, kEntrySize = 46;
constexpr std::size_t kEndEntries = 10, kEndDirectorySize = 12, kEndDirectoryOffset = 16;
constexpr std::size_t kEnd64LocatorOffset = 8;
constexpr std::size_t kEnd64Entries = 32, kEnd64DirectorySize = 40, kEnd64DirectoryOffset = 48;
constexpr std::size_t kEntryNameLength = 28, kEntryExtraLength = 30, kEntryCommentLength = 32;
constexpr std::size_t kMaxComment = 65535;

// The little-endian integer of 2, 4 or 8 bytes at that offset of bytes.
std::uint64_t Little(const std::string& bytes, std::size_t at, int size) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data() + at);
    switch (size) {
    case 2: return platform::ReadU16(p);
    case 4: return platform::ReadU32(p);
    default: return platform::ReadU64(p);
    }
}

// Reads bytes.size() bytes at offset of the file open as fd; false when they are not all there.
bool ReadAt(int fd, std::uint64_t offset, std::string& bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

struct TDirectoryScan {
    bool Found = false;          // the directory's end was found and its counts read
    std::uint64_t Entries = 0;   // as the end record declares
    std::uint64_t Bytes = 0;     // the directory's size, as declared
    int Depth = 0;               // the most folders one name is nested in
    int NamesWithNul = 0;        // names holding a NUL, which libzip shows as a blank
};

// Reads the counts of the directory of the archive open as fd (size bytes long) and, when they
// stay within the limits, its names. An archive too damaged for this is left to libzip.
TDirectoryScan ScanDirectory(int fd, std::uint64_t size) {
    TDirectoryScan scan;
    const std::uint64_t tailSize = std::min<std::uint64_t>(size, kMaxComment + kEndSize + kEnd64LocatorSize);
    std::string tail(static_cast<std::size_t>(tailSize), '\0');
    if (!ReadAt(fd, size - tailSize, tail)) return scan;
    const std::size_t end = tail.rfind(std::string("PK\x05\x06", 4));
    if (end == std::string::npos || end + kEndSize > tail.size() || Little(tail, end, 4) != kEndSignature) return scan;
    std::uint64_t entries = Little(tail, end + kEndEntries, 2);
    std::uint64_t bytes = Little(tail, end + kEndDirectorySize, 4);
    std::uint64_t offset = Little(tail, end + kEndDirectoryOffset, 4);
    if ((entries == 0xFFFF || bytes == 0xFFFFFFFF || offset == 0xFFFFFFFF) && end >= kEnd64LocatorSize &&
        Little(tail, end - kEnd64LocatorSize, 4) == kEnd64LocatorSignature) {
        const std::uint64_t at = Little(tail, end - kEnd64LocatorSize + kEnd64LocatorOffset, 8);
        std::string record(kEnd64Size, '\0');
        if (size < kEnd64Size || at > size - kEnd64Size) return scan;
        if (!ReadAt(fd, at, record) || Little(record, 0, 4) != kEnd64Signature) return scan;
        entries = Little(record, kEnd64Entries, 8);
        bytes = Little(record, kEnd64DirectorySize, 8);
        offset = Little(record, kEnd64DirectoryOffset, 8);
    }
    scan.Found = true;
    scan.Entries = entries;
    scan.Bytes = bytes;
    if (entries > static_cast<std::uint64_t>(kMaxEntries) || bytes > kMaxDirectoryBytes) return scan;
    if (offset > size || bytes > size - offset) return scan;
    std::string directory(static_cast<std::size_t>(bytes), '\0');
    if (!ReadAt(fd, offset, directory)) return scan;
    for (std::size_t at = 0; at + kEntrySize <= directory.size() && Little(directory, at, 4) == kEntrySignature;) {
        const std::size_t name = Little(directory, at + kEntryNameLength, 2), extra = Little(directory, at + kEntryExtraLength, 2),
                          comment = Little(directory, at + kEntryCommentLength, 2);
        if (at + kEntrySize + name > directory.size()) break;
        const char* text = directory.data() + at + kEntrySize;
        if (std::memchr(text, 0, name)) ++scan.NamesWithNul;
        int depth = 0;
        for (std::size_t i = 0; i + 1 < name; ++i)
            if (text[i] == '/' || text[i] == '\\') ++depth;
        scan.Depth = std::max(scan.Depth, depth);
        at += kEntrySize + name + extra + comment;
    }
    return scan;
}

// libzip's archive over its own duplicate of fd (closed with the archive); null with error's
// libzip code set when it cannot be opened.
zip_t* OpenThrough(int fd, int flags, int& error) {
    const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    FILE* stream = copy < 0 ? nullptr : ::fdopen(copy, "rb");
    if (stream == nullptr) {
        if (copy >= 0) ::close(copy);
        error = ZIP_ER_OPEN;
        return nullptr;
    }
    zip_error_t failure;
    zip_error_init(&failure);
    zip_source_t* source = zip_source_filep_create(stream, 0, -1, &failure);
    zip_t* z = source ? zip_open_from_source(source, flags, &failure) : nullptr;
    if (source == nullptr) std::fclose(stream);
    else if (z == nullptr) zip_source_free(source);  // closes the stream
    error = z ? 0 : zip_error_code_zip(&failure);
    zip_error_fini(&failure);
    return z;
}

}  // namespace

TOpenedArchive::TOpenedArchive(const std::string& zipFile, TArchiveCheck& refusal) {
    const std::string path = platform::ToSystemPath(platform::NormalizePathDelimiters(zipFile));
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat info {};
    // A pipe or a device would be waited on or read without end; a folder is left to libzip.
    if (fd < 0 || ::fstat(fd, &info) != 0 || !(S_ISREG(info.st_mode) || S_ISDIR(info.st_mode))) {
        if (fd >= 0) ::close(fd);
        refusal.Verdict = TArchiveVerdict::NoFiles;
        return;
    }
    size_ = static_cast<std::uint64_t>(info.st_size);
    const TDirectoryScan scan = ScanDirectory(fd, size_);
    if (scan.Found && (scan.Entries > static_cast<std::uint64_t>(kMaxEntries) || scan.Bytes > kMaxDirectoryBytes)) {
        refusal.Verdict = TArchiveVerdict::TooManyNames;
    } else if (scan.Depth > kMaxNameDepth) {
        refusal.Verdict = TArchiveVerdict::TooDeep;
        refusal.Count = kMaxNameDepth;
    } else {
        namesWithNul_ = scan.NamesWithNul;
        int error = 0;
        zip_.reset(OpenThrough(fd, ZIP_RDONLY | ZIP_CHECKCONS, error));
        switch (error) {
        case 0: break;
        case ZIP_ER_NOZIP: refusal.Verdict = TArchiveVerdict::NotAnArchive; break;
        case ZIP_ER_NOENT:
        case ZIP_ER_OPEN:
        case ZIP_ER_READ: refusal.Verdict = TArchiveVerdict::NoFiles; break;
        case ZIP_ER_EXISTS:
            // Two entries of one name: opened again without the consistency checks only so that the
            // check can count the repeated names (the archive is refused then).
            zip_.reset(OpenThrough(fd, ZIP_RDONLY, error));
            if (!zip_) refusal.Verdict = TArchiveVerdict::Incomplete;
            break;
        default: refusal.Verdict = TArchiveVerdict::Incomplete; break;
        }
    }
    ::close(fd);
}

}  // namespace supervisor::archive
