#include "search/query/PhraseScan.h"

#include <algorithm>

#include "journal/shared/HTMLEntities.h"
#include "platform/core/CodePage.h"

namespace search {

namespace {

// The next word at or after pos, outside the tags: [start, end). False at the text's end.
bool NextWord(std::string_view text, std::size_t& pos, std::size_t& start, std::size_t& end) noexcept {
    const std::size_t size = text.size();
    while (pos < size) {
        const auto c = static_cast<unsigned char>(text[pos]);
        if (journal::IsHTMLWordChar(c)) break;
        if (c == '<') {
            const std::size_t close = text.find('>', pos + 1);
            if (close == std::string_view::npos) return false;
            pos = close;
        }
        ++pos;
    }
    if (pos >= size) return false;
    start = pos;
    while (pos < size && journal::IsHTMLWordChar(static_cast<unsigned char>(text[pos]))) ++pos;
    end = pos;
    return true;
}

// Whether the word text[start, end), cut and folded, is word.
bool WordIs(std::string_view text, std::size_t start, std::size_t end, const std::string& word, std::size_t cut) noexcept {
    const std::size_t length = std::min(end - start, cut);
    if (length != word.size()) return false;
    for (std::size_t i = 0; i < length; ++i)
        if (platform::AnsiUpperChar(static_cast<unsigned char>(text[start + i])) != static_cast<unsigned char>(word[i]))
            return false;
    return true;
}

}  // namespace

bool PhraseScannable(std::string_view text) noexcept {
    if (text.find("&#") != std::string_view::npos) return false;
    const std::size_t open = text.rfind('<');
    return open == std::string_view::npos || text.find('>', open + 1) != std::string_view::npos;
}

bool HoldsPhrase(std::string_view text, const std::vector<std::string>& words, std::size_t cut) {
    std::size_t pos = 0, start = 0, end = 0;
    while (NextWord(text, pos, start, end)) {
        if (!WordIs(text, start, end, words[0], cut)) continue;
        // The phrase's other words must follow one after another; the walk goes on after this
        // word either way (a phrase may start inside a partial one).
        std::size_t at = end, next = 0, nextEnd = 0;
        std::size_t matched = 1;
        while (matched < words.size() && NextWord(text, at, next, nextEnd) && WordIs(text, next, nextEnd, words[matched], cut))
            ++matched;
        if (matched == words.size()) return true;
    }
    return false;
}

bool HoldsNear(std::string_view text, const std::string& first, const std::string& second, std::int32_t nearWord,
               std::size_t cut) {
    // The signed distance since the last of the two words (positive after the first, negative
    // after the second); a word that is both counts as the second.
    std::int32_t distance = 0;
    std::size_t pos = 0, start = 0, end = 0;
    while (NextWord(text, pos, start, end)) {
        if (distance > 0) ++distance;
        if (distance < 0) --distance;
        if (WordIs(text, start, end, second, cut)) {
            if (distance >= 2 && distance <= nearWord) return true;
            distance = -1;
        } else if (WordIs(text, start, end, first, cut)) {
            if (distance <= -2 && -distance <= nearWord) return true;
            distance = 1;
        }
    }
    return false;
}

}  // namespace search
