#pragma once
// TSymbolModule: finds the symbol words of a dream's text and builds the two pages of the main
// window's symbol view: the dream page (the entry's text with every symbol word linked to its
// dictionary key and the words of the last search in bold) and the dictionary page (every
// explanation of one symbol from the custom dictionaries and the built-in one). It also appends
// the explanations of a text's symbols to an export.
//
// The scan reads and edits the text in DreamsEditStream. Words are separated by tab, line feed,
// carriage return, blank, the double quote and ! ( ) , . : ? (twelve in all); everything else,
// accented letters, digits, apostrophe, hyphen, semicolon and ampersand included, belongs to a
// word. A tag is skipped where a word could begin and ends a word it follows, so a word the user
// made bold or italic keeps its symbol. A word's numeric references are decoded and it is looked
// up in capitals of the fixed table; a word longer than a word-list name (25 characters) or
// holding a NUL byte is not looked up, as no word-list entry can match it.
//
// Without an open word list (unknown language, missing word list) the pages are not built and no
// event fires. Table errors reach the caller as engine exceptions.

#include <functional>
#include <memory>
#include <string>

#include "journal/dictionary/DictRecords.h"
#include "journal/dictionary/DictionaryModule.h"
#include "journal/dictionary/GeneralLanguage.h"
#include "journal/shared/text/EditStream.h"
#include "platform/core/files/Streams.h"
#include "platform/core/text/StringList.h"

namespace journal {

// The longest word a word list holds (its Name field).
inline constexpr int kWordListNameSize = 25;

// Whether Ch ends a word in the symbol scan.
inline bool IsSymbolSeparator(char ch) {
    switch (ch) {
        case '\t': case '\n': case '\r': case ' ': case '"':
        case '!': case '(': case ')': case ',': case '.': case ':': case '?':
            return true;
        default:
            return false;
    }
}

class TSymbolModule : public TDictionaryModule {
public:
    using TPageEvent = std::function<void(TSymbolModule& sender)>;

    explicit TSymbolModule(TTitleModule& titleModule);
    ~TSymbolModule() override;

    // Scans the text held in DreamsEditStream: SymbolWords gets the dictionary key of every
    // symbol found. Unless CollectOnly, every symbol word is wrapped in an anchor to its key
    // (the text keeps the word as written) and every word equal to an item of FoundWords (may be
    // null; capitals, compared exactly) in "<b>"..."</b>"; a word that is both becomes
    // <a href="KEY"><b>word</a></b>.
    void MarkSymbols(bool collectOnly, const platform::TStrings* foundWords);
    // Switches to LanguageID; with a word list open, makes Text (always taken over) the text of
    // DreamsEditStream, marks it, adds the heading "<H2 align=center>" + Title (as HTML) + "</H2>"
    // before it and "<P>" after it, puts the result in DreamPage and fires OnDreamPage.
    void BuildDreamPage(const std::string& title, int languageID, std::unique_ptr<platform::TStream> text,
                        const platform::TStrings* foundWords);
    // Switches to LanguageID and, when Text (the caller's, read from its start) holds symbols,
    // writes at Text's end a rule line and the dictionary page of each symbol in alphabetical
    // order, a rule line between two. A text without symbols is left as it was.
    void AppendSymbolExplanations(int languageID, platform::TStream& text);
    // Builds DictionaryPage for the word list's current row, named Word; fires OnDictionaryPage
    // unless Silent. Leaves Custom.DAT limited to that word's rows.
    void BuildSymbolPage(const std::string& word, bool silent);
    // Shows the dictionary page of Word (in capitals) when the word list holds it; otherwise
    // nothing changes.
    void ShowSymbol(const std::string& word);
    // "MORVE:" + a word (more than the six characters) shows that word's English entry and then
    // returns to the current language; any other link is ShowSymbol(Link).
    void FollowLink(const std::string& link);

    // The language rule of the languages 1 to 3; null for any other.
    TGeneralLanguage* LanguageRule(int languageID);
    // Step 5 of the scan: the dictionary key under which the word list holds Word (capitals) or
    // one of its forms in the current language; False when none, for a stop word, or a word no
    // entry can match.
    bool FindSymbolKey(const std::string& word, std::string& key);

    TEditStream& DreamsEditStream() { return dreamsEditStream_; }
    const platform::TStringList& SymbolWords() const { return symbolWords_; }
    platform::TMemoryStream& DictionaryPage() { return dictionaryPage_; }
    platform::TMemoryStream& DreamPage() { return dreamPage_; }
    const std::string& CurrentWord() const { return currentWord_; }
    TDictAuthors& Explanations() { return explanations_; }

    TPageEvent OnDictionaryPage;  // a new dictionary page is ready
    TPageEvent OnDreamPage;       // a new dream page is ready

private:
    void InsertText(const std::string& text, int pos);

    TEditStream dreamsEditStream_;
    platform::TStringList symbolWords_;    // sorted, duplicates ignored: the keys of the last scan
    platform::TMemoryStream dictionaryPage_;
    platform::TMemoryStream dreamPage_;
    std::string currentWord_;              // the key of the last dictionary page
    TDictAuthors explanations_;
    TAmericanLanguage english_;
    TDutchLanguage dutch_;
    TGermanLanguage german_;
    platform::TStringList ruleWords_;      // the one word a language rule examines
    platform::TStringList variants_;       // the forms a language rule gives
};

}  // namespace journal
