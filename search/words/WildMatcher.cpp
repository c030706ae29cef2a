/*
 * Decides whether a whole text fits a mask in which one character stands for a run and another for
 * a single character. The constructor checks the mask and stores it in reduced form, so Matches
 * can compare it byte by byte. Matches walks mask and text with two indexes and returns to the
 * latest run when a comparison fails.
 */
#include "search/words/WildMatcher.h"

#include "platform/core/CodePage.h"

namespace search {

namespace {
constexpr char kEnd = static_cast<char>(255);
}

TWildMatcher::TWildMatcher(std::string_view mask, bool caseSensitive, char anyChar, char oneChar)
    : caseSensitive_(caseSensitive), anyChar_(anyChar), oneChar_(oneChar) {
    if (anyChar == oneChar) throw EWildCard("AnyChar = OneChar");
    if (mask.size() > kMaxMask) throw EWildCard("Mask length too long");
    for (const char c : mask) {
        if (c == anyChar && !mask_.empty() && mask_.back() == anyChar) continue;
        mask_ += c;
    }
    if (!caseSensitive)
        for (char& c : mask_) c = static_cast<char>(platform::AnsiUpperChar(static_cast<unsigned char>(c)));
    // Matching ends at the first 255 of the mask.
    if (const auto end = mask_.find(kEnd); end != std::string::npos) mask_.resize(end);
}

bool TWildMatcher::Matches(std::string_view text) const {
    if (const auto end = text.find(kEnd); end != std::string_view::npos) text = text.substr(0, end);
    const std::size_t maskLength = mask_.size();
    const std::size_t textLength = text.size();
    std::size_t m = 0;
    std::size_t t = 0;
    bool backtrack = false;
    std::size_t backText = 0;
    std::size_t backMask = 0;
    for (;;) {
        const bool maskEnd = m >= maskLength;
        const bool textEnd = t >= textLength;
        if (maskEnd && textEnd) return true;
        if (!maskEnd && mask_[m] == anyChar_) {
            // A closing AnyChar takes whatever is left, also nothing: "ab*" fits "ab".
            if (m + 1 == maskLength) return true;
            backtrack = true;
            backText = t;
            backMask = m + 1;
            ++m;
            continue;
        }
        if (!maskEnd && !textEnd) {
            char c = text[t];
            if (!caseSensitive_) c = static_cast<char>(platform::AnsiUpperChar(static_cast<unsigned char>(c)));
            if (mask_[m] == oneChar_ || mask_[m] == c) {
                ++m;
                ++t;
                continue;
            }
        }
        // Only the last AnyChar is a backtrack point: it takes one more character.
        if (!backtrack || backText + 1 >= textLength) return false;
        // With "a*bc" and "abbc" the run first takes nothing and 'c' meets the second 'b'; the run
        // then takes one 'b' and "bc" fits. A start at the text's end is not tried, as the mask
        // after the run needs at least one character.
        ++backText;
        t = backText;
        m = backMask;
    }
}

}  // namespace search
