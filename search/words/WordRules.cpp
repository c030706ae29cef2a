/*
 * Cuts text into words and supplies the codes, sort orders and read-outs that go with them.
 * TWordDelims decodes a caret setting into a character set, which NextWord and SplitWords take as
 * their delimiters. WriteLikenessCode fills a caller's buffer, and LikenessCode wraps it as a
 * string. SortRecords orders raw records by a comparison such as CompareByOrdinal or
 * CompareByRank. The last three functions walk a dictionary whose node values pack two 16-bit
 * halves.
 */
#include "search/words/WordRules.h"

#include <algorithm>
#include <cstring>
#include <numeric>

#include "search/words/WiDictionary.h"

namespace search {

std::string CaretDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '^' && i + 1 < text.size()) {
            const auto next = static_cast<unsigned char>(text[i + 1]);
            // Only a character from 'A' to '_' makes the caret an escape: "^M" gives 77 - 64 = 13
            // and uses up both characters, while "^1" is copied as it stands.
            if (next >= 'A' && next <= '_') {
                out += next == '^' ? '^' : static_cast<char>(next - 64);
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

std::string CaretEncode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '^') {
            out += "^^";
        } else if (u < 32) {
            out += '^';
            out += static_cast<char>(u + 64);
        } else {
            out += c;
        }
    }
    return out;
}

void TWordDelims::Set(std::string_view value) {
    if (value.empty()) value = kDefaultWordDelims;
    decoded_ = CaretDecode(value);
    // Set can be called again on the same object, and the constructor has already put the default
    // codes in, so the old set is emptied first.
    set_.reset();
    if (value.find("<<<") != std::string_view::npos)
        for (int c = 0; c < 32; ++c) set_.set(static_cast<std::size_t>(c));
    if (value.find(">>>") != std::string_view::npos)
        for (int c = 128; c < 256; ++c) set_.set(static_cast<std::size_t>(c));
    for (const char c : decoded_) set_.set(static_cast<unsigned char>(c));
}

void NextWord(int& position, std::string_view text, const TCharSet& delimiters, std::string& word) {
    word.clear();
    const int length = static_cast<int>(text.size());
    if (position < 1) position = 1;
    while (position <= length && InSet(delimiters, text[position - 1])) ++position;
    // Only delimiters were left: word stays empty and position is length + 1, which ends the loop
    // in SplitWords.
    if (position > length) return;
    const int start = position;
    while (position <= length && !InSet(delimiters, text[position - 1])) ++position;
    word.assign(text.substr(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(position - start)));
}

void SplitWords(std::string_view text, std::vector<std::string>& list, const TCharSet& delimiters) {
    list.clear();
    int position = 1;
    std::string word;
    while (position <= static_cast<int>(text.size())) {
        NextWord(position, text, delimiters, word);
        list.push_back(word);
    }
    // For "a, " the second call of NextWord finds only delimiters and adds an empty word; it can
    // only be the last one.
    if (!list.empty() && list.back().empty()) list.pop_back();
}

std::string LeadingPart(std::string_view text, std::string_view stops) {
    const std::size_t at = text.find_first_of(stops);
    return std::string(at == std::string_view::npos ? text : text.substr(0, at));
}

namespace {
char LikenessClass(char c) {
    switch (c) {
        case 'B': case 'F': case 'P': case 'V':
        case 'b': case 'f': case 'p': case 'v': return '1';
        case 'C': case 'G': case 'J': case 'K': case 'Q': case 'S': case 'X': case 'Z':
        case 'c': case 'g': case 'j': case 'k': case 'q': case 's': case 'x': case 'z': return '2';
        case 'D': case 'T': case 'd': case 't': return '3';
        case 'L': case 'l': return '4';
        case 'M': case 'N': case 'm': case 'n': return '5';
        case 'R': case 'r': return '6';
        default: return 0;
    }
}
}  // namespace

std::size_t WriteLikenessCode(std::string_view word, char* out) noexcept {
    // Words this short have no second character to copy, so four zeros follow what there is: "a"
    // gives "a0000".
    if (word.size() <= 1) {
        const std::size_t n = word.size();
        if (n == 1) out[0] = word[0];
        std::memcpy(out + n, "0000", 4);
        return n + 4;
    }
    out[0] = word[0];
    out[1] = word[1];
    std::memcpy(out + 2, "000", 3);
    std::size_t p = 2;  // next code position, 0-based
    for (std::size_t i = 2; i < word.size() && p < 5; ++i) {
        const char digit = LikenessClass(word[i]);
        // The comparison is with the last character written, not the last one read, so skipped
        // letters do not separate equal digits: "little" gives "li340" and "tatat" gives "ta300".
        if (digit != 0 && digit != out[p - 1]) out[p++] = digit;
    }
    return 5;
}

std::string LikenessCode(std::string_view word) {
    char code[5];
    return std::string(code, WriteLikenessCode(word, code));
}

void SortRecords(void* base, std::size_t count, std::size_t elementSize, TRecordCompare compare) {
    if (count < 2 || elementSize == 0) return;
    auto* bytes = static_cast<std::uint8_t*>(base);
    std::vector<std::size_t> order(count);
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        // The arguments are swapped: a comes first when b belongs after it. Equal records answer
        // false both ways, as std::sort requires. Only indexes move here; the records are copied
        // once afterwards.
        return compare(bytes + b * elementSize, bytes + a * elementSize) > 0;
    });
    std::vector<std::uint8_t> sorted(count * elementSize);
    for (std::size_t i = 0; i < count; ++i)
        std::memcpy(sorted.data() + i * elementSize, bytes + order[i] * elementSize, elementSize);
    std::memcpy(bytes, sorted.data(), sorted.size());
}

int CompareByOrdinal(const void* a, const void* b) {
    std::int32_t x;
    std::int32_t y;
    std::memcpy(&x, a, 4);
    std::memcpy(&y, b, 4);
    return (x > y) - (x < y);
}

int CompareByRank(const void* a, const void* b) {
    TRankRecord x;
    TRankRecord y;
    std::memcpy(&x, a, sizeof x);
    std::memcpy(&y, b, sizeof y);
    // Swapped operands put the higher count first; two 16-bit counts cannot overflow an int
    // difference.
    if (x.Count != y.Count) return int(y.Count) - int(x.Count);
    return CompareByOrdinal(a, b);
}

void CollectWords(TwiDictionary& words, std::vector<std::pair<std::string, int>>& list) {
    words.Iterate([&list](TwiDictionary&, TwiDictNode& node) {
        const std::int16_t low = LowHalf(node.Data());
        // The low half is signed, so 0x8000 to 0xFFFF read as negative and such words are left
        // out.
        if (low >= 0) list.emplace_back(node.Name(), low);
        return true;
    });
}

void ClearHighHalves(TwiDictionary& words) {
    words.Iterate([](TwiDictionary&, TwiDictNode& node) {
        node.SetData(node.Data() & 0xFFFF);
        return true;
    });
}

void SumHighHalves(TwiDictionary& words, std::int64_t& total) {
    words.Iterate([&total](TwiDictionary&, TwiDictNode& node) {
        // Adds to what total already holds, so the caller sets its start value.
        total += HighHalf(node.Data());
        return true;
    });
}

}  // namespace search
