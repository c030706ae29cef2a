/*
 * Screens words for lookup and proposes a shorter form by cutting an ending. Each GetVariants
 * starts with CheckWord, which rejects stop words, and then adds at most one form. Endings and
 * stop words are spelled in capitals here, so the words must be too.
 */
#include "journal/dictionary/GeneralLanguage.h"

#include <initializer_list>
#include <string_view>

namespace journal {
namespace {

void FillStopWords(platform::TStringList& list, std::initializer_list<std::string_view> words) {
    for (std::string_view word : words) list.Add(word);
}

bool EndsWith(const std::string& word, std::string_view end) {
    // The length test must come first, as the unsigned subtraction would wrap around for a word
    // shorter than the ending.
    return word.size() >= end.size() && word.compare(word.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

// Runs before the derived constructors, so their stop words go into a list that is already sorted.
TGeneralLanguage::TGeneralLanguage() { StopWords.SetSorted(true); }

bool TGeneralLanguage::CheckWord(int index, platform::TStrings& variants, std::string& word) const {
    variants.Clear();
    if (words_ == nullptr || index < 0 || index >= words_->Count()) return false;
    word = words_->Strings(index);
    int found = 0;
    return !StopWords.Find(word, found);
}

TAmericanLanguage::TAmericanLanguage() { FillStopWords(StopWords, {"A", "I", "THE", "ONE"}); }

bool TAmericanLanguage::GetVariants(int index, platform::TStrings& variants) {
    std::string word;
    if (!CheckWord(index, variants, word)) return false;
    // HOUSES gives HOUSE, while the three-letter BUS gives nothing.
    if (word.size() > 3 && word.back() == 'S') variants.Add(word.substr(0, word.size() - 1));
    return true;
}

TDutchLanguage::TDutchLanguage() {
    FillStopWords(StopWords, {"DE", "EEN", "BIJ", "IK", "MIJN", "HAAR", "OM", "WEER", "ZELFS", "TROUWENS"});
}

bool TDutchLanguage::GetVariants(int index, platform::TStrings& variants) {
    std::string word;
    if (!CheckWord(index, variants, word)) return false;
    if (word.size() <= 3) return true;
    if (word.back() == 'S') {
        variants.Add(word.substr(0, word.size() - 1));
    } else if (EndsWith(word, "EN")) {
        std::string stem = word.substr(0, word.size() - 2);
        // BOMMEN is cut to BOMM and then to BOM; LOPEN gives LOP. A two-letter stem stays whole
        // even when both letters are equal.
        if (stem.size() > 2 && stem[stem.size() - 1] == stem[stem.size() - 2]) stem.pop_back();
        variants.Add(stem);
    }
    return true;
}

TGermanLanguage::TGermanLanguage() { FillStopWords(StopWords, {"EIN", "ICH"}); }

bool TGermanLanguage::GetVariants(int index, platform::TStrings& variants) {
    std::string word;
    return CheckWord(index, variants, word);
}

}  // namespace journal
