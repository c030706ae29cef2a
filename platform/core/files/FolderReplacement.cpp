#include "platform/core/files/FolderReplacement.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <string_view>
#include <vector>

#include "platform/core/files/FileLowLevel.h"

namespace platform {

namespace {

constexpr const char* kWorkPrefix = ".replace-";
constexpr const char* kMarkerName = "target";
constexpr const char* kNewName = "new";
constexpr const char* kOldName = "old";

std::mutex g_faultsMutex;
TFolderReplaceFaults g_faults;

bool NoExchangeFault() {
    std::lock_guard<std::mutex> lock(g_faultsMutex);
    return g_faults.NoExchange;
}

std::string Join(const std::string& folder, const std::string& name) {
    return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

// Renames without ever replacing what stands at to: 0 or an errno.
int MoveNoReplace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    int error = errno;
    if (error == EINVAL || error == ENOSYS) {
        // No such flag on this file system: a folder is moved only where nothing stands.
        struct stat info {};
        if (::lstat(to.c_str(), &info) == 0) return EEXIST;
        error = ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
    }
    return error;
}

bool Exists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

// Removes everything below the folder open as fd, never following a link; the first removal
// tells the step hook "removing-old" when tell is set. 0 or the first errno.
int RemoveContents(int fd, bool& tell) {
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
            if (int error = RemoveContents(child, tell); error != 0 && result == 0) result = error;
            if (::unlinkat(::dirfd(dir), name.c_str(), AT_REMOVEDIR) != 0 && result == 0) result = errno;
        } else if (::unlinkat(::dirfd(dir), name.c_str(), 0) != 0) {
            if (result == 0) result = errno;
            continue;
        }
        if (tell) {
            tell = false;
            ReachedFolderStep("removing-old");
        }
    }
    ::closedir(dir);
    return result;
}

// Removes the folder at path with everything in it, never following a link. 0 or an errno.
int RemoveTree(const std::string& path, bool tell) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? 0 : errno;
    int error = RemoveContents(fd, tell);
    if (::rmdir(path.c_str()) != 0 && error == 0) error = errno;
    return error;
}

// The work folder's marker: the target's last component, "" when there is none or it is no
// plain name.
std::string ReadMarker(int workFd) {
    const int fd = ::openat(workFd, kMarkerName, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return {};
    char buffer[4096];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    if (n <= 1 || buffer[n - 1] != '\n') return {};
    std::string name(buffer, static_cast<std::size_t>(n - 1));
    if (name == "." || name == ".." || name.find('/') != std::string::npos || name.find('\0') != std::string::npos) return {};
    return name;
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

// True when the work folder open as fd holds nothing but a replacement's own names.
bool HoldsOnlyWork(int fd) {
    const int copy = ::dup(fd);
    if (copy < 0) return false;
    DIR* dir = ::fdopendir(copy);
    if (dir == nullptr) {
        ::close(copy);
        return false;
    }
    bool only = true;
    while (dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != ".." && name != kMarkerName && name != kNewName && name != kOldName) only = false;
    }
    ::closedir(dir);
    return only;
}

}  // namespace

// ---- TFolderReplacement ----

TFolderReplacement::~TFolderReplacement() {
    if (!committed_) RemoveWork();
    if (workFd_ >= 0) ::close(workFd_);
}

void TFolderReplacement::RemoveWork() noexcept {
    if (work_.empty()) return;
    RemoveTree(work_, false);
    work_.clear();
    newFolder_.clear();
}

int TFolderReplacement::Begin(const std::string& target) {
    target_ = target;
    while (target_.size() > 1 && target_.back() == '/') target_.pop_back();
    const std::size_t slash = target_.rfind('/');
    const std::string parent = slash == std::string::npos ? std::string() : target_.substr(0, slash + 1);
    for (int n = 0; n < 1000; ++n) {
        const std::string work = parent + kWorkPrefix + std::to_string(::getpid()) + "-" + std::to_string(n);
        if (::mkdir(work.c_str(), 0700) != 0) {
            if (errno == EEXIST) continue;
            return errno;
        }
        const int fd = ::open(work.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;
        // Another program's clean-up may have found the folder first: then it is its to remove.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            continue;
        }
        workFd_ = fd;
        work_ = work;
        newFolder_ = Join(work, kNewName);
        if (::mkdir(newFolder_.c_str(), 0700) != 0) {
            const int error = errno;
            RemoveWork();
            ::close(workFd_);
            workFd_ = -1;
            return error;
        }
        ::fchmod(workFd_, 0700);
        ReachedFolderStep("work-made");
        return 0;
    }
    return EEXIST;
}

int TFolderReplacement::Commit() {
    if (workFd_ < 0 || committed_) return EINVAL;
    // The new folder whole on the disk before any name moves: one sync of the file system
    // instead of one per file.
    if (::syncfs(workFd_) != 0) return errno;
    ReachedFolderStep("synced");
    const std::string leaf = target_.substr(target_.rfind('/') + 1);
    {
        const int fd = ::openat(workFd_, kMarkerName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) return errno;
        const std::string text = leaf + "\n";
        int error = lowlevel::WriteAll(fd, 0, text.data(), text.size());
        if (error == 0) error = lowlevel::SyncDescriptor(fd);
        ::close(fd);
        if (error == 0) error = lowlevel::SyncDescriptor(workFd_);
        if (error != 0) return error;
    }
    ReachedFolderStep("marker-written");

    const std::string parent = lowlevel::FolderOf(target_);
    if (Exists(target_)) {
        int error = NoExchangeFault() ? EINVAL : ExchangeNames(target_, newFolder_);
        if (error == EINVAL || error == ENOSYS) {
            // Two renames; a kill between them leaves the marker to complete the second.
            const std::string old = Join(work_, kOldName);
            error = MoveNoReplace(target_, old);
            if (error != 0) return error;
            ReachedFolderStep("set-aside");
            error = MoveNoReplace(newFolder_, target_);
            if (error != 0) {
                MoveNoReplace(old, target_);
                return error;
            }
        } else if (error != 0) {
            return error;
        }
        ReachedFolderStep("exchanged");
    } else {
        if (int error = MoveNoReplace(newFolder_, target_)) return error;
        ReachedFolderStep("moved-in");
    }
    committed_ = true;
    lowlevel::SyncFolderPath(parent);
    ReachedFolderStep("in-place");
    // The old folder goes; a kill meanwhile leaves the rest to the next clean-up.
    RemoveTree(Join(work_, kNewName), true);
    RemoveTree(Join(work_, kOldName), true);
    ::unlinkat(workFd_, kMarkerName, 0);
    ::rmdir(work_.c_str());
    lowlevel::SyncFolderPath(parent);
    ::close(workFd_);
    workFd_ = -1;
    work_.clear();
    newFolder_.clear();
    ReachedFolderStep("done");
    return 0;
}

// ---- clean-up after a kill ----

int FinishFolderReplacements(const std::string& parent) {
    DIR* dir = ::opendir(parent.empty() ? "." : parent.c_str());
    if (dir == nullptr) return 0;
    std::vector<std::string> candidates;
    while (dirent* entry = ::readdir(dir))
        if (IsWorkName(entry->d_name)) candidates.emplace_back(entry->d_name);
    ::closedir(dir);

    int removed = 0;
    for (const std::string& name : candidates) {
        const std::string work = Join(parent, name);
        const int fd = ::open(work.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat info {};
        // A live replacement holds its lock: its work folder is its own.
        if (::fstat(fd, &info) != 0 || info.st_uid != ::geteuid() || ::flock(fd, LOCK_EX | LOCK_NB) != 0 ||
            !HoldsOnlyWork(fd)) {
            ::close(fd);
            continue;
        }
        const std::string leaf = ReadMarker(fd);
        if (!leaf.empty()) {
            const std::string target = Join(parent, leaf);
            if (!Exists(target)) {
                // Killed between the two renames (or before the move of a new folder): the new
                // folder is whole and was checked, so it goes in; where it is missing the old
                // one goes back.
                const std::string fresh = Join(work, kNewName), old = Join(work, kOldName);
                if (Exists(fresh))
                    MoveNoReplace(fresh, target);
                else if (Exists(old))
                    MoveNoReplace(old, target);
                lowlevel::SyncFolderPath(parent);
            }
        } else if (const std::string old = Join(work, kOldName); Exists(old)) {
            // No marker, so nothing was moved by the replacement: an "old" folder is no one's
            // but a folder the user may still miss, so it stays.
            ::close(fd);
            continue;
        }
        if (RemoveTree(work, false) == 0) ++removed;
        ::close(fd);
    }
    if (removed > 0) lowlevel::SyncFolderPath(parent.empty() ? "." : parent);
    return removed;
}

int ExchangeNames(const std::string& first, const std::string& second) {
    if (NoExchangeFault()) return EINVAL;
    return ::renameat2(AT_FDCWD, first.c_str(), AT_FDCWD, second.c_str(), RENAME_EXCHANGE) == 0 ? 0 : errno;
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
