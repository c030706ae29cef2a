#pragma once
// The dictionary layer's own texts and product data: the built-in dictionary's author and its
// title per language (as the shipped tables name them), the message shown when a language has no
// custom dictionary, and the highest entry number of the built-in word lists.

#include <string>

namespace journal {

// The author every built-in dictionary names.
inline constexpr const char* kBuiltInAuthor = "Dravona";
// The built-in dictionary's title in English (1), Dutch (2) and German (3).
inline constexpr const char* kBuiltInTitleEnglish = "Dream Symbols";
inline constexpr const char* kBuiltInTitleDutch = "Droomsymbolen";
inline constexpr const char* kBuiltInTitleGerman = "Traumsymbole";

// Word-list entries up to this number are the built-in dictionary's words; for the languages 1 to
// 3 such an entry's number is its row in Morve.DAT. Words the user adds get higher numbers.
inline constexpr int kLastBuiltInEntryID = 1507;

// Language numbers that have a built-in dictionary.
inline constexpr int kEnglishLanguage = 1;
inline constexpr int kDutchLanguage = 2;
inline constexpr int kGermanLanguage = 3;

inline constexpr const char* kMakeCustomDictionaryFirst = "Please make a custom dictionary first.";

// The prefix of a link to the built-in dictionary, followed in English.
inline constexpr const char* kBuiltInLinkScheme = "MORVE:";

// The built-in dictionary's title in a language; empty for a language without one.
inline std::string BuiltInTitle(int languageID) {
    switch (languageID) {
        case kEnglishLanguage: return kBuiltInTitleEnglish;
        case kDutchLanguage: return kBuiltInTitleDutch;
        case kGermanLanguage: return kBuiltInTitleGerman;
        default: return {};
    }
}

// How a title list shows a dictionary: Author, "Title".
inline std::string TitleDisplayText(const std::string& author, const std::string& title) {
    return author + ", \"" + title + "\"";
}

}  // namespace journal
