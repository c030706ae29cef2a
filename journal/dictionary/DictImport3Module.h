#pragma once
// TDictImport3Module: the data work of the "Dictionary Titles" dialog. It exports a title to an
// exchange file, imports an exchange file as a title and deletes a title with its words' links
// and explanations. One module lives for one command; the program-wide variable
// DictImport3Module() names it meanwhile, so a second command cannot start inside the first.
//
// Guarantees:
// - No failure is reported as success: every operation answers whether it did its work, and
//   Message() then says what was done or what was missing.
// - A language code taken from a file is used only when it is two letters that Codes.DAT knows;
//   the word list's file name is then built from Codes.DAT's own code, never from the file.
// - A word list is opened only when a language is chosen (SetLanguage); exporting and deleting
//   need none.
// - An export writes a temporary file beside the target and replaces the target only when the
//   whole file was written; a failed export leaves the old file as it was.
// - An entry whose word is empty, blank or longer than a word list's 25 characters stores
//   nothing and is counted as skipped.
// - An import writes the word list, LTW.dat and Custom.DAT each in one transaction, committed in
//   that order once every entry is read: another program sees each table's part of an import
//   whole or not at all, and a failure before the links are committed stores no link and no
//   text and leaves no new title behind.
// Table and file errors reach the caller as engine exceptions and EFileError.

#include <memory>
#include <string>

#include "journal/dictionary/HTMLImporter.h"

namespace engine {
class TStrataTable;
}

namespace journal {

inline constexpr const char* kExchangeGenerator = "Dravona Suite 3.0";
inline constexpr const char* kInvalidLanguageCode = "This is an invalid language code: ";
inline constexpr const char* kDictionaryImported = "The dictionary has been imported.";
inline constexpr const char* kExportedTitle =
    "The \"%s\" title (%d symbols) was succesfully exported to the file \"%s\".";
inline constexpr const char* kTitleDeleted = "The title \"%s\" has been deleted.";
// The longest word a word list and LTW.dat hold, and the longest author and title of Title.DAT.
inline constexpr std::size_t kWordLength = 25;
inline constexpr std::size_t kTitleFieldLength = 40;
// LTW.dat keeps a title's number in 16 bits.
inline constexpr int kHighestTitleID = 32767;

class TDictImport3Module {
public:
    // Raises EDravonaError when another module of this kind is alive (a command inside a command).
    TDictImport3Module();
    ~TDictImport3Module();
    TDictImport3Module(const TDictImport3Module&) = delete;
    TDictImport3Module& operator=(const TDictImport3Module&) = delete;

    // Opens Codes.DAT in CodesFolder, then Title.DAT, LTW.dat and Custom.DAT in DictionaryFolder
    // (15 lock retries, 100 ms apart). No word list is opened.
    void OpenTables(const std::string& DictionaryFolder, const std::string& CodesFolder);

    // For a language other than the current one: opens the word list of the current code
    // ("W_" + code + ".dat"; a missing one raises the engine error) and limits Custom.DAT to the
    // language. REQUIRES: the current code was set from Codes.DAT.
    void SetLanguage(int LanguageID);
    // Whether Code is two letters that Codes.DAT knows (any letter case); then Codes.DAT's code
    // becomes current and SetLanguage switches to its language.
    bool FindLanguage(const std::string& Code);

    // Writes the words of the title to FileName. False, with nothing written, when Codes.DAT
    // does not know LanguageID. Count: the title's words; Written: those with an explanation.
    bool ExportTitle(int TitleID, int LanguageID, const std::string& Author, const std::string& Title,
                     const std::string& FileName, int& Count);
    // Imports FileName as a title (kind 2 when Imported is set, else 1). True when the title was
    // found or stored; false when the file holds no entries, names no language, or lacks author
    // or title. An unknown language code raises EDravonaError "This is an invalid language
    // code: " + code, with nothing stored.
    bool ImportTitle(const std::string& FileName);
    // Deletes the title's LTW.dat and Custom.DAT rows and the title; words stay in the word
    // list. False, with nothing deleted, when the title or its language is missing.
    bool DeleteTitle(int TitleID);

    void SetImported(bool value) { imported_ = value; }
    // What the last operation did, or what it missed, in the user's words.
    const std::string& Message() const { return message_; }
    // The last import's entries stored and skipped; the last export's words written.
    int Stored() const { return stored_; }
    int Skipped() const { return skipped_; }
    int Written() const { return written_; }
    int TitleID() const { return titleID_; }
    int LanguageID() const { return languageID_; }
    const std::string& LanguageCode() const { return code_; }

    engine::TStrataTable& TitleTable() { return *titleTable_; }
    engine::TStrataTable& WTable() { return *wTable_; }
    engine::TStrataTable& AWTable() { return *awTable_; }
    engine::TStrataTable& CustomTable() { return *customTable_; }
    engine::TStrataTable& CodesTable() { return *codesTable_; }

private:
    // Finds or stores the title the file names, in language Code; false without author or title.
    bool PrepareTitle(const std::string& Code);
    void EntryRead(TJournalChapter& Sender);
    void SectionTextRead(TJournalChapter& Sender, const std::string& SubTitle, const std::string& Text);
    // Deletes every row of Table in its current range.
    static void DeleteRange(engine::TStrataTable& Table);

    std::unique_ptr<engine::TStrataTable> titleTable_;   // Title.DAT
    std::unique_ptr<engine::TStrataTable> wTable_;       // W_<code>.dat, named by SetLanguage
    std::unique_ptr<engine::TStrataTable> awTable_;      // LTW.dat
    std::unique_ptr<engine::TStrataTable> customTable_;  // Custom.DAT
    std::unique_ptr<engine::TStrataTable> codesTable_;   // Codes.DAT
    THTMLImporter reader_;
    std::string code_;        // the current language code, as Codes.DAT spells it
    int titleID_ = 0;         // the title being imported
    int wordID_ = 0;          // the word being imported; 0 while an entry is skipped
    int languageID_ = 0;      // the language of the open word list; 0 none
    bool imported_ = false;
    bool titleCreated_ = false;  // PrepareTitle appended the title
    std::string message_;
    int stored_ = 0;
    int skipped_ = 0;
    int written_ = 0;
};

// The module of the running command, or nullptr.
TDictImport3Module* DictImport3Module();

}  // namespace journal
