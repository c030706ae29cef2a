#pragma once
// The steps of making a new user, as the administration program's new-user wizard takes them
// after its dialogs; CreateUser (DataGen.h) runs them in order. Paths are Windows-1252 with "/".

#include <string>

namespace datagen {

// Throws EDataGenError unless name (already trimmed) can name one user's folder: not empty, no "."
// at the beginning (such names are hidden, and the programs' own work beside the users), no "/",
// "\" or control character.
void CheckUserName(const std::string& name);
// The LanguageID of the language called name (letter case ignored) in Codes.DAT of codesFolder;
// EDataGenError when there is none (the placeholder row of ID 0 is no language).
int FindLanguage(const std::string& codesFolder, const std::string& name);
// Makes userFolder (its parents as needed; each folder made private, 0700) and unpacks the
// template archive into it. EDataGenError when the folder exists already or the archive is
// missing; what was made is left for the caller to remove.
void InstallTemplate(const std::string& archive, const std::string& userFolder);
// The user's ini file gets [Language] with the one language as the installed list and default.
void WriteUserLanguage(const std::string& iniFile, const std::string& languageName, int languageID);
// Appends the user's own dictionary title to Title.DAT of dictionaryFolder: KindID 1, the user's
// name as author, "<name>'s Dictionary" as title (each cut to 40 characters), the language.
void AddOwnDictionary(const std::string& dictionaryFolder, const std::string& name, int languageID);

}  // namespace datagen
