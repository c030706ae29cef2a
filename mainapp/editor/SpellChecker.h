#pragma once
// TSpellChecker: the spelling of one language over hunspell, with the user's own words.
//
// The dictionary follows the entry's language: Codes.DAT's Code EN, NL and DE give the
// dictionaries en_US, nl and de_DE; any other language is checked in English. Words are handed
// to hunspell in the dictionary's encoding (its .aff file's SET line). The user's words lie in
// "default.udt" in the user's folder, one word a line (UTF-8); a word added there passes in
// every later run, in every language. Ignore All lasts for the checker's life.

#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <string>

class Hunspell;

namespace mainapp::editor {

// "en_US", "nl" or "de_DE" for a Codes.DAT Code (any letter case); "en_US" for others.
std::string DictionaryForLanguage(const std::string& code);

class TSpellChecker {
public:
    // dictionaryFolder: where <name>.aff and <name>.dic lie; userDictionary: "default.udt" (both
    // paths in the system's Windows-1252).
    TSpellChecker(std::string dictionary, std::string userDictionary,
                  std::string dictionaryFolder = "/usr/share/hunspell");
    ~TSpellChecker();
    TSpellChecker(const TSpellChecker&) = delete;
    TSpellChecker& operator=(const TSpellChecker&) = delete;

    // Loads the dictionary and the user's words; false with ErrorText() naming what is missing.
    bool Open();
    const QString& ErrorText() const noexcept { return error_; }
    const std::string& Dictionary() const noexcept { return dictionary_; }

    // True when the word is spelled right, is the user's or is ignored.
    bool Check(const QString& word) const;
    // At most 50 suggestions, best first.
    QStringList Suggest(const QString& word) const;
    void IgnoreAll(const QString& word);
    // Appends the word to the user's dictionary file and accepts it from now on. False (the
    // word still accepted for this run) when the file cannot be written.
    bool Add(const QString& word);

    static constexpr int kMaxSuggestions = 50;

private:
    std::string Encode(const QString& word) const;
    QString Decode(const std::string& word) const;

    std::string dictionary_, userDictionary_, dictionaryFolder_;
    std::unique_ptr<Hunspell> hunspell_;
    bool latin1_ = false;  // the dictionary's encoding is ISO8859-1, else UTF-8
    QSet<QString> ignored_;
    QString error_;
};

}  // namespace mainapp::editor
