// Restoring a user's folder from a backup, and unpacking the new user's template (see
// UserArchive.h).
//
// The user's folder is listed once, folder by folder, into a tree; the archive's entries are
// merged into it, each level found by its exact name, else by the one name that folds alike
// (platform::FoldedName), else added as the archive spells it. The tree then says everything:
// which folders the new folder has, which files the archive brings, which of the old files stay
// and which go (a replaced table's rollback journal). The new folder is built from it inside a
// TFolderReplacement (platform/core/files/FolderReplacement.h), which puts it in place in one step.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/core/CodePage.h"
#include "platform/core/files/FileSystem.h"
#include "platform/core/files/FolderReplacement.h"
#include "platform/core/files/NameOperations.h"
#include "platform/core/text/Paths.h"
#include "supervisor/archive/ArchiveCheck.h"
#include "supervisor/archive/UserArchive.h"

namespace supervisor {

namespace {

using archive::Join;
using archive::JournalOf;
using archive::Report;
using archive::TDescriptor;
using archive::Split;

struct TZipFileCloser {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};

int OpenFolderAt(int fd, const std::string& name) {
    return ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// a + b, held at the largest value instead of overflowing (both are 0 or more).
std::int64_t SaturatingAdd(std::int64_t a, std::int64_t b) {
    return b > std::numeric_limits<std::int64_t>::max() - a ? std::numeric_limits<std::int64_t>::max() : a + b;
}

// The folder where the replacements of a user's folder keep their records (a system path).
std::string RecordsFolder() { return platform::ToSystemPath(platform::ReplacementRecordsFolder()); }

// ---- the user's folder and the archive, merged ----

// One name of the new folder.
struct TNode {
    std::string Name;                      // UTF-8: as on disk, else as the archive spells it
    bool Folder = false;
    bool OnDisk = false;                   // stands in the user's folder now
    struct stat Disk {};                   // what stands there (lstat), when OnDisk
    const TArchiveEntry* Entry = nullptr;  // what the archive brings under this name
    bool Dropped = false;                  // an old table journal that goes with its table
    bool Copied = false;                   // carried in as a copy, where a link was refused
    std::vector<std::unique_ptr<TNode>> Children;
    std::unordered_map<std::string, TNode*> Exact;
    std::unordered_map<std::string, TNode*> Folded;  // null where two names on disk fold alike

    TNode* Add(std::unique_ptr<TNode> child) {
        TNode* added = child.get();
        Exact.emplace(added->Name, added);
        const auto [it, made] = Folded.emplace(platform::FoldedName(added->Name), added);
        if (!made) it->second = nullptr;
        Children.push_back(std::move(child));
        return added;
    }
    // The child named name: the exact name, else the one that folds alike; false when two fold
    // alike and none is exact.
    bool Find(const std::string& name, TNode*& found) const {
        found = nullptr;
        if (const auto exact = Exact.find(name); exact != Exact.end()) {
            found = exact->second;
            return true;
        }
        const auto folded = Folded.find(platform::FoldedName(name));
        if (folded == Folded.end()) return true;
        found = folded->second;
        return found != nullptr;
    }
};

// Lists the folder open as fd into node, all the way down. False when a folder cannot be read.
bool ListDisk(TNode& node, int fd) {
    const int copy = ::dup(fd);
    DIR* dir = copy < 0 ? nullptr : ::fdopendir(copy);
    if (dir == nullptr) {
        if (copy >= 0) ::close(copy);
        return false;
    }
    while (dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        auto child = std::make_unique<TNode>();
        child->Name = name;
        child->OnDisk = true;
        if (::fstatat(fd, name.c_str(), &child->Disk, AT_SYMLINK_NOFOLLOW) != 0) {
            ::closedir(dir);
            return false;
        }
        child->Folder = S_ISDIR(child->Disk.st_mode);
        node.Add(std::move(child));
    }
    ::closedir(dir);
    for (const auto& child : node.Children) {
        if (!child->Folder) continue;
        TDescriptor below(OpenFolderAt(fd, child->Name));
        if (below.Fd < 0 || !ListDisk(*child, below.Fd)) return false;
    }
    return true;
}

// Merges the archive's entry into the tree below root; its path in the new folder goes to planned.
// False when it cannot stand there: a level is a file, a link or anything but a folder where the
// archive has a folder, a folder where it has a file, or a name that folds like two names on disk.
bool Merge(TNode& root, const TArchiveEntry& entry, std::string& planned) {
    planned.clear();
    if (entry.Path.empty()) {
        root.Entry = &entry;
        return true;
    }
    const std::vector<std::string> parts = Split(entry.Path);
    TNode* node = &root;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const bool last = i + 1 == parts.size();
        const bool folder = !last || entry.Folder;
        TNode* child = nullptr;
        if (!node->Find(parts[i], child)) return false;
        if (child == nullptr) {
            auto made = std::make_unique<TNode>();
            made->Name = parts[i];
            made->Folder = folder;
            child = node->Add(std::move(made));
        } else if (child->Folder != folder || (child->OnDisk && !child->Folder && !S_ISREG(child->Disk.st_mode))) {
            return false;
        }
        planned += (planned.empty() ? "" : "/") + child->Name;
        node = child;
    }
    node->Entry = &entry;
    return true;
}

// The node of path below root, null when it is not there.
TNode* Lookup(TNode& root, const std::string& path) {
    TNode* node = &root;
    for (const std::string& part : Split(path)) {
        TNode* child = nullptr;
        if (!node->Find(part, child) || child == nullptr) return nullptr;
        node = child;
    }
    return node;
}

// ---- the unpacking ----

class TUnpacker {
public:
    TUnpacker(zip_t* z, const TProgress& progress, const TTableCheck& tableCheck, bool privateModes)
        : z_(z), progress_(progress), tableCheck_(tableCheck), privateModes_(privateModes) {}

    // Unpacks entries as the new contents of target (UTF-8; Windows-1252 in targetName), which
    // exists when targetExists.
    TUnzipResult Run(const std::vector<TArchiveEntry>& entries, const std::string& target, const std::string& targetName,
                     bool targetExists);

private:
    TUnzipResult Fail(TUnzipOutcome outcome, const std::string& detail, const std::string& problem = {}) const {
        TUnzipResult r;
        r.Outcome = outcome;
        r.Detail = detail;
        r.Problem = problem;
        return r;
    }
    // The name a message gives the path below the user's folder (Windows-1252).
    std::string NameOf(const std::string& path) const { return Join(targetName_, platform::Utf8ToWin1252(path)); }

    // Makes the folders of node's children in the folder open as fd and unpacks the files the
    // archive brings there.
    TUnzipOutcome Build(const TNode& node, int fd, const std::string& path, std::string& detail);
    TUnzipOutcome Unpack(const TArchiveEntry& entry, int fd, const std::string& name, const std::string& path, std::string& detail);
    bool CheckTables(const std::vector<TArchiveEntry>& entries, const std::vector<std::string>& planned, std::string& detail,
                     std::string& problem);
    // Links (or copies) the old files that stay from the folder open as oldFd into newFd.
    bool Carry(TNode& node, int oldFd, int newFd, const std::string& path, std::string& detail);
    // Copies the old file name (as info describes it) of the folder oldFd into newFd, with its
    // mode and times. 0 or an errno.
    int CopyIn(const struct stat& info, int oldFd, int newFd, const std::string& name, const std::string& path);
    // Gives node's folders, deepest first, their modes and times; fd is node's new folder.
    void SetFolders(const TNode& node, int fd) const;
    // Fails when another program holds an old file that the new folder does not keep.
    bool CheckNotHeld(const TNode& node, const std::string& oldPath, const std::string& path, std::string& detail) const;

    zip_t* z_;
    const TProgress& progress_;
    const TTableCheck& tableCheck_;
    bool privateModes_;
    std::string targetName_;
    std::string fresh_;  // the new folder (UTF-8)
    int percent_ = -1;
    std::int64_t total_ = 0, done_ = 0;
    int files_ = 0;
    std::vector<char> buffer_ = std::vector<char>(std::size_t{1} << 16);  // one file's bytes at a time
};

TUnzipOutcome TUnpacker::Unpack(const TArchiveEntry& entry, int fd, const std::string& name, const std::string& path,
                                std::string& detail) {
    zip_file_t* raw = zip_fopen_index(z_, entry.Index, 0);
    if (!raw) {
        detail = platform::Utf8ToWin1252(entry.Path);
        return TUnzipOutcome::Incomplete;
    }
    std::unique_ptr<zip_file_t, TZipFileCloser> in(raw);
    TDescriptor out(platform::CreateFileAt(fd, name, 0600));
    if (out.Fd < 0) {
        detail = platform::TFileStatus(platform::FileErrorKindFromErrno(errno), errno, NameOf(path)).Message();
        return TUnzipOutcome::FileError;
    }
    std::int64_t written = 0;
    for (;;) {
        const zip_int64_t n = zip_fread(in.get(), buffer_.data(), buffer_.size());
        if (n < 0) {
            detail = platform::Utf8ToWin1252(entry.Path);
            return zip_file_get_error(in.get())->zip_err == ZIP_ER_CRC ? TUnzipOutcome::BadCRC : TUnzipOutcome::Incomplete;
        }
        if (n == 0) break;
        if (n > entry.Size - written) {  // never more than the entry declares
            detail = platform::Utf8ToWin1252(entry.Path);
            return TUnzipOutcome::Incomplete;
        }
        const platform::TFileStatus status =
            platform::WriteDescriptor(out.Fd, written, buffer_.data(), static_cast<std::size_t>(n), NameOf(path));
        if (status.Failed()) {
            detail = status.Message();
            return TUnzipOutcome::FileError;
        }
        written += n;
    }
    if (written != entry.Size) {
        detail = platform::Utf8ToWin1252(entry.Path);
        return TUnzipOutcome::Incomplete;
    }
    ::fchmod(out.Fd, privateModes_ ? 0600 : entry.Mode);
    if (entry.Time != 0) {
        struct timespec times[2];
        times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(entry.Time);
        times[0].tv_nsec = times[1].tv_nsec = 0;
        ::futimens(out.Fd, times);
    }
    return TUnzipOutcome::Done;
}

TUnzipOutcome TUnpacker::Build(const TNode& node, int fd, const std::string& path, std::string& detail) {
    for (const auto& child : node.Children) {
        const std::string childPath = path.empty() ? child->Name : path + "/" + child->Name;
        if (child->Folder) {
            if (const int error = platform::MakeFolderAt(fd, child->Name, 0700)) {
                detail = platform::TFileStatus(platform::FileErrorKindFromErrno(error), error, NameOf(childPath)).Message();
                return TUnzipOutcome::FileError;
            }
            TDescriptor below(OpenFolderAt(fd, child->Name));
            if (below.Fd < 0) {
                detail = NameOf(childPath);
                return TUnzipOutcome::FileError;
            }
            if (const TUnzipOutcome outcome = Build(*child, below.Fd, childPath, detail); outcome != TUnzipOutcome::Done)
                return outcome;
        } else if (child->Entry != nullptr) {
            if (const TUnzipOutcome outcome = Unpack(*child->Entry, fd, child->Name, childPath, detail);
                outcome != TUnzipOutcome::Done)
                return outcome;
            if (files_++ == 0) platform::ReachedFolderStep("unpacking");
            done_ = SaturatingAdd(done_, child->Entry->Size);
            // The unpacking takes the progress to 85 %.
            Report(progress_, percent_,
                   total_ ? static_cast<int>(static_cast<double>(done_) / static_cast<double>(total_) * 85.0) : 85);
        }
    }
    return TUnzipOutcome::Done;
}

bool TUnpacker::CheckTables(const std::vector<TArchiveEntry>& entries, const std::vector<std::string>& planned,
                            std::string& detail, std::string& problem) {
    // The user's tables, and those of anything shaped as a replacement's work folder.
    const std::vector<std::string> roots = archive::TableRoots(entries);
    auto isTable = [&roots](const TArchiveEntry& e) { return !e.Folder && archive::IsTableDataFile(e.Path, roots); };
    const auto tables = std::count_if(entries.begin(), entries.end(), isTable);
    const std::string fresh = platform::Utf8ToWin1252(fresh_);
    int checked = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const TArchiveEntry& e = entries[i];
        if (!isTable(e)) continue;
        // The checks take the progress from 85 % to 95 %.
        Report(progress_, percent_, 85 + static_cast<int>(10 * checked++ / std::max<std::ptrdiff_t>(tables, 1)));
        problem = tableCheck_(Join(fresh, platform::Utf8ToWin1252(planned[i])));
        if (problem.empty()) continue;
        // The engine names the file where it stands: in the new folder, below the archive's path.
        for (std::size_t at; (at = problem.find(fresh + "/")) != std::string::npos;) problem.erase(at, fresh.size() + 1);
        detail = platform::Utf8ToWin1252(e.Path);
        return false;
    }
    return true;
}

bool TUnpacker::Carry(TNode& node, int oldFd, int newFd, const std::string& path, std::string& detail) {
    for (const auto& child : node.Children) {
        if (!child->OnDisk) continue;
        const std::string childPath = path.empty() ? child->Name : path + "/" + child->Name;
        if (child->Folder) {
            TDescriptor oldBelow(OpenFolderAt(oldFd, child->Name)), newBelow(OpenFolderAt(newFd, child->Name));
            if (oldBelow.Fd < 0 || newBelow.Fd < 0 || !Carry(*child, oldBelow.Fd, newBelow.Fd, childPath, detail)) {
                if (detail.empty()) detail = NameOf(childPath);
                return false;
            }
            continue;
        }
        if (child->Entry != nullptr || child->Dropped) continue;
        const struct stat& info = child->Disk;
        const std::string& name = child->Name;
        int error = 0;
        if (S_ISREG(info.st_mode)) {
            error = platform::LinkAt(oldFd, name, newFd, name);
            // No second name here (another file system's rules, a link count at its limit): a copy.
            if (error != 0 && (error = CopyIn(info, oldFd, newFd, name, childPath)) == 0) child->Copied = true;
        } else if (S_ISLNK(info.st_mode)) {
            std::string target(static_cast<std::size_t>(std::max<off_t>(info.st_size, 0)) + 1, '\0');
            const ssize_t n = ::readlinkat(oldFd, name.c_str(), target.data(), target.size());
            if (n < 0 || static_cast<std::size_t>(n) >= target.size()) {
                error = n < 0 ? errno : ENAMETOOLONG;
            } else {
                target.resize(static_cast<std::size_t>(n));
                error = platform::MakeSymbolicLinkAt(target, newFd, name);
            }
        } else {
            // A pipe or socket the user keeps there; a device only its maker can make again.
            error = platform::MakeNodeAt(newFd, name, info.st_mode, info.st_rdev);
        }
        if (error != 0) {
            detail = platform::TFileStatus(platform::FileErrorKindFromErrno(error), error, NameOf(childPath)).Message();
            return false;
        }
        if (!S_ISREG(info.st_mode)) {
            const struct timespec times[2] = {info.st_atim, info.st_mtim};
            ::utimensat(newFd, name.c_str(), times, AT_SYMLINK_NOFOLLOW);
        }
    }
    return true;
}

int TUnpacker::CopyIn(const struct stat& info, int oldFd, int newFd, const std::string& name, const std::string& path) {
    TDescriptor in(::openat(oldFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (in.Fd < 0) return errno;
    TDescriptor out(platform::CreateFileAt(newFd, name, 0600));
    if (out.Fd < 0) return errno;
    for (std::int64_t at = 0;;) {
        const ssize_t n = ::read(in.Fd, buffer_.data(), buffer_.size());
        if (n < 0) return errno;
        if (n == 0) break;
        const platform::TFileStatus status =
            platform::WriteDescriptor(out.Fd, at, buffer_.data(), static_cast<std::size_t>(n), NameOf(path));
        if (status.Failed()) return status.Errno() != 0 ? status.Errno() : EIO;
        at += n;
    }
    ::fchmod(out.Fd, info.st_mode & 07777);
    const struct timespec times[2] = {info.st_atim, info.st_mtim};
    ::futimens(out.Fd, times);
    return 0;
}

void TUnpacker::SetFolders(const TNode& node, int fd) const {
    for (const auto& child : node.Children) {
        if (!child->Folder) continue;
        TDescriptor below(OpenFolderAt(fd, child->Name));
        if (below.Fd >= 0) SetFolders(*child, below.Fd);
    }
    // Every folder of the user's is the user's alone; a template unpacked with the archive's modes
    // keeps those of its own folders and of the folders that stood.
    unsigned mode = 0700;
    if (!privateModes_) mode = node.Entry ? (node.Entry->Mode | 0700) : node.OnDisk ? (node.Disk.st_mode & 07777) : 0700;
    ::fchmod(fd, mode);
    // The times as archived, else as they were: making the folder's names changed them.
    struct timespec times[2];
    if (node.Entry != nullptr && node.Entry->Time != 0) {
        times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(node.Entry->Time);
        times[0].tv_nsec = times[1].tv_nsec = 0;
        ::futimens(fd, times);
    } else if (node.OnDisk) {
        times[0] = node.Disk.st_atim;
        times[1] = node.Disk.st_mtim;
        ::futimens(fd, times);
    }
}

bool TUnpacker::CheckNotHeld(const TNode& node, const std::string& oldPath, const std::string& path, std::string& detail) const {
    for (const auto& child : node.Children) {
        if (!child->OnDisk) continue;
        const std::string childPath = path.empty() ? child->Name : path + "/" + child->Name;
        if (child->Folder) {
            if (!CheckNotHeld(*child, oldPath + "/" + child->Name, childPath, detail)) return false;
        } else if (S_ISREG(child->Disk.st_mode) && (child->Entry != nullptr || child->Dropped || child->Copied)) {
            const platform::TFileStatus status = platform::CheckNotHeld(oldPath + "/" + child->Name, NameOf(childPath));
            if (status.Failed()) {
                detail = status.Message();
                return false;
            }
        }
    }
    return true;
}

TUnzipResult TUnpacker::Run(const std::vector<TArchiveEntry>& entries, const std::string& target,
                            const std::string& targetName, bool targetExists) {
    targetName_ = targetName;
    Report(progress_, percent_, 0);

    // The user's folder as it stands, and what the archive makes of it.
    TNode root;
    root.Folder = true;
    TDescriptor old(-1);
    if (targetExists) {
        old.Fd = ::open(target.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        root.OnDisk = old.Fd >= 0 && ::fstat(old.Fd, &root.Disk) == 0;
        if (!root.OnDisk || !ListDisk(root, old.Fd)) return Fail(TUnzipOutcome::FileError, targetName);
    }
    std::vector<std::string> planned(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (!Merge(root, entries[i], planned[i])) return Fail(TUnzipOutcome::FileError, NameOf(entries[i].Path));
    // A replaced table's rollback journal goes with it unless the archive brings its own.
    for (const TArchiveEntry& e : entries) {
        if (e.Folder) continue;
        const std::string journal = JournalOf(e.Path);
        TNode* node = journal.empty() ? nullptr : Lookup(root, journal);
        if (node != nullptr && node->OnDisk && !node->Folder && node->Entry == nullptr) node->Dropped = true;
    }

    // Room for everything, on the file system that takes it.
    for (const TArchiveEntry& e : entries) total_ = SaturatingAdd(total_, e.Size);
    std::string measured;
    if (total_ > GetFreeDiskSpace(targetName, &measured)) return Fail(TUnzipOutcome::NoSpace, measured);

    platform::TFolderReplacement replacement;
    // What a failed step of the replacement names: the path it could not make or change.
    auto replacementFailed = [&](int error) {
        const std::string name = replacement.FailedPath().empty() ? targetName : platform::Utf8ToWin1252(replacement.FailedPath());
        return Fail(TUnzipOutcome::FileError, platform::TFileStatus(platform::FileErrorKindFromErrno(error), error, name).Message());
    };
    if (const int error = replacement.Begin(target, RecordsFolder())) return replacementFailed(error);
    fresh_ = replacement.NewFolder();
    TDescriptor fresh(::open(fresh_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (fresh.Fd < 0) return Fail(TUnzipOutcome::FileError, targetName);

    std::string detail, problem;
    if (const TUnzipOutcome outcome = Build(root, fresh.Fd, {}, detail); outcome != TUnzipOutcome::Done) return Fail(outcome, detail);
    platform::ReachedFolderStep("unpacked");
    if (tableCheck_) {
        if (!CheckTables(entries, planned, detail, problem)) return Fail(TUnzipOutcome::BadTable, detail, problem);
        platform::ReachedFolderStep("tables-checked");
    }
    Report(progress_, percent_, 95);
    if (targetExists && !Carry(root, old.Fd, fresh.Fd, {}, detail)) return Fail(TUnzipOutcome::FileError, detail);
    platform::ReachedFolderStep("carried");
    SetFolders(root, fresh.Fd);
    if (targetExists && !CheckNotHeld(root, target, {}, detail)) return Fail(TUnzipOutcome::FileError, detail);
    if (const int error = replacement.Commit()) return replacementFailed(error);
    Report(progress_, percent_, 100);
    TUnzipResult result;
    result.Outcome = TUnzipOutcome::Done;
    result.Files = files_;
    return result;
}

// The user's folder of a backup in the users folder (UTF-8 usersFolder): the one name that
// matches the archive's user in any letter case, else the archive's spelling. False when two
// names match and none exactly.
bool UserFolderOf(const TArchiveCheck& check, const std::string& usersFolder, std::string& target) {
    const std::string wanted = platform::Win1252ToUtf8(check.User);
    target = Join(usersFolder, wanted);
    struct stat info {};
    if (::lstat(target.c_str(), &info) == 0) return true;
    DIR* dir = ::opendir(usersFolder.c_str());
    if (dir == nullptr) return true;
    const std::string folded = platform::FoldedName(wanted);
    int found = 0;
    while (dirent* entry = ::readdir(dir)) {
        if (platform::FoldedName(entry->d_name) != folded) continue;
        if (found++ == 0) target = Join(usersFolder, entry->d_name);
    }
    ::closedir(dir);
    return found <= 1;
}

std::string Native(const std::string& folder) {
    std::string path;
    platform::ResolveFileName(folder, path);
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

TUnzipResult Unzip(const std::string& zipFile, bool userLayout, const std::string& folder, bool privateModes,
                   const TProgress& progress, const TTableCheck& tableCheck) {
    TUnzipResult result;
    archive::TOpenedArchive opened = archive::OpenArchive(zipFile, result.Check);
    if (!opened.Zip) {
        result.Outcome = TUnzipOutcome::Refused;
        return result;
    }
    result.Check = archive::CheckOpen(opened, zipFile, userLayout);
    if (result.Check.Verdict != TArchiveVerdict::Ok) {
        result.Outcome = TUnzipOutcome::Refused;
        return result;
    }
    const std::string base = Native(folder);
    std::string target = base;
    bool exists = true;
    struct stat info {};
    if (userLayout) {
        // The user's folder is resolved once: the existing spelling, else the archive's.
        if (!UserFolderOf(result.Check, base, target)) {
            result.Outcome = TUnzipOutcome::FileError;
            result.Detail = Join(folder, result.Check.User);
            return result;
        }
        exists = ::lstat(target.c_str(), &info) == 0;
        struct stat parent {};
        if ((exists && !S_ISDIR(info.st_mode)) || ::stat(base.c_str(), &parent) != 0 || !S_ISDIR(parent.st_mode)) {
            result.Outcome = TUnzipOutcome::FileError;
            result.Detail = platform::Utf8ToWin1252(target);
            return result;
        }
    } else if (::lstat(target.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        result.Outcome = TUnzipOutcome::FileError;
        result.Detail = folder;
        return result;
    }
    platform::ReachedFolderStep("checked");
    TUnpacker unpacker(opened.Zip.get(), progress, tableCheck, privateModes);
    TArchiveCheck check = std::move(result.Check);
    result = unpacker.Run(check.Entries, target, platform::Utf8ToWin1252(target), exists);
    result.Check = std::move(check);
    return result;
}

// True when the folder at path holds nothing but an old staging folder's own names, with no
// file set aside from the user's folder.
bool StagingWithoutAside(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(path, ec)) {
        const std::string name = e.path().filename().string();
        if (name == "new") continue;
        if (name != "aside" || !e.is_directory(ec) || e.is_symlink(ec) || !fs::is_empty(e.path(), ec)) return false;
    }
    return !ec;
}

}  // namespace

std::string FinishInterruptedRestores(const std::string& usersFolder) {
    namespace fs = std::filesystem;
    const std::string users = Native(usersFolder);
    std::string unfinished;
    for (const platform::TUnfinishedReplacement& left : platform::FinishFolderReplacements(users, RecordsFolder()).Unfinished)
        unfinished += (unfinished.empty() ? "" : "\r\n") + platform::UnfinishedReplacementText(left);
    // An earlier version's restore staged inside the user's folder; a staging folder without
    // files set aside holds only copies from its archive.
    std::error_code ec;
    for (const auto& user : fs::directory_iterator(users, ec)) {
        if (user.is_symlink(ec) || !user.is_directory(ec)) continue;
        for (const auto& e : fs::directory_iterator(user.path(), ec)) {
            if (!archive::IsOldStagingName(e.path().filename().string()) || e.is_symlink(ec) || !e.is_directory(ec)) continue;
            if (StagingWithoutAside(e.path().string())) fs::remove_all(e.path(), ec);
        }
    }
    return unfinished;
}

int FilesToReplace(const TArchiveCheck& check, const std::string& usersFolder) {
    std::string target;
    if (check.Verdict != TArchiveVerdict::Ok || !UserFolderOf(check, Native(usersFolder), target)) return 0;
    TDescriptor fd(::open(target.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    TNode root;
    root.Folder = true;
    if (fd.Fd < 0 || !ListDisk(root, fd.Fd)) return 0;
    int files = 0;
    for (const TArchiveEntry& e : check.Entries) {
        const TNode* node = e.Folder ? nullptr : Lookup(root, e.Path);
        if (node != nullptr && node->OnDisk && !node->Folder) ++files;
    }
    return files;
}

TUnzipResult RestoreUser(const std::string& zipFile, const std::string& usersFolder, const TProgress& progress,
                         const TTableCheck& tableCheck) {
    // A restore left unfinished holds a user's only copies: nothing more happens in the users
    // folder until it is seen to.
    if (std::string unfinished = FinishInterruptedRestores(usersFolder); !unfinished.empty()) {
        TUnzipResult result;
        result.Outcome = TUnzipOutcome::FileError;
        result.Detail = std::move(unfinished);
        return result;
    }
    return Unzip(zipFile, true, usersFolder, true, progress, tableCheck);
}

TUnzipResult InstallArchive(const std::string& zipFile, const std::string& userFolder, bool privateModes,
                            const TProgress& progress) {
    return Unzip(zipFile, false, userFolder, privateModes, progress, {});
}

}  // namespace supervisor
