/*
 * Carries out file and folder operations by mapping the caller's name to a system path and then
 * making POSIX calls on that path. Operations that look something up by its Windows-1252 name go
 * through ResolveFileName first, and a failure there is returned before anything on disk is
 * touched. Delete, rename and copy then take a share lock through the lowlevel layer, do their
 * work while the descriptor is held, and undo finished steps when a later one fails. Renames share
 * one chain: RenameNoReplace first, then MoveAcrossDevices on EXDEV or SyncRenamedFolders on
 * success. Errors travel inside as errno values and become a TFileStatus at the public functions.
 * No state is kept here between calls, so a resolved path is only as current as the moment it was
 * looked up.
 */
#include "platform/core/files/FileSystem.h"
#include "platform/core/files/FileModes.h"

#include <dirent.h>
#include <fcntl.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/core/CodePage.h"
#include "platform/core/files/Descriptor.h"
#include "platform/core/files/FileLowLevel.h"

namespace platform {

namespace {

// The status carries the name as the caller gave it, not the resolved UTF-8 path. Callers pass
// errno straight in, so nothing that could change it may run between the failed call and this one.
TFileStatus FailWith(int error, const std::string& name, std::string detail = {}) {
    return TFileStatus(FileErrorKindFromErrno(error), error, name, std::move(detail));
}

// An empty folder means the current directory and adds no "./", so relative names stay relative. A
// folder that ends in "/", such as the root, gets no second slash.
std::string JoinPath(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    if (folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

// A path without a slash is its own last component; one that ends in a slash yields an empty
// string.
std::string LastComponent(const std::string& path) {
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The entries of folder whose names equal component ignoring letter case.
std::vector<std::string> CaseVariants(const std::string& folder, const std::string& component) {
    // A folder that cannot be opened gives an empty list, which ResolveFileName treats like a
    // level with no match.
    std::vector<std::string> found;
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr) return found;
    // Both sides are converted to Windows-1252 and upper-cased with the same table, so the
    // comparison does not depend on the process locale. The names returned keep their UTF-8 bytes
    // from the disk.
    const std::string wanted = AnsiUpperCase(Utf8ToWin1252(component));
    while (dirent* entry = ::readdir(dir)) {
        std::string entryName = entry->d_name;
        if (entryName == "." || entryName == "..") continue;
        if (AnsiUpperCase(Utf8ToWin1252(entryName)) == wanted) found.push_back(entryName);
    }
    ::closedir(dir);
    // readdir promises no order, so sorting keeps the list in an AmbiguousName error the same from
    // call to call.
    std::sort(found.begin(), found.end());
    return found;
}

// Renames source to target without ever replacing target; 0 or the errno (EXDEV when the two
// lie on different file systems).
int RenameNoReplace(const std::string& source, const std::string& target) {
    // The hook runs before the rename, after the callers have made their checks on the target. A
    // target that appears in that gap is still caught, because the rename itself refuses to
    // replace.
    lowlevel::RunRenameHook(source, target);
    if (lowlevel::FaultCrossDevice()) return EXDEV;
    if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return 0;
    int error = errno;
    // Either errno leads to the link fallback; other errors go back to the caller as they are.
    // Folders cannot be hard-linked, so for them the fallback ends in an error with the source
    // still in place.
    if (error == EINVAL || error == ENOSYS) {
        // No no-replace flag on this file system: a link never overwrites, then drop the old name.
        error = ::link(source.c_str(), target.c_str()) == 0 ? 0 : errno;
        // For a moment both names denote the file. If the old name cannot be removed the new one
        // is dropped again, so a failed call leaves the file under its old name.
        if (error == 0 && ::unlink(source.c_str()) != 0) {
            error = errno;
            ::unlink(target.c_str());
        }
    }
    return error;
}

// Moves the file held open as fd from source to target on another file system: copies it in,
// then deletes source (and the copy again when that fails); 0 or the errno.
int MoveAcrossDevices(int fd, const std::string& source, const std::string& target) {
    // The copy reads from the held descriptor rather than reopening source, so it takes the
    // contents of the very file the caller locked or checked.
    int error = lowlevel::CopyInto(fd, target, false);
    if (error == 0 && ::unlink(source.c_str()) != 0) {
        error = errno;
        ::unlink(target.c_str());
    }
    // The source's name is gone; until its folder is synced that may not last either. A failed
    // sync fails the move, which is taken back from the contents still held.
    if (error == 0) {
        error = lowlevel::SyncFolderPath(lowlevel::FolderOf(source));
        // The order protects the data: the target is removed only after the contents stand under
        // the source name again. If copying back fails, the target stays, as it is then the
        // remaining named copy.
        if (error != 0 && lowlevel::CopyInto(fd, source, false) == 0) ::unlink(target.c_str());
    }
    return error;
}

// After a rename within one file system: the target's folder and, when it is another one, the
// source's folder synced, so that the move survives a power loss. A failed sync fails the
// rename, which is taken back (the file carries its old name again). 0 or the sync's errno.
int SyncRenamedFolders(const std::string& source, const std::string& target) {
    // The target's folder goes first, so the new name is on disk before the removal of the old one
    // is forced there.
    int error = lowlevel::SyncFolderPath(lowlevel::FolderOf(target));
    // A rename within one folder changes a single directory, and the sync above has already
    // covered it.
    if (error == 0 && lowlevel::FolderOf(target) != lowlevel::FolderOf(source))
        error = lowlevel::SyncFolderPath(lowlevel::FolderOf(source));
    // Going back also refuses to replace, in case something new has taken the old name, and uses
    // the same link fallback as RenameNoReplace. The value returned stays the errno of the failed
    // sync, whatever happens here.
    if (error != 0 && ::renameat2(AT_FDCWD, target.c_str(), AT_FDCWD, source.c_str(), RENAME_NOREPLACE) != 0 &&
        (errno == EINVAL || errno == ENOSYS) && ::link(target.c_str(), source.c_str()) == 0)
        ::unlink(target.c_str());
    return error;
}

}  // namespace

// Tries the exact spelling of the whole path first, then walks it level by level. For
// "Journal\Journal.dat" with "journal/JOURNAL.DAT" on disk, the whole path is not found; level one
// has the single variant "journal", and level two, searched inside "journal", has "JOURNAL.DAT".
// On failure path stays empty.
TFileStatus ResolveFileName(const std::string& name, std::string& path) {
    path.clear();
    if (name.empty()) return TFileStatus(TFileErrorKind::NotFound, ENOENT, name);
    std::string utf8 = Win1252ToUtf8(name);
    std::replace(utf8.begin(), utf8.end(), '\\', '/');
    struct stat st {};
    // lstat rather than stat, so a link that points nowhere still counts as found and keeps its
    // own path. This shortcut also avoids listing folders when the spelling is right.
    if (::lstat(utf8.c_str(), &st) == 0) {
        path = std::move(utf8);
        return {};
    }

    // current grows by one level per round. It starts as "/" for an absolute path and empty for a
    // relative one, which CaseVariants reads as ".".
    std::string current = utf8.front() == '/' ? "/" : "";
    bool missing = false;  // once a level is absent, the rest keeps the spelling given
    std::size_t start = 0;
    // After the last component start becomes size + 1, which ends the loop. With "a/b" the ends
    // are 1 and 3, and start goes 0, 2, 4.
    while (start <= utf8.size()) {
        std::size_t end = utf8.find('/', start);
        if (end == std::string::npos) end = utf8.size();
        std::string component = utf8.substr(start, end - start);
        start = end + 1;
        // Leading, doubled and trailing slashes give empty components, so the walk turns "a//b/"
        // into "a/b".
        if (component.empty()) continue;
        std::string candidate = JoinPath(current, component);
        // The dot names are taken as they are, since CaseVariants leaves them out and would report
        // them as absent.
        if (!missing && component != "." && component != ".." && ::lstat(candidate.c_str(), &st) != 0) {
            std::vector<std::string> variants = CaseVariants(current, component);
            if (variants.size() == 1) {
                candidate = JoinPath(current, variants.front());
            } else if (variants.size() > 1) {
                // Error kind AmbiguousName has no errno behind it, so the code is 0 and the detail
                // lists the competing spellings, converted back to the caller's code page.
                std::string names;
                for (const auto& variant : variants) names += (names.empty() ? "" : ", ") + Utf8ToWin1252(variant);
                return TFileStatus(TFileErrorKind::AmbiguousName, 0, name, names);
            } else {
                // Nothing below an absent level can exist, so the remaining levels skip the
                // lookup. A level that is there but cannot be examined or listed ends up here too;
                // the caller's own system call then reports the actual error.
                missing = true;
            }
        }
        current = std::move(candidate);
    }
    path = current.empty() ? utf8 : current;
    return {};
}

bool FileExists(const std::string& name) {
    std::string path;
    struct stat st {};
    // stat follows links, so a link to a regular file counts and a dangling one does not. Any
    // resolution failure, an ambiguous name included, reads as false.
    return ResolveFileName(name, path).Ok() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool NameTaken(const std::string& name) {
    std::string path;
    struct stat st {};
    return ResolveFileName(name, path).Ok() && ::lstat(path.c_str(), &st) == 0;
}

bool DirectoryExists(const std::string& name) {
    std::string path;
    struct stat st {};
    return ResolveFileName(name, path).Ok() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

TFileStatus DeleteFile(const std::string& name) {
    std::string path;
    if (TFileStatus status = ResolveFileName(name, path); status.Failed()) return status;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return FailWith(errno, name);
    // A link is removed before the read-only and sharing checks, since those would concern the
    // file it points to.
    if (S_ISLNK(st.st_mode)) {
        if (::unlink(path.c_str()) != 0) return FailWith(errno, name);
        return {};
    }
    if (S_ISDIR(st.st_mode)) return FailWith(EISDIR, name);
    // POSIX lets a file without write bits be unlinked if its folder is writable, so the read-only
    // attribute has to be enforced by hand.
    if (lowlevel::ModeIsReadOnly(st.st_mode))
        return TFileStatus(TFileErrorKind::AccessDenied, EACCES, name, "the file is read-only");
    TDescriptor hold;  // the file, held exclusively for the length of the delete
    lowlevel::TSharedOpen opened = lowlevel::OpenWithShareLock(path, O_RDONLY, true);
    // A file we may not even read cannot be held; the folder's permissions still decide.
    if (opened.Fd < 0 && opened.Error != EACCES) return FailWith(opened.Error, name);
    // On EACCES this stores the negative descriptor and the delete goes on without a hold.
    // Otherwise the lock lasts until hold is destroyed, after the unlink.
    hold.Fd = opened.Fd;
    if (::unlink(path.c_str()) != 0) return FailWith(errno, name);
    return {};
}

TFileStatus RenameFile(const std::string& oldName, const std::string& newName) {
    std::string source;
    std::string target;
    if (TFileStatus status = ResolveFileName(oldName, source); status.Failed()) return status;
    if (TFileStatus status = ResolveFileName(newName, target); status.Failed()) return status;

    struct stat sourceStat {};
    if (::lstat(source.c_str(), &sourceStat) != 0) return FailWith(errno, oldName);
    struct stat targetStat {};
    if (::lstat(target.c_str(), &targetStat) == 0) {
        // Device and inode together identify a file, so a differing pair means the target name
        // belongs to something else. An equal pair can also be a second hard link; the no-replace
        // rename below then still answers EEXIST.
        if (targetStat.st_dev != sourceStat.st_dev || targetStat.st_ino != sourceStat.st_ino)
            return TFileStatus(TFileErrorKind::AlreadyExists, EEXIST, newName);
        // Only the letter case changes: the name as spelled, in the folder the lookup found.
        std::string spelled = Win1252ToUtf8(newName);
        std::replace(spelled.begin(), spelled.end(), '\\', '/');
        // The lookup returned the spelling on disk, so the wanted one has to be put back. For
        // "a.dat" to "A.DAT" target was resolved to "a.dat", and only its last component is
        // replaced by "A.DAT".
        target = JoinPath(lowlevel::FolderOf(target), LastComponent(spelled));
        if (target == source) return {};
    }

    // A file is held exclusively across the rename; links and folders are moved as they are.
    TDescriptor hold;
    // Opening a link would lock the file behind it, and opening a device or pipe can have side
    // effects, so only regular files are opened.
    if (S_ISREG(sourceStat.st_mode)) {
        lowlevel::TSharedOpen opened = lowlevel::OpenWithShareLock(source, O_RDONLY, true);
        if (opened.Fd < 0 && opened.Error != EACCES) return FailWith(opened.Error, oldName);
        hold.Fd = opened.Fd;
    }

    int error = RenameNoReplace(source, target);
    // Copying needs readable contents, so a folder, a link or a file that could not be opened
    // keeps EXDEV as its error and stays where it is.
    if (error == EXDEV && hold.Fd >= 0) {
        // Another file system: copy in, then delete the source we still hold (the folders are
        // synced on the way).
        error = MoveAcrossDevices(hold.Fd, source, target);
    } else if (error == 0) {
        error = SyncRenamedFolders(source, target);
    }
    // EEXIST is about the target, so the status names newName; other errors are reported against
    // the old name.
    if (error != 0) return FailWith(error, error == EEXIST ? newName : oldName);
    return {};
}

TFileStatus RenameOpenFile(const TWinFile& holder, const std::string& newName) {
    if (!holder.IsOpen()) return TFileStatus(TFileErrorKind::BadHandle, EBADF, holder.FileName());
    const std::string& source = holder.Path();
    std::string target;
    if (TFileStatus status = ResolveFileName(newName, target); status.Failed()) return status;
    struct stat held {};
    struct stat named {};
    if (::fstat(holder.Descriptor(), &held) != 0) return FailWith(errno, holder.FileName());
    // The recorded path may by now denote another file, if someone renamed or replaced it.
    // Comparing device and inode with the open descriptor keeps this call from moving a stranger's
    // file.
    if (::lstat(source.c_str(), &named) != 0 || named.st_dev != held.st_dev ||
        named.st_ino != held.st_ino)
        return TFileStatus(TFileErrorKind::NotFound, ENOENT, holder.FileName());
    struct stat targetStat {};
    if (::lstat(target.c_str(), &targetStat) == 0)
        return TFileStatus(TFileErrorKind::AlreadyExists, EEXIST, newName);

    int error = RenameNoReplace(source, target);
    // The holder's own descriptor serves as the copy source. No share lock is taken in this
    // function, since the caller's handle already has the file open.
    if (error == EXDEV)
        error = MoveAcrossDevices(holder.Descriptor(), source, target);
    else if (error == 0)
        error = SyncRenamedFolders(source, target);
    if (error != 0) return FailWith(error, error == EEXIST ? newName : holder.FileName());
    return {};
}

TFileStatus CopyFile(const std::string& source, const std::string& dest, bool failIfExists) {
    std::string from;
    std::string to;
    if (TFileStatus status = ResolveFileName(source, from); status.Failed()) return status;
    if (TFileStatus status = ResolveFileName(dest, to); status.Failed()) return status;

    // The source is opened with false for the last argument, where delete and rename pass true to
    // hold the file exclusively.
    lowlevel::TSharedOpen opened = lowlevel::OpenWithShareLock(from, O_RDONLY, false);
    if (opened.Fd < 0) return FailWith(opened.Error, source);
    TDescriptor in(opened.Fd);

    TDescriptor out;  // an existing target, held exclusively while it is replaced
    struct stat st {};
    // stat follows links, so the checks below look at the file behind a link. Here exists also
    // decides, in the CopyInto call, whether a target may be replaced.
    const bool exists = ::stat(to.c_str(), &st) == 0;
    if (exists) {
        if (failIfExists) return TFileStatus(TFileErrorKind::AlreadyExists, EEXIST, dest);
        if (S_ISDIR(st.st_mode)) return FailWith(EISDIR, dest);
        if (lowlevel::ModeIsReadOnly(st.st_mode))
            return TFileStatus(TFileErrorKind::AccessDenied, EACCES, dest, "the file is read-only");
        lowlevel::TSharedOpen held = lowlevel::OpenWithShareLock(to, O_RDONLY, true);
        if (held.Fd < 0) return FailWith(held.Error, dest);
        // out is never read from or written to; it exists to keep the lock on the old target until
        // the copy has taken its place.
        out.Fd = held.Fd;
    }
    if (int error = lowlevel::CopyInto(in.Fd, to, exists)) return FailWith(error, dest);
    return {};
}

std::int64_t FileSizeOf(const std::string& name) {
    std::string path;
    struct stat st {};
    // Zero stands for an empty file as well as for a missing one, a folder or a failed lookup, so
    // it cannot be used to test for existence.
    if (ResolveFileName(name, path).Failed() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    return static_cast<std::int64_t>(st.st_size);
}

TFileStatus GetReadOnlyAttribute(const std::string& name, bool& readOnly) {
    // Set before anything can fail, so the caller never reads a stale value after an error.
    readOnly = false;
    std::string path;
    if (TFileStatus status = ResolveFileName(name, path); status.Failed()) return status;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return FailWith(errno, name);
    readOnly = lowlevel::ModeIsReadOnly(st.st_mode);
    return {};
}

bool HasReadOnlyAttribute(const std::string& name) {
    bool readOnly = false;
    return GetReadOnlyAttribute(name, readOnly).Ok() && readOnly;
}

TFileStatus SetReadOnlyAttribute(const std::string& name, bool readOnly) {
    std::string path;
    if (TFileStatus status = ResolveFileName(name, path); status.Failed()) return status;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return FailWith(errno, name);
    // The mask keeps the permission, set-id and sticky bits and drops the file type, which chmod
    // does not take.
    mode_t mode = st.st_mode & 07777;
    // Setting turns 0644 into 0444. Clearing turns 0444 into 0644 by adding the owner's 0200
    // alone; a file that already has some write bit keeps its mode, so group and other write bits
    // once removed do not come back.
    mode = readOnly ? (mode & ~mode_t{0222}) : (lowlevel::ModeIsReadOnly(mode) ? mode | S_IWUSR : mode);
    if (::chmod(path.c_str(), mode) != 0) return FailWith(errno, name);
    return {};
}

namespace {

// Sets the folder at path (never a link) to the private folder mode. Returns 0 or an errno.
int GiveFolderPrivateMode(const std::string& path) {
    // Working through a descriptor opened with O_NOFOLLOW means the mode goes to a real folder at
    // this name, not to one behind a link put there meanwhile.
    const TDescriptor folder(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folder.Fd < 0) return errno;
    return ::fchmod(folder.Fd, kPrivateFolderMode) != 0 ? errno : 0;
}

}  // namespace

TFileStatus CreateFolder(const std::string& name) {
    std::string path;
    if (TFileStatus status = ResolveFileName(name, path); status.Failed()) return status;
    // Builds ever longer prefixes and creates the absent ones from the top down. For "/a/b" pos
    // starts at 1, giving "/a" and then "/a/b"; starting at 0 would give an empty prefix first.
    std::size_t pos = path.front() == '/' ? 1 : 0;
    while (pos <= path.size()) {
        std::size_t end = path.find('/', pos);
        if (end == std::string::npos) end = path.size();
        std::string prefix = path.substr(0, end);
        pos = end + 1;
        // A doubled or trailing slash gives a prefix ending in "/", whose folder an earlier round
        // has already handled.
        if (prefix.empty() || prefix.back() == '/') continue;
        struct stat st {};
        if (::stat(prefix.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode)) return TFileStatus(TFileErrorKind::AlreadyExists, EEXIST, name);
            continue;
        }
        if (::mkdir(prefix.c_str(), kPrivateFolderMode) != 0) {
            // Another process may create the folder between the stat and the mkdir. That is no
            // failure, and as the folder was not made here its mode is left alone.
            if (errno != EEXIST) return FailWith(errno, name);
            continue;
        }
        // The umask may have taken bits away, and the next level needs the owner's write bit.
        if (int error = GiveFolderPrivateMode(prefix); error != 0) return FailWith(error, name);
    }
    return {};
}

TFileStatus CreatePrivateFolder(const std::string& name) {
    if (TFileStatus status = CreateFolder(name); status.Failed()) return status;
    std::string path;
    if (TFileStatus status = ResolveFileName(name, path); status.Failed()) return status;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    // Ownership and mode are checked and changed on this one descriptor, so swapping the name
    // afterwards cannot redirect the chmod to another folder.
    const TDescriptor folder(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folder.Fd < 0) {
        const int error = errno;
        // These two errnos are what a link or a non-folder produces under the open flags; they are
        // reported as EACCES to agree with the AccessDenied kind.
        return TFileStatus(TFileErrorKind::AccessDenied, error == ENOTDIR || error == ELOOP ? EACCES : error, name,
                           "the folder is not the user's own");
    }
    struct stat st {};
    int error = ::fstat(folder.Fd, &st) != 0 ? errno : 0;
    // The owner is tested before the mode is touched, so root, who could change it, does not alter
    // another user's folder either.
    if (error == 0 && st.st_uid != ::geteuid()) error = EACCES;
    // The mask includes the set-id and sticky bits, so a folder with one of those on top of the
    // private mode is reset as well.
    if (error == 0 && (st.st_mode & 07777) != kPrivateFolderMode && ::fchmod(folder.Fd, kPrivateFolderMode) != 0)
        error = errno;
    if (error != 0) return TFileStatus(TFileErrorKind::AccessDenied, error, name, "the folder is not the user's own");
    return {};
}

TFileStatus CreateNewFile(const std::string& name) {
    std::string path;
    if (TFileStatus status = ResolveFileName(name, path); status.Failed()) return status;
    // O_EXCL makes the test for an existing name and the creation one step, so two processes
    // cannot both succeed for the same name.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY,
                          kPrivateFileMode);
    if (fd < 0) return FailWith(errno, name);
    ::close(fd);
    return {};
}

TFileStatus RemoveFolder(const std::string& name) {
    std::string path;
    if (TFileStatus status = ResolveFileName(name, path); status.Failed()) return status;
    // rmdir refuses a folder that still has entries, so contents are never deleted here.
    if (::rmdir(path.c_str()) != 0) return FailWith(errno, name);
    return {};
}

TFileStatus ListFolder(const std::string& name, std::vector<TFolderEntry>& entries) {
    entries.clear();
    std::string path;
    if (TFileStatus status = ResolveFileName(name, path); status.Failed()) return status;
    DIR* dir = ::opendir(path.c_str());
    if (dir == nullptr) return FailWith(errno, name);
    while (dirent* entry = ::readdir(dir)) {
        std::string entryName = entry->d_name;
        if (entryName == "." || entryName == "..") continue;
        TFolderEntry item;
        item.Name = Utf8ToWin1252(entryName);
        struct stat st {};
        // Flag 0 follows links. When the target cannot be examined, as with a dangling link, the
        // entry is still listed with the defaults: no folder, size 0.
        if (::fstatat(::dirfd(dir), entry->d_name, &st, 0) == 0) {
            item.IsFolder = S_ISDIR(st.st_mode);
            item.Size = item.IsFolder ? 0 : st.st_size;
        }
        entries.push_back(std::move(item));
    }
    ::closedir(dir);
    // The order is by byte value of the Windows-1252 names, so "B" comes before "a".
    std::sort(entries.begin(), entries.end(),
              [](const TFolderEntry& a, const TFolderEntry& b) { return a.Name < b.Name; });
    return {};
}

TFileStatus ReadRegularFile(const std::string& name, std::string& bytes, std::int64_t maxBytes) {
    bytes.clear();
    std::string path;
    if (TFileStatus status = ResolveFileName(name, path); status.Failed()) return status;
    // O_NONBLOCK keeps the open from hanging on a pipe without a writer, and O_NOCTTY keeps a
    // terminal from becoming the controlling one. The type can only be checked after the open.
    TDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.Fd < 0) return FailWith(errno, name);
    struct stat st {};
    if (::fstat(fd.Fd, &st) != 0) return FailWith(errno, name);
    if (S_ISDIR(st.st_mode)) return TFileStatus(TFileErrorKind::AccessDenied, EISDIR, name, "a folder is no file");
    if (!S_ISREG(st.st_mode)) return TFileStatus(TFileErrorKind::AccessDenied, EACCES, name, "not a regular file");
    // Clears bytes because the second use comes after contents have already been read.
    const auto tooLarge = [&] {
        bytes.clear();
        return TFileStatus(TFileErrorKind::Other, EFBIG, name, "the file is too large");
    };
    if (st.st_size > maxBytes) return tooLarge();
    bytes.resize(static_cast<std::size_t>(st.st_size));
    std::size_t done = 0;
    if (int error = lowlevel::ReadAll(fd.Fd, 0, bytes.data(), bytes.size(), done)) {
        bytes.clear();
        return FailWith(error, name);
    }
    // A file that shrank after the fstat delivers fewer bytes than its recorded size; the unread
    // tail of zeros is cut off.
    bytes.resize(done);
    // A file that grew since the size was taken is read on, but never past the limit.
    char more[65536];
    // Reads on from the current length until a read brings nothing. This also serves files such as
    // those in procfs, which report size 0 and still have contents.
    for (;;) {
        std::size_t got = 0;
        if (int error = lowlevel::ReadAll(fd.Fd, static_cast<std::int64_t>(bytes.size()), more, sizeof more, got)) {
            bytes.clear();
            return FailWith(error, name);
        }
        if (got == 0) break;
        // Tested before appending: with a limit of 100, 90 bytes held and 15 more read, 105
        // exceeds it and the call fails with bytes empty.
        if (static_cast<std::int64_t>(bytes.size() + got) > maxBytes) return tooLarge();
        bytes.append(more, got);
    }
    return {};
}

bool LiesInsideFolder(const std::string& name, const std::string& folder) {
    std::string path, folderPath;
    if (ResolveFileName(name, path).Failed() || ResolveFileName(folder, folderPath).Failed()) return false;
    // realpath allocates its result, so both are released with free below; free accepts the null
    // of a failed lookup.
    char* realFile = ::realpath(path.c_str(), nullptr);
    char* realFolder = ::realpath(folderPath.c_str(), nullptr);
    bool inside = false;
    if (realFile != nullptr && realFolder != nullptr) {
        std::string base = realFolder;
        // The closing slash makes the prefix test respect level borders: "/a/b/" matches "/a/b/c"
        // but not "/a/bc". The folder itself has no such slash and so does not count as inside.
        // The root already ends in one.
        if (base.back() != '/') base += '/';
        inside = std::string(realFile).compare(0, base.size(), base) == 0;
    }
    std::free(realFile);
    std::free(realFolder);
    return inside;
}

TFileStatus SyncFolder(const std::string& name) {
    std::string path;
    if (TFileStatus status = ResolveFileName(name, path); status.Failed()) return status;
    if (int error = lowlevel::SyncFolderPath(path)) return FailWith(error, name);
    return {};
}

std::string FoldedName(std::string_view utf8) {
    std::string folded;
    folded.reserve(utf8.size());
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(utf8.data());
    const auto length = static_cast<std::int32_t>(utf8.size());
    for (std::int32_t at = 0; at < length;) {
        const std::int32_t start = at;
        UChar32 c = 0;
        // Decodes one character and moves at past it; an ill-formed sequence gives a negative c,
        // and the bytes between start and at are then copied unchanged.
        U8_NEXT(bytes, at, length, c);
        if (c < 0) {
            // Not UTF-8: the bytes as they stand.
            folded.append(utf8.data() + start, static_cast<std::size_t>(at - start));
            continue;
        }
        // Simple folding maps one code point to one code point, so encoded never needs more than
        // U8_MAX_LENGTH bytes, which the unchecked append below relies on. The folded form may
        // differ in length from the original.
        c = u_foldCase(c, U_FOLD_CASE_DEFAULT);
        std::uint8_t encoded[U8_MAX_LENGTH];
        std::int32_t size = 0;
        U8_APPEND_UNSAFE(encoded, size, c);
        folded.append(reinterpret_cast<const char*>(encoded), static_cast<std::size_t>(size));
    }
    return folded;
}

TFileStatus WriteDescriptor(int fd, std::int64_t offset, const void* buffer, std::size_t count, const std::string& name) {
    if (int error = lowlevel::WriteAll(fd, offset, buffer, count)) return FailWith(error, name);
    return {};
}

TFileStatus CheckNotHeld(const std::string& path, const std::string& name) {
    // Asks for the exclusive hold a delete would need and gives it up at once, so the answer
    // describes that moment only. Here path is used as it stands, without ResolveFileName.
    lowlevel::TSharedOpen opened = lowlevel::OpenWithShareLock(path, O_RDONLY, true);
    if (opened.Fd >= 0) {
        ::close(opened.Fd);
        return {};
    }
    if (opened.Error == EACCES) return {};
    return FailWith(opened.Error, name);
}

}  // namespace platform
