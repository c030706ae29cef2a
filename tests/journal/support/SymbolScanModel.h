#pragma once
// The symbol scan on a plain std::string: the same rules as TSymbolModule::MarkSymbols (twelve
// separators, tags skipped only where a word could begin, numeric references decoded, capitals of
// the fixed table, bold before the anchor), with the key search handed in. The differential test
// compares the module's edit-stream scan with it; the symbol-page benchmark runs both.
//
// Header-only, so that tests and benchmarks share it.

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "journal/dictionary/SymbolModule.h"
#include "journal/shared/html/HTMLEntities.h"
#include "platform/core/CodePage.h"

namespace journaltest {

// Answers the dictionary key of a word in capitals (false when it is no symbol).
using TKeySearch = std::function<bool(const std::string& word, std::string& key)>;

// Marks Text in place as MarkSymbols(CollectOnly, FoundWords) marks the edit stream's text;
// Symbols gets the keys found.
inline void MarkSymbolsInString(std::string& text, bool collectOnly, const std::vector<std::string>* foundWords,
                                const TKeySearch& keySearch, std::set<std::string>& symbols) {
    using journal::IsSymbolSeparator;
    symbols.clear();
    std::size_t pos = 0;
    std::string key;
    for (;;) {
        while (pos < text.size() && IsSymbolSeparator(text[pos])) ++pos;
        while (pos < text.size() && text[pos] == '<') {
            const std::size_t close = text.find('>', pos);
            pos = close == std::string::npos ? text.size() : close + 1;
            while (pos < text.size() && IsSymbolSeparator(text[pos])) ++pos;
        }
        const std::size_t start = pos;
        while (pos < text.size() && !IsSymbolSeparator(text[pos]) && text[pos] != '<') ++pos;
        if (pos == start) break;
        std::string word = text.substr(start, pos - start);
        journal::DecodeNumericEntities(word);
        word = platform::AnsiUpperCase(word);
        if (foundWords != nullptr && !collectOnly) {
            for (const std::string& found : *foundWords) {
                if (found != word) continue;
                text.insert(start, "<b>");
                pos += 3;
                text.insert(pos, "</b>");
            }
        }
        if (!keySearch(word, key)) continue;
        symbols.insert(key);
        if (collectOnly) continue;
        const std::string anchor = "<a href=\"" + key + "\">";
        text.insert(start, anchor);
        pos += anchor.size();
        text.insert(pos, "</a>");
    }
}

// The dream page of Text as BuildDreamPage makes it.
inline std::string DreamPageOfString(const std::string& title, std::string text,
                                     const std::vector<std::string>* foundWords, const TKeySearch& keySearch,
                                     std::set<std::string>& symbols) {
    MarkSymbolsInString(text, false, foundWords, keySearch, symbols);
    return "<H2 align=center>" + journal::TextToHTML(title) + "</H2>" + text + "<P>";
}

}  // namespace journaltest
