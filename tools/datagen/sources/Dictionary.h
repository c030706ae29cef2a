#pragma once
// The built-in dictionaries' source files, data/dictionary/en.txt, nl.txt and de.txt (UTF-8):
//
//   # comments, at the top only
//   @DOG
//   see: CAT, WOLF
//   A dog in a dream often stands for loyalty. How the dog behaves
//   matters more than the animal itself.
//
//   A growling dog may point at a conflict.
//
// An entry is a "@HEADWORD" line, an optional "see:" line naming the entries it links to by
// their ENGLISH headwords (the built-in dictionary's links are followed in English), and one or
// two paragraphs separated by one empty line (a paragraph's lines are joined with one space); an
// empty line ends the entry. The order of the entries fixes their IDs: the n-th entry of a
// language gets the ID FirstID(language) + n - 1.
//
// Rules (each broken one raises EDataGenError with file, line and rule):
// - a headword is one word in capitals (A-Z and the Windows-1252 capitals, ß as it is), at most 25
//   characters, without digits, blanks or hyphens, once per file, and no stop or function word of
//   its language;
// - at most 500 entries per language;
// - every character exists in Windows-1252;
// - an entry holds 2 to 5 sentences, or one sentence when it has a "see:" line (a form of another
//   headword pointing at the main entry);
// - every "see:" word is a headword of the English file.

#include <string>
#include <vector>

namespace datagen {

// The languages with a built-in dictionary: 1 English, 2 Dutch, 3 German.
struct TBuiltInLanguage {
    int LanguageID;
    const char* Code;      // "EN": the word list is W_EN.dat, the source en.txt
    const char* Title;     // the built-in dictionary's title in that language
};
const std::vector<TBuiltInLanguage>& BuiltInLanguages();
// The author every built-in dictionary names.
inline constexpr const char* kBuiltInAuthor = "Dravona";
// The first ID of a language's block (1, 501, 1001); every word list ends at kLastBuiltInID.
int FirstID(int languageID);
inline constexpr int kEntriesPerLanguage = 500;
inline constexpr int kLastBuiltInID = 1507;

struct TDictionaryEntry {
    std::string Headword;                 // Windows-1252 capitals
    std::vector<std::string> Links;       // English headwords, in the order given
    std::vector<std::string> Paragraphs;  // plain text, Windows-1252
    int Line = 0;                         // of the "@" line
    int SeeLine = 0;                      // of the "see:" line, 0 when none

    // The explanation as the built-in dictionary stores it: paragraphs with "&", "<", ">" escaped,
    // joined by CR LF CR LF (the symbol page splits them there).
    std::string Description() const;
    // The links as stored: "CAT,WOLF".
    std::string Bookmarks() const;
};

struct TDictionary {
    int LanguageID = 0;
    std::string File;
    std::vector<TDictionaryEntry> Entries;
};

// Reads and checks one language's file, all rules but the one on "see:" words.
TDictionary ReadDictionary(const std::string& file, int languageID);
// Checks that every "see:" word of dictionary is an English headword.
void CheckLinks(const TDictionary& dictionary, const TDictionary& english);
// Reads the three files of folder (en.txt, nl.txt, de.txt) and checks the links; a missing file
// is an error like any broken rule.
std::vector<TDictionary> ReadDictionaries(const std::string& folder);

// The number of sentences of a paragraph: runs ending in ".", "!" or "?" before a blank or the
// end (a closing quote or bracket may follow the mark).
int CountSentences(const std::string& paragraph);

}  // namespace datagen
