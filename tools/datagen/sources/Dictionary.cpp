/*
 * Parses a language's dictionary source into entries, stopping with EDataGenError at the first
 * broken rule. ReadDictionaries reads the files in the order of BuiltInLanguages and only then
 * calls CheckLinks, because the links of each language are checked against the English headwords.
 * ReadDictionary walks the lines with one index that moves forward through headword, links and
 * paragraphs, and checks an entry before storing it. Text is held in Windows-1252, one byte a
 * character, so tests on bytes and lengths are tests on characters.
 */
#include "tools/datagen/sources/Dictionary.h"

#include <algorithm>
#include <set>

#include "journal/shared/html/HTMLEntities.h"
#include "platform/core/CodePage.h"
#include "platform/core/text/SysUtils.h"
#include "tools/datagen/sources/DataGenError.h"
#include "tools/datagen/sources/SourceText.h"

namespace datagen {

namespace {

// The words the symbol scan never looks up (stop words) and function words that no symbol page
// should explain, per language.
const std::vector<std::string>& ExcludedWords(int languageID) {
    static const std::vector<std::string> english = {"A", "I", "THE", "ONE", "AND", "OR", "OF", "TO", "IN"};
    static const std::vector<std::string> dutch = {"DE",    "EEN",      "BIJ", "IK", "MIJN", "HAAR", "OM",
                                                   "WEER",  "ZELFS", "TROUWENS", "HET", "EN", "VAN"};
    static const std::vector<std::string> german = {"EIN", "ICH", "DER", "DIE", "DAS", "UND"};
    // Any ID but 2 and 3 gets the English list. The lists are in capitals because headwords are
    // compared with them after passing CheckHeadword.
    return languageID == 2 ? dutch : languageID == 3 ? german : english;
}

bool IsCapital(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return true;
    if (c == 0x8A || c == 0x8C || c == 0x8E || c == 0x9F || c == 0xDF) return true;  // Š Œ Ž Ÿ ß
    return c >= 0xC0 && c <= 0xDE && c != 0xD7;                                      // À to Þ but ×
}

// Shared by headwords and "see:" words; what tells the message which one it is. The tests go from
// empty to characters to length, and the first one broken is reported.
void CheckHeadword(const std::string& word, const std::string& file, int line, const std::string& what) {
    if (word.empty()) throw EDataGenError(file, line, what + " is empty");
    for (unsigned char c : word)
        if (!IsCapital(c))
            throw EDataGenError(file, line, what + " \"" + platform::Win1252ToUtf8(word) +
                                                "\" must be one word in capitals (no digits, blanks or hyphens)");
    if (word.size() > 25)
        throw EDataGenError(file, line, what + " \"" + platform::Win1252ToUtf8(word) + "\" is longer than 25 characters");
}

bool IsClosing(char c) {
    // Made unsigned because a plain char may be negative, and then 0x92 and 0x94 (the right single
    // and double quotes) would not match.
    const unsigned char u = static_cast<unsigned char>(c);
    return c == '"' || c == ')' || c == '\'' || u == 0x92 || u == 0x94;
}

}  // namespace

const std::vector<TBuiltInLanguage>& BuiltInLanguages() {
    static const std::vector<TBuiltInLanguage> languages = {
        {1, "EN", "Dream Symbols"}, {2, "NL", "Droomsymbolen"}, {3, "DE", "Traumsymbole"}};
    return languages;
}

// The third Dutch entry gets 1 + 1 * 500 + 2 = 503. The German block can reach 1001 + 499 = 1500,
// still below kLastBuiltInID.
int FirstID(int languageID) { return 1 + (languageID - 1) * kEntriesPerLanguage; }

std::string TDictionaryEntry::Description() const {
    std::string text;
    for (std::size_t i = 0; i < Paragraphs.size(); ++i) {
        if (i > 0) text += "\r\n\r\n";
        text += journal::EscapeHTMLText(Paragraphs[i]);
    }
    return text;
}

std::string TDictionaryEntry::Bookmarks() const {
    std::string text;
    for (std::size_t i = 0; i < Links.size(); ++i) {
        if (i > 0) text += ",";
        text += Links[i];
    }
    return text;
}

int CountSentences(const std::string& paragraph) {
    int count = 0;
    for (std::size_t i = 0; i < paragraph.size(); ++i) {
        const char c = paragraph[i];
        if (c != '.' && c != '!' && c != '?') continue;
        // Takes a run of marks as one: "Wait... what?" gives 2, while the point in "3.5" counts
        // nothing because a digit follows. An abbreviation such as "etc." before a blank does
        // count, and words after the last mark do not.
        std::size_t k = i + 1;
        while (k < paragraph.size() && (paragraph[k] == '.' || paragraph[k] == '!' || paragraph[k] == '?')) ++k;
        while (k < paragraph.size() && IsClosing(paragraph[k])) ++k;
        if (k == paragraph.size() || paragraph[k] == ' ') ++count;
        i = k - 1;
    }
    return count;
}

TDictionary ReadDictionary(const std::string& file, int languageID) {
    const std::vector<std::string> lines = ReadSourceLines(file);
    TDictionary dictionary;
    dictionary.LanguageID = languageID;
    dictionary.File = file;
    std::set<std::string> seen;
    const std::vector<std::string>& excluded = ExcludedWords(languageID);

    std::size_t i = 0;
    // Comments and empty lines before the first entry.
    while (i < lines.size() && (lines[i].empty() || lines[i][0] == '#')) ++i;
    while (i < lines.size()) {
        const int number = static_cast<int>(i + 1);
        const std::string& head = lines[i];
        // Only the first entry can fail here: on later passes the paragraph loop has stopped at an
        // "@" line.
        if (head.empty() || head[0] != '@') {
            if (!head.empty() && head[0] == '#')
                throw EDataGenError(file, number, "comments stand only at the top of the file");
            throw EDataGenError(file, number, "an entry must begin with a \"@HEADWORD\" line");
        }
        TDictionaryEntry entry;
        entry.Line = number;
        entry.Headword = platform::TrimRight(head.substr(1));
        CheckHeadword(entry.Headword, file, number, "the headword");
        if (std::find(excluded.begin(), excluded.end(), entry.Headword) != excluded.end())
            throw EDataGenError(file, number, "the headword \"" + entry.Headword + "\" is a stop word or function word");
        if (!seen.insert(entry.Headword).second)
            throw EDataGenError(file, number, "the headword \"" + platform::Win1252ToUtf8(entry.Headword) +
                                                  "\" appears twice in the file");
        // Tested before the entry is added, so the 500th passes and the 501st fails; in the
        // English file it would get the ID 501, the first Dutch one.
        if (dictionary.Entries.size() == static_cast<std::size_t>(kEntriesPerLanguage))
            throw EDataGenError(file, number, "more than 500 entries: a language has the IDs of 500 words");
        ++i;
        if (i < lines.size() && lines[i].compare(0, 4, "see:") == 0) {
            entry.SeeLine = static_cast<int>(i + 1);
            std::string rest = lines[i].substr(4);
            std::size_t start = 0;
            // The <= allows one more pass after a trailing comma, on an empty word, so "see: CAT,"
            // fails in CheckHeadword, as does a bare "see:". For " CAT, WOLF" the second pass sets
            // start to 11, past the size of 10, and the loop ends.
            while (start <= rest.size()) {
                std::size_t comma = rest.find(',', start);
                if (comma == std::string::npos) comma = rest.size();
                const std::string word = platform::Trim(rest.substr(start, comma - start));
                CheckHeadword(word, file, entry.SeeLine, "the \"see:\" word");
                entry.Links.push_back(word);
                start = comma + 1;
            }
            ++i;
        }
        // Paragraphs up to the next "@" line.
        std::string paragraph;
        // Counts the empty lines since the last text. More than one is allowed after the headword
        // and before the next "@" line, but not between two paragraphs.
        int emptyRun = 0;
        for (; i < lines.size() && (lines[i].empty() || lines[i][0] != '@'); ++i) {
            const std::string text = platform::Trim(lines[i]);
            if (text.empty()) {
                if (!paragraph.empty()) entry.Paragraphs.push_back(paragraph);
                paragraph.clear();
                ++emptyRun;
                continue;
            }
            if (lines[i][0] == '#') throw EDataGenError(file, static_cast<int>(i + 1), "comments stand only at the top of the file");
            if (!entry.Paragraphs.empty() && paragraph.empty() && emptyRun > 1)
                throw EDataGenError(file, static_cast<int>(i + 1), "paragraphs are separated by exactly one empty line");
            if (lines[i].compare(0, 4, "see:") == 0)
                throw EDataGenError(file, static_cast<int>(i + 1), "the \"see:\" line comes right after the headword");
            emptyRun = 0;
            paragraph += paragraph.empty() ? text : " " + text;
        }
        // Text still held here was not ended by an empty line. That is allowed at the end of the
        // file, but not right before an "@" line.
        if (!paragraph.empty()) {
            if (i < lines.size())
                throw EDataGenError(file, static_cast<int>(i + 1), "an empty line must end the entry before the next \"@\" line");
            entry.Paragraphs.push_back(paragraph);
        }
        if (entry.Paragraphs.empty()) throw EDataGenError(file, number, "the entry \"" + entry.Headword + "\" has no explanation");
        if (entry.Paragraphs.size() > 2)
            throw EDataGenError(file, number, "the entry \"" + entry.Headword + "\" has more than two paragraphs");
        int sentences = 0;
        for (const std::string& p : entry.Paragraphs) sentences += CountSentences(p);
        // An entry with links may have a single sentence; without links it needs two. The count
        // covers its paragraphs together.
        if (sentences > 5 || sentences < (entry.Links.empty() ? 2 : 1))
            throw EDataGenError(file, number, "the entry \"" + entry.Headword + "\" has " + std::to_string(sentences) +
                                                  " sentences: 2 to 5, or one with a \"see:\" line");
        dictionary.Entries.push_back(std::move(entry));
    }
    return dictionary;
}

// Stops at the first link missing from english. ReadDictionaries also passes the English
// dictionary as both arguments, so its links are checked against its own entries.
void CheckLinks(const TDictionary& dictionary, const TDictionary& english) {
    std::set<std::string> headwords;
    for (const TDictionaryEntry& e : english.Entries) headwords.insert(e.Headword);
    for (const TDictionaryEntry& e : dictionary.Entries)
        for (const std::string& link : e.Links)
            if (!headwords.count(link))
                throw EDataGenError(dictionary.File, e.SeeLine,
                                    "the \"see:\" word \"" + platform::Win1252ToUtf8(link) + "\" is no English headword");
}

std::vector<TDictionary> ReadDictionaries(const std::string& folder) {
    std::vector<TDictionary> dictionaries;
    for (const TBuiltInLanguage& language : BuiltInLanguages()) {
        const std::string file = folder + "/" + platform::LowerCase(language.Code) + ".txt";
        dictionaries.push_back(ReadDictionary(file, language.LanguageID));
    }
    // dictionaries[0] is English because BuiltInLanguages lists it first; another order there
    // would check the links against the wrong language.
    for (const TDictionary& d : dictionaries) CheckLinks(d, dictionaries[0]);
    return dictionaries;
}

}  // namespace datagen
