#pragma once
// TDictBrowseModule: the data behind "Browse Dictionary" and the word dialogs. On top of the
// dictionary module it keeps LTW.dat (which words each title explains) limited to one language
// and title for the word grid, builds the explanation page of the selected word, follows links,
// and writes words, title links and explanations to the user's word list, LTW.dat and
// Custom.DAT. One module lives for one browse window or one word action; the program-wide
// variable DictBrowseModule() names it meanwhile, so a second one cannot start inside it.
//
// The word dialogs are callbacks (OnWordDialog, OnTitleWordDialog) so that this class stays free
// of widgets; questions go through the journal's UI hooks (AskYesNo, InputQuery). Table errors
// reach the caller as engine exceptions; refusals raise EDravonaError with the reason.

#include <functional>
#include <memory>
#include <string>

#include "journal/dictionary/DictRecords.h"
#include "journal/dictionary/DictionaryModule.h"

namespace platform {
class TDataSource;
}

namespace journal {

class TDictBrowseModule : public TDictionaryModule {
public:
    // Raises EDravonaError when another browse module is alive.
    explicit TDictBrowseModule(TTitleModule& titleModule);
    ~TDictBrowseModule() override;

    // Opens LTW.dat in DictionaryFolder, then the dictionary tables; no language is chosen yet
    // (SetLanguage or SelectTitle does that).
    void OpenTables(const std::string& dictionaryFolder, const std::string& symbolsFolder, int languageID) override;
    void CloseTables() override;
    // While the tables are open: switches the word list as the dictionary module does and limits
    // LTW.dat to (language, current title), also for the current language.
    void SetLanguage(int languageID) override;
    // Makes Info's title and language current and limits LTW.dat and Custom.DAT to them.
    void SelectTitle(const TTitleInfo& Info);
    // Moves LTW.dat to the first word of the current title at or after Word (in capitals).
    void FindWord(const std::string& Word);

    // Page := the explanation of NameID in TitleID (0: the built-in dictionary), without a
    // heading; empty when there is none.
    void BuildWordPage(int LanguageID, int TitleID, int NameID);
    // Rebuilds the page from the current LTW.dat row and fires OnWordChange (once skipped after
    // a followed link).
    void WordChanged();
    // Shows the explanation of the linked Word (English for a built-in title) while LTW.dat
    // stays on its row.
    void ShowLinkedWord(const std::string& Word, const TTitleInfo& Info);

    // The word dialog for the current language: asks for a word when Word is empty, loads its
    // explanations in every custom title of the language into the title module's CustomDesc,
    // runs OnWordDialog and saves on OK. False when nothing was saved.
    bool OpenWordDialog(const std::string& Word, bool AddMode);
    bool AddNewWord() { return OpenWordDialog("", true); }
    bool AddWord(const std::string& Word) { return OpenWordDialog(Word, true); }
    bool EditWord(const std::string& Word) { return OpenWordDialog(Word, false); }

    // The browse window's buttons on the current title; each answers whether it changed
    // anything. A built-in title is refused.
    bool AddTitleWord(const TTitleInfo& Info);
    bool EditTitleWord(const TTitleInfo& Info);
    bool DeleteTitleWord(const TTitleInfo& Info);

    // Stores Word (capitals) in the word list when missing and links it to the title in LTW.dat;
    // NameID := its EntryID. Refuses a title beyond LTW.dat's 16-bit range and a language whose
    // word list cannot be opened.
    void SaveName(int TitleID, int LanguageID, int& NameID, const std::string& Word);
    void SaveDescription(int TitleID, int LanguageID, int NameID, const std::string& Description,
                         const std::string& Links);
    void SaveEntry(int TitleID, int LanguageID, const std::string& Word, const std::string& Description,
                   const std::string& Links);
    // Saves every title row of Desc that has a text.
    void SaveWord(TCustomDesc& Desc, int LanguageID);
    // Desc.Word := Word; the texts of every Custom.DAT row in its current range into Desc.
    void LoadDescriptions(const std::string& Word, TCustomDesc& Desc);

    const std::string& Page() const { return page_; }
    int TitleID() const { return titleID_; }
    engine::TStrataTable& AWTable() { return *awTable_; }
    platform::TDataSource& WordSource() { return *wordSource_; }

    std::function<void()> OnWordChange;
    // The word dialog for all custom titles of the language (TWordEditDlg1): true for OK.
    std::function<bool(TCustomDesc& Desc, bool AddMode)> OnWordDialog;
    // The word dialog for one title (TWordEditDlg2); EditMode when Word is given: true for OK.
    std::function<bool(std::string& Word, std::string& Description, std::string& Links, bool EditMode)>
        OnTitleWordDialog;

private:
    // Limits LTW.dat to the current language and title.
    void RangeWords();
    // The word as stored: trimmed, in capitals; raises EDravonaError beyond a word list's length.
    static std::string StoredWord(const std::string& Word);

    std::unique_ptr<engine::TStrataTable> awTable_;  // LTW.dat
    std::unique_ptr<platform::TDataSource> wordSource_;
    bool suppressNextChange_ = false;
    bool tablesOpen_ = false;
    int titleID_ = 1;
    std::string page_;
};

// The browse module alive now, or nullptr.
TDictBrowseModule* DictBrowseModule();

}  // namespace journal
