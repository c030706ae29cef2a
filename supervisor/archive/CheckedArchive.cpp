// The check of an opened archive (see CheckArchive in UserArchive.h). Every name is checked once,
// level by level, in a tree of the names met so far (one node per folder level and file, found by
// the level's name folded for letter case), so the time and memory of the check grow with the
// total length of the names, never with the square of their depth.

#include "supervisor/archive/CheckedArchive.h"

#include <sys/stat.h>
#include <zip.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <unordered_map>
#include <vector>

#include "platform/core/CodePage.h"
#include "platform/core/files/LittleEndian.h"
#include "platform/core/text/Paths.h"
#include "supervisor/archive/ArchivePaths.h"
#include "supervisor/archive/ExtendedTimeField.h"
#include "supervisor/archive/OpenedArchive.h"
#include "supervisor/archive/UserTableFiles.h"

namespace supervisor {

namespace archive {
namespace {


// ---- one entry ----

// Why an entry cannot be unpacked safely; false when it can. st is the entry's libzip stat (null
// when there is none); parts gets its components (a folder entry's trailing "/" dropped).
bool UnsafeEntry(zip_t* z, zip_uint64_t index, const std::string& name, const zip_stat_t* st, std::vector<std::string>& parts,
                 bool& folder, unsigned& mode) {
    if (name.empty() || name.find('\0') != std::string::npos) return true;
    std::string path = platform::NormalizePathDelimiters(name);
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

std::int64_t EntryTime(zip_t* z, zip_uint64_t index, const zip_stat_t& st) {
    zip_uint16_t length = 0;
    const zip_uint8_t* data = zip_file_extra_field_get_by_id(z, index, kExtendedTime, 0, &length, ZIP_FL_LOCAL);
    if (!data) data = zip_file_extra_field_get_by_id(z, index, kExtendedTime, 0, &length, ZIP_FL_CENTRAL);
    if (data && length >= 5 && (data[0] & 1)) {
        return platform::ReadI32(data + 1);
    }
    return (st.valid & ZIP_STAT_MTIME) ? static_cast<std::int64_t>(st.mtime) : 0;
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

// The check of an opened archive (see CheckArchive in UserArchive.h).
TArchiveCheck CheckOpen(const TOpenedArchive& archive, bool userLayout) {
    TArchiveCheck check;
    zip_t* z = archive.Zip();
    const zip_int64_t count = zip_get_num_entries(z, 0);
    if (count <= 0) {
        check.Verdict = TArchiveVerdict::NoFiles;
        return check;
    }
    const std::uint64_t archiveSize = archive.Size();
    int unsafe = archive.NamesWithNul(), unnamed = 0, beyondEnd = 0;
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

}  // namespace
}  // namespace archive

TCheckedArchive::TCheckedArchive(const std::string& zipFile, bool userLayout) : userLayout_(userLayout) {
    opened_ = std::make_unique<archive::TOpenedArchive>(zipFile, check_);
    if (opened_->Zip() == nullptr) return;
    check_ = archive::CheckOpen(*opened_, userLayout);
}

TCheckedArchive::~TCheckedArchive() = default;
TCheckedArchive::TCheckedArchive(TCheckedArchive&&) noexcept = default;
TCheckedArchive& TCheckedArchive::operator=(TCheckedArchive&&) noexcept = default;

}  // namespace supervisor
