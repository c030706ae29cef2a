#pragma once
// Phrase and near checks on an entry text's HTML without handing its words out one by one: the
// text's words as journal::HTMLWords gives them are walked in place, and a word is folded only as
// far as it is compared.
//
// The walk sees exactly HTMLWords' words in a text that PhraseScannable accepts: one holding no
// numeric reference (no "&#", so no word needs decoding) and no tag left open at its end (so no
// last character is taken out of a tag). Its words are then the runs of word characters outside
// the tags, each tag running from a "<" outside a tag to the first ">" after it. A check skips
// from one possible start of a looked-for word to the next (a byte that folds to its first
// character, sixteen bytes compared at a time) instead of reading every word.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace search {

// Whether a TPhraseScan gives for text what the words of journal::HTMLWords give.
bool PhraseScannable(std::string_view text) noexcept;

// One phrase or near check, made once and asked for many texts.
class TPhraseScan {
public:
    // The phrase check: whether the words of a text, each cut to cut bytes and folded (the fixed
    // upper-case table), hold words (already cut and folded) one right after another.
    // REQUIRES words not empty, each not empty and of word characters only.
    TPhraseScan(std::vector<std::string> words, std::size_t cut);
    // The near check of the search dictionary, word by word: whether first and second (cut and
    // folded) stand in a text, in either order, with at most nearWord - 2 other words between
    // them. REQUIRES as the phrase check, for both words.
    TPhraseScan(const std::string& first, const std::string& second, std::int32_t nearWord, std::size_t cut);

    // REQUIRES PhraseScannable(text).
    bool Holds(std::string_view text) const;

private:
    bool HoldsPhrase(std::string_view text) const;
    bool HoldsNear(std::string_view text) const;
    // The first stop (a "<", or a byte that folds to the first character of a word looked
    // for) at or after pos; text.size() when there is none.
    std::size_t NextStop(std::string_view text, std::size_t pos) const noexcept;
    // NextStop thirty-two bytes at a time, as far as whole blocks of them reach; where the
    // processor lacks the instructions, pos unchanged.
    std::size_t NextStopWide(std::string_view text, std::size_t pos) const noexcept;
    // The next word of text at or after pos that starts with a stop, outside the tags:
    // [start, end). False at the text's end or in a tag left open.
    bool NextCandidate(std::string_view text, std::size_t& pos, std::size_t& start, std::size_t& end) const noexcept;
    // Whether text[start, end), cut and folded, is word.
    bool WordIs(std::string_view text, std::size_t start, std::size_t end, const std::string& word) const noexcept;
    void MakeStops();

    // A word looked for is found from its first two characters (a pair of bytes that fold to
    // them), a word of one character from that character.
    struct TStart {
        static constexpr int kMostBytes = 4;
        unsigned char First[kMostBytes] = {};   // the bytes that fold to its first character
        int FirstCount = 0;
        unsigned char Second[kMostBytes] = {};  // and to its second (SecondCount 0: no second)
        int SecondCount = 0;
    };

    std::vector<std::string> words_;  // the phrase; for near, first and second
    bool near_ = false;
    std::int32_t nearWord_ = 0;
    std::size_t cut_;
    unsigned char fold_[256] = {};     // the fixed upper-case table
    bool first_[256] = {};             // bytes that fold to a looked-for word's first character
    std::vector<TStart> starts_;       // the looked-for words (one for a phrase, two for near)
    bool vectors_ = false;             // the starts can be compared sixteen bytes at a time
    bool wide_ = false;                // and thirty-two at a time (the processor has AVX2)
    // The starts' bytes, each repeated over thirty-two bytes, as the comparisons load them (made
    // once, not at every stop): [word][0 first, 1 second][byte].
    alignas(32) unsigned char repeated_[2][2][TStart::kMostBytes][32] = {};
};

// One-off checks (a TPhraseScan made for the one text).
bool HoldsPhrase(std::string_view text, const std::vector<std::string>& words, std::size_t cut);
bool HoldsNear(std::string_view text, const std::string& first, const std::string& second, std::int32_t nearWord,
               std::size_t cut);

}  // namespace search
