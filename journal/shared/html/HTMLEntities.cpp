#include "journal/shared/html/HTMLEntities.h"

#include "platform/core/CodePage.h"

#include <algorithm>
#include <bit>
#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace journal {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A digit run longer than any code point is only ever "too large"; capping keeps the arithmetic
// bounded for references with hundreds of digits.
constexpr std::uint32_t kBeyondUnicode = 0x110000;

std::uint32_t DigitValue(std::string_view digits) {
    std::uint32_t value = 0;
    for (char c : digits) {
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
        if (value >= kBeyondUnicode) return kBeyondUnicode;
    }
    return value;
}

// The three-digit form the suite has always written for bytes outside printable ASCII
// ("&#233;"): the number is the Windows-1252 byte itself.
bool IsByteReference(std::string_view digits, std::uint32_t value) {
    return digits.size() == 3 && value >= 1 && value <= 255;
}

// The byte a reference "&#digits;" stands for: its own byte for the three-digit form, else the
// Windows-1252 byte of the character it names. False for value 0 and for characters that
// Windows-1252 lacks: those must never turn into a NUL byte or a wrong character.
bool ReferenceByte(std::string_view digits, unsigned char& byte) {
    const std::uint32_t value = DigitValue(digits);
    if (IsByteReference(digits, value)) {
        byte = static_cast<unsigned char>(value);
        return true;
    }
    if (value == 0 || value >= kBeyondUnicode) return false;
    return platform::CodePointToWin1252(static_cast<char32_t>(value), byte);
}

constexpr bool WordChar(unsigned c) {
    if (c == '#' || c == '&' || c == ';' || c == '_') return true;
    if (c >= '0' && c <= '9') return true;
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
    return (c >= 192 && c <= 214) || (c >= 216 && c <= 246) || c >= 248;
}

inline bool IsWordChar(unsigned char c) { return kHTMLWordChars[c]; }

bool IsBlank(unsigned char c) { return c <= ' '; }

}  // namespace

// A word's every character is tested against it.
constexpr std::array<bool, 256> kHTMLWordChars = [] {
    std::array<bool, 256> table{};
    for (unsigned c = 0; c < 256; ++c) table[c] = WordChar(c);
    return table;
}();

void AppendHTMLEscaped(std::string& out, std::string_view text) {
    for (char c : text) {
        if (const char* reference = HTMLTextReference(c)) out += reference;
        else out += c;
    }
}

std::string EscapeHTMLText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    AppendHTMLEscaped(out, text);
    return out;
}

std::string TextToHTML(const std::string& S) {
    std::string result;
    result.reserve(S.size() + S.size() / 4);
    for (char ch : S) {
        if (const char* reference = HTMLTextReference(ch)) {
            result += reference;
            continue;
        }
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"': result += "&quot;"; break;
        case '\n': result += "<br>\r\n"; break;
        case 0: case 1: case 2: case 3: case '\t': case '\r': break;
        default:
            if (c >= 32 && c <= 126) {
                result += ch;
            } else {
                result += "&#";
                result += std::to_string(c);
                result += ';';
            }
        }
    }
    return result;
}

void DecodeNumericEntities(std::string& S) {
    if (S.find("&#") == std::string::npos) return;
    const std::string_view text(S);
    const std::size_t n = text.size();
    std::string result;
    result.reserve(n);
    std::size_t i = 0;
    while (i < n) {
        if (text[i] == '&' && i + 1 < n && text[i + 1] == '#') {
            std::size_t end = i + 2;
            while (end < n && IsDigit(text[end])) ++end;
            const std::string_view digits = text.substr(i + 2, end - (i + 2));
            if (IsByteReference(digits, DigitValue(digits))) {
                // The character after the digits goes with the reference: it is the ";" of "&#nnn;".
                result += static_cast<char>(DigitValue(digits));
                i = std::min(i + 6, n);
                continue;
            }
            unsigned char byte = 0;
            if (!digits.empty() && end < n && text[end] == ';' && ReferenceByte(digits, byte)) {
                result += static_cast<char>(byte);
                i = end + 1;
                continue;
            }
        }
        result += text[i];
        ++i;
    }
    S = std::move(result);
}

std::string HTMLDecode(const std::string& S) {
    std::string text = S;
    DecodeNumericEntities(text);

    std::string result;
    result.reserve(text.size());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        if (text[i] != '&') {
            result += text[i++];
            continue;
        }
        std::size_t semicolon = text.find(';', i + 1);
        if (semicolon == std::string::npos) semicolon = n;
        const std::string_view name = std::string_view(text).substr(i + 1, semicolon - (i + 1));
        if (name.size() >= 2) {
            if (name[0] == '#') {
                const std::string_view digits = name.substr(1);
                unsigned char byte = 0;
                if (std::all_of(digits.begin(), digits.end(), IsDigit) && ReferenceByte(digits, byte))
                    result += static_cast<char>(byte);
            } else {
                const std::string lower = platform::LowerCase(name);
                if (lower == "lt") result += '<';
                else if (lower == "gt") result += '>';
                else if (lower == "quot") result += '"';
                else if (lower == "amp") result += '&';
            }
        }
        i = semicolon + 1;
    }
    return result;
}

namespace {

#if defined(__SSE2__)
// Sixteen bytes at a time: a bit per byte, set where the byte is a word character (WordChar).
inline unsigned WordCharMask(__m128i x) {
    const __m128i zero = _mm_setzero_si128();
    // c in [lo, hi]: c - lo (wrapping) is at most hi - lo, unsigned.
    auto within = [&](unsigned char lo, unsigned char hi) {
        const __m128i v = _mm_sub_epi8(x, _mm_set1_epi8(static_cast<char>(lo)));
        return _mm_cmpeq_epi8(_mm_subs_epu8(v, _mm_set1_epi8(static_cast<char>(hi - lo))), zero);
    };
    auto is = [&](unsigned char c) { return _mm_cmpeq_epi8(x, _mm_set1_epi8(static_cast<char>(c))); };
    __m128i word = _mm_or_si128(_mm_or_si128(within('0', '9'), within('A', 'Z')), within('a', 'z'));
    word = _mm_or_si128(word, _mm_or_si128(_mm_or_si128(is('#'), is('&')), _mm_or_si128(is(';'), is('_'))));
    const __m128i high = _mm_andnot_si128(_mm_or_si128(is(215), is(247)), within(192, 255));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(word, high)));
}

inline const __m128i* At(const char* p) { return reinterpret_cast<const __m128i*>(p); }
#endif

// The first position from pos on (below last) that holds a word character or "<", or last.
inline std::size_t SkipToWordOrTag(std::string_view text, std::size_t pos, std::size_t last) {
#if defined(__SSE2__)
    const __m128i open = _mm_set1_epi8('<');
    while (pos + 16 <= last) {
        const __m128i x = _mm_loadu_si128(At(text.data() + pos));
        const unsigned found = WordCharMask(x) | static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, open)));
        if (found != 0) return pos + static_cast<std::size_t>(std::countr_zero(found));
        pos += 16;
    }
#endif
    while (pos < last && !IsWordChar(static_cast<unsigned char>(text[pos])) && text[pos] != '<') ++pos;
    return pos;
}

// The end of the run of word characters from pos on; reference is set when the run holds "&".
inline std::size_t WordRunEnd(std::string_view text, std::size_t pos, bool& reference) {
#if defined(__SSE2__)
    const __m128i ampersand = _mm_set1_epi8('&');
    while (pos + 16 <= text.size()) {
        const __m128i x = _mm_loadu_si128(At(text.data() + pos));
        const unsigned stops = ~WordCharMask(x) & 0xFFFFu;
        const unsigned ampersands = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, ampersand)));
        if (stops != 0) {
            const int k = std::countr_zero(stops);
            if ((ampersands & ((1u << k) - 1u)) != 0) reference = true;
            return pos + static_cast<std::size_t>(k);
        }
        if (ampersands != 0) reference = true;
        pos += 16;
    }
#endif
    for (; pos < text.size(); ++pos) {
        const auto c = static_cast<unsigned char>(text[pos]);
        if (!IsWordChar(c)) break;
        reference = reference || c == '&';
    }
    return pos;
}

// The word of text from pos to end as Word: a view into text, or into Decoded when it holds a
// reference, which only then is decoded (into Decoded, so nothing is allocated otherwise).
inline void TakeWord(std::string_view& Word, std::string_view text, std::size_t pos, std::size_t end, bool reference,
                     std::string& Decoded) {
    Word = text.substr(pos, end - pos);
    if (!reference) return;
    Decoded.assign(Word);
    DecodeNumericEntities(Decoded);
    Word = Decoded;
}

}  // namespace

bool NextHTMLWord(std::string_view& Word, std::string_view Text, std::size_t& Position, std::string& Decoded) {
    if (Position >= Text.size()) return false;
    const std::size_t last = Text.size() - 1;
    std::size_t pos = Position;
    // Up to the first word character before the last character, each tag skipped whole.
    for (;;) {
        pos = SkipToWordOrTag(Text, pos, last);
        if (pos >= last || Text[pos] != '<') break;
        // Jump to the tag's ">", which the next round skips; an unclosed tag ends the skipping at
        // the last character.
        const std::size_t close = Text.find('>', pos + 1);
        pos = close == std::string_view::npos ? last : close;
        if (pos >= last) break;
        ++pos;
    }
    // Only a reference ("&#...") changes in decoding: the scan notes an "&" as it goes.
    bool reference = Text[pos] == '&';
    const std::size_t end = WordRunEnd(Text, pos + 1, reference);
    TakeWord(Word, Text, pos, end, reference, Decoded);
    Position = end;
    return true;
}

void THTMLWordWalk::Reset(std::string_view Text) {
    text_ = Text;
    position_ = 0;
    const std::size_t blocks = (Text.size() + 63) / 64;
    masks_.resize(blocks);
    for (std::size_t index = 0; index < blocks; ++index) {
        const std::size_t from = index * 64;
        const std::size_t n = std::min<std::size_t>(64, Text.size() - from);
        const char* bytes = Text.data() + from;
        // The bytes past the text's end count as none of the four (0 bytes).
        alignas(16) char tail[64];
        if (n < 64) {
            std::memset(tail, 0, sizeof tail);
            std::memcpy(tail, bytes, n);
            bytes = tail;
        }
        TMasks m;
        std::uint64_t open = 0;
#if defined(__SSE2__)
        const __m128i lt = _mm_set1_epi8('<'), gt = _mm_set1_epi8('>'), ampersand = _mm_set1_epi8('&');
        for (int k = 0; k < 4; ++k) {
            const __m128i x = _mm_loadu_si128(At(bytes + 16 * k));
            const int shift = 16 * k;
            m.Word |= std::uint64_t{WordCharMask(x)} << shift;
            open |= std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, lt)))} << shift;
            m.Close |= std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, gt)))} << shift;
            m.Ampersand |= std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, ampersand)))} << shift;
        }
#else
        for (int i = 0; i < 64; ++i) {
            const auto c = static_cast<unsigned char>(bytes[i]);
            const std::uint64_t bit = std::uint64_t{1} << i;
            if (IsWordChar(c)) m.Word |= bit;
            if (c == '<') open |= bit;
            if (c == '>') m.Close |= bit;
            if (c == '&') m.Ampersand |= bit;
        }
#endif
        m.Start = m.Word | open;
        masks_[index] = m;
    }
}

template <std::uint64_t THTMLWordWalk::TMasks::*Field, bool Invert>
std::size_t THTMLWordWalk::Find(std::size_t pos, std::size_t limit) const noexcept {
    if (pos >= limit) return pos;
    for (std::size_t at = pos;;) {
        const std::size_t index = at / 64;
        std::uint64_t bits = masks_[index].*Field;
        if (Invert) bits = ~bits;
        bits >>= at % 64;
        if (bits != 0) return std::min(limit, at + static_cast<std::size_t>(std::countr_zero(bits)));
        at = (index + 1) * 64;
        if (at >= limit) return limit;
    }
}

bool THTMLWordWalk::Next(std::string_view& Word, std::string& Decoded) {
    // NextHTMLWord's steps, each search a look at the masks.
    if (position_ >= text_.size()) return false;
    const std::size_t last = text_.size() - 1;
    std::size_t pos = position_;
    for (;;) {
        pos = Find<&TMasks::Start>(pos, last);
        if (pos >= last || text_[pos] != '<') break;
        const std::size_t close = Find<&TMasks::Close>(pos + 1, text_.size());
        pos = close >= text_.size() ? last : close;
        if (pos >= last) break;
        ++pos;
    }
    const std::size_t end = Find<&TMasks::Word, true>(pos + 1, text_.size());
    // Whether an "&" stands in the word: its first byte or any after it.
    bool reference = text_[pos] == '&';
    for (std::size_t at = pos + 1; !reference && at < end;) {
        const std::size_t index = at / 64;
        const std::size_t stop = std::min(end, (index + 1) * 64);
        const std::uint64_t bits = masks_[index].Ampersand >> (at % 64);
        const std::size_t span = stop - at;
        reference = (span >= 64 ? bits : bits & ((std::uint64_t{1} << span) - 1)) != 0;
        at = stop;
    }
    TakeWord(Word, text_, pos, end, reference, Decoded);
    position_ = end;
    return true;
}

bool NextHTMLWord(std::string& Word, std::string_view Text, std::size_t& Position) {
    std::string_view word;
    std::string decoded;
    if (!NextHTMLWord(word, Text, Position, decoded)) return false;
    Word.assign(word);
    return true;
}

bool NextHTMLWord(std::string& Word, std::string& Text) {
    std::size_t position = 0;
    if (!NextHTMLWord(Word, Text, position)) return false;
    Text.erase(0, position);
    return true;
}

std::vector<std::string> HTMLWords(const std::string& Text) {
    std::vector<std::string> words;
    std::string word;
    std::size_t position = 0;
    while (NextHTMLWord(word, Text, position)) words.push_back(word);
    if (!words.empty()) {
        const std::string& final = words.back();
        const bool hasWordChar = std::any_of(final.begin(), final.end(),
                                             [](char c) { return IsWordChar(static_cast<unsigned char>(c)); });
        if (!hasWordChar) words.pop_back();
    }
    return words;
}

int CountHTMLWords(const std::string& Text) {
    // HTMLWords' count without keeping the words: a text of millions of short words needs no room
    // for each of them. Whether a word holds a word character is known when it is taken.
    THTMLWordWalk walk;
    walk.Reset(Text);
    std::string_view word;
    std::string decoded;
    int count = 0;
    bool lastHasWordChar = true;
    while (walk.Next(word, decoded)) {
        ++count;
        lastHasWordChar =
            std::any_of(word.begin(), word.end(), [](char c) { return IsWordChar(static_cast<unsigned char>(c)); });
    }
    return lastHasWordChar ? count : count - 1;
}

void StripTags(std::string& S) {
    std::size_t first = 0;
    std::size_t last = S.size();
    while (first < last && IsBlank(static_cast<unsigned char>(S[first]))) ++first;
    while (last > first && IsBlank(static_cast<unsigned char>(S[last - 1]))) --last;
    const std::string_view text = std::string_view(S).substr(first, last - first);

    // One pass: the text between tags is copied once, each tag is skipped from its "<" to the next
    // ">", and an unclosed "<" ends the text.
    std::string result;
    result.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t open = text.find('<', pos);
        if (open == std::string_view::npos) {
            result.append(text.substr(pos));
            break;
        }
        result.append(text.substr(pos, open - pos));
        const std::size_t close = text.find('>', open + 1);
        if (close == std::string_view::npos) break;
        pos = close + 1;
    }
    S = std::move(result);
}

}  // namespace journal
