/*
 * Simulates the loss of unflushed data: it logs how to reverse a change and which syncs happened,
 * then plays the log back to undo what no sync covered. The Record functions build their records
 * through Append, which does nothing while the log path is empty. RecordChange has to run before
 * the write or cut, because it saves the bytes about to be replaced; names and moves are recorded
 * once done. DiscardUnsyncedWrites first reads the log forwards to drop what a later sync covered,
 * then undoes the rest from the newest back.
 */
#include "platform/core/files/UnsyncedLog.h"

#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/core/files/FileLowLevel.h"

namespace platform {

namespace {

// One entry of the log. Kind is 'W' for a write, 'C' for a cut, 'N' for a new name, 'R' for a
// rename, 'X' for an exchange, and 'F', 'D' or 'S' for a sync of a file, a folder or a whole file
// system.
struct TLogRecord {
    char Kind = 0;
    std::string Path;
    // Where the replaced bytes began, and the file's size before the change.
    std::int64_t Offset = 0, Length = 0;
    std::string Bytes;  // 'W' and 'C': the bytes replaced; 'R' and 'X': the second path
};

bool IsName(char kind) { return kind == 'N' || kind == 'R' || kind == 'X'; }

std::string DescriptorPath(int fd) {
    char target[PATH_MAX] = {};
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t length = ::readlink(link.c_str(), target, sizeof target - 1);
    return length > 0 ? std::string(target, static_cast<std::size_t>(length)) : std::string();
}

// path with its folder resolved as the system resolves it, so that it meets the paths of
// DescriptorPath.
std::string Resolved(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    char resolved[PATH_MAX];
    // Only the folder is resolved: the last part may itself be a symbolic link, and the record
    // must name the link, not its target.
    if (::realpath(folder.c_str(), resolved) == nullptr) return path;
    const std::string leaf = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::string base = resolved;
    return base == "/" ? "/" + leaf : base + "/" + leaf;
}

void AppendRecord(const std::string& log, const TLogRecord& r) {
    // Layout: kind (1 byte), path size (4), path, offset (8), length (8), byte count (4), bytes,
    // in the machine's byte order. A new name with the path /a/b takes 1 + 4 + 4 + 8 + 8 + 4 = 29
    // bytes. ReadLog must change with it.
    std::string record(1, r.Kind);
    auto put = [&record](const void* p, std::size_t n) { record.append(static_cast<const char*>(p), n); };
    const auto pathSize = static_cast<std::uint32_t>(r.Path.size());
    const auto byteCount = static_cast<std::uint32_t>(r.Bytes.size());
    put(&pathSize, 4);
    record += r.Path;
    put(&r.Offset, 8);
    put(&r.Length, 8);
    put(&byteCount, 4);
    record += r.Bytes;
    const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return;
    std::size_t done = 0;
    while (done < record.size()) {
        const ssize_t n = ::write(fd, record.data() + done, record.size() - done);
        if (n <= 0 && errno != EINTR) break;
        if (n > 0) done += static_cast<std::size_t>(n);
    }
    ::close(fd);
}

void Append(char kind, const std::string& path, const std::string& bytes = {}, std::int64_t offset = 0,
            std::int64_t length = 0) {
    const std::string log = lowlevel::UnsyncedLogPath();
    if (log.empty()) return;
    TLogRecord r;
    r.Kind = kind;
    r.Path = path;
    r.Offset = offset;
    r.Length = length;
    r.Bytes = bytes;
    AppendRecord(log, r);
}

std::vector<TLogRecord> ReadLog(const std::string& log) {
    std::vector<TLogRecord> records;
    std::ifstream in(log, std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(in)), {});
    std::size_t at = 0;
    auto take = [&](void* p, std::size_t n) {
        if (at + n > all.size()) return false;
        std::memcpy(p, all.data() + at, n);
        at += n;
        return true;
    };
    while (at < all.size()) {
        TLogRecord r;
        std::uint32_t pathSize = 0, byteCount = 0;
        r.Kind = all[at++];
        // A record cut off at the end stops the reading; the whole ones before it are kept.
        if (!take(&pathSize, 4) || at + pathSize > all.size()) break;
        r.Path = all.substr(at, pathSize);
        at += pathSize;
        if (!take(&r.Offset, 8) || !take(&r.Length, 8) || !take(&byteCount, 4) || at + byteCount > all.size()) break;
        r.Bytes = all.substr(at, byteCount);
        at += byteCount;
        records.push_back(std::move(r));
    }
    return records;
}

// path as it reads once from has moved to to ("" when path does not lie in from).
std::string MovedPath(const std::string& path, const std::string& from, const std::string& to) {
    if (path == from) return to;
    // The slash test keeps neighbours out: moving /a/b to /c turns /a/b/f into /c/f but leaves
    // /a/bc alone.
    if (path.size() > from.size() && path.compare(0, from.size(), from) == 0 && path[from.size()] == '/')
        return to + path.substr(from.size());
    return {};
}

// Follows the path of a write or cut through the move of from to to (exchange: and of to to
// from). Names need no following: a name not yet on the disk has only such names after it, which
// are taken back before it.
void FollowMove(TLogRecord& r, const std::string& from, const std::string& to, bool exchange) {
    if (IsName(r.Kind)) return;
    if (std::string moved = MovedPath(r.Path, from, to); !moved.empty()) {
        r.Path = std::move(moved);
    } else if (exchange) {
        // Tried only when the first direction did not match; otherwise exchanging /a and /b would
        // turn /a/f into /b/f and straight back.
        if (std::string back = MovedPath(r.Path, to, from); !back.empty()) r.Path = std::move(back);
    }
}

TFileStatus Failed(int error, const std::string& path) { return TFileStatus(FileErrorKindFromErrno(error), error, path); }

// Puts back what a write or cut replaced.
TFileStatus UndoChange(const TLogRecord& r) {
    const int fd = ::open(r.Path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return Failed(errno, r.Path);
    int error = 0;
    if (!r.Bytes.empty() && ::pwrite(fd, r.Bytes.data(), r.Bytes.size(), r.Offset) != static_cast<ssize_t>(r.Bytes.size()))
        error = errno != 0 ? errno : EIO;
    struct stat st {};
    // Removes growth. When 5 bytes were written at offset 8 of a 10-byte file, bytes 8 and 9 were
    // saved and the file reached 13; they are put back and the file is cut to 10.
    if (error == 0 && ::fstat(fd, &st) == 0 && st.st_size > r.Length && ::ftruncate(fd, r.Length) != 0) error = errno;
    ::close(fd);
    return error == 0 ? TFileStatus() : Failed(error, r.Path);
}

// Takes back a new name, a rename or an exchange.
TFileStatus UndoName(const TLogRecord& r) {
    if (r.Kind == 'N') {
        struct stat st {};
        // A name already gone needs no undoing. lstat looks at a symbolic link itself, so a link
        // to a folder is unlinked and not taken for a folder.
        if (::lstat(r.Path.c_str(), &st) != 0) return errno == ENOENT ? TFileStatus() : Failed(errno, r.Path);
        // rmdir takes only an empty folder, so names made inside it must be taken back first,
        // which the newest-first order does.
        if ((S_ISDIR(st.st_mode) ? ::rmdir(r.Path.c_str()) : ::unlink(r.Path.c_str())) != 0) return Failed(errno, r.Path);
        return {};
    }
    const int flags = r.Kind == 'X' ? RENAME_EXCHANGE : RENAME_NOREPLACE;
    // Bytes holds the new path and Path the old one, so the move runs backwards; a plain rename
    // fails if something now stands at the old path.
    if (::renameat2(AT_FDCWD, r.Bytes.c_str(), AT_FDCWD, r.Path.c_str(), flags) != 0) return Failed(errno, r.Bytes);
    return {};
}

}  // namespace

namespace lowlevel {

void RecordChange(int fd, std::int64_t offset, std::size_t count, bool cut) {
    if (UnsyncedLogPath().empty()) return;
    struct stat st {};
    if (::fstat(fd, &st) != 0) return;
    if (offset < 0) offset = ::lseek(fd, 0, SEEK_CUR);
    const std::int64_t length = st.st_size;
    // Only bytes inside the file can be replaced, so a write wholly past the end saves none. A cut
    // saves everything from offset on.
    const std::int64_t end = cut ? length : std::min<std::int64_t>(offset + static_cast<std::int64_t>(count), length);
    std::string bytes;
    if (offset < end) {
        bytes.resize(static_cast<std::size_t>(end - offset));
        const ssize_t got = ::pread(fd, bytes.data(), bytes.size(), offset);
        bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    }
    Append(cut ? 'C' : 'W', DescriptorPath(fd), bytes, offset, length);
}

void RecordSync(int fd) {
    if (UnsyncedLogPath().empty()) return;
    struct stat st {};
    const bool folder = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
    Append(folder ? 'D' : 'F', DescriptorPath(fd));
}

void RecordFileSystemSync(int fd) {
    if (!UnsyncedLogPath().empty()) Append('S', DescriptorPath(fd));
}

void RecordNewName(int folderFd, const std::string& name) {
    if (UnsyncedLogPath().empty()) return;
    Append('N', folderFd < 0 ? Resolved(name) : DescriptorPath(folderFd) + "/" + name);
}

void RecordMove(const std::string& from, const std::string& to, bool exchange) {
    if (!UnsyncedLogPath().empty()) Append(exchange ? 'X' : 'R', Resolved(from), Resolved(to));
}

}  // namespace lowlevel

TFileStatus DiscardUnsyncedWrites(const std::string& log) {
    // What is not on the disk yet, oldest first, each path as it reads after the later moves.
    std::vector<TLogRecord> pending;
    for (TLogRecord& r : ReadLog(log)) {
        switch (r.Kind) {
        // Paths still match after a rename because FollowMove has updated them: with a write to
        // /d/a, a move to /d/b and a sync of /d/b, the write is dropped but the move stays
        // pending.
        case 'F': std::erase_if(pending, [&](const TLogRecord& e) { return !IsName(e.Kind) && e.Path == r.Path; }); break;
        // Drops the pending names of every folder; the path of the synced one is not consulted.
        case 'D': std::erase_if(pending, [](const TLogRecord& e) { return IsName(e.Kind); }); break;
        case 'S': pending.clear(); break;
        case 'R':
        case 'X':
            for (TLogRecord& earlier : pending) FollowMove(earlier, r.Path, r.Bytes, r.Kind == 'X');
            pending.push_back(std::move(r));
            break;
        default: pending.push_back(std::move(r)); break;
        }
    }
    // Newest first: a move taken back puts the paths of what came before it back as they were.
    while (!pending.empty()) {
        const TLogRecord r = std::move(pending.back());
        pending.pop_back();
        const TFileStatus status = IsName(r.Kind) ? UndoName(r) : UndoChange(r);
        // Stops at the first failure, with the older changes left in place.
        if (status.Failed()) return status;
        // Once a move is undone, the files of older writes are back under their old paths, so
        // those records follow: /d/b becomes /d/a again.
        if (r.Kind == 'R' || r.Kind == 'X')
            for (TLogRecord& earlier : pending) FollowMove(earlier, r.Bytes, r.Path, r.Kind == 'X');
    }
    return {};
}

}  // namespace platform
