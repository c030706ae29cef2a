#pragma once
// A pair: the program-wide folders (TGlobalFolder) and the user's own (TLocalFolder), kept
// together because between them they say where every file of the suite lies.
//
// Where the suite's files lie.
//
// TGlobalFolder knows the program-wide folders, read from the shared configuration file
// "Dravona.cfg" in the program folder, section [SearchPath]:
//   DemoFolder, ManualFolder, DreamFolder (the users folder), SystemFolder, MethodFolder
// each defaulting to the program folder plus "Demo/", "Manual/", "Dreamers/", "Database/",
// "Exercises/". A configured value is used exactly as written; only the names below are
// appended to it. The file is only read here (the administration program writes DreamFolder).
// TLocalFolder knows one user's folders below that user's folder.
//
// Paths use "/"; a "\" in a configured value is taken as "/". Folder paths end with "/" unless
// said otherwise (Codes, Members and Symbols carry none).

#include <string>

#include "platform/core/text/StringList.h"

namespace journal {

class TGlobalFolder {
public:
    // Fills every folder but Local from "Dravona.cfg".
    void ReadSearchPaths();
    // Reads only DreamFolder again (default: the value held so far).
    void ReadDreamFolder();
    // The user names: subfolders of the users folder whose names are longer than 2 characters
    // and that hold "Journal/Journal.dat" (found without regard to letter case). Raises
    // EDravonaError while the users folder is empty.
    void ListUsers(platform::TStrings& users) const;
    // Local := users folder + Name + "/". Raises EDravonaError while the users folder is empty.
    void SetUserName(const std::string& name);
    // The folder for temporary files, ending with "/".
    static std::string GetTempDir();

    const std::string& Codes() const { return codes_; }
    const std::string& Demo() const { return demo_; }
    const std::string& DiaryExercise() const { return diaryExercise_; }
    const std::string& DreamExercise() const { return dreamExercise_; }
    const std::string& Local() const { return local_; }
    void SetLocal(const std::string& local) { local_ = local; }
    const std::string& Members() const { return members_; }
    const std::string& Manual() const { return manual_; }
    const std::string& MyDocuments() const { return myDocuments_; }
    const std::string& Symbols() const { return symbols_; }
    const std::string& DBTemplate() const { return dbTemplate_; }
    const std::string& Template() const { return template_; }
    const std::string& ProgramFolder() const { return programFolder_; }
    const std::string& DreamFolder() const { return dreamFolder_; }

private:
    std::string codes_, demo_, diaryExercise_, dreamExercise_, local_, members_, manual_, myDocuments_,
        symbols_, dbTemplate_, template_;
    std::string programFolder_;  // the folder of the running program
    std::string dreamFolder_;    // the users folder
};

class TLocalFolder {
public:
    // Sets every path below Root (a folder ending with "/"), then creates "Pictures" and
    // "Text index" when they are missing (EInOutError names the folder it could not create).
    void SetRootFolder(const std::string& root);

    const std::string& RootFolder() const { return root_; }
    const std::string& AddressFile() const { return addressFile_; }
    const std::string& Dictionary() const { return dictionary_; }
    const std::string& Hall() const { return hall_; }
    const std::string& Journal() const { return journal_; }
    const std::string& Labels() const { return labels_; }
    const std::string& MainIniFile() const { return mainIniFile_; }
    const std::string& Pictures() const { return pictures_; }
    const std::string& TextIndex() const { return textIndex_; }

private:
    std::string root_, addressFile_, dictionary_, hall_, journal_, labels_, mainIniFile_, pictures_, textIndex_;
};

// The user folders of Folder (see TGlobalFolder::ListUsers). A missing folder leaves Users as it
// was.
void ListUserFolders(platform::TStrings& users, const std::string& folder);

// Deletes the engine's restructure backups of a table: Folder + "/" + TableName with the
// extensions ".DBK", ".IBK" and ".BBK", each where it exists. Failures are not reported.
void DeleteTableBackups(const std::string& folder, const std::string& tableName);

}  // namespace journal
