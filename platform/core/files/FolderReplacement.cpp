#include "platform/core/files/FolderReplacement.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <string_view>
#include <vector>

#include "platform/core/CodePage.h"
#include "platform/core/files/Descriptor.h"
#include "platform/core/files/FileError.h"
#include "platform/core/files/FileLowLevel.h"
#include "platform/core/files/NameOperations.h"

namespace platform {

namespace {

constexpr const char* kWorkPrefix = ".replace-";
constexpr const char* kMarkerName = "target";
constexpr const char* kOwnerName = "owner";
constexpr const char* kNewName = "new";
constexpr const char* kOldName = "old";
constexpr std::size_t kTokenBytes = 16;
constexpr std::size_t kMaxRecordBytes = 8192;

std::mutex g_faultsMutex;
TFolderReplaceFaults g_faults;

bool NoExchangeFault() {
    std::lock_guard<std::mutex> lock(g_faultsMutex);
    return g_faults.NoExchange;
}

std::string Join(const std::string& folder, const std::string& name) {
    return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

bool Exists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

// Removes everything below the folder open as fd, never following a link; the first removal
// tells the step hook step when it is not empty (and clears it). 0 or the first errno.
int RemoveContents(int fd, std::string& step) {
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        const int error = errno;
        ::close(fd);
        return error;
    }
    int result = 0;
    std::vector<std::string> names;
    while (dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    for (const std::string& name : names) {
        struct stat info {};
        if (::fstatat(::dirfd(dir), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISDIR(info.st_mode)) {
            const int child = ::openat(::dirfd(dir), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child < 0) {
                if (result == 0) result = errno;
                continue;
            }
            if (int error = RemoveContents(child, step); error != 0 && result == 0) result = error;
            if (::unlinkat(::dirfd(dir), name.c_str(), AT_REMOVEDIR) != 0 && result == 0) result = errno;
        } else if (::unlinkat(::dirfd(dir), name.c_str(), 0) != 0) {
            if (result == 0) result = errno;
            continue;
        }
        if (!step.empty()) {
            const std::string reached = std::move(step);
            step.clear();
            ReachedFolderStep(reached);
        }
    }
    ::closedir(dir);
    return result;
}

// Removes the folder at path with everything in it, never following a link (0 when it is not
// there). 0 or an errno.
int RemoveTree(const std::string& path, std::string& step) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? 0 : errno;
    int error = RemoveContents(fd, step);
    if (::rmdir(path.c_str()) != 0 && error == 0) error = errno;
    return error;
}

// The contents of the small regular file name in the folder open as folderFd, never through a
// link; false when it is missing, no regular file or larger than limit.
bool ReadSmall(int folderFd, const char* name, std::size_t limit, std::string& text) {
    const int fd = ::openat(folderFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info {};
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && static_cast<std::size_t>(info.st_size) <= limit;
    if (ok) {
        text.assign(static_cast<std::size_t>(info.st_size), '\0');
        std::size_t done = 0;
        ok = lowlevel::ReadAll(fd, 0, text.data(), text.size(), done) == 0 && done == text.size();
    }
    ::close(fd);
    return ok;
}

// Writes text as the new file name in the folder open as folderFd (0600) and forces it, and the
// folder's new name, to the disk. 0 or an errno.
int WriteDurable(int folderFd, const char* name, const std::string& text) {
    const int fd = CreateFileAt(folderFd, name, 0600);
    if (fd < 0) return errno;
    int error = lowlevel::WriteAll(fd, 0, text.data(), text.size());
    if (error == 0) error = lowlevel::SyncDescriptor(fd);
    ::close(fd);
    if (error == 0) error = lowlevel::SyncDescriptor(folderFd);
    return error;
}

// A line and the text after it, split at the first line break ("" and false without one).
bool SplitLine(std::string_view text, std::string_view& line, std::string_view& rest) {
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) return false;
    line = text.substr(0, end);
    rest = text.substr(end + 1);
    return true;
}

// A plain name of one folder level: not empty, ".", "..", no "/" or NUL.
bool IsPlainName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

// The work folder's marker: the target's last component, "" when there is none or it is no
// plain name.
std::string ReadMarker(int workFd) {
    std::string text;
    if (!ReadSmall(workFd, kMarkerName, 4096, text) || text.empty() || text.back() != '\n') return {};
    text.pop_back();
    return IsPlainName(text) ? text : std::string();
}

// True when name has the form of a work folder: ".replace-<digits>-<digits>".
bool IsWorkName(std::string_view name) {
    if (!name.starts_with(kWorkPrefix)) return false;
    name.remove_prefix(std::string_view(kWorkPrefix).size());
    const std::size_t dash = name.find('-');
    if (dash == 0 || dash == std::string_view::npos || dash + 1 == name.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i)
        if (i != dash && (name[i] < '0' || name[i] > '9')) return false;
    return true;
}

// The names in the folder open as fd, "." and ".." left out; false when it cannot be read.
bool ListNames(int fd, std::vector<std::string>& names) {
    const int copy = ::dup(fd);
    DIR* dir = copy < 0 ? nullptr : ::fdopendir(copy);
    if (dir == nullptr) {
        if (copy >= 0) ::close(copy);
        return false;
    }
    while (dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    ::closedir(dir);
    return true;
}

// True when the work folder open as fd holds nothing but a replacement's own names.
bool HoldsOnlyWork(int fd) {
    std::vector<std::string> names;
    if (!ListNames(fd, names)) return false;
    for (const std::string& name : names)
        if (name != kMarkerName && name != kOwnerName && name != kNewName && name != kOldName) return false;
    return true;
}

// ---- the owner's token and its record ----

std::string RandomToken() {
    unsigned char bytes[kTokenBytes];
    std::size_t done = 0;
    while (done < sizeof bytes) {
        const ssize_t n = ::getrandom(bytes + done, sizeof bytes - done, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            return {};
        }
        done += static_cast<std::size_t>(n);
    }
    static const char kHex[] = "0123456789abcdef";
    std::string token;
    for (unsigned char b : bytes) {
        token += kHex[b >> 4];
        token += kHex[b & 15];
    }
    return token;
}

bool IsToken(std::string_view text) {
    if (text.size() != 2 * kTokenBytes) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// What a record says: the parent and the work folder it was made for, and the target.
struct TOwnerRecord {
    unsigned long long ParentDevice = 0, ParentInode = 0, WorkDevice = 0, WorkInode = 0;
    std::string WorkName, Leaf;
};

std::string RecordText(const struct stat& parent, const struct stat& work, const std::string& workName,
                       const std::string& leaf) {
    char numbers[96];
    std::snprintf(numbers, sizeof numbers, "%llu %llu %llu %llu\n", static_cast<unsigned long long>(parent.st_dev),
                  static_cast<unsigned long long>(parent.st_ino), static_cast<unsigned long long>(work.st_dev),
                  static_cast<unsigned long long>(work.st_ino));
    return numbers + workName + "\n" + leaf + "\n";
}

bool ParseRecord(std::string_view text, TOwnerRecord& record) {
    std::string_view numbers, workName, leaf;
    if (!SplitLine(text, numbers, text) || !SplitLine(text, workName, text) || text.empty() || text.back() != '\n')
        return false;
    leaf = text.substr(0, text.size() - 1);
    const std::string copy(numbers);
    int used = 0;
    if (std::sscanf(copy.c_str(), "%llu %llu %llu %llu%n", &record.ParentDevice, &record.ParentInode, &record.WorkDevice,
                    &record.WorkInode, &used) != 4 ||
        static_cast<std::size_t>(used) != copy.size())
        return false;
    record.WorkName = workName;
    record.Leaf = leaf;
    return IsWorkName(record.WorkName) && IsPlainName(record.Leaf);
}

bool Same(unsigned long long device, unsigned long long inode, const struct stat& info) {
    return device == static_cast<unsigned long long>(info.st_dev) && inode == static_cast<unsigned long long>(info.st_ino);
}

// The record of the work folder open as workFd, named workName in the parent described by
// parent, when the folder's owner names one made for exactly that folder. token gets its name.
bool TrustedRecord(int workFd, const std::string& workName, const struct stat& parent, const std::string& records,
                   std::string& token, TOwnerRecord& record) {
    std::string owner, text;
    if (!ReadSmall(workFd, kOwnerName, 2 * kTokenBytes + 1, owner) || owner.empty() || owner.back() != '\n') return false;
    owner.pop_back();
    if (!IsToken(owner)) return false;
    const int recordsFd = ::open(records.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (recordsFd < 0) return false;
    const bool read = ReadSmall(recordsFd, owner.c_str(), kMaxRecordBytes, text);
    ::close(recordsFd);
    struct stat work {};
    if (!read || !ParseRecord(text, record) || ::fstat(workFd, &work) != 0) return false;
    token = owner;
    return record.WorkName == workName && Same(record.ParentDevice, record.ParentInode, parent) &&
           Same(record.WorkDevice, record.WorkInode, work);
}

// Opens the folder at path, made (0700) with its missing parents where it is not there; it must
// be the caller's own, and is made the caller's alone. The descriptor, or -1 with errno set.
int OpenPrivateFolder(const std::string& path) {
    for (std::size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1))
        MakeFolderAt(-1, path.substr(0, at), 0700);
    MakeFolderAt(-1, path, 0700);
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat info {};
    if (fd >= 0 && (::fstat(fd, &info) != 0 || info.st_uid != ::geteuid())) {
        ::close(fd);
        errno = EACCES;
        return -1;
    }
    if (fd >= 0) ::fchmod(fd, 0700);
    return fd;
}

void RemoveRecord(const std::string& records, const std::string& token) {
    if (!token.empty()) ::unlink(Join(records, token).c_str());
}

// Removes the work folder open as workFd in the order that keeps the marker for as long as
// anything of the old folder is left, then its record. prefix goes before the step names
// ("finish-" in the clean-up); tell false keeps the steps quiet (a replacement given up). 0 or
// the errno that left the work folder standing.
int RemoveWorkFolder(const std::string& parent, const std::string& work, int workFd, const std::string& records,
                     const std::string& token, bool tell, const std::string& prefix) {
    auto reached = [&](const char* step) {
        if (tell) ReachedFolderStep(prefix + step);
    };
    std::string first = tell ? prefix + "removing-old" : std::string();
    int error = RemoveTree(Join(work, kNewName), first);
    if (error == 0) error = RemoveTree(Join(work, kOldName), first);
    if (error != 0) return error;
    reached("old-removed");
    if (::unlinkat(workFd, kMarkerName, 0) != 0 && errno != ENOENT) return errno;
    reached("marker-removed");
    if (::unlinkat(workFd, kOwnerName, 0) != 0 && errno != ENOENT) return errno;
    if (::rmdir(work.c_str()) != 0) return errno;
    lowlevel::SyncFolderPath(parent);
    reached("work-removed");
    RemoveRecord(records, token);
    return 0;
}

}  // namespace

// ---- TFolderReplacement ----

TFolderReplacement::~TFolderReplacement() {
    if (!committed_ && !work_.empty()) RemoveWorkFolder(parent_, work_, workFd_, records_, token_, false, {});
    if (workFd_ >= 0) ::close(workFd_);
}

int TFolderReplacement::Fail(int error, const std::string& path) {
    failedPath_ = path;
    return error;
}

int TFolderReplacement::Begin(const std::string& target, const std::string& recordsFolder) {
    target_ = target;
    while (target_.size() > 1 && target_.back() == '/') target_.pop_back();
    records_ = recordsFolder;
    while (records_.size() > 1 && records_.back() == '/') records_.pop_back();
    const std::size_t slash = target_.rfind('/');
    parent_ = slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : target_.substr(0, slash);
    const std::string leaf = target_.substr(slash + 1);
    struct stat parentInfo {};
    if (::stat(parent_.c_str(), &parentInfo) != 0) return Fail(errno, parent_);
    token_ = RandomToken();
    if (token_.empty()) return Fail(errno, records_);

    const int recordsFd = OpenPrivateFolder(records_);
    if (recordsFd < 0) return Fail(errno, records_);
    int error = EEXIST;
    for (int n = 0; n < 1000 && error == EEXIST && workFd_ < 0; ++n) error = MakeWork(n, recordsFd, parentInfo, leaf);
    ::close(recordsFd);
    if (error != 0) {
        if (failedPath_.empty()) failedPath_ = parent_;
        if (workFd_ >= 0) {
            RemoveWorkFolder(parent_, work_, workFd_, records_, token_, false, {});
            ::close(workFd_);
            workFd_ = -1;
        }
        work_.clear();
        newFolder_.clear();
        return error;
    }
    ReachedFolderStep("work-made");
    return 0;
}

int TFolderReplacement::MakeWork(int n, int recordsFd, const struct stat& parent, const std::string& leaf) {
    const std::string name = kWorkPrefix + std::to_string(::getpid()) + "-" + std::to_string(n);
    const std::string work = Join(parent_, name);
    if (const int error = MakeFolderAt(-1, work, 0700)) return error;
    const int fd = ::open(work.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // Another program's clean-up may have found the folder first: then it is its to remove.
    struct stat info {};
    if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd, &info) != 0) {
        if (fd >= 0) ::close(fd);
        return EEXIST;
    }
    ::fchmod(fd, 0700);
    workFd_ = fd;
    work_ = work;
    // The record first, then the owner that names it: a work folder whose owner names no record
    // is never trusted.
    if (const int error = WriteDurable(recordsFd, token_.c_str(), RecordText(parent, info, name, leaf)))
        return Fail(error, Join(records_, token_));
    if (const int error = WriteDurable(workFd_, kOwnerName, token_ + "\n")) return Fail(error, Join(work_, kOwnerName));
    newFolder_ = Join(work_, kNewName);
    if (const int error = MakeFolderAt(workFd_, kNewName, 0700)) return Fail(error, newFolder_);
    return 0;
}

int TFolderReplacement::Commit() {
    if (workFd_ < 0 || committed_) return EINVAL;
    // The new folder whole on the disk before any name moves: one sync of the file system
    // instead of one per file.
    if (int error = SyncFileSystem(workFd_)) return Fail(error, newFolder_);
    ReachedFolderStep("synced");
    const std::string leaf = target_.substr(target_.rfind('/') + 1);
    if (int error = WriteDurable(workFd_, kMarkerName, leaf + "\n")) return Fail(error, Join(work_, kMarkerName));
    ReachedFolderStep("marker-written");

    if (Exists(target_)) {
        int error = NoExchangeFault() ? EINVAL : ExchangeNames(target_, newFolder_);
        if (error == EINVAL || error == ENOSYS) {
            // Two renames; a kill between them leaves the marker to complete the second.
            const std::string old = Join(work_, kOldName);
            error = MoveNoReplace(target_, old);
            if (error != 0) return Fail(error, target_);
            ReachedFolderStep("set-aside");
            error = MoveNoReplace(newFolder_, target_);
            if (error != 0) {
                MoveNoReplace(old, target_);
                return Fail(error, target_);
            }
        } else if (error != 0) {
            return Fail(error, target_);
        }
        ReachedFolderStep("exchanged");
    } else {
        if (int error = MoveNoReplace(newFolder_, target_)) return Fail(error, target_);
        ReachedFolderStep("moved-in");
    }
    committed_ = true;
    lowlevel::SyncFolderPath(parent_);
    ReachedFolderStep("in-place");
    // The old folder goes; a kill meanwhile leaves the rest to the next clean-up.
    RemoveWorkFolder(parent_, work_, workFd_, records_, token_, true, {});
    ::close(workFd_);
    workFd_ = -1;
    work_.clear();
    newFolder_.clear();
    ReachedFolderStep("done");
    return 0;
}

// ---- clean-up after a kill ----

TReplacementCleanUp FinishFolderReplacements(const std::string& parent, const std::string& recordsFolder) {
    TReplacementCleanUp result;
    const std::string folder = parent.empty() ? std::string(".") : parent;
    struct stat parentInfo {};
    std::vector<std::string> candidates;
    {
        const TDescriptor parentFolder(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (parentFolder.Fd < 0 || ::fstat(parentFolder.Fd, &parentInfo) != 0 || !ListNames(parentFolder.Fd, candidates))
            return result;
    }
    std::erase_if(candidates, [](const std::string& name) { return !IsWorkName(name); });

    for (const std::string& name : candidates) {
        const std::string work = Join(folder, name);
        // The work folder, locked below and held until its clean-up is over.
        const TDescriptor held(::open(work.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        const int fd = held.Fd;
        if (fd < 0) continue;
        struct stat info {};
        // A live replacement holds its lock: its work folder is its own.
        if (::fstat(fd, &info) != 0 || info.st_uid != ::geteuid() || ::flock(fd, LOCK_EX | LOCK_NB) != 0 ||
            !HoldsOnlyWork(fd))
            continue;
        std::string token;
        TOwnerRecord record;
        if (!TrustedRecord(fd, name, parentInfo, recordsFolder, token, record)) {
            // Not shown to be a replacement's: left as it is, unless it holds nothing at all (a
            // replacement killed before it wrote its owner).
            if (::rmdir(work.c_str()) == 0) ++result.Removed;
            continue;
        }
        const std::string target = Join(folder, record.Leaf);
        const std::string fresh = Join(work, kNewName), old = Join(work, kOldName);
        const std::string marker = ReadMarker(fd);
        if (!Exists(target)) {
            // Killed between the two renames (or before the move of a new folder): the new folder
            // is whole and was checked, so it goes in; where it never was, or is missing, the old
            // one goes back.
            int error = 0;
            if (marker == record.Leaf && Exists(fresh)) {
                error = MoveNoReplace(fresh, target);
                if (error == 0) ReachedFolderStep("finish-moved-in");
            } else if (Exists(old)) {
                error = MoveNoReplace(old, target);
                if (error == 0) ReachedFolderStep("finish-moved-back");
            }
            if (error != 0) {
                // Nothing of it may go: it holds the user's only copies.
                result.Unfinished.push_back({target, work, error});
                continue;
            }
            lowlevel::SyncFolderPath(folder);
        }
        // The target stands: what is left is the folder it replaced, or a new one never put in.
        if (RemoveWorkFolder(folder, work, fd, recordsFolder, token, true, "finish-") == 0) ++result.Removed;
    }

    // Records whose work folder in this parent is gone.
    const TDescriptor records(::open(recordsFolder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    const int recordsFd = records.Fd;
    std::vector<std::string> tokens;
    if (recordsFd >= 0 && ListNames(recordsFd, tokens)) {
        for (const std::string& token : tokens) {
            std::string text;
            TOwnerRecord record;
            if (!IsToken(token) || !ReadSmall(recordsFd, token.c_str(), kMaxRecordBytes, text) || !ParseRecord(text, record) ||
                !Same(record.ParentDevice, record.ParentInode, parentInfo))
                continue;
            struct stat work {};
            const bool gone = ::lstat(Join(folder, record.WorkName).c_str(), &work) != 0
                                  ? errno == ENOENT
                                  : !Same(record.WorkDevice, record.WorkInode, work);
            if (gone) RemoveRecord(recordsFolder, token);
        }
    }
    return result;
}

std::string UnfinishedReplacementText(const TUnfinishedReplacement& unfinished) {
    const std::string why = FileErrorKindText(FileErrorKindFromErrno(unfinished.Error));
    std::string text = kUnfinishedRestoreText;
    for (const std::string& value : {Utf8ToWin1252(unfinished.Target), why, Utf8ToWin1252(unfinished.Work)}) {
        const std::size_t at = text.find("%s");
        text.replace(at, 2, value);
    }
    return text;
}

int ExchangeNames(const std::string& first, const std::string& second) {
    if (NoExchangeFault()) return EINVAL;
    return ExchangeTwoNames(first, second);
}

// ---- test faults ----

void SetFolderReplaceFaults(TFolderReplaceFaults faults) {
    std::lock_guard<std::mutex> lock(g_faultsMutex);
    g_faults = std::move(faults);
}

void ClearFolderReplaceFaults() { SetFolderReplaceFaults({}); }

void ReachedFolderStep(const std::string& step) {
    std::function<void(const std::string&)> hook;
    {
        std::lock_guard<std::mutex> lock(g_faultsMutex);
        hook = g_faults.AtStep;
    }
    if (hook) hook(step);
}

}  // namespace platform
