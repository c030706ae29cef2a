// WriteBackup: a user's folder into a zip archive (see UserArchive.h).
//
// The files are listed once, walking the folder by descriptors without following a link; libzip
// reads each file only when it writes that entry, through a source of ours that opens the file
// again the same way, level by level from the user's folder, and reads it through that
// descriptor once fstat says it is still the file listed: a regular file of the device, inode and
// size listed. The
// archive goes to the file layer's replacement (FileReplacement.h) through a writable source of
// ours, so that it takes its name only when complete, as a new file of the user's alone.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/CodePage.h"
#include "platform/core/files/Descriptor.h"
#include "platform/core/files/FileReplacement.h"
#include "platform/core/files/FileSystem.h"
#include "platform/core/files/LittleEndian.h"
#include "supervisor/archive/ArchivePaths.h"
#include "supervisor/archive/ArchiveTexts.h"
#include "supervisor/archive/ExtendedTimeField.h"
#include "supervisor/archive/ProgressReport.h"
#include "supervisor/archive/UserArchive.h"
#include "supervisor/archive/ZipHandle.h"

namespace supervisor {

namespace {

using archive::kExtendedTime;
using archive::TProgressReport;
using archive::TZipHandle;
using platform::TDescriptor;

struct TBackupFile {
    std::vector<std::string> Parts;  // below the user's folder, UTF-8 as on disk
    std::string Entry;               // in the archive, UTF-8
    bool Folder = false;
    struct stat Info {};
};

// Lists the folder open as fd (below the user's folder at parts) into files, depth first; what
// is no regular file goes to leftOut. False when a folder cannot be read.
bool ListBelow(int fd, const std::vector<std::string>& parts, const struct stat& skip, bool skipSet,
               std::vector<TBackupFile>& files, std::vector<TBackupFile>& leftOut) {
    const int copy = ::dup(fd);
    DIR* dir = copy < 0 ? nullptr : ::fdopendir(copy);
    if (dir == nullptr) {
        if (copy >= 0) ::close(copy);
        return false;
    }
    std::vector<std::string> names;
    while (dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
    for (const std::string& name : names) {
        TBackupFile file;
        if (::fstatat(fd, name.c_str(), &file.Info, AT_SYMLINK_NOFOLLOW) != 0) continue;
        file.Parts = parts;
        file.Parts.push_back(name);
        if (S_ISDIR(file.Info.st_mode)) {
            if (archive::IsOldStagingName(name)) continue;
            file.Folder = true;
            TDescriptor child(::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (child.Fd < 0) return false;
            const std::vector<std::string> below = file.Parts;
            files.push_back(std::move(file));
            if (!ListBelow(child.Fd, below, skip, skipSet, files, leftOut)) return false;
            continue;
        }
        // A link, device, pipe or socket holds no data an archive can carry: named, not stored.
        if (!S_ISREG(file.Info.st_mode)) {
            leftOut.push_back(std::move(file));
            continue;
        }
        // The ini files' lock files (".Dravona.ini.lock") only co-ordinate writers; restoring one
        // could replace a lock another program holds.
        if (name.size() > 6 && name[0] == '.' && name.ends_with(".lock")) continue;
        if (skipSet && file.Info.st_dev == skip.st_dev && file.Info.st_ino == skip.st_ino) continue;
        files.push_back(std::move(file));
    }
    return true;
}

// Opens the file at parts below the folder open as root, no level of it a link; -1 with errno.
int OpenBelow(int root, const std::vector<std::string>& parts) {
    int fd = root;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const bool last = i + 1 == parts.size();
        const int next = ::openat(fd, parts[i].c_str(),
                                  last ? O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC
                                       : O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        const int error = errno;
        if (fd != root) ::close(fd);
        if (next < 0) {
            errno = error;
            return -1;
        }
        fd = next;
    }
    return fd;
}

// What every source of the archive shares: the user's folder, held open, and the first failure.
struct TBackupState {
    int Root = -1;
    std::string UserFolder;  // Windows-1252, for messages
    std::string Failure;     // Windows-1252
};

// libzip's source for one file of the user's: opened when its entry is written.
struct TFileSource {
    TBackupState* State;
    const TBackupFile* File;
    int Fd = -1;
    std::uint64_t Done = 0;
    zip_error_t Error;
};

std::string FileName(const TBackupState& state, const TBackupFile& file) {
    std::string name = state.UserFolder;
    for (const std::string& part : file.Parts) name = archive::Join(name, platform::Utf8ToWin1252(part));
    return name;
}

// The text with the file's name in place of its "%s".
std::string Format(const char* text, const std::string& name) {
    std::string result = text;
    result.replace(result.find("%s"), 2, name);
    return result;
}

zip_int64_t Fail(TFileSource& source, int zipError, int systemError, const std::string& text) {
    zip_error_set(&source.Error, zipError, systemError);
    if (source.State->Failure.empty()) source.State->Failure = text;
    return -1;
}

zip_int64_t FileSourceCallback(void* data, void* buffer, zip_uint64_t length, zip_source_cmd_t command) {
    auto& source = *static_cast<TFileSource*>(data);
    const TBackupFile& file = *source.File;
    switch (command) {
    case ZIP_SOURCE_OPEN: {
        source.Fd = OpenBelow(source.State->Root, file.Parts);
        const std::string name = FileName(*source.State, file);
        if (source.Fd < 0) {
            const int error = errno;
            if (error == ELOOP) return Fail(source, ZIP_ER_OPEN, error, Format(kBackupBecameLinkText, name));
            return Fail(source, ZIP_ER_OPEN, error, "The file " + name + " cannot be read.");
        }
        // The file read is the one listed: a regular file of the device, inode and size listed.
        struct stat info {};
        if (::fstat(source.Fd, &info) != 0 || !S_ISREG(info.st_mode))
            return Fail(source, ZIP_ER_OPEN, 0, Format(kBackupBecameNoFileText, name));
        if (info.st_dev != file.Info.st_dev || info.st_ino != file.Info.st_ino)
            return Fail(source, ZIP_ER_OPEN, 0, Format(kBackupOtherFileText, name));
        if (info.st_size != file.Info.st_size)
            return Fail(source, ZIP_ER_OPEN, 0, Format(kBackupChangedText, name));
        source.Done = 0;
        return 0;
    }
    case ZIP_SOURCE_READ: {
        const auto size = static_cast<std::uint64_t>(file.Info.st_size);
        const zip_uint64_t wanted = std::min<zip_uint64_t>(length, size - source.Done);
        if (wanted == 0) return 0;
        ssize_t n;
        do {
            n = ::read(source.Fd, buffer, wanted);
        } while (n < 0 && errno == EINTR);
        const std::string name = FileName(*source.State, file);
        if (n < 0) return Fail(source, ZIP_ER_READ, errno, "The file " + name + " cannot be read.");
        if (n == 0) return Fail(source, ZIP_ER_READ, 0, Format(kBackupChangedText, name));
        source.Done += static_cast<std::uint64_t>(n);
        return n;
    }
    case ZIP_SOURCE_CLOSE:
        if (source.Fd >= 0) ::close(source.Fd);
        source.Fd = -1;
        return 0;
    case ZIP_SOURCE_STAT: {
        auto* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, buffer, length, &source.Error);
        if (st == nullptr) return -1;
        zip_stat_init(st);
        st->valid = ZIP_STAT_SIZE | ZIP_STAT_MTIME;
        st->size = static_cast<zip_uint64_t>(file.Info.st_size);
        st->mtime = file.Info.st_mtime;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR: return zip_error_to_data(&source.Error, buffer, length);
    case ZIP_SOURCE_FREE:
        if (source.Fd >= 0) ::close(source.Fd);
        zip_error_fini(&source.Error);
        delete &source;
        return 0;
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default: zip_error_set(&source.Error, ZIP_ER_OPNOTSUPP, 0); return -1;
    }
}

// libzip's writable source for the archive itself: a new, empty archive whose bytes go to the
// file layer's replacement of the archive's name.
struct TArchiveSink {
    TArchiveSink() { zip_error_init(&Error); }
    ~TArchiveSink() { zip_error_fini(&Error); }
    TArchiveSink(const TArchiveSink&) = delete;
    TArchiveSink& operator=(const TArchiveSink&) = delete;

    platform::TFileReplacement Replacement;
    std::string Target;   // UTF-8
    std::string Name;     // Windows-1252, for messages
    std::int64_t Position = 0;
    std::int64_t Size = 0;
    zip_error_t Error;
};

zip_int64_t ArchiveSinkCallback(void* data, void* buffer, zip_uint64_t length, zip_source_cmd_t command) {
    auto& sink = *static_cast<TArchiveSink*>(data);
    switch (command) {
    case ZIP_SOURCE_OPEN:
    case ZIP_SOURCE_CLOSE:
    case ZIP_SOURCE_SEEK:
    case ZIP_SOURCE_TELL:
    case ZIP_SOURCE_READ: return 0;  // nothing of an old archive is read: it is replaced
    case ZIP_SOURCE_STAT: {
        auto* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, buffer, length, &sink.Error);
        if (st == nullptr) return -1;
        zip_stat_init(st);
        st->valid = ZIP_STAT_SIZE;
        st->size = 0;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_BEGIN_WRITE: {
        if (const int error = sink.Replacement.Begin(sink.Target, 0600)) {
            zip_error_set(&sink.Error, ZIP_ER_TMPOPEN, error);
            return -1;
        }
        sink.Position = sink.Size = 0;
        return 0;
    }
    case ZIP_SOURCE_WRITE: {
        const platform::TFileStatus status =
            platform::WriteDescriptor(sink.Replacement.Descriptor(), sink.Position, buffer, length, sink.Name);
        if (status.Failed()) {
            zip_error_set(&sink.Error, ZIP_ER_WRITE, status.Errno());
            return -1;
        }
        sink.Position += static_cast<std::int64_t>(length);
        sink.Size = std::max(sink.Size, sink.Position);
        return static_cast<zip_int64_t>(length);
    }
    case ZIP_SOURCE_SEEK_WRITE: {
        auto* args = ZIP_SOURCE_GET_ARGS(zip_source_args_seek_t, buffer, length, &sink.Error);
        if (args == nullptr) return -1;
        const std::int64_t base = args->whence == SEEK_SET ? 0 : args->whence == SEEK_CUR ? sink.Position : sink.Size;
        if (base + args->offset < 0) {
            zip_error_set(&sink.Error, ZIP_ER_INVAL, 0);
            return -1;
        }
        sink.Position = base + args->offset;
        return 0;
    }
    case ZIP_SOURCE_TELL_WRITE: return sink.Position;
    case ZIP_SOURCE_COMMIT_WRITE:
        if (const int error = sink.Replacement.Commit()) {
            zip_error_set(&sink.Error, ZIP_ER_WRITE, error);
            return -1;
        }
        return 0;
    case ZIP_SOURCE_ROLLBACK_WRITE:
    case ZIP_SOURCE_REMOVE: sink.Replacement.Abandon(); return 0;
    case ZIP_SOURCE_ERROR: return zip_error_to_data(&sink.Error, buffer, length);
    case ZIP_SOURCE_FREE: return 0;  // owned by WriteBackup
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL,
                                              ZIP_SOURCE_SUPPORTS, ZIP_SOURCE_BEGIN_WRITE,
                                              ZIP_SOURCE_COMMIT_WRITE, ZIP_SOURCE_ROLLBACK_WRITE, ZIP_SOURCE_WRITE,
                                              ZIP_SOURCE_SEEK_WRITE, ZIP_SOURCE_TELL_WRITE, ZIP_SOURCE_REMOVE, -1);
    default: zip_error_set(&sink.Error, ZIP_ER_OPNOTSUPP, 0); return -1;
    }
}

void BackupProgress(zip_t*, double done, void* state) {
    static_cast<TProgressReport*>(state)->Reach(static_cast<int>(done * 100.0));
}

void AddExtendedTime(zip_t* z, zip_uint64_t index, std::int64_t time) {
    zip_uint8_t local[5] = {1, 0, 0, 0, 0};
    platform::WriteU32(local + 1, static_cast<std::uint32_t>(time));
    zip_file_extra_field_set(z, index, kExtendedTime, ZIP_EXTRA_FIELD_NEW, local, sizeof local, ZIP_FL_LOCAL | ZIP_FL_CENTRAL);
}

std::string Slashes(std::string name) {
    std::replace(name.begin(), name.end(), '\\', '/');
    return name;
}

}  // namespace

TBackupResult WriteBackup(const std::string& userFolder, const std::string& zipFile, const TProgress& progress) {
    TBackupResult result;
    std::string root = platform::Win1252ToUtf8(Slashes(userFolder));
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    const std::string userName = root.substr(root.rfind('/') + 1);
    TBackupState state;
    state.UserFolder = platform::Utf8ToWin1252(root);
    const std::string cannotRead = "The folder " + state.UserFolder + " cannot be read.";
    TDescriptor rootFd(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat rootInfo {};
    if (rootFd.Fd < 0 || ::fstat(rootFd.Fd, &rootInfo) != 0) {
        result.Error = cannotRead;
        return result;
    }
    state.Root = rootFd.Fd;

    // The files are listed before the archive is begun, so that it never holds itself; an old
    // archive inside the folder is left out.
    TArchiveSink sink;
    sink.Target = platform::Win1252ToUtf8(Slashes(zipFile));
    sink.Name = zipFile;
    struct stat targetInfo {};
    const bool targetExists = ::stat(sink.Target.c_str(), &targetInfo) == 0;
    std::vector<TBackupFile> files, leftOut;
    TBackupFile top;
    top.Entry = userName + "/";
    top.Folder = true;
    top.Info = rootInfo;
    files.push_back(top);
    if (!ListBelow(rootFd.Fd, {}, targetInfo, targetExists, files, leftOut)) {
        result.Error = cannotRead;
        return result;
    }
    for (TBackupFile& file : files) {
        if (file.Parts.empty()) continue;
        file.Entry = userName;
        for (const std::string& part : file.Parts) file.Entry += "/" + part;
        if (file.Folder) file.Entry += "/";
    }
    std::sort(files.begin(), files.end(), [](const TBackupFile& a, const TBackupFile& b) { return a.Entry < b.Entry; });

    zip_source_t* output = zip_source_function_create(ArchiveSinkCallback, &sink, &sink.Error);
    zip_error_t openError;
    zip_error_init(&openError);
    TZipHandle z(output ? zip_open_from_source(output, ZIP_CREATE | ZIP_TRUNCATE, &openError) : nullptr);
    zip_error_fini(&openError);
    if (!z) {
        if (output) zip_source_free(output);
        result.Error = "The archive " + zipFile + " cannot be written.";
        return result;
    }
    TProgressReport reported(progress);
    reported.Reach(0);
    zip_register_progress_callback_with_state(z.get(), 0.01, BackupProgress, nullptr, &reported);
    for (const TBackupFile& file : files) {
        zip_int64_t index;
        if (file.Folder) {
            index = zip_dir_add(z.get(), file.Entry.substr(0, file.Entry.size() - 1).c_str(), ZIP_FL_ENC_UTF_8);
        } else {
            auto* data = new TFileSource{&state, &file, -1, 0, {}};
            zip_error_init(&data->Error);
            zip_source_t* source = zip_source_function(z.get(), FileSourceCallback, data);
            if (!source) {
                zip_error_fini(&data->Error);
                delete data;
            }
            index = source ? zip_file_add(z.get(), file.Entry.c_str(), source, ZIP_FL_ENC_UTF_8) : -1;
            if (source && index < 0) zip_source_free(source);
            if (index >= 0) zip_set_file_compression(z.get(), static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 6);
        }
        if (index < 0) {
            result.Error = "The file " + FileName(state, file) + " cannot be added to the archive.";
            return result;
        }
        const auto i = static_cast<zip_uint64_t>(index);
        const unsigned type = file.Folder ? S_IFDIR : S_IFREG;
        const bool readOnly = (file.Info.st_mode & 0222) == 0;
        zip_file_set_external_attributes(z.get(), i, 0, ZIP_OPSYS_UNIX,
                                         ((type | (file.Info.st_mode & 0777)) << 16) | (readOnly ? 1u : 0u) | (file.Folder ? 0x10u : 0u));
        zip_file_set_mtime(z.get(), i, file.Info.st_mtime, 0);
        AddExtendedTime(z.get(), i, file.Info.st_mtime);
        if (!file.Folder) ++result.Files;
    }
    if (zip_close(z.get()) != 0) {
        result.Error = !state.Failure.empty() ? state.Failure
                                              : "The archive " + zipFile + " cannot be written: " + zip_strerror(z.get());
        result.Files = 0;
        return result;
    }
    (void)z.release();
    reported.Reach(100);
    result.Ok = true;
    for (const TBackupFile& file : leftOut) result.LeftOut.push_back(FileName(state, file));
    std::sort(result.LeftOut.begin(), result.LeftOut.end());
    return result;
}

}  // namespace supervisor
