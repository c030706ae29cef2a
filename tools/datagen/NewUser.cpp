// A new user, made as the administration program's new-user wizard makes one, without dialogs.

#include <filesystem>

#include "engine/base/FileSession.h"
#include "engine/dataset/StrataTable.h"
#include "journal/shared/DefLang.h"
#include "platform/core/CodePage.h"
#include "platform/core/files/FileSystem.h"
#include "platform/core/settings/IniFile.h"
#include "platform/core/text/Paths.h"
#include "platform/core/text/StringList.h"
#include "platform/core/text/SysUtils.h"
#include "platform/db/Field.h"
#include "tools/datagen/Archive.h"
#include "tools/datagen/DataGen.h"
#include "tools/datagen/sources/DataGenError.h"
#include "tools/datagen/Entries.h"
#include "tools/datagen/GeneratedJournal.h"
#include "tools/datagen/NewUser.h"
#include "tools/datagen/sources/Schema.h"

namespace datagen {

// The order of the tests matters: the first character may be read only once the name is known not
// to be empty. CreateUser also relies on these rules when it cleans up, because a name that was
// empty or held "/" could make it remove some other folder.
void CheckUserName(const std::string& name) {
    if (name.empty()) throw EDataGenError("the user's name is empty");
    // A name beginning with "." is hidden, and names the programs' own work beside the users.
    if (name[0] == '.') throw EDataGenError("the user's name \"" + platform::Win1252ToUtf8(name) + "\" may not begin with \".\"");
    // The unsigned type is needed: where char is signed, "é" (0xE9) would be -23, count as below
    // 0x20 and be refused as a control character.
    for (unsigned char c : name)
        if (c < 0x20 || c == '/' || c == '\\' || c == 0x7F)
            throw EDataGenError("the user's name \"" + platform::Win1252ToUtf8(name) +
                                "\" must be one folder name, without \"/\" or \"\\\"");
}

int FindLanguage(const std::string& codesFolder, const std::string& name) {
    engine::StartEngineSession();
    auto table = std::make_unique<engine::TStrataTable>();
    table->SetDatabaseName(codesFolder);
    table->SetTableName("Codes.DAT");
    table->SetReadOnly(true);
    table->Open();
    // Only the name asked for is trimmed; both sides are put in upper case, so " english " finds a
    // row "English". The first matching row wins.
    const std::string wanted = platform::AnsiUpperCase(platform::Trim(name));
    for (table->First(); !table->Eof(); table->Next()) {
        const int id = table->FieldByName("LanguageID")->AsInteger();
        if (id > 0 && platform::AnsiUpperCase(table->FieldByName("Language")->AsString()) == wanted) return id;
    }
    throw EDataGenError("the language \"" + platform::Win1252ToUtf8(name) + "\" is not in " +
                        platform::Win1252ToUtf8(codesFolder) + "/Codes.DAT");
}

// Refuses an existing folder, so the archive is never unpacked over a user's files. CreateUser
// makes the same two checks earlier, where a failure does not yet lead to its cleanup.
void InstallTemplate(const std::string& archive, const std::string& userFolder) {
    if (!platform::FileExists(archive))
        throw EDataGenError("the database template is missing: " + platform::Win1252ToUtf8(archive));
    if (platform::NameTaken(userFolder))
        throw EDataGenError("could not create folder " + platform::Win1252ToUtf8(userFolder) + ": it exists already");
    if (const platform::TFileStatus made = platform::CreateFolder(userFolder); made.Failed())
        throw EDataGenError(platform::Win1252ToUtf8(made.Message()));
    ExtractArchive(archive, userFolder);
}

void WriteUserLanguage(const std::string& iniFile, const std::string& languageName, int languageID) {
    platform::TStringList languages;
    // The language's ID travels as the object attached to its name in the list, and is passed once
    // more as the default.
    languages.AddObject(languageName, journal::LanguageObject(languageID));
    journal::TDefLang::WriteLanguages(iniFile, languages, languageID);
}

// Title.DAT must already be there, so the template has to be installed first.
void AddOwnDictionary(const std::string& dictionaryFolder, const std::string& name, int languageID) {
    auto table = OpenExclusive(dictionaryFolder, "Title.DAT");
    table->Append();
    table->FieldByName("KindID")->SetAsInteger(1);
    table->FieldByName("Author")->SetAsString(name.substr(0, 40));
    // The suffix takes 13 characters, so a name longer than 27 loses part of it: a 30-letter name
    // gives 43 characters, cut to 40, and ends in "Diction".
    table->FieldByName("Title")->SetAsString((name + "'s Dictionary").substr(0, 40));
    table->FieldByName("LanguageID")->SetAsInteger(languageID);
    table->Post();
    table->Close();
}

// Does everything that can fail without touching the disk first: name, template, language,
// entries. Only then are folders made and filled. The returned path ends in "/".
std::string CreateUser(const std::string& usersFolder, const std::string& name, const TNewUserOptions& options) {
    engine::StartEngineSession();
    const std::string userName = platform::Trim(name);
    CheckUserName(userName);
    const std::string archive = options.Dist + "/Database template/Template.zip";
    if (!platform::FileExists(archive))
        throw EDataGenError("the database template is missing: " + platform::Win1252ToUtf8(archive));
    // The upper-case form is also what goes into the user's ini file, whatever case the option
    // had.
    const std::string languageName = platform::AnsiUpperCase(platform::Trim(options.Language));
    const int languageID = FindLanguage(options.Dist + "/Database/Codes", languageName);
    // Entries are read before the folder is made, so a broken file leaves nothing behind.
    std::vector<TJournalEntry> entries;
    if (!options.EntriesFile.empty()) entries = ReadEntries(options.EntriesFile);

    std::string folder = usersFolder;
    if (folder.empty() || folder.back() != '/') folder += "/";
    const std::string userFolder = folder + userName;
    // Has to stay outside the try block: its handler removes userFolder, so a folder that already
    // existed would be deleted with all its contents.
    if (platform::NameTaken(userFolder))
        throw EDataGenError("could not create folder " + platform::Win1252ToUtf8(userFolder) + ": it exists already");
    // A users folder made here is the users' alone, as the administration program makes it.
    if (const platform::TFileStatus made = platform::CreateFolder(usersFolder); made.Failed())
        throw EDataGenError(platform::Win1252ToUtf8(made.Message()));
    // The template comes first because the later steps write into the folder and tables it brings.
    // A failure in any step removes the whole user folder, but not a users folder made just above.
    try {
        InstallTemplate(archive, userFolder);
        WriteUserLanguage(userFolder + "/Dravona.ini", languageName, languageID);
        if (options.TourSeen) platform::TIniFile(userFolder + "/Dravona.ini").WriteBool("Startup", "Demo", false);
        AddOwnDictionary(userFolder + "/Dictionary", userName, languageID);
        if (!entries.empty()) WriteEntries(userFolder, entries, languageID);
        // A negative count means no generated journal; 0 still calls the generator.
        if (options.GenerateDreams >= 0)
            WriteGeneratedJournal(userFolder, {options.GenerateDreams, options.Seed}, languageID, SourceDataFolder());
    } catch (...) {
        // The error code keeps a failed removal from throwing, so the caller gets the exception
        // that stopped the work.
        std::error_code ignored;
        std::filesystem::remove_all(platform::ToSystemPath(userFolder), ignored);
        throw;
    }
    return userFolder + "/";
}

}  // namespace datagen
