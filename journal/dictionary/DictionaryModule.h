#pragma once
// TDictionaryModule: the three dictionary tables of one language. Morve.DAT is the built-in
// dictionary (a system table shared by the languages 1 to 3), Custom.DAT the user's custom
// dictionaries, and the word list "W_" + code + ".dat" the words of the current language with
// their entry numbers. The symbol module and the dictionary browser build on it.
//
// The current language changes only through SetLanguage, which switches the word list and limits
// Custom.DAT to the language; an unknown language or a missing word list changes nothing.
// Table errors reach the caller as engine exceptions.

#include <memory>
#include <string>

namespace engine {
class TStrataTable;
}

namespace journal {

class TTitleModule;

class TDictionaryModule {
public:
    // The title module answers language codes and word-list questions; it must outlive this one.
    explicit TDictionaryModule(TTitleModule& titleModule);
    virtual ~TDictionaryModule();
    TDictionaryModule(const TDictionaryModule&) = delete;
    TDictionaryModule& operator=(const TDictionaryModule&) = delete;

    // Opens Custom.DAT in DictionaryFolder (where the word lists lie too) and Morve.DAT in
    // SymbolsFolder, then switches to LanguageID, which opens its word list.
    virtual void OpenTables(const std::string& dictionaryFolder, const std::string& symbolsFolder, int languageID);
    // Makes LanguageID current: its word list open, Custom.DAT limited to its rows. Nothing
    // happens for the current language, an unknown one, or one without a word list; the previous
    // word list then stays open.
    virtual void SetLanguage(int languageID);
    // Closes the word list, Morve.DAT and Custom.DAT.
    virtual void CloseTables();

    // Whether a word list is open.
    bool IsOpen() const;
    // A key search of Word (capitals) in the word list; True leaves the list on that word.
    bool FindWord(const std::string& word);

    int LanguageID() const { return languageID_; }
    engine::TStrataTable& MorveTable() { return *morveTable_; }
    engine::TStrataTable& CustomTable() { return *customTable_; }
    engine::TStrataTable& WTable() { return *wTable_; }

protected:
    TTitleModule& TitleModule() { return titleModule_; }

private:
    TTitleModule& titleModule_;
    std::unique_ptr<engine::TStrataTable> morveTable_;   // Morve.DAT
    std::unique_ptr<engine::TStrataTable> customTable_;  // Custom.DAT
    std::unique_ptr<engine::TStrataTable> wTable_;       // the word list; named by SetLanguage
    int languageID_ = 0;                                 // the language of the open word list
};

}  // namespace journal
