// Loading and saving a string list as a text file or through a stream.
//
// Saving replaces a regular file as a whole: the text goes to a temporary file beside it, which
// is flushed, given the old file's mode and renamed over it, so a full disk or a crash never
// leaves half a list behind. Where that is impossible (a link, a device, a folder we may not
// create files in) the file is overwritten in place.

#include "platform/core/files/FileReplacement.h"
#include "platform/core/text/StringList.h"
#include "platform/core/files/Descriptor.h"
#include "platform/core/files/FileModes.h"

#include "platform/core/CodePage.h"
#include "platform/core/Exceptions.h"
#include "platform/core/files/Streams.h"
#include "platform/core/text/SysUtils.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

// The system's reason for errno in Windows-1252.
std::string ErrorReason(int error) {
    char buffer[256];
    const char* text = strerror_r(error, buffer, sizeof buffer);
    return Utf8ToWin1252(text != nullptr ? text : "Unknown error");
}

std::string FileMessage(const char* what, const std::string& fileName, int error) {
    return std::string(what) + " \"" + fileName + "\". " + ErrorReason(error);
}

// Writes all of data; 0 or the errno of the failing write.
int WriteAll(int fd, const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

void WriteInPlace(const std::string& path, const std::string& fileName, const std::string& data) {
    TDescriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, kPrivateFileMode));
    if (fd.Fd < 0) throw EFCreateError(FileMessage("Cannot create file", fileName, errno));
    int error = WriteAll(fd.Fd, data);
    if (error == 0) error = fd.Close();
    if (error != 0) throw EWriteError(FileMessage("Cannot write file", fileName, error));
}

// Writes data to a new temporary file beside path and renames it over path; the file replaced
// keeps its mode when keepMode. False when no temporary file can be made there (the caller then
// writes in place).
bool ReplaceWhole(const std::string& path, const std::string& fileName, const std::string& data, bool keepMode) {
    TFileReplacement replacement;
    if (replacement.Begin(path, kPrivateFileMode) != 0) return false;
    const int fd = replacement.Descriptor();
    int error = WriteAll(fd, data);
    if (error == 0 && keepMode) error = replacement.KeepTargetMode();
    if (error == 0) error = replacement.Commit();
    if (error != 0) throw EWriteError(FileMessage("Cannot write file", fileName, error));
    return true;
}

}  // namespace

void TStrings::LoadFromFile(const std::string& fileName) {
    const std::string path = Win1252ToUtf8(fileName);
    TDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.Fd < 0) throw EFOpenError(FileMessage("Cannot open file", fileName, errno));
    struct stat st {};
    if (::fstat(fd.Fd, &st) == 0 && S_ISDIR(st.st_mode))
        throw EFOpenError(FileMessage("Cannot open file", fileName, EISDIR));
    std::string bytes;
    char buffer[65536];
    while (true) {
        const ssize_t n = ::read(fd.Fd, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            throw EReadError(FileMessage("Cannot read file", fileName, errno));
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    SetText(DecodeTextFile(bytes, TUnmapped::Transliterate));
}

void TStrings::LoadFromStream(TStream& stream) {
    std::string bytes;
    char buffer[65536];
    while (true) {
        const std::int64_t n = stream.Read(buffer, sizeof buffer);
        if (n <= 0) break;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    SetText(DecodeTextFile(bytes, TUnmapped::Transliterate));
}

void TStrings::SaveToStream(TStream& stream) const {
    const std::string data = Text();
    stream.WriteBuffer(data.data(), static_cast<std::int64_t>(data.size()));
}

void TStrings::SaveToFile(const std::string& fileName) const {
    const std::string path = Win1252ToUtf8(fileName);
    const std::string data = Text();
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno != ENOENT) throw EFCreateError(FileMessage("Cannot create file", fileName, errno));
        if (!ReplaceWhole(path, fileName, data, false)) WriteInPlace(path, fileName, data);
        return;
    }
    if (!S_ISREG(st.st_mode)) {  // a link, a device or a pipe: write through it
        WriteInPlace(path, fileName, data);
        return;
    }
    // Renaming over a file we may not write would get round its read-only state; a file
    // without write bits counts as read-only for every user.
    if ((st.st_mode & 0222) == 0) throw EFCreateError(FileMessage("Cannot create file", fileName, EACCES));
    if (::access(path.c_str(), W_OK) != 0)
        throw EFCreateError(FileMessage("Cannot create file", fileName, errno));
    if (!ReplaceWhole(path, fileName, data, true)) WriteInPlace(path, fileName, data);
}

}  // namespace platform
