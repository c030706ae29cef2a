#pragma once
// TTitleModule: the dictionary titles and the language table. It keeps Title.DAT (the user's
// dictionary titles) and Codes.DAT (language names, codes and numbers), knows which word lists
// the user has, gives every installed language a word list, and lists the custom titles of one
// language for the word editor (CustomDesc).
//
// The folders come from the creator: the system template folder with the empty word list and
// the user's ini file, so that the module works on any folder. Table errors are not caught here;
// they reach the caller as engine exceptions.

#include <memory>
#include <string>

#include "journal/dictionary/DictRecords.h"
#include "platform/core/text/StringList.h"

namespace engine {
class TStrataTable;
}

namespace journal {

class TGlobalFolder;
class TLocalFolder;

class TTitleModule {
public:
    // TemplateFolder holds "W_xx.dat" (ends with "/"); MainIniFile is the user's "Dravona.ini".
    TTitleModule(std::string templateFolder, std::string mainIniFile);
    // The same folders from the program's and the user's folder models.
    TTitleModule(const TGlobalFolder& global, const TLocalFolder& local);
    ~TTitleModule();
    TTitleModule(const TTitleModule&) = delete;
    TTitleModule& operator=(const TTitleModule&) = delete;

    // Opens Codes.DAT in CodesFolder and Title.DAT in DictionaryFolder, then lists the custom
    // titles when a custom language is set. MembersFolder is not used.
    void OpenTables(const std::string& dictionaryFolder, const std::string& codesFolder,
                    const std::string& membersFolder);
    void CloseTables();

    // Gives every installed language that Codes.DAT knows an empty word list in the user's
    // Dictionary folder, unless it has one (hourglass meanwhile). A language name Codes.DAT does
    // not know is skipped: its name would otherwise become part of a file name.
    void InstallWordLists();
    // DefaultLanguage := [Language] DefaultLanguage of IniFile (default 1); with Title.DAT open
    // the custom titles are listed again.
    void ReadDefaultLanguage(const std::string& iniFile);

    // Clears List (without freeing its objects; an owning list frees them itself) and fills it
    // with every title of Title.DAT in index order, then one built-in entry for each installed
    // language named exactly "ENGLISH", "DUTCH" or "GERMAN". Each line's object is a new
    // TTitleInfo that the list's owner frees. Index is 0, or -1 when the list stays empty.
    void FillTitles(platform::TStrings& list, int& index);
    // The Code of the language numbered LanguageID; False when Codes.DAT has none.
    bool LanguageCode(int languageID, std::string& code);
    // Whether "W_" + Code + ".dat" exists in the user's Dictionary folder (any letter case).
    bool WordListExists(const std::string& code) const;
    // Author and title of a title; False when Title.DAT has no such TitleID.
    bool TitleInfo(int titleID, std::string& author, std::string& title);

    // Makes LanguageID the language whose custom titles CustomDesc lists (see BuildCustomTitles).
    // When it is already that language: False for one <= 0 (no message), else whether titles are
    // listed, with the message when none are.
    bool SetCustomLanguage(int languageID);
    // Lists the titles of CustomLanguage in CustomDesc, one empty text row each. False when none
    // was found; for a language >= 1 the user is then told "Please make a custom dictionary
    // first.".
    bool BuildCustomTitles();

    // Append a title, or change the current one, with the five values, and post.
    void AddTitle(int kindID, int languageID, const std::string& author, const std::string& title,
                  const std::string& readme);
    void EditTitle(int kindID, int languageID, const std::string& author, const std::string& title,
                   const std::string& readme);

    int DefaultLanguage() const { return defaultLanguage_; }
    int CustomLanguage() const { return customLanguage_; }
    TCustomDesc& CustomDesc() { return *customDesc_; }
    engine::TStrataTable& TitleTable() { return *titleTable_; }
    engine::TStrataTable& LanguageTable() { return *languageTable_; }
    const std::string& DictionaryFolder() const { return dictionaryFolder_; }

private:
    void SetTitleFields(int kindID, int languageID, const std::string& author, const std::string& title,
                        const std::string& readme);

    std::string templateFolder_;
    std::string mainIniFile_;
    std::string dictionaryFolder_;   // the folder of Title.DAT, set by OpenTables
    int defaultLanguage_ = 1;
    std::unique_ptr<TCustomDesc> customDesc_;
    int customLanguage_ = 0;         // the language CustomDesc lists; 0 none
    std::unique_ptr<engine::TStrataTable> titleTable_;     // Title.DAT
    std::unique_ptr<engine::TStrataTable> languageTable_;  // Codes.DAT
};

}  // namespace journal
