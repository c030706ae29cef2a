#pragma once
// The registry store: the keys and values that the programs keep in the registry, held in one
// ini file, "registry.ini" in the configuration folder (ConfigFolder(), created with mode 0700;
// the file gets mode 0600).
//
// A key path is a section ("[Software\Quilmore\Dravona\3.1]") and a value is a key of it; the
// default value of a key (the empty name) is stored as "@". Keys of the current user's root
// are stored under their path as it is; keys of the other roots get the root's name in front
// ("[HKEY_LOCAL_MACHINE\Software\...]"). Key and value names ignore letter case.
//
// Everything the ini file guarantees holds here too: each write is on disk when it returns,
// several programs may use the store at once, and a write that fails leaves the store as it was.
//
// OpenKey answers false when the store cannot be used and never raises; reading never creates
// the store. Without an open key, values are read and written at the root.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Exceptions.h"

namespace platform {

class TIniFile;
class TStrings;

PLATFORM_EXCEPTION(ERegistryException, Exception);

enum THKey : unsigned {
    HKEY_CLASSES_ROOT = 0x80000000u,
    HKEY_CURRENT_USER = 0x80000001u,
    HKEY_LOCAL_MACHINE = 0x80000002u,
    HKEY_USERS = 0x80000003u,
};

class TRegistry {
public:
    // A registry object on the store of the configuration folder as it is now; the root is the
    // current user's.
    TRegistry();
    ~TRegistry();
    TRegistry(const TRegistry&) = delete;
    TRegistry& operator=(const TRegistry&) = delete;

    // The store's file.
    static std::string StoreFileName();

    // Test hook: changing the root closes the open key.
    void SetRootKey(THKey root);

    // Test hook: the path of the open key, "" when none is open.
    const std::string& CurrentPath() const noexcept { return currentPath_; }

    // Opens a key: a path beginning with "\" is taken from the root, any other from the open key
    // (or the root when none is open). A missing key is created when canCreate is set. False when
    // the key does not exist and may not be created, when the path cannot be a key name, or when
    // the store cannot be used; never raises.
    bool OpenKey(std::string_view path, bool canCreate) noexcept;
    // Test hook: opens an existing key for reading only; writes then raise ERegistryException.
    bool OpenKeyReadOnly(std::string_view path) noexcept;
    void CloseKey() noexcept;

    // The value as text; "" when it does not exist.
    std::string ReadString(std::string_view name);
    // Raises ERegistryException when the value does not exist or is no integer.
    int ReadInteger(std::string_view name);
    // ReadInteger(name) != 0.
    bool ReadBool(std::string_view name);
    // Writes raise ERegistryException when the key is open for reading only or the store cannot
    // be written.
    void WriteString(std::string_view name, std::string_view value);
    void WriteInteger(std::string_view name, int value);
    void WriteBool(std::string_view name, bool value);  // 1 or 0

    bool ValueExists(std::string_view name);
    // Test hook: true when the value existed and is gone.
    bool DeleteValue(std::string_view name);
    // The names of the open key's values, in stored order.
    std::vector<std::string> GetValueNames();
    // The names of the open key's direct subkeys.
    std::vector<std::string> GetKeyNames();
    // The same two into a string list, which is cleared first.
    void GetValueNames(TStrings& strings);
    void GetKeyNames(TStrings& strings);
    bool HasSubKeys();  // test hook

    // Test hook: whether a key exists (paths as for OpenKey). A key exists when it was created or when one of
    // its subkeys exists.
    bool KeyExists(std::string_view path);
    // Removes a key with its values and all its subkeys. True when something was removed. Deleting
    // the open key closes it.
    bool DeleteKey(std::string_view path);

private:
    // The section of a key path (as given to OpenKey); false when the path cannot be a key name.
    bool SectionOf(std::string_view path, std::string& section) const;
    bool SectionExists(const std::string& section);
    // The section that writes go to; raises ERegistryException when the key is open for reading only.
    const std::string& WritableSection(std::string_view valueName) const;
    // Makes sure that the store's folder exists; false when it cannot be made.
    bool PrepareStore();
    TIniFile& Store();

    THKey rootKey_ = HKEY_CURRENT_USER;
    std::string currentPath_;     // "" when no key is open
    std::string currentSection_;  // the open key's section
    bool open_ = false;
    bool readOnly_ = false;
    std::string storeFile_;
    std::unique_ptr<TIniFile> store_;
};

}  // namespace platform
