/*
 * Keeps registry-style keys and values in one ini file: a key path becomes a section name, and a
 * value becomes an entry in that section. SectionOf turns a path, the root and the open key into
 * that name, and OpenKey, KeyExists and DeleteKey start from it. Value reads and writes work on
 * currentSection_, which OpenKey sets and CloseKey returns to the root. The ini object is created
 * at first use and then shared by the later calls.
 */
#include "platform/core/settings/Registry.h"

#include "platform/core/files/FileSystem.h"
#include "platform/core/settings/IniFile.h"
#include "platform/core/text/Paths.h"
#include "platform/core/text/StringList.h"
#include "platform/core/text/SysUtils.h"

namespace platform {

namespace {

constexpr char kKeyDelimiter = '\\';
// A value named "@" and the default value are the same entry; GetValueNames reports it with an
// empty name.
constexpr std::string_view kDefaultValueName = "@";

std::string RootName(THKey root) {
    switch (root) {
        case HKEY_CLASSES_ROOT: return "HKEY_CLASSES_ROOT";
        case HKEY_CURRENT_USER: return "HKEY_CURRENT_USER";
        case HKEY_LOCAL_MACHINE: return "HKEY_LOCAL_MACHINE";
        case HKEY_USERS: return "HKEY_USERS";
    }
    return "HKEY_" + std::to_string(static_cast<unsigned>(root));
}

// True when section lies below parent ("A\B\C" below "A\B"); parent "" holds every section.
bool IsBelow(std::string_view section, std::string_view parent) {
    if (parent.empty()) return !section.empty();
    // The delimiter test keeps "A\BC" from counting as below "A\B"; the size test comes first so
    // that the index stays in range.
    return section.size() > parent.size() + 1 && section[parent.size()] == kKeyDelimiter &&
           SameText(section.substr(0, parent.size()), parent);
}

// The ini key of a value: the default value (empty name) is "@".
std::string ValueKey(std::string_view name) {
    return TrimView(name).empty() ? std::string(kDefaultValueName) : std::string(name);
}

std::string Quoted(std::string_view name) { return "'" + std::string(name) + "'"; }

}  // namespace

TRegistry::TRegistry() : storeFile_(StoreFileName()) {
    SectionOf("\\", currentSection_);
}

TRegistry::~TRegistry() = default;

std::string TRegistry::StoreFileName() { return ConfigFolder() + "registry.ini"; }

// The root is stored before CloseKey, which works out the current section from it.
void TRegistry::SetRootKey(THKey root) {
    rootKey_ = root;
    CloseKey();
}

bool TRegistry::SectionOf(std::string_view path, std::string& section) const {
    std::string relative;
    std::string_view rest = path;
    if (!rest.empty() && rest.front() == kKeyDelimiter) {
        rest.remove_prefix(1);
    } else if (open_) {
        relative = currentPath_;
    }
    while (!rest.empty()) {
        const size_t end = rest.find(kKeyDelimiter);
        const std::string_view part = TrimView(rest.substr(0, end));
        // The last part has no delimiter after it; without this case end + 1 would wrap to 0 and
        // the loop would never finish.
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (part.empty()) continue;
        // TIniFile refuses these characters in a section name, so the path fails here before it
        // reaches the file.
        if (part.find_first_of("]\r\n") != std::string_view::npos) return false;
        if (!relative.empty()) relative += kKeyDelimiter;
        relative += part;
    }
    if (rootKey_ == HKEY_CURRENT_USER) {
        section = relative;
    } else {
        section = RootName(rootKey_);
        if (!relative.empty()) section += kKeyDelimiter + relative;
    }
    return true;
}

namespace {
// The key path (relative to the root) of a section.
std::string PathOfSection(const std::string& section, THKey root) {
    // Undoes the prefix SectionOf adds: "HKEY_USERS\A" gives "A", and "HKEY_USERS" alone gives an
    // empty path.
    if (root == HKEY_CURRENT_USER) return section;
    const std::string prefix = RootName(root);
    return section.size() > prefix.size() ? section.substr(prefix.size() + 1) : std::string();
}
}  // namespace

TIniFile& TRegistry::Store() {
    if (!store_) {
        store_ = std::make_unique<TIniFile>(storeFile_);
        store_->SetNewFileMode(0600);
    }
    return *store_;
}

// Called only on the paths that write, so looking up a key or value creates no folder.
bool TRegistry::PrepareStore() {
    const std::string folder = ExtractFilePath(storeFile_);
    if (IsExistingFolder(folder)) return true;
    return CreateFolder(ExcludeTrailingPathDelimiter(folder)).Ok();
}

bool TRegistry::SectionExists(const std::string& section) {
    std::string root;
    SectionOf("\\", root);
    if (SameText(section, root)) return true;  // a root always exists
    if (Store().SectionExists(section)) return true;
    // A key also exists when only a deeper one has a section: "A\B\C" alone makes "A" and "A\B"
    // exist.
    for (const std::string& existing : Store().ReadSections())
        if (IsBelow(existing, section)) return true;
    return false;
}

bool TRegistry::OpenKey(std::string_view path, bool canCreate) noexcept {
    try {
        std::string section;
        if (!SectionOf(path, section)) return false;
        if (!SectionExists(section)) {
            if (!canCreate || !PrepareStore()) return false;
            Store().EnsureSection(section);
        }
        // The current key changes only after the lookup or creation succeeded, so a path that
        // cannot be opened leaves the previous key current.
        currentSection_ = section;
        currentPath_ = PathOfSection(section, rootKey_);
        open_ = true;
        readOnly_ = false;
        return true;
    } catch (...) {
        return false;
    }
}

bool TRegistry::OpenKeyReadOnly(std::string_view path) noexcept {
    if (!OpenKey(path, false)) return false;
    // Set after OpenKey, which clears the flag.
    readOnly_ = true;
    return true;
}

void TRegistry::CloseKey() noexcept {
    open_ = false;
    readOnly_ = false;
    currentPath_.clear();
    SectionOf("\\", currentSection_);
}

const std::string& TRegistry::WritableSection(std::string_view valueName) const {
    if (readOnly_) throw ERegistryException("Failed to set data for " + Quoted(valueName) + ": the key is open for reading only");
    return currentSection_;
}

// A missing value reads as an empty string; ValueExists tells the two apart.
std::string TRegistry::ReadString(std::string_view name) {
    return Store().ReadString(currentSection_, ValueKey(name), "");
}

int TRegistry::ReadInteger(std::string_view name) {
    int value = 0;
    // A missing value raises the same exception as one that is no integer, so callers without a
    // fallback check ValueExists first.
    if (!ValueExists(name) || !TryStrToInt(ReadString(name), value))
        throw ERegistryException("Invalid data type for " + Quoted(name));
    return value;
}

bool TRegistry::ReadBool(std::string_view name) { return ReadInteger(name) != 0; }

void TRegistry::WriteString(std::string_view name, std::string_view value) {
    const std::string& section = WritableSection(name);
    try {
        // Caught just below, so a folder that cannot be created reaches the caller as the same
        // ERegistryException as a failed write.
        if (!PrepareStore()) throw EIniFileError("Cannot create the folder " + ExtractFilePath(storeFile_));
        Store().WriteString(section, ValueKey(name), value);
    } catch (const EIniFileError& e) {
        throw ERegistryException("Failed to set data for " + Quoted(name) + ": " + e.Message());
    }
}

void TRegistry::WriteInteger(std::string_view name, int value) { WriteString(name, std::to_string(value)); }

void TRegistry::WriteBool(std::string_view name, bool value) { WriteString(name, value ? "1" : "0"); }

bool TRegistry::ValueExists(std::string_view name) { return Store().ValueExists(currentSection_, ValueKey(name)); }

bool TRegistry::DeleteValue(std::string_view name) {
    if (readOnly_ || !ValueExists(name)) return false;
    try {
        Store().DeleteKey(currentSection_, ValueKey(name));
    } catch (const EIniFileError&) {
        return false;
    }
    // The store is asked again, so true means the value was there and is now gone.
    return !ValueExists(name);
}

std::vector<std::string> TRegistry::GetValueNames() {
    std::vector<std::string> names = Store().ReadSection(currentSection_);
    for (std::string& name : names)
        if (name == kDefaultValueName) name.clear();
    return names;
}

std::vector<std::string> TRegistry::GetKeyNames() {
    std::vector<std::string> names;
    for (const std::string& section : Store().ReadSections()) {
        if (!IsBelow(section, currentSection_)) continue;
        const size_t start = currentSection_.empty() ? 0 : currentSection_.size() + 1;
        // Takes the part directly below the current key: for "A", the section "A\B\C" gives start
        // 2 and the name "B". Without a further delimiter the count is huge and substr stops at
        // the end.
        const std::string name = section.substr(start, section.find(kKeyDelimiter, start) - start);
        bool known = false;
        // Several sections can share a child, as "A\B" and "A\b\C" do; the first spelling in file
        // order is kept.
        for (const std::string& existing : names) known = known || SameText(existing, name);
        if (!known) names.push_back(name);
    }
    return names;
}

void TRegistry::GetValueNames(TStrings& strings) { strings.SetLines(GetValueNames()); }

void TRegistry::GetKeyNames(TStrings& strings) { strings.SetLines(GetKeyNames()); }

bool TRegistry::HasSubKeys() { return !GetKeyNames().empty(); }

bool TRegistry::KeyExists(std::string_view path) {
    std::string section;
    return SectionOf(path, section) && SectionExists(section);
}

bool TRegistry::DeleteKey(std::string_view path) {
    std::string section;
    if (!SectionOf(path, section)) return false;
    std::string root;
    SectionOf("\\", root);
    if (SameText(section, root)) return false;  // a root cannot be deleted
    bool removed = false;
    try {
        // The names are a separate list, so erasing does not disturb the loop. Each erase is a
        // write of its own: when a later one fails, the result is false although earlier sections
        // are already gone.
        for (const std::string& existing : Store().ReadSections()) {
            if (SameText(existing, section) || IsBelow(existing, section)) {
                Store().EraseSection(existing);
                removed = true;
            }
        }
    } catch (const EIniFileError&) {
        return false;
    }
    // The open key may have been deleted with its parent; closing it keeps later writes from
    // bringing its section back.
    if (open_ && (SameText(currentSection_, section) || IsBelow(currentSection_, section))) CloseKey();
    return removed;
}

}  // namespace platform
