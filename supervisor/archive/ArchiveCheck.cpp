#include "supervisor/archive/ArchiveCheck.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>
#include <unordered_map>
#include <unordered_set>

#include "platform/core/CodePage.h"
#include "platform/core/files/FileSystem.h"
#include "platform/core/files/LittleEndian.h"

namespace supervisor::archive {

namespace {

std::string Slashes(std::string name) {
    std::replace(name.begin(), name.end(), '\\', '/');
    return name;
}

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

struct TDirectoryScan {
    bool Found = false;          // the directory's end was found and its counts read
    std::uint64_t Entries = 0;   // as the end record declares
    std::uint64_t Bytes = 0;     // the directory's size, as declared
    int Depth = 0;               // the most folders one name is nested in
    int NamesWithNul = 0;        // names holding a NUL, which libzip shows as a blank
};

// Reads the counts of the archive's directory and, when they stay within the limits, its names.
// An archive too damaged for this is left to libzip.
TDirectoryScan ScanDirectory(const std::string& zipFile) {
    TDirectoryScan scan;
    std::ifstream in(platform::Win1252ToUtf8(Slashes(zipFile)), std::ios::binary | std::ios::ate);
    if (!in) return scan;
    const auto size = static_cast<std::uint64_t>(static_cast<std::int64_t>(in.tellg()));
    const std::uint64_t tailSize = std::min<std::uint64_t>(size, kMaxComment + kEndSize + kEnd64LocatorSize);
    std::string tail(static_cast<std::size_t>(tailSize), '\0');
    in.seekg(static_cast<std::streamoff>(size - tailSize));
    if (!in.read(tail.data(), static_cast<std::streamsize>(tailSize))) return scan;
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
        in.seekg(static_cast<std::streamoff>(at));
        if (!in.read(record.data(), kEnd64Size) || Little(record, 0, 4) != kEnd64Signature) return scan;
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
    in.seekg(static_cast<std::streamoff>(offset));
    if (!in.read(directory.data(), static_cast<std::streamsize>(bytes))) return scan;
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

// ---- one entry ----

// Why an entry cannot be unpacked safely; false when it can. st is the entry's libzip stat (null
// when there is none); parts gets its components (a folder entry's trailing "/" dropped).
bool UnsafeEntry(zip_t* z, zip_uint64_t index, const std::string& name, const zip_stat_t* st, std::vector<std::string>& parts,
                 bool& folder, unsigned& mode) {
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

    if (st == nullptr) return true;
    if ((st->valid & ZIP_STAT_ENCRYPTION_METHOD) && st->encryption_method != ZIP_EM_NONE) return true;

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

constexpr std::uint16_t kExtendedTime = 0x5455;  // the "UT" extra field: modification time in seconds

std::int64_t EntryTime(zip_t* z, zip_uint64_t index, const zip_stat_t& st) {
    zip_uint16_t length = 0;
    const zip_uint8_t* data = zip_file_extra_field_get_by_id(z, index, kExtendedTime, 0, &length, ZIP_FL_LOCAL);
    if (!data) data = zip_file_extra_field_get_by_id(z, index, kExtendedTime, 0, &length, ZIP_FL_CENTRAL);
    if (data && length >= 5 && (data[0] & 1)) {
        return platform::ReadI32(data + 1);
    }
    return (st.valid & ZIP_STAT_MTIME) ? static_cast<std::int64_t>(st.mtime) : 0;
}

std::uint64_t FileSize(const std::string& file) {
    struct stat info {};
    return ::stat(platform::Win1252ToUtf8(Slashes(file)).c_str(), &info) == 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
}

// A user's name as a user can have it: valid, and the same in Windows-1252 as in the archive.
bool UserNameOf(const std::string& utf8, std::string& name) {
    name = platform::Utf8ToWin1252(utf8);
    return IsValidUserName(name) && platform::Win1252ToUtf8(name) == utf8;
}

// The names met so far, one node per folder level and file, each found below its parent by its
// name folded for letter case and spelled as it first appeared.
class TNameTree {
public:
    struct TNode {
        std::uint32_t Parent = 0;
        std::string Spelling;   // UTF-8
        bool Folder = false;    // some entry has it as a folder (or a folder level)
        int Files = 0;          // entries that have it as a file
    };

    TNameTree() { nodes_.emplace_back(); }

    // The node of name below parent, made when missing.
    std::uint32_t Child(std::uint32_t parent, const std::string& name) {
        std::string key(reinterpret_cast<const char*>(&parent), sizeof parent);
        key += platform::FoldedName(name);
        const auto [it, made] = index_.emplace(std::move(key), static_cast<std::uint32_t>(nodes_.size()));
        if (made) {
            TNode node;
            node.Parent = parent;
            node.Spelling = name;
            nodes_.push_back(std::move(node));
        }
        return it->second;
    }
    TNode& operator[](std::uint32_t n) { return nodes_[n]; }
    const std::vector<TNode>& Nodes() const { return nodes_; }

    // The path of node below top (one of its ancestors), "/" between the levels.
    std::string PathBelow(std::uint32_t node, std::uint32_t top) const {
        std::vector<const std::string*> levels;
        std::size_t length = 0;
        for (std::uint32_t n = node; n != top && n != 0; n = nodes_[n].Parent) {
            levels.push_back(&nodes_[n].Spelling);
            length += nodes_[n].Spelling.size() + 1;
        }
        std::string path;
        path.reserve(length);
        for (auto it = levels.rbegin(); it != levels.rend(); ++it) {
            if (!path.empty()) path += '/';
            path += **it;
        }
        return path;
    }

private:
    std::vector<TNode> nodes_;                              // 0: the archive's root
    std::unordered_map<std::string, std::uint32_t> index_;  // parent's number + folded name -> node
};

// The first table file that comes without its data file: a ".IDX", ".BLB" or ".JNL" alone would be
// paired with the user's own data file (a ".DAT" without its ".IDX" is the table check's to find).
// False when there is none.
bool TableApart(const std::vector<TArchiveEntry>& entries, std::string& detail, std::string& missing) {
    std::unordered_map<std::string, bool> tables;  // key -> has its data file
    for (const TArchiveEntry& e : entries) {
        bool data = false;
        const std::string table = e.Folder ? std::string() : TableOf(e.Path, data);
        if (!table.empty()) tables[table] = tables[table] || data;
    }
    for (const TArchiveEntry& e : entries) {
        bool data = false;
        const std::string table = e.Folder ? std::string() : TableOf(e.Path, data);
        if (table.empty() || tables[table]) continue;
        detail = platform::Utf8ToWin1252(e.Path);
        missing = platform::Utf8ToWin1252(e.Path.substr(0, e.Path.size() - 4) + ".DAT");
        return true;
    }
    return false;
}

}  // namespace

std::string Join(const std::string& folder, const std::string& name) {
    if (name.empty()) return folder;
    if (!folder.empty() && (folder.back() == '/' || folder.back() == '\\')) return folder + name;
    return folder + "/" + name;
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

bool IsOldStagingName(const std::string& name) {
    if (!name.starts_with(".unzip-")) return false;
    const std::string rest = name.substr(7);
    const std::size_t dash = rest.find('-');
    if (dash == 0 || dash == std::string::npos || dash + 1 == rest.size()) return false;
    for (std::size_t i = 0; i < rest.size(); ++i)
        if (i != dash && (rest[i] < '0' || rest[i] > '9')) return false;
    return true;
}

// The folders of a user's folder that hold tables: the engine opens the tables there, and a file of
// the user's own elsewhere (in Pictures, say) may end in ".DAT" without being one.
std::string TableOf(const std::string& path, bool& dataFile) {
    static const char* const kTableFolders[] = {"dictionary", "hall", "journal", "labels", "text index"};
    dataFile = false;
    const std::size_t slash = path.find('/');
    if (slash == std::string::npos || path.find('/', slash + 1) != std::string::npos) return {};
    const std::string folder = platform::FoldedName(path.substr(0, slash));
    if (std::none_of(std::begin(kTableFolders), std::end(kTableFolders), [&](const char* f) { return folder == f; })) return {};
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || dot < slash) return {};
    const std::string extension = platform::FoldedName(path.substr(dot));
    if (extension != ".dat" && extension != ".idx" && extension != ".blb" && extension != ".jnl") return {};
    dataFile = extension == ".dat";
    return platform::FoldedName(path.substr(0, dot));
}

std::string JournalOf(const std::string& path) {
    bool dataFile = false;
    return !TableOf(path, dataFile).empty() && dataFile ? path.substr(0, path.size() - 4) + ".JNL" : std::string();
}

std::vector<std::string> TableRoots(const std::vector<TArchiveEntry>& entries) {
    std::unordered_set<std::string> files, folders{""};
    for (const TArchiveEntry& e : entries) {
        (e.Folder ? folders : files).insert(e.Path);
        for (std::size_t slash = e.Path.find('/'); slash != std::string::npos; slash = e.Path.find('/', slash + 1))
            folders.insert(e.Path.substr(0, slash));
    }
    std::vector<std::string> roots{""};
    for (const std::string& folder : folders) {
        const std::string shape = folder.empty() ? folder : folder + "/";
        if (!files.contains(shape + "target")) continue;
        for (const char* part : {"new", "old"})
            if (folders.contains(shape + part)) roots.push_back(shape + part);
    }
    return roots;
}

bool IsTableDataFile(const std::string& path, const std::vector<std::string>& roots) {
    for (const std::string& root : roots) {
        if (!root.empty() && !(path.size() > root.size() + 1 && path.starts_with(root) && path[root.size()] == '/')) continue;
        bool dataFile = false;
        if (!TableOf(root.empty() ? path : path.substr(root.size() + 1), dataFile).empty() && dataFile) return true;
    }
    return false;
}

TOpenedArchive OpenArchive(const std::string& zipFile, TArchiveCheck& check) {
    TOpenedArchive opened;
    const TDirectoryScan scan = ScanDirectory(zipFile);
    if (scan.Found && (scan.Entries > static_cast<std::uint64_t>(kMaxEntries) || scan.Bytes > kMaxDirectoryBytes)) {
        check.Verdict = TArchiveVerdict::TooManyNames;
        return opened;
    }
    if (scan.Depth > kMaxNameDepth) {
        check.Verdict = TArchiveVerdict::TooDeep;
        check.Count = kMaxNameDepth;
        return opened;
    }
    opened.NamesWithNul = scan.NamesWithNul;
    const std::string native = platform::Win1252ToUtf8(Slashes(zipFile));
    int error = 0;
    opened.Zip.reset(zip_open(native.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error));
    if (opened.Zip) return opened;
    switch (error) {
    case ZIP_ER_NOZIP: check.Verdict = TArchiveVerdict::NotAnArchive; break;
    case ZIP_ER_NOENT:
    case ZIP_ER_OPEN:
    case ZIP_ER_READ: check.Verdict = TArchiveVerdict::NoFiles; break;
    case ZIP_ER_EXISTS:
        // Two entries of one name: opened again without the consistency checks only so that the
        // check can count the repeated names (the archive is refused then).
        opened.Zip.reset(zip_open(native.c_str(), ZIP_RDONLY, &error));
        if (!opened.Zip) check.Verdict = TArchiveVerdict::Incomplete;
        break;
    default: check.Verdict = TArchiveVerdict::Incomplete; break;
    }
    return opened;
}

TArchiveCheck CheckOpen(const TOpenedArchive& archive, const std::string& zipFile, bool userLayout) {
    TArchiveCheck check;
    zip_t* z = archive.Zip.get();
    const zip_int64_t count = zip_get_num_entries(z, 0);
    if (count <= 0) {
        check.Verdict = TArchiveVerdict::NoFiles;
        return check;
    }
    const std::uint64_t archiveSize = FileSize(zipFile);
    int unsafe = archive.NamesWithNul, unnamed = 0, beyondEnd = 0;
    std::uint64_t declared = 0;  // held at the largest value instead of overflowing
    TNameTree names;
    std::vector<std::uint32_t> entryNodes;  // per entry of check.Entries
    std::vector<std::uint32_t> entryUsers;
    for (zip_int64_t n = 0; n < count; ++n) {
        const auto index = static_cast<zip_uint64_t>(n);
        const char* raw = zip_get_name(z, index, ZIP_FL_ENC_GUESS);
        const std::string utf8 = raw ? raw : "";
        std::vector<std::string> parts;
        bool folder = false;
        unsigned mode = 0;
        zip_stat_t st;
        zip_stat_init(&st);
        const bool stated = zip_stat_index(z, index, 0, &st) == 0;
        if (UnsafeEntry(z, index, utf8, stated ? &st : nullptr, parts, folder, mode)) {
            ++unsafe;
            continue;
        }
        std::uint32_t node = 0, user = 0;
        std::size_t first = 0;
        if (userLayout) {
            std::string name;
            if ((parts.size() < 2 && !folder) || !UserNameOf(parts[0], name)) {
                ++unnamed;
                continue;
            }
            node = user = names.Child(0, parts[0]);
            names[node].Folder = true;
            first = 1;
        }
        // Each level is spelled as its first appearance, so case variants meet in one folder.
        for (std::size_t i = first; i < parts.size(); ++i) {
            node = names.Child(node, parts[i]);
            if (folder || i + 1 < parts.size()) names[node].Folder = true;
        }
        if (!folder) ++names[node].Files;
        const std::uint64_t size = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
        const std::uint64_t packed = (st.valid & ZIP_STAT_COMP_SIZE) ? st.comp_size : 0;
        if (!folder && packed > archiveSize) ++beyondEnd;
        if (!folder) declared = size > std::numeric_limits<std::uint64_t>::max() - declared ? std::numeric_limits<std::uint64_t>::max()
                                                                                          : declared + size;
        TArchiveEntry entry;
        entry.Index = index;
        entry.Folder = folder;
        entry.Size = folder ? 0 : static_cast<std::int64_t>(std::min<std::uint64_t>(size, INT64_MAX));
        entry.Mode = mode;
        entry.Time = EntryTime(z, index, st);
        check.Entries.push_back(entry);
        entryNodes.push_back(node);
        entryUsers.push_back(user);
    }
    // A file whose name another entry repeats in any letter case (or names a folder) would be
    // written twice, the later one over the earlier.
    int duplicates = 0, users = 0;
    for (const TNameTree::TNode& node : names.Nodes()) {
        duplicates += node.Files > 1 ? node.Files : (node.Files == 1 && node.Folder ? 1 : 0);
        if (&node != &names.Nodes().front() && node.Parent == 0 && userLayout) ++users;
    }
    check.Verdict = TArchiveVerdict::Ok;
    if (unsafe) {
        check.Verdict = TArchiveVerdict::Unsafe;
        check.Count = unsafe;
    } else if (unnamed) {
        check.Verdict = TArchiveVerdict::Unnamed;
        check.Count = unnamed;
    } else if (userLayout && users != 1) {
        check.Verdict = users == 0 ? TArchiveVerdict::Unnamed : TArchiveVerdict::SeveralUsers;
        check.Count = users;
    } else if (duplicates) {
        check.Verdict = TArchiveVerdict::Duplicates;
        check.Count = duplicates;
    } else if (beyondEnd) {
        check.Verdict = TArchiveVerdict::Incomplete;
        check.Count = beyondEnd;
    } else if (declared > kExpansionAllowance && (declared - kExpansionAllowance) / kMaxExpansion > archiveSize) {
        check.Verdict = TArchiveVerdict::Oversized;
        check.Count = static_cast<int>(std::min<std::uint64_t>(declared >> 20, std::numeric_limits<int>::max()));
    } else {
        for (std::size_t i = 0; i < check.Entries.size(); ++i) check.Entries[i].Path = names.PathBelow(entryNodes[i], entryUsers[i]);
        if (userLayout) {
            check.User = platform::Utf8ToWin1252(names[entryUsers.front()].Spelling);
            if (TableApart(check.Entries, check.Detail, check.Missing)) check.Verdict = TArchiveVerdict::TableApart;
        }
    }
    if (check.Verdict != TArchiveVerdict::Ok) check.Entries.clear();
    return check;
}

}  // namespace supervisor::archive
