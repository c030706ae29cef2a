#pragma once
// Phrase and near checks on an entry text's HTML without handing its words out one by one: the
// text's words as journal::HTMLWords gives them are walked in place, and a word is folded only as
// far as it is compared.
//
// The walk sees exactly HTMLWords' words in a text that PhraseScannable accepts: one holding no
// numeric reference (no "&#", so no word needs decoding) and no tag left open at its end (so no
// last character is taken out of a tag). Its words are then the runs of word characters outside
// the tags, each tag running from a "<" outside a tag to the first ">" after it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace search {

// Whether HoldsPhrase gives for text what the words of journal::HTMLWords give.
bool PhraseScannable(std::string_view text) noexcept;

// Whether the words of text, each cut to cut bytes and folded (the fixed upper-case table), hold
// words (already cut and folded) one right after another.
// REQUIRES: PhraseScannable(text); words not empty, each not empty and of word characters only.
bool HoldsPhrase(std::string_view text, const std::vector<std::string>& words, std::size_t cut);

// Whether first and second (cut and folded) stand in text, in either order, with at most
// nearWord - 2 other words between them: the near check of the search dictionary, word by word.
// REQUIRES: as HoldsPhrase, for both words.
bool HoldsNear(std::string_view text, const std::string& first, const std::string& second, std::int32_t nearWord,
               std::size_t cut);

}  // namespace search
