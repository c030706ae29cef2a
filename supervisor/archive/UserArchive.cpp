#include "supervisor/archive/UserArchive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <system_error>

#include "platform/core/CodePage.h"
#include "platform/core/FileSystem.h"
#include "platform/core/SysUtils.h"
#include "platform/core/WinFile.h"

namespace supervisor {

namespace fs = std::filesystem;

namespace {

struct TZipCloser {
    void operator()(zip_t* z) const { zip_discard(z); }
};
using TZip = std::unique_ptr<zip_t, TZipCloser>;

struct TZipFileCloser {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};

constexpr std::uint16_t kExtendedTime = 0x5455;  // the "UT" extra field: modification time in seconds

std::string Slashes(std::string name) {
    std::replace(name.begin(), name.end(), '\\', '/');
    return name;
}

fs::path Native(const std::string& name) { return fs::path(platform::Win1252ToUtf8(Slashes(name))); }

std::string Trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::vector<std::string> Split(const std::string& path) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = path.find('/', start);
        parts.push_back(path.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
        if (slash == std::string::npos) return parts;
        start = slash + 1;
    }
}

void Report(const TProgress& progress, int& last, int percent) {
    percent = std::clamp(percent, 0, 100);
    if (percent <= last) return;
    last = percent;
    if (progress) progress(percent);
}

}  // namespace

// ---- user names ----

std::string UserNameProblem(const std::string& name) {
    if (Trimmed(name).empty()) return "The name may not be empty.";
    if (Trimmed(name) != name) return "The name may not begin or end with a blank.";
    if (name == "." || name == "..") return "The name may not be \".\" or \"..\".";
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7F || c == '/' || c == '\\') return "The name may not contain \"/\", \"\\\" or control characters.";
    if (name.size() < 3) return "The name must have at least 3 characters.";
    return {};
}

bool IsValidUserName(const std::string& name) { return UserNameProblem(name).empty(); }

// ---- free space ----

std::int64_t GetFreeDiskSpace(const std::string& folder, std::string* measuredAt) {
    fs::path at = Native(folder);
    std::error_code ec;
    while (!at.empty() && !fs::exists(at, ec)) {
        if (at == at.parent_path()) break;
        at = at.parent_path();
    }
    if (at.empty()) at = ".";
    if (measuredAt) *measuredAt = platform::Utf8ToWin1252(at.string());
    struct statvfs info {};
    if (::statvfs(at.c_str(), &info) != 0) return 0;
    return static_cast<std::int64_t>(info.f_bavail) * static_cast<std::int64_t>(info.f_frsize);
}

// ---- backup ----

namespace {

struct TBackupFile {
    fs::path Path;       // on disk
    std::string Entry;   // in the archive, UTF-8
    bool Folder = false;
    struct stat Info {};
};

void BackupProgress(zip_t*, double done, void* state) {
    auto* p = static_cast<std::pair<const TProgress*, int>*>(state);
    Report(*p->first, p->second, static_cast<int>(done * 100.0));
}

void AddExtendedTime(zip_t* z, zip_uint64_t index, std::int64_t time) {
    zip_uint8_t local[5] = {1, 0, 0, 0, 0};
    const auto t = static_cast<std::uint32_t>(time);
    for (int i = 0; i < 4; ++i) local[1 + i] = static_cast<zip_uint8_t>(t >> (8 * i));
    zip_file_extra_field_set(z, index, kExtendedTime, ZIP_EXTRA_FIELD_NEW, local, sizeof local, ZIP_FL_LOCAL | ZIP_FL_CENTRAL);
}

}  // namespace

TBackupResult WriteBackup(const std::string& userFolder, const std::string& zipFile, const TProgress& progress) {
    TBackupResult result;
    fs::path root = Native(userFolder);
    while (root.has_relative_path() && !root.has_filename()) root = root.parent_path();
    const std::string userName = root.filename().string();
    const fs::path target = Native(zipFile);
    struct stat targetInfo {};
    const bool targetExists = ::stat(target.c_str(), &targetInfo) == 0;

    // The files are listed before the archive exists, so that it never holds itself.
    std::vector<TBackupFile> files;
    std::error_code ec;
    struct stat rootInfo {};
    if (::lstat(root.c_str(), &rootInfo) != 0 || !S_ISDIR(rootInfo.st_mode)) {
        result.Error = "The folder " + platform::Utf8ToWin1252(root.string()) + " cannot be read.";
        return result;
    }
    TBackupFile top;
    top.Path = root;
    top.Entry = userName + "/";
    top.Folder = true;
    top.Info = rootInfo;
    files.push_back(top);
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        TBackupFile file;
        file.Path = it->path();
        if (::lstat(file.Path.c_str(), &file.Info) != 0) continue;
        if (S_ISDIR(file.Info.st_mode)) file.Folder = true;
        else if (!S_ISREG(file.Info.st_mode)) continue;  // links, devices and pipes are no data of the user's
        // The ini files' lock files (".Dravona.ini.lock") only co-ordinate writers; restoring one
        // could replace a lock another program holds.
        const std::string leaf = file.Path.filename().string();
        if (!file.Folder && leaf.size() > 6 && leaf[0] == '.' && leaf.ends_with(".lock")) continue;
        if (!file.Folder && targetExists && file.Info.st_dev == targetInfo.st_dev && file.Info.st_ino == targetInfo.st_ino) continue;
        if (!file.Folder && !targetExists && file.Path.lexically_normal() == fs::absolute(target, ec).lexically_normal()) continue;
        file.Entry = userName + "/" + fs::relative(file.Path, root, ec).generic_string() + (file.Folder ? "/" : "");
        files.push_back(std::move(file));
    }
    if (ec) {
        result.Error = "The folder " + platform::Utf8ToWin1252(root.string()) + " cannot be read.";
        return result;
    }
    std::sort(files.begin(), files.end(), [](const TBackupFile& a, const TBackupFile& b) { return a.Entry < b.Entry; });

    int error = 0;
    TZip z(zip_open(target.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error));
    if (!z) {
        result.Error = "The archive " + zipFile + " cannot be written.";
        return result;
    }
    std::pair<const TProgress*, int> state(&progress, -1);
    Report(progress, state.second, 0);
    zip_register_progress_callback_with_state(z.get(), 0.01, BackupProgress, nullptr, &state);
    for (const TBackupFile& file : files) {
        zip_int64_t index;
        if (file.Folder) {
            index = zip_dir_add(z.get(), file.Entry.substr(0, file.Entry.size() - 1).c_str(), ZIP_FL_ENC_UTF_8);
        } else {
            zip_source_t* source = zip_source_file(z.get(), file.Path.c_str(), 0, -1);
            index = source ? zip_file_add(z.get(), file.Entry.c_str(), source, ZIP_FL_ENC_UTF_8) : -1;
            if (source && index < 0) zip_source_free(source);
            if (index >= 0) zip_set_file_compression(z.get(), static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 6);
        }
        if (index < 0) {
            result.Error = "The file " + platform::Utf8ToWin1252(file.Path.string()) + " cannot be added to the archive.";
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
        result.Error = "The archive " + zipFile + " cannot be written: " + zip_strerror(z.get());
        result.Files = 0;
        return result;
    }
    (void)z.release();
    Report(progress, state.second, 100);
    result.Ok = true;
    return result;
}

// ---- checking ----

namespace {

// Why an entry cannot be unpacked safely; false when it can. parts gets its components (a folder
// entry's trailing "/" dropped).
bool UnsafeEntry(zip_t* z, zip_uint64_t index, const std::string& name, std::vector<std::string>& parts, bool& folder,
                 unsigned& mode) {
    if (name.empty() || name.find('\0') != std::string::npos) return true;
    std::string path = Slashes(name);
    if (path[0] == '/') return true;
    if (path.size() >= 2 && path[1] == ':') return true;
    folder = path.back() == '/';
    if (folder) path.pop_back();
    if (path.empty()) return true;
    parts = Split(path);
    for (const std::string& part : parts)
        if (part.empty() || part == "." || part == "..") return true;

    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(z, index, 0, &st) != 0) return true;
    if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE) return true;

    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    zip_file_get_external_attributes(z, index, 0, &opsys, &attributes);
    mode = folder ? 0700 : 0600;
    if (opsys == ZIP_OPSYS_UNIX && (attributes >> 16) != 0) {
        const unsigned unixMode = attributes >> 16;
        const unsigned type = unixMode & S_IFMT;
        if (type == S_IFDIR) folder = true;
        else if (type != 0 && type != S_IFREG) return true;  // a link, device or pipe
        mode = unixMode & 0777;
    }
    if (attributes & 0x10) folder = true;
    if (attributes & 0x01) mode &= ~0222u;  // DOS read-only
    return false;
}

std::int64_t EntryTime(zip_t* z, zip_uint64_t index, const zip_stat_t& st) {
    zip_uint16_t length = 0;
    const zip_uint8_t* data = zip_file_extra_field_get_by_id(z, index, kExtendedTime, 0, &length, ZIP_FL_LOCAL);
    if (!data) data = zip_file_extra_field_get_by_id(z, index, kExtendedTime, 0, &length, ZIP_FL_CENTRAL);
    if (data && length >= 5 && (data[0] & 1)) {
        std::uint32_t t = 0;
        for (int i = 0; i < 4; ++i) t |= static_cast<std::uint32_t>(data[1 + i]) << (8 * i);
        return static_cast<std::int32_t>(t);
    }
    return (st.valid & ZIP_STAT_MTIME) ? static_cast<std::int64_t>(st.mtime) : 0;
}

std::uint32_t Little(const std::string& bytes, std::size_t at, int size) {
    std::uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    return value;
}

// The entries whose stored name holds a NUL. libzip shows such a character as a blank, so the
// central directory is read here. An archive too damaged for this is left to libzip.
int NamesWithNul(const std::string& zipFile) {
    std::ifstream in(Native(zipFile), std::ios::binary | std::ios::ate);
    if (!in) return 0;
    const auto size = static_cast<std::int64_t>(in.tellg());
    const std::int64_t tailSize = std::min<std::int64_t>(size, 65535 + 22);
    std::string tail(static_cast<std::size_t>(tailSize), '\0');
    in.seekg(size - tailSize);
    if (!in.read(tail.data(), tailSize)) return 0;
    const std::size_t end = tail.rfind(std::string("PK\x05\x06", 4));
    if (end == std::string::npos || end + 22 > tail.size()) return 0;
    const std::uint32_t cdSize = Little(tail, end + 12, 4), cdOffset = Little(tail, end + 16, 4);
    if (cdOffset == 0xFFFFFFFFu || static_cast<std::int64_t>(cdOffset) + cdSize > size) return 0;
    std::string cd(cdSize, '\0');
    in.seekg(cdOffset);
    if (!in.read(cd.data(), cdSize)) return 0;
    int found = 0;
    for (std::size_t at = 0; at + 46 <= cd.size() && Little(cd, at, 4) == 0x02014b50u;) {
        const std::size_t name = Little(cd, at + 28, 2), extra = Little(cd, at + 30, 2), comment = Little(cd, at + 32, 2);
        if (at + 46 + name > cd.size()) break;
        if (std::memchr(cd.data() + at + 46, 0, name)) ++found;
        at += 46 + name + extra + comment;
    }
    return found;
}

TZip OpenArchive(const std::string& zipFile, TArchiveVerdict& failure) {
    int error = 0;
    zip_t* z = zip_open(Native(zipFile).c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!z) {
        failure = (error == ZIP_ER_NOZIP || error == ZIP_ER_NOENT || error == ZIP_ER_OPEN || error == ZIP_ER_READ)
                      ? TArchiveVerdict::NoFiles
                      : TArchiveVerdict::Incomplete;
    }
    return TZip(z);
}

TArchiveCheck CheckOpen(zip_t* z, const std::string& zipFile, bool userLayout) {
    TArchiveCheck check;
    const zip_int64_t count = zip_get_num_entries(z, 0);
    if (count <= 0) {
        check.Verdict = TArchiveVerdict::NoFiles;
        return check;
    }
    int unsafe = NamesWithNul(zipFile), unnamed = 0;
    std::map<std::string, std::string> users;      // upper case -> first spelling
    std::map<std::string, std::string> spellings;  // upper-case path -> first spelling of it
    for (zip_int64_t n = 0; n < count; ++n) {
        const auto index = static_cast<zip_uint64_t>(n);
        const char* raw = zip_get_name(z, index, ZIP_FL_ENC_GUESS);
        const std::string utf8 = raw ? raw : "";
        std::vector<std::string> parts;
        bool folder = false;
        unsigned mode = 0;
        if (UnsafeEntry(z, index, utf8, parts, folder, mode)) {
            ++unsafe;
            continue;
        }
        for (std::string& part : parts) part = platform::Utf8ToWin1252(part);
        if (userLayout) {
            if (parts.size() < 2 && !folder) {
                ++unnamed;
                continue;
            }
            if (!IsValidUserName(parts[0])) {
                ++unnamed;
                continue;
            }
            users.emplace(platform::AnsiUpperCase(parts[0]), parts[0]);
            parts.erase(parts.begin());  // empty for the user's folder itself
        }
        // Each level is spelled as its first appearance, so case variants meet in one folder.
        std::string path, upper;
        for (const std::string& part : parts) {
            upper += (upper.empty() ? "" : "/") + platform::AnsiUpperCase(part);
            const auto known = spellings.emplace(upper, (path.empty() ? "" : path + "/") + part).first;
            path = known->second;
        }
        zip_stat_t st;
        zip_stat_init(&st);
        zip_stat_index(z, index, 0, &st);
        TArchiveEntry entry;
        entry.Index = index;
        entry.Path = path;
        entry.Folder = folder;
        entry.Size = folder ? 0 : static_cast<std::int64_t>(st.size);
        entry.Mode = mode;
        entry.Time = EntryTime(z, index, st);
        check.Entries.push_back(entry);
    }
    check.Verdict = TArchiveVerdict::Ok;
    if (unsafe) {
        check.Verdict = TArchiveVerdict::Unsafe;
        check.Count = unsafe;
    } else if (unnamed) {
        check.Verdict = TArchiveVerdict::Unnamed;
        check.Count = unnamed;
    } else if (userLayout && users.size() != 1) {
        check.Verdict = users.empty() ? TArchiveVerdict::Unnamed : TArchiveVerdict::SeveralUsers;
        check.Count = static_cast<int>(users.size());
    } else if (userLayout) {
        check.User = users.begin()->second;
    }
    if (check.Verdict != TArchiveVerdict::Ok) check.Entries.clear();
    return check;
}

}  // namespace

TArchiveCheck CheckArchive(const std::string& zipFile, bool userLayout) {
    TArchiveVerdict failure = TArchiveVerdict::NoFiles;
    TZip z = OpenArchive(zipFile, failure);
    if (!z) {
        TArchiveCheck check;
        check.Verdict = failure;
        return check;
    }
    return CheckOpen(z.get(), zipFile, userLayout);
}

// ---- unpacking ----

namespace {

std::string Join(const std::string& folder, const std::string& name) {
    if (name.empty()) return folder;
    if (!folder.empty() && (folder.back() == '/' || folder.back() == '\\')) return folder + name;
    return folder + "/" + name;
}

// The existing spelling of folder + "/" + path (each level found ignoring case), or the path as
// given where it does not exist; false when a level is a symbolic link or ambiguous.
bool ResolveBelow(const std::string& folder, const std::string& path, std::string& resolved) {
    resolved = folder;
    for (const std::string& part : Split(path)) {
        const std::string name = Join(resolved, part);
        std::string utf8;
        if (platform::ResolveFileName(name, utf8).Failed()) return false;
        struct stat info {};
        if (::lstat(utf8.c_str(), &info) != 0) {
            resolved = name;
            continue;
        }
        if (S_ISLNK(info.st_mode)) return false;
        resolved = platform::Utf8ToWin1252(utf8);
    }
    return true;
}

class TUnpacker {
public:
    TUnpacker(zip_t* z, const TProgress& progress) : z_(z), progress_(progress) {}
    ~TUnpacker() { RemoveStaging(); }

    TUnzipResult Run(const std::vector<TArchiveEntry>& entries, const std::string& target, bool targetIsNew, bool privateModes);

private:
    TUnzipResult Fail(TUnzipOutcome outcome, const std::string& detail) {
        Undo();
        RestoreTargetTimes();
        TUnzipResult r;
        r.Outcome = outcome;
        r.Detail = detail;
        return r;
    }
    TUnzipOutcome Unpack(const TArchiveEntry& entry, const std::string& staged, std::string& detail);
    void Undo();
    void RemoveStaging() {
        if (staging_.empty()) return;
        std::error_code ec;
        fs::remove_all(Native(staging_), ec);
        staging_.clear();
    }

    // The staging folder comes and goes inside the target: its times are kept as they were.
    void RestoreTargetTimes() {
        if (!targetTimesKept_) return;
        std::string utf8;
        platform::ResolveFileName(target_, utf8);
        const struct timespec times[2] = {targetInfo_.st_atim, targetInfo_.st_mtim};
        ::utimensat(AT_FDCWD, utf8.c_str(), times, AT_SYMLINK_NOFOLLOW);
    }

    zip_t* z_;
    const TProgress& progress_;
    std::string target_;
    struct stat targetInfo_ {};
    bool targetTimesKept_ = false;
    int percent_ = -1;
    std::string staging_;
    std::vector<std::pair<std::string, std::string>> placed_;  // (target, staged) moved in
    std::vector<std::pair<std::string, std::string>> aside_;   // (target, aside) set aside
    std::vector<std::string> madeFolders_;                     // in the order made
};

TUnzipOutcome TUnpacker::Unpack(const TArchiveEntry& entry, const std::string& staged, std::string& detail) {
    zip_file_t* raw = zip_fopen_index(z_, entry.Index, 0);
    if (!raw) {
        detail = entry.Path;
        return TUnzipOutcome::Incomplete;
    }
    std::unique_ptr<zip_file_t, TZipFileCloser> in(raw);
    platform::TWinFile out;
    platform::TFileStatus status = out.Create(staged);
    if (status.Failed()) {
        detail = status.Message();
        return TUnzipOutcome::FileError;
    }
    std::vector<char> buffer(1 << 16);
    std::int64_t written = 0;
    for (;;) {
        const zip_int64_t n = zip_fread(in.get(), buffer.data(), buffer.size());
        if (n < 0) {
            detail = entry.Path;
            return zip_file_get_error(in.get())->zip_err == ZIP_ER_CRC ? TUnzipOutcome::BadCRC : TUnzipOutcome::Incomplete;
        }
        if (n == 0) break;
        if (written + n > entry.Size) {  // never more than the entry declares
            detail = entry.Path;
            return TUnzipOutcome::Incomplete;
        }
        status = out.Write(buffer.data(), static_cast<std::size_t>(n));
        if (status.Failed()) {
            detail = status.Message();
            return TUnzipOutcome::FileError;
        }
        written += n;
    }
    if (written != entry.Size) {
        detail = entry.Path;
        return TUnzipOutcome::Incomplete;
    }
    status = out.Flush();
    if (status.Failed()) {
        detail = status.Message();
        return TUnzipOutcome::FileError;
    }
    out.Close();
    return TUnzipOutcome::Done;
}

void TUnpacker::Undo() {
    for (auto it = placed_.rbegin(); it != placed_.rend(); ++it) platform::RenameFile(it->first, it->second);
    placed_.clear();
    for (auto it = aside_.rbegin(); it != aside_.rend(); ++it) platform::RenameFile(it->second, it->first);
    aside_.clear();
    RemoveStaging();
    for (auto it = madeFolders_.rbegin(); it != madeFolders_.rend(); ++it) platform::RemoveFolder(*it);
    madeFolders_.clear();
}

void SetModeAndTime(const std::string& name, unsigned mode, std::int64_t time) {
    std::string utf8;
    platform::ResolveFileName(name, utf8);
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(time);
    times[0].tv_nsec = times[1].tv_nsec = 0;
    if (time != 0) ::utimensat(AT_FDCWD, utf8.c_str(), times, AT_SYMLINK_NOFOLLOW);
    ::chmod(utf8.c_str(), mode);
}

// Makes the folder path below root, level by level, none of them a link; new ones are recorded.
bool MakeFolders(const std::string& root, const std::string& path, std::vector<std::string>& made, std::string& resolved) {
    resolved = root;
    if (path.empty()) return true;
    for (const std::string& part : Split(path)) {
        std::string next;
        if (!ResolveBelow(resolved, part, next)) return false;
        std::string utf8;
        platform::ResolveFileName(next, utf8);
        struct stat info {};
        if (::lstat(utf8.c_str(), &info) == 0) {
            if (!S_ISDIR(info.st_mode)) return false;
        } else {
            if (::mkdir(utf8.c_str(), 0700) != 0) return false;
            made.push_back(next);
        }
        resolved = next;
    }
    return true;
}

TUnzipResult TUnpacker::Run(const std::vector<TArchiveEntry>& entries, const std::string& target, bool targetIsNew,
                            bool privateModes) {
    if (targetIsNew) madeFolders_.push_back(target);
    target_ = target;
    {
        std::string utf8;
        platform::ResolveFileName(target, utf8);
        targetTimesKept_ = !targetIsNew && ::lstat(utf8.c_str(), &targetInfo_) == 0;
    }
    Report(progress_, percent_, 0);

    // Room for everything, on the file system that takes it.
    std::int64_t total = 0;
    for (const TArchiveEntry& e : entries) total += e.Size;
    std::string measured;
    if (total > GetFreeDiskSpace(target, &measured)) return Fail(TUnzipOutcome::NoSpace, measured);

    // Every target is planned before anything moves: a file may not stand where the archive has a
    // folder, nor the other way round, and no level may be a link.
    for (const TArchiveEntry& e : entries) {
        std::string resolved, utf8;
        if (!ResolveBelow(target, e.Path, resolved)) return Fail(TUnzipOutcome::FileError, Join(target, e.Path));
        platform::ResolveFileName(resolved, utf8);
        struct stat info {};
        if (::lstat(utf8.c_str(), &info) == 0 && (S_ISDIR(info.st_mode) != e.Folder || (!e.Folder && !S_ISREG(info.st_mode))))
            return Fail(TUnzipOutcome::FileError, resolved);
    }

    // Hidden staging inside the target, on the same file system, so the swap is a rename.
    for (int n = 0; staging_.empty(); ++n) {
        const std::string name = Join(target, ".unzip-" + std::to_string(::getpid()) + "-" + std::to_string(n));
        if (platform::NameTaken(name)) continue;
        const platform::TFileStatus status = platform::CreatePrivateFolder(name);
        if (status.Failed()) return Fail(TUnzipOutcome::FileError, status.Message());
        staging_ = name;
    }
    const std::string fresh = Join(staging_, "new");
    const std::string aside = Join(staging_, "aside");
    platform::CreateFolder(fresh);
    platform::CreateFolder(aside);

    std::int64_t done = 0;
    std::vector<std::string> stagedNames(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const TArchiveEntry& e = entries[i];
        if (e.Folder) continue;
        stagedNames[i] = Join(fresh, std::to_string(i));
        std::string detail;
        const TUnzipOutcome outcome = Unpack(e, stagedNames[i], detail);
        if (outcome != TUnzipOutcome::Done) return Fail(outcome, detail);
        SetModeAndTime(stagedNames[i], privateModes ? 0600 : e.Mode, e.Time);
        done += e.Size;
        Report(progress_, percent_, total ? static_cast<int>(done * 90 / total) : 90);
    }

    // The swap: folders made as needed, each existing file set aside before the new one moves in.
    int files = 0;
    std::vector<std::pair<std::string, const TArchiveEntry*>> newFolders;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const TArchiveEntry& e = entries[i];
        const std::size_t slash = e.Path.rfind('/');
        const std::string parentPath = e.Folder ? e.Path : (slash == std::string::npos ? "" : e.Path.substr(0, slash));
        std::string parent;
        const std::size_t before = madeFolders_.size();
        if (!MakeFolders(target, parentPath, madeFolders_, parent)) return Fail(TUnzipOutcome::FileError, Join(target, parentPath));
        if (e.Folder) {
            if (madeFolders_.size() > before) newFolders.emplace_back(madeFolders_.back(), &e);
            continue;
        }
        std::string destination;
        if (!ResolveBelow(target, e.Path, destination)) return Fail(TUnzipOutcome::FileError, Join(target, e.Path));
        if (platform::NameTaken(destination)) {
            const std::string setAside = Join(aside, std::to_string(i));
            const platform::TFileStatus status = platform::RenameFile(destination, setAside);
            if (status.Failed()) return Fail(TUnzipOutcome::FileError, status.Message());
            aside_.emplace_back(destination, setAside);
        }
        const platform::TFileStatus status = platform::RenameFile(stagedNames[i], destination);
        if (status.Failed()) return Fail(TUnzipOutcome::FileError, status.Message());
        placed_.emplace_back(destination, stagedNames[i]);
        ++files;
    }
    // Folder times last, deepest first: moving files in changed them.
    for (auto it = newFolders.rbegin(); it != newFolders.rend(); ++it)
        SetModeAndTime(it->first, privateModes ? 0700 : (it->second->Mode | 0700), it->second->Time);
    placed_.clear();
    aside_.clear();
    madeFolders_.clear();
    RemoveStaging();
    RestoreTargetTimes();
    Report(progress_, percent_, 100);
    TUnzipResult result;
    result.Outcome = TUnzipOutcome::Done;
    result.Files = files;
    return result;
}

// A table's rollback journal (".JNL" beside its ".DAT") that a killed program left in the folder
// holds the bytes of the files the archive has just replaced: rolled back over the unpacked
// table it would tear it. Such a journal goes, unless the archive brought it along with its
// table.
void RemoveForeignJournals(const std::vector<TArchiveEntry>& entries, const std::string& target) {
    auto journalOf = [](const std::string& path) {
        return path.size() > 4 && platform::SameText(path.substr(path.size() - 4), ".DAT")
                   ? path.substr(0, path.size() - 4) + ".JNL"
                   : std::string();
    };
    for (const TArchiveEntry& e : entries) {
        const std::string journal = e.Folder ? std::string() : journalOf(e.Path);
        if (journal.empty()) continue;
        const bool brought = std::any_of(entries.begin(), entries.end(), [&](const TArchiveEntry& other) {
            return !other.Folder && platform::SameText(other.Path, journal);
        });
        const std::string onDisk = Join(target, journal);
        if (!brought && platform::FileExists(onDisk)) platform::DeleteFile(onDisk);
    }
}

TUnzipResult Unzip(const std::string& zipFile, bool userLayout, const std::string& folder, bool privateModes,
                   const TProgress& progress) {
    TUnzipResult result;
    TArchiveVerdict failure = TArchiveVerdict::NoFiles;
    TZip z = OpenArchive(zipFile, failure);
    if (!z) {
        result.Check.Verdict = failure;
        result.Outcome = failure == TArchiveVerdict::Incomplete ? TUnzipOutcome::Incomplete : TUnzipOutcome::Refused;
        return result;
    }
    result.Check = CheckOpen(z.get(), zipFile, userLayout);
    if (result.Check.Verdict != TArchiveVerdict::Ok) {
        result.Outcome = TUnzipOutcome::Refused;
        return result;
    }
    std::string target = folder;
    bool targetIsNew = false;
    if (userLayout) {
        // The user's folder is resolved once: the existing spelling, else the archive's.
        if (!ResolveBelow(folder, result.Check.User, target)) {
            result.Outcome = TUnzipOutcome::FileError;
            result.Detail = Join(folder, result.Check.User);
            return result;
        }
        if (!platform::DirectoryExists(target)) {
            if (platform::NameTaken(target) || !platform::DirectoryExists(folder)) {
                result.Outcome = TUnzipOutcome::FileError;
                result.Detail = target;
                return result;
            }
            targetIsNew = true;
        }
    } else {
        std::string utf8;
        struct stat info {};
        if (platform::ResolveFileName(folder, utf8).Failed() || ::lstat(utf8.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
            result.Outcome = TUnzipOutcome::FileError;
            result.Detail = folder;
            return result;
        }
    }
    if (targetIsNew) {
        std::string utf8;
        platform::ResolveFileName(target, utf8);
        if (::mkdir(utf8.c_str(), 0700) != 0) {
            result.Outcome = TUnzipOutcome::FileError;
            result.Detail = target;
            return result;
        }
    }
    TUnpacker unpacker(z.get(), progress);
    TArchiveCheck check = std::move(result.Check);
    result = unpacker.Run(check.Entries, target, targetIsNew, privateModes);
    result.Check = std::move(check);
    if (result.Outcome == TUnzipOutcome::Done && targetIsNew) {
        for (const TArchiveEntry& e : result.Check.Entries)
            if (e.Folder && e.Path.empty()) SetModeAndTime(target, e.Mode | 0700, e.Time);
    }
    if (result.Outcome == TUnzipOutcome::Done) RemoveForeignJournals(result.Check.Entries, target);
    return result;
}

}  // namespace

TUnzipResult RestoreUser(const std::string& zipFile, const std::string& usersFolder, const TProgress& progress) {
    return Unzip(zipFile, true, usersFolder, false, progress);
}

TUnzipResult InstallArchive(const std::string& zipFile, const std::string& userFolder, bool privateModes,
                            const TProgress& progress) {
    return Unzip(zipFile, false, userFolder, privateModes, progress);
}

std::string UnzipFailureText(const TUnzipResult& result) {
    auto with = [](const char* text, const std::string& value) {
        std::string t = text;
        const auto at = t.find('%');
        if (at != std::string::npos) t.replace(at, 2, value);
        return t;
    };
    switch (result.Outcome) {
    case TUnzipOutcome::Done:
        return {};
    case TUnzipOutcome::Refused:
        switch (result.Check.Verdict) {
        case TArchiveVerdict::Unnamed: return with(kUnnamedText, std::to_string(result.Check.Count));
        case TArchiveVerdict::SeveralUsers: return with(kSeveralUsersText, std::to_string(result.Check.Count));
        case TArchiveVerdict::Unsafe: return with(kUnsafeText, std::to_string(result.Check.Count));
        case TArchiveVerdict::Incomplete: return kIncompleteText;
        default: return kNoFilesText;
        }
    case TUnzipOutcome::BadCRC: return kBadCRCText;
    case TUnzipOutcome::Incomplete: return kIncompleteText;
    case TUnzipOutcome::NoSpace: return with(kNoSpaceText, result.Detail);
    case TUnzipOutcome::FileError: return with(kFileErrorText, result.Detail);
    }
    return {};
}

}  // namespace supervisor
