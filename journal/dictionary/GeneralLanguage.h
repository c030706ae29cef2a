#pragma once
// The language objects decide which words of a text are worth looking up in a dictionary and
// which other forms of a word to try when the word itself is not there.
//
// GetVariants(Index, Variants) looks at Words[Index] (a word in capitals): it answers False for an
// index outside Words and for a stop word, else True, and may add other forms to Variants in the
// order they are to be tried. Variants is cleared first in every case.

#include "platform/core/text/StringList.h"

namespace journal {

class TGeneralLanguage {
public:
    TGeneralLanguage();
    virtual ~TGeneralLanguage() = default;
    TGeneralLanguage(const TGeneralLanguage&) = delete;
    TGeneralLanguage& operator=(const TGeneralLanguage&) = delete;

    // Sorted; filled by each language's constructor.
    platform::TStringList StopWords;

    // The list whose lines GetVariants examines; not owned, must outlive the calls.
    void SetWords(platform::TStrings* words) { words_ = words; }
    platform::TStrings* Words() const { return words_; }

    virtual bool GetVariants(int index, platform::TStrings& variants) = 0;

protected:
    // The shared first steps: clears Variants; True with Word set when Index names a word that
    // is not a stop word.
    bool CheckWord(int index, platform::TStrings& variants, std::string& word) const;

private:
    platform::TStrings* words_ = nullptr;
};

// English: a word of more than 3 letters ending in S also tries itself without the S.
class TAmericanLanguage : public TGeneralLanguage {
public:
    TAmericanLanguage();
    bool GetVariants(int index, platform::TStrings& variants) override;
};

// Dutch: a word of more than 3 letters ending in S tries itself without the S; else one ending
// in EN tries itself without the EN, and without a doubled last letter that leaves more than two.
class TDutchLanguage : public TGeneralLanguage {
public:
    TDutchLanguage();
    bool GetVariants(int index, platform::TStrings& variants) override;
};

// German: stop words only, no other forms.
class TGermanLanguage : public TGeneralLanguage {
public:
    TGermanLanguage();
    bool GetVariants(int index, platform::TStrings& variants) override;
};

}  // namespace journal
