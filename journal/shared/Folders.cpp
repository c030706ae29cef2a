/*
 * Works out where the suite's files lie, from a configuration file beside the program and from
 * fixed names appended to a root folder. One of the two read methods must have filled the users
 * folder before ListUsers or SetUserName is called, since both raise an error while it is empty.
 * SetUserName then forms a folder of the kind SetRootFolder takes as its root. Paths are joined as
 * plain text, so a folder needs its closing "/" before a name is appended.
 */
#include "journal/shared/Folders.h"

#include <cstdlib>

#include "journal/shared/DravonaError.h"
#include "journal/shared/UiHooks.h"
#include "platform/core/files/FileError.h"
#include "platform/core/files/FileSystem.h"
#include "platform/core/settings/IniFile.h"
#include "platform/core/text/Paths.h"
#include "platform/core/text/SysUtils.h"

namespace journal {
namespace {

constexpr const char* kNeedsInitializing = "This TGlobalFolder instance needs initializing";
constexpr const char* kSearchPathSection = "SearchPath";

std::string ConfigFile(const std::string& programFolder) { return programFolder + "Dravona.cfg"; }

// The fallback goes through the same delimiter conversion as a configured value. With SystemFolder
// set to "/data/db/", ReadSearchPaths gets "/data/db/Codes" by appending to this result.
std::string ReadPath(platform::TIniFile& ini, const char* key, const std::string& fallback) {
    return platform::NormalizePathDelimiters(ini.ReadString(kSearchPathSection, key, fallback));
}

// The XDG documents folder from "user-dirs.dirs", or "" when none is set.
std::string DocumentsFolder() {
    const std::string file = platform::ConfigFolder();
    const char* home = std::getenv("HOME");
    platform::TStringList lines;
    // The closing delimiter goes first so that ExtractFileDir cuts off the last folder name:
    // "/home/u/.config/app/" leads to "/home/u/.config/user-dirs.dirs".
    const std::string dirs = platform::ExtractFileDir(platform::ExcludeTrailingPathDelimiter(file)) + "/user-dirs.dirs";
    if (!platform::FileExists(dirs)) return {};
    try {
        lines.LoadFromFile(dirs);
    } catch (const platform::Exception&) {
        // A file that cannot be read counts the same as a missing one.
        return {};
    }
    for (int i = 0; i < lines.Count(); ++i) {
        std::string line = platform::Trim(lines.Strings(i));
        // Matches only at the start of the trimmed line, so a line commented out with "#" is
        // passed over. The 18 below is the length of this key with its "=".
        if (line.rfind("XDG_DOCUMENTS_DIR=", 0) != 0) continue;
        std::string value = line.substr(18);
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        // With HOME set to "/home/u", "$HOME/Documents" becomes "/home/u/Documents".
        if (value.rfind("$HOME", 0) == 0) value = std::string(home != nullptr ? home : "") + value.substr(5);
        // The first matching line decides. An empty value stays empty, so that it still means
        // "none set".
        return value.empty() ? value : platform::IncludeTrailingPathDelimiter(value);
    }
    return {};
}

}  // namespace

void TGlobalFolder::ReadSearchPaths() {
    programFolder_ = platform::ProgramFolder();
    dbTemplate_ = programFolder_ + "Database template/";
    platform::TIniFile ini(ConfigFile(programFolder_));
    demo_ = ReadPath(ini, "DemoFolder", programFolder_ + "Demo/");
    manual_ = ReadPath(ini, "ManualFolder", programFolder_ + "Manual/");
    dreamFolder_ = ReadPath(ini, "DreamFolder", programFolder_ + "Dreamers/");
    const std::string system = ReadPath(ini, "SystemFolder", programFolder_ + "Database/");
    codes_ = system + "Codes";
    members_ = system + "Members";
    symbols_ = system + "Symbols";
    template_ = system + "Template/";
    const std::string method = ReadPath(ini, "MethodFolder", programFolder_ + "Exercises/");
    dreamExercise_ = method + "Dream/";
    diaryExercise_ = method + "Diary/";
    myDocuments_ = DocumentsFolder();
}

void TGlobalFolder::ReadDreamFolder() {
    // Asks for the program folder itself while none is held, so this also works before
    // ReadSearchPaths.
    platform::TIniFile ini(ConfigFile(programFolder_.empty() ? platform::ProgramFolder() : programFolder_));
    dreamFolder_ = ReadPath(ini, "DreamFolder", dreamFolder_);
}

void TGlobalFolder::ListUsers(platform::TStrings& users) const {
    if (dreamFolder_.empty()) throw EDravonaError(kNeedsInitializing);
    ListUserFolders(users, dreamFolder_);
}

void TGlobalFolder::SetUserName(const std::string& name) {
    if (dreamFolder_.empty()) throw EDravonaError(kNeedsInitializing);
    local_ = dreamFolder_ + name + "/";
}

std::string TGlobalFolder::GetTempDir() { return platform::TempFolder(); }

void TLocalFolder::SetRootFolder(const std::string& root) {
    root_ = root;
    addressFile_ = root + "Addres.txt";
    dictionary_ = root + "Dictionary/";
    hall_ = root + "Hall/";
    journal_ = root + "Journal/";
    labels_ = root + "Labels/";
    mainIniFile_ = root + "Dravona.ini";
    pictures_ = root + "Pictures/";
    textIndex_ = root + "Text index/";
    // Every path is set by now, so an error raised in this loop leaves the object already pointing
    // at the new root.
    for (const std::string& folder : {pictures_, textIndex_}) {
        if (platform::DirectoryExists(folder)) continue;
        platform::CheckFile(platform::CreateFolder(platform::ExcludeTrailingPathDelimiter(folder)));
    }
}

void ListUserFolders(platform::TStrings& users, const std::string& folder) {
    if (!platform::DirectoryExists(folder)) return;
    TBusyCursor busy;
    std::vector<platform::TFolderEntry> entries;
    if (platform::ListFolder(folder, entries).Failed()) return;
    // Cleared only after the listing succeeded, so a failed one leaves the caller's list as it
    // was.
    users.Clear();
    for (const auto& entry : entries) {
        // Drops "." and ".." together with real folders of one or two characters: "AB" is skipped,
        // "Ann" goes on to the next test.
        if (entry.Name.size() <= 2) continue;
        if (platform::FileExists(platform::IncludeTrailingPathDelimiter(folder) + entry.Name + "/Journal/Journal.dat"))
            users.Add(entry.Name);
    }
}

void DeleteTableBackups(const std::string& folder, const std::string& tableName) {
    const std::string base = folder + "/" + tableName;
    for (const char* ext : {".DBK", ".IBK", ".BBK"}) {
        // An extension already in the table name is replaced: both "Journal" and "Journal.dat"
        // give "Journal.DBK".
        const std::string name = platform::ChangeFileExt(base, ext);
        if (platform::FileExists(name)) platform::DeleteFile(name);
    }
}

}  // namespace journal
