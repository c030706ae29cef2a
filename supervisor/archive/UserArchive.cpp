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
#include <limits>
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

    // The archive holds the whole journal: it is the user's alone from its first byte. libzip
    // writes a new archive under a temporary name and gives it the mode of the file it replaces,
    // so an empty file of the user's alone stands there first, and an old archive is made the
    // user's alone before it is replaced.
    const bool madeHere = !targetExists && platform::CreateNewFile(zipFile).Ok();
    struct stat old {};
    if (targetExists && ::lstat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode)) ::chmod(target.c_str(), 0600);
    struct TMadeFile {
        const fs::path& Path;
        bool Made;
        bool Keep = false;
        ~TMadeFile() {
            std::error_code ec;
            if (Made && !Keep) fs::remove(Path, ec);
        }
    } made{target, madeHere};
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
    made.Keep = true;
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
    if (z) return TZip(z);
    switch (error) {
    case ZIP_ER_NOZIP: failure = TArchiveVerdict::NotAnArchive; break;
    case ZIP_ER_NOENT:
    case ZIP_ER_OPEN:
    case ZIP_ER_READ: failure = TArchiveVerdict::NoFiles; break;
    case ZIP_ER_EXISTS:
        // Two entries of one name: opened again without the consistency checks only so that the
        // check can count the repeated names (the archive is refused then).
        z = zip_open(Native(zipFile).c_str(), ZIP_RDONLY, &error);
        if (z) return TZip(z);
        failure = TArchiveVerdict::Incomplete;
        break;
    default: failure = TArchiveVerdict::Incomplete; break;
    }
    return TZip(nullptr);
}

std::uint64_t FileSize(const std::string& file) {
    struct stat info {};
    return ::stat(Native(file).c_str(), &info) == 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
}

// The folders of a user's folder that hold tables: the engine opens the tables there, and a file of
// the user's own elsewhere (in Pictures, say) may end in ".DAT" without being one.
constexpr const char* kTableFolders[] = {"DICTIONARY", "HALL", "JOURNAL", "LABELS", "TEXT INDEX"};

// The table a file belongs to: a file directly in a table folder with the extension of a table's
// file ("" for any other file); dataFile tells whether it is the table's ".DAT".
std::string TableOf(const std::string& path, bool& dataFile) {
    dataFile = false;
    const std::size_t slash = path.find('/');
    if (slash == std::string::npos || path.find('/', slash + 1) != std::string::npos) return {};
    const std::string folder = platform::AnsiUpperCase(path.substr(0, slash));
    if (std::none_of(std::begin(kTableFolders), std::end(kTableFolders), [&](const char* f) { return folder == f; })) return {};
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || dot < slash) return {};
    const std::string extension = platform::AnsiUpperCase(path.substr(dot));
    if (extension != ".DAT" && extension != ".IDX" && extension != ".BLB" && extension != ".JNL") return {};
    dataFile = extension == ".DAT";
    return platform::AnsiUpperCase(path.substr(0, dot));
}

// The first table file that comes without its data file: a ".IDX", ".BLB" or ".JNL" alone would be
// paired with the user's own data file (a ".DAT" without its ".IDX" is the table check's to find).
// False when there is none.
bool TableApart(const std::vector<TArchiveEntry>& entries, std::string& detail, std::string& missing) {
    std::set<std::string> dataFiles;
    for (const TArchiveEntry& e : entries) {
        bool data = false;
        const std::string table = e.Folder ? std::string() : TableOf(e.Path, data);
        if (data) dataFiles.insert(table);
    }
    for (const TArchiveEntry& e : entries) {
        bool data = false;
        const std::string table = e.Folder ? std::string() : TableOf(e.Path, data);
        if (table.empty() || data || dataFiles.count(table)) continue;
        detail = e.Path;
        missing = e.Path.substr(0, e.Path.size() - 4) + ".DAT";
        return true;
    }
    return false;
}

TArchiveCheck CheckOpen(zip_t* z, const std::string& zipFile, bool userLayout) {
    TArchiveCheck check;
    const zip_int64_t count = zip_get_num_entries(z, 0);
    if (count <= 0) {
        check.Verdict = TArchiveVerdict::NoFiles;
        return check;
    }
    const std::uint64_t archiveSize = FileSize(zipFile);
    int unsafe = NamesWithNul(zipFile), unnamed = 0, beyondEnd = 0;
    std::uint64_t declared = 0;  // held at the largest value instead of overflowing
    std::map<std::string, std::string> users;      // upper case -> first spelling
    std::map<std::string, std::string> spellings;  // upper-case path -> first spelling of it
    std::map<std::string, int> files;              // upper-case path of a file -> its entries
    std::set<std::string> folders;                 // upper-case path of every folder level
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
        for (std::size_t i = 0; i < parts.size(); ++i) {
            upper += (upper.empty() ? "" : "/") + platform::AnsiUpperCase(parts[i]);
            const auto known = spellings.emplace(upper, (path.empty() ? "" : path + "/") + parts[i]).first;
            path = known->second;
            if (folder || i + 1 < parts.size()) folders.insert(upper);
        }
        if (!folder) ++files[upper];
        zip_stat_t st;
        zip_stat_init(&st);
        zip_stat_index(z, index, 0, &st);
        const std::uint64_t size = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
        const std::uint64_t packed = (st.valid & ZIP_STAT_COMP_SIZE) ? st.comp_size : 0;
        if (!folder && packed > archiveSize) ++beyondEnd;
        if (!folder) declared = size > std::numeric_limits<std::uint64_t>::max() - declared ? std::numeric_limits<std::uint64_t>::max()
                                                                                          : declared + size;
        TArchiveEntry entry;
        entry.Index = index;
        entry.Path = path;
        entry.Folder = folder;
        entry.Size = folder ? 0 : static_cast<std::int64_t>(std::min<std::uint64_t>(size, INT64_MAX));
        entry.Mode = mode;
        entry.Time = EntryTime(z, index, st);
        check.Entries.push_back(entry);
    }
    // A file whose name another entry repeats in any letter case (or names a folder) would be
    // written twice, the later one over the earlier.
    int duplicates = 0;
    for (const auto& [path, entries] : files)
        duplicates += entries > 1 ? entries : (folders.count(path) ? 1 : 0);
    check.Verdict = TArchiveVerdict::Ok;
    if (unsafe) {
        check.Verdict = TArchiveVerdict::Unsafe;
        check.Count = unsafe;
    } else if (duplicates) {
        check.Verdict = TArchiveVerdict::Duplicates;
        check.Count = duplicates;
    } else if (beyondEnd) {
        check.Verdict = TArchiveVerdict::Incomplete;
        check.Count = beyondEnd;
    } else if (declared > kExpansionAllowance && (declared - kExpansionAllowance) / kMaxExpansion > archiveSize) {
        check.Verdict = TArchiveVerdict::Oversized;
        check.Count = static_cast<int>(std::min<std::uint64_t>(declared >> 20, std::numeric_limits<int>::max()));
    } else if (unnamed) {
        check.Verdict = TArchiveVerdict::Unnamed;
        check.Count = unnamed;
    } else if (userLayout && users.size() != 1) {
        check.Verdict = users.empty() ? TArchiveVerdict::Unnamed : TArchiveVerdict::SeveralUsers;
        check.Count = static_cast<int>(users.size());
    } else if (userLayout) {
        check.User = users.begin()->second;
        if (TableApart(check.Entries, check.Detail, check.Missing)) check.Verdict = TArchiveVerdict::TableApart;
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

// a + b, held at the largest value instead of overflowing (both are 0 or more).
std::int64_t SaturatingAdd(std::int64_t a, std::int64_t b) {
    return b > std::numeric_limits<std::int64_t>::max() - a ? std::numeric_limits<std::int64_t>::max() : a + b;
}

// The rollback journal (".JNL") of a table's data file, "" for any other file.
std::string JournalOf(const std::string& path) {
    bool dataFile = false;
    return !TableOf(path, dataFile).empty() && dataFile ? path.substr(0, path.size() - 4) + ".JNL" : std::string();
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

std::string ParentOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

class TUnpacker {
public:
    TUnpacker(zip_t* z, const TProgress& progress, const TTableCheck& tableCheck)
        : z_(z), progress_(progress), tableCheck_(tableCheck) {}
    ~TUnpacker() { RemoveStaging(); }

    TUnzipResult Run(const std::vector<TArchiveEntry>& entries, const std::string& target, bool targetIsNew, bool privateModes);

private:
    TUnzipResult Fail(TUnzipOutcome outcome, const std::string& detail, const std::string& problem = {}) {
        Undo();
        RestoreTargetTimes();
        TUnzipResult r;
        r.Outcome = outcome;
        r.Detail = detail;
        r.Problem = problem;
        return r;
    }
    TUnzipOutcome Unpack(const TArchiveEntry& entry, const std::string& staged, std::string& detail);
    // Checks every table staged; false (with the table's path and its problem) at the first that
    // is not sound.
    bool CheckTables(const std::vector<TArchiveEntry>& entries, std::string& detail, std::string& problem);
    // Moves from to to and records the move for Undo.
    platform::TFileStatus Move(const std::string& from, const std::string& to) {
        const platform::TFileStatus status = platform::RenameFile(from, to);
        if (status.Ok()) moves_.emplace_back(from, to);
        return status;
    }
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
    const TTableCheck& tableCheck_;
    std::string target_;
    struct stat targetInfo_ {};
    bool targetTimesKept_ = false;
    int percent_ = -1;
    std::string staging_;
    std::string fresh_;                                        // staging_/new: the entries under their names
    std::vector<std::pair<std::string, std::string>> moves_;   // (from, to), in the order done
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
        if (n > entry.Size - written) {  // never more than the entry declares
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

bool TUnpacker::CheckTables(const std::vector<TArchiveEntry>& entries, std::string& detail, std::string& problem) {
    const auto tables = std::count_if(entries.begin(), entries.end(),
                                      [](const TArchiveEntry& e) { return !e.Folder && !JournalOf(e.Path).empty(); });
    int checked = 0;
    for (const TArchiveEntry& e : entries) {
        if (e.Folder || JournalOf(e.Path).empty()) continue;
        // The checks take the progress from 85 % to 95 %.
        Report(progress_, percent_, 85 + static_cast<int>(10 * checked++ / std::max<std::ptrdiff_t>(tables, 1)));
        problem = tableCheck_(Join(fresh_, e.Path));
        if (problem.empty()) continue;
        // The engine names the file where it stands: in the staging folder, below the archive's path.
        for (std::size_t at; (at = problem.find(fresh_ + "/")) != std::string::npos;) problem.erase(at, fresh_.size() + 1);
        detail = e.Path;
        return false;
    }
    return true;
}

void TUnpacker::Undo() {
    // The last move first: a file set aside goes back only once the one that took its place has
    // left.
    for (auto it = moves_.rbegin(); it != moves_.rend(); ++it) platform::RenameFile(it->second, it->first);
    moves_.clear();
    RemoveStaging();
    for (auto it = madeFolders_.rbegin(); it != madeFolders_.rend(); ++it) platform::RemoveFolder(*it);
    madeFolders_.clear();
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
    for (const TArchiveEntry& e : entries) total = SaturatingAdd(total, e.Size);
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

    // Hidden staging inside the target, on the same file system, so the swap is a rename. The
    // entries stand there under their own names, a table's files side by side.
    for (int n = 0; staging_.empty(); ++n) {
        const std::string name = Join(target, ".unzip-" + std::to_string(::getpid()) + "-" + std::to_string(n));
        if (platform::NameTaken(name)) continue;
        const platform::TFileStatus status = platform::CreatePrivateFolder(name);
        if (status.Failed()) return Fail(TUnzipOutcome::FileError, status.Message());
        staging_ = name;
    }
    fresh_ = Join(staging_, "new");
    const std::string aside = Join(staging_, "aside");
    platform::CreateFolder(fresh_);
    platform::CreateFolder(aside);

    std::int64_t done = 0;
    for (const TArchiveEntry& e : entries) {
        if (e.Folder) continue;
        const std::string staged = Join(fresh_, e.Path);
        if (platform::CreateFolder(Join(fresh_, ParentOf(e.Path))).Failed()) return Fail(TUnzipOutcome::FileError, staged);
        std::string detail;
        const TUnzipOutcome outcome = Unpack(e, staged, detail);
        if (outcome != TUnzipOutcome::Done) return Fail(outcome, detail);
        SetModeAndTime(staged, privateModes ? 0600 : e.Mode, e.Time);
        done = SaturatingAdd(done, e.Size);
        Report(progress_, percent_, total ? static_cast<int>(static_cast<double>(done) / static_cast<double>(total) * 85.0) : 85);
    }
    if (tableCheck_) {
        std::string detail, problem;
        if (!CheckTables(entries, detail, problem)) return Fail(TUnzipOutcome::BadTable, detail, problem);
        Report(progress_, percent_, 95);
    }

    // The swap: folders made as needed, each existing file set aside before the new one moves in,
    // a replaced table's journal set aside unless the archive brings its own.
    int files = 0;
    int asideCount = 0;
    std::set<std::string> brought;
    for (const TArchiveEntry& e : entries)
        if (!e.Folder) brought.insert(platform::AnsiUpperCase(e.Path));
    std::vector<std::pair<std::string, const TArchiveEntry*>> newFolders;
    auto setAside = [&](const std::string& name) {
        return Move(name, Join(aside, std::to_string(asideCount++)));
    };
    for (const TArchiveEntry& e : entries) {
        std::string parent;
        const std::size_t before = madeFolders_.size();
        const std::string parentPath = e.Folder ? e.Path : ParentOf(e.Path);
        if (!MakeFolders(target, parentPath, madeFolders_, parent)) return Fail(TUnzipOutcome::FileError, Join(target, parentPath));
        if (e.Folder) {
            if (madeFolders_.size() > before) newFolders.emplace_back(madeFolders_.back(), &e);
            continue;
        }
        std::string destination;
        if (!ResolveBelow(target, e.Path, destination)) return Fail(TUnzipOutcome::FileError, Join(target, e.Path));
        if (platform::NameTaken(destination)) {
            const platform::TFileStatus status = setAside(destination);
            if (status.Failed()) return Fail(TUnzipOutcome::FileError, status.Message());
        }
        const platform::TFileStatus status = Move(Join(fresh_, e.Path), destination);
        if (status.Failed()) return Fail(TUnzipOutcome::FileError, status.Message());
        ++files;
        const std::string journal = JournalOf(e.Path);
        std::string journalOnDisk;
        if (!journal.empty() && !brought.count(platform::AnsiUpperCase(journal)) && ResolveBelow(target, journal, journalOnDisk) &&
            platform::FileExists(journalOnDisk)) {
            const platform::TFileStatus moved = setAside(journalOnDisk);
            if (moved.Failed()) return Fail(TUnzipOutcome::FileError, moved.Message());
        }
    }
    // Folder times last, deepest first: moving files in changed them.
    for (auto it = newFolders.rbegin(); it != newFolders.rend(); ++it)
        SetModeAndTime(it->first, privateModes ? 0700 : (it->second->Mode | 0700), it->second->Time);
    moves_.clear();
    madeFolders_.clear();
    RemoveStaging();
    RestoreTargetTimes();
    Report(progress_, percent_, 100);
    TUnzipResult result;
    result.Outcome = TUnzipOutcome::Done;
    result.Files = files;
    return result;
}

// The user's folder of a backup under usersFolder: its existing spelling, else the archive's.
// False when a level is a link or ambiguous.
bool UserFolderOf(const TArchiveCheck& check, const std::string& usersFolder, std::string& target) {
    return ResolveBelow(usersFolder, check.User, target);
}

TUnzipResult Unzip(const std::string& zipFile, bool userLayout, const std::string& folder, bool privateModes,
                   const TProgress& progress, const TTableCheck& tableCheck) {
    TUnzipResult result;
    TArchiveVerdict failure = TArchiveVerdict::NoFiles;
    TZip z = OpenArchive(zipFile, failure);
    if (!z) {
        result.Check.Verdict = failure;
        result.Outcome = TUnzipOutcome::Refused;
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
        if (!UserFolderOf(result.Check, folder, target)) {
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
    TUnpacker unpacker(z.get(), progress, tableCheck);
    TArchiveCheck check = std::move(result.Check);
    result = unpacker.Run(check.Entries, target, targetIsNew, privateModes);
    result.Check = std::move(check);
    if (result.Outcome == TUnzipOutcome::Done && targetIsNew) {
        for (const TArchiveEntry& e : result.Check.Entries)
            if (e.Folder && e.Path.empty()) SetModeAndTime(target, privateModes ? 0700 : (e.Mode | 0700), e.Time);
    }
    return result;
}

// The texts both kinds of unpacking give when the archive's check refused it.
std::string RefusalText(const TArchiveCheck& check) {
    switch (check.Verdict) {
    case TArchiveVerdict::Unnamed: return platform::Format(kUnnamedText, {check.Count});
    case TArchiveVerdict::SeveralUsers: return platform::Format(kSeveralUsersText, {check.Count});
    case TArchiveVerdict::Unsafe: return platform::Format(kUnsafeText, {check.Count});
    case TArchiveVerdict::Duplicates: return platform::Format(kDuplicatesText, {check.Count});
    case TArchiveVerdict::Oversized: return platform::Format(kOversizedText, {check.Count});
    case TArchiveVerdict::TableApart: return platform::Format(kTableApartText, {check.Detail, check.Missing});
    case TArchiveVerdict::NotAnArchive: return kNotAnArchiveText;
    default: return kNoFilesText;
    }
}

}  // namespace

int FilesToReplace(const TArchiveCheck& check, const std::string& usersFolder) {
    std::string target;
    if (check.Verdict != TArchiveVerdict::Ok || !UserFolderOf(check, usersFolder, target) || !platform::DirectoryExists(target))
        return 0;
    int files = 0;
    for (const TArchiveEntry& e : check.Entries) {
        std::string resolved;
        if (!e.Folder && ResolveBelow(target, e.Path, resolved) && platform::NameTaken(resolved)) ++files;
    }
    return files;
}

TUnzipResult RestoreUser(const std::string& zipFile, const std::string& usersFolder, const TProgress& progress,
                         const TTableCheck& tableCheck) {
    return Unzip(zipFile, true, usersFolder, true, progress, tableCheck);
}

TUnzipResult InstallArchive(const std::string& zipFile, const std::string& userFolder, bool privateModes,
                            const TProgress& progress) {
    return Unzip(zipFile, false, userFolder, privateModes, progress, {});
}

std::string RestoreFailureText(const TUnzipResult& result) {
    switch (result.Outcome) {
    case TUnzipOutcome::Done: return {};
    case TUnzipOutcome::Refused:
        return result.Check.Verdict == TArchiveVerdict::Incomplete ? kRestoreIncompleteText : RefusalText(result.Check);
    case TUnzipOutcome::BadCRC: return platform::Format(kRestoreBadCRCText, {result.Detail});
    case TUnzipOutcome::Incomplete:
        return result.Detail.empty() ? kRestoreIncompleteText : platform::Format(kRestoreIncompleteAtText, {result.Detail});
    case TUnzipOutcome::BadTable: return platform::Format(kBadTableText, {result.Detail, result.Problem});
    case TUnzipOutcome::NoSpace: return platform::Format(kRestoreNoSpaceText, {result.Detail});
    case TUnzipOutcome::FileError: return platform::Format(kFileErrorText, {result.Detail});
    }
    return {};
}

std::string TemplateFailureText(const TUnzipResult& result) {
    switch (result.Outcome) {
    case TUnzipOutcome::Done: return {};
    case TUnzipOutcome::Refused:
        return result.Check.Verdict == TArchiveVerdict::Incomplete || result.Check.Verdict == TArchiveVerdict::NotAnArchive
                   ? kIncompleteText
                   : RefusalText(result.Check);
    case TUnzipOutcome::BadCRC: return kBadCRCText;
    case TUnzipOutcome::Incomplete: return kIncompleteText;
    case TUnzipOutcome::BadTable: return platform::Format(kBadTableText, {result.Detail, result.Problem});
    case TUnzipOutcome::NoSpace: return platform::Format(kNoSpaceText, {result.Detail});
    case TUnzipOutcome::FileError: return platform::Format(kFileErrorText, {result.Detail});
    }
    return {};
}

}  // namespace supervisor
