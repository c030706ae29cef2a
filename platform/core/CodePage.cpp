/*
 * Converts text between Windows-1252, UTF-8 and UTF-16 and maps case on single bytes. Outgoing
 * bytes become code points directly or through kHigh; incoming text is decoded to code points,
 * which CodePointToWin1252 turns into bytes or AppendUnmapped replaces. Transliteration composes
 * the whole text as UTF-16 before mapping it character by character. Threads share the case
 * tables, which are constant once built, and the transliteration cache, which a mutex guards.
 */
#include "platform/core/CodePage.h"

#include <unicode/normalizer2.h>
#include <unicode/translit.h>
#include <unicode/unistr.h>

#include <array>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace platform {
namespace {

// Code points of 0x80..0x9F; the rest of the bytes equal their code points.
constexpr std::array<char32_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Both tables start as the identity, so a byte without a partner maps to itself. Pairs are entered
// in both directions at once, which keeps the tables inverse to each other for the paired letters.
struct CaseTables {
    std::array<unsigned char, 256> upper{};
    std::array<unsigned char, 256> lower{};
    CaseTables() {
        for (int i = 0; i < 256; ++i) upper[i] = lower[i] = static_cast<unsigned char>(i);
        auto pair = [this](int low, int up) {
            upper[low] = static_cast<unsigned char>(up);
            lower[up] = static_cast<unsigned char>(low);
        };
        for (int c = 'a'; c <= 'z'; ++c) pair(c, c - 32);
        // Accented small letters lie 32 above their capitals: 0xE9 (é) pairs with 0xC9 (É).
        // Skipping 0xF7 leaves out the division sign and, with it, the multiplication sign at
        // 0xD7.
        for (int c = 0xE0; c <= 0xFE; ++c)
            if (c != 0xF7) pair(c, c - 32);
        pair(0x9A, 0x8A);  // š Š
        pair(0x9C, 0x8C);  // œ Œ
        pair(0x9E, 0x8E);  // ž Ž
        pair(0xFF, 0x9F);  // ÿ Ÿ
    }
};

const CaseTables& Cases() {
    static const CaseTables tables;
    return tables;
}

// Splits the code point into groups of six bits under a lead byte that tells the length: U+20AC
// takes the three-byte branch and gives E2 82 AC.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Decodes one UTF-8 sequence at text[i]; returns its length, or 0 when it is invalid.
size_t DecodeUtf8(std::string_view text, size_t i, char32_t& cp) noexcept {
    const auto b0 = static_cast<unsigned char>(text[i]);
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    }
    size_t len;
    char32_t min;
    if ((b0 & 0xE0) == 0xC0) {
        len = 2;
        cp = b0 & 0x1F;
        min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3;
        cp = b0 & 0x0F;
        min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4;
        cp = b0 & 0x07;
        min = 0x10000;
    } else {
        return 0;
    }
    if (i + len > text.size()) return 0;
    for (size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(text[i + k]);
        if ((b & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b & 0x3F);
    }
    // min is the smallest code point that needs this length, so overlong forms fail here: C0 80
    // decodes to 0, below 0x80. Surrogates (ED A0 80 for U+D800) and values past the end of
    // Unicode are refused too.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}

// The closest Windows-1252 form of one code point, through ICU: first the canonical
// composition, then Latin transliteration, then a plain-ASCII form.
std::string Transliterate(char32_t cp) {
    // The mutex guards the cache and both transliterators, which are created on first use and then
    // kept. It stays locked during the ICU work, so callers pass through one at a time.
    static std::mutex mutex;
    static std::unordered_map<char32_t, std::string> cache;
    static std::unique_ptr<icu::Transliterator> latin;
    static std::unique_ptr<icu::Transliterator> ascii;
    std::lock_guard lock(mutex);
    if (auto it = cache.find(cp); it != cache.end()) return it->second;

    // Accepts a candidate that is not empty and whose code points all have a byte. On failure out
    // may hold a partial result, which the next attempt clears or the final "?" overwrites.
    auto fits = [](const icu::UnicodeString& s, std::string& out) {
        out.clear();
        for (int32_t i = 0; i < s.length();) {
            const UChar32 c = s.char32At(i);
            unsigned char b;
            if (!CodePointToWin1252(static_cast<char32_t>(c), b)) return false;
            out += static_cast<char>(b);
            i += U16_LENGTH(c);
        }
        return !out.empty();
    };

    UErrorCode status = U_ZERO_ERROR;
    if (!latin) latin.reset(icu::Transliterator::createInstance("Any-Latin; NFC", UTRANS_FORWARD, status));
    // ICU calls do nothing when handed a status that already holds an error, so a failure with the
    // first transliterator must not carry over to the second.
    status = U_ZERO_ERROR;
    if (!ascii) ascii.reset(icu::Transliterator::createInstance("Any-Latin; Latin-ASCII", UTRANS_FORWARD, status));

    std::string result;
    icu::UnicodeString s(static_cast<UChar32>(cp));
    UErrorCode nstatus = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(nstatus);
    bool done = false;
    if (U_SUCCESS(nstatus)) {
        icu::UnicodeString n = nfc->normalize(s, nstatus);
        done = U_SUCCESS(nstatus) && fits(n, result);
    }
    if (!done && latin) {
        icu::UnicodeString t(s);
        latin->transliterate(t);
        done = fits(t, result);
    }
    // Starts again from the original character, and runs last so that accents Windows-1252 can
    // hold are kept before the ASCII form drops them.
    if (!done && ascii) {
        icu::UnicodeString t(s);
        ascii->transliterate(t);
        done = fits(t, result);
    }
    if (!done) result = "?";
    // A "?" is cached like a success, so a character without a close form does not go through ICU
    // again.
    cache.emplace(cp, result);
    return result;
}

void AppendUnmapped(std::string& out, char32_t cp, TUnmapped mode) {
    switch (mode) {
        case TUnmapped::Question:
            out += '?';
            break;
        case TUnmapped::NumericReference:
            out += "&#" + std::to_string(static_cast<uint32_t>(cp)) + ";";
            break;
        case TUnmapped::Transliterate:
            out += Transliterate(cp);
            break;
    }
}

void AppendCodePoint(std::string& out, char32_t cp, TUnmapped mode) {
    unsigned char b;
    if (CodePointToWin1252(cp, b))
        out += static_cast<char>(b);
    else
        AppendUnmapped(out, cp, mode);
}

// True when every UTF-16 unit of the text is a character Windows-1252 holds (a surrogate is not).
bool AllInCodePage(std::u16string_view utf16) noexcept {
    unsigned char b;
    for (char16_t unit : utf16)
        if (!CodePointToWin1252(unit, b)) return false;
    return true;
}

// The text in canonical composition (NFC): a letter typed as a base letter and combining marks
// ("e" + U+0308) becomes the one letter it stands for ("\u00EB"), which Windows-1252 may hold.
// Text that holds only Windows-1252 characters is composed already. The text as it is when ICU
// cannot compose it.
std::u16string Composed(std::u16string_view utf16) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) return std::u16string(utf16);
    // This constructor aliases the caller's characters instead of copying them, so utf16 must stay
    // alive while text is in use; false says that the buffer need not end in a null.
    const icu::UnicodeString text(false, utf16.data(), static_cast<int32_t>(utf16.size()));
    const icu::UnicodeString composed = nfc->normalize(text, status);
    if (U_FAILURE(status)) return std::u16string(utf16);
    return std::u16string(composed.getBuffer(), static_cast<size_t>(composed.length()));
}

// True when utf8 is valid UTF-8 and holds a character Windows-1252 lacks; utf16 then receives
// the text as UTF-16.
bool OutsideCodePage(std::string_view utf8, std::u16string& utf16) {
    // The first pass checks the whole text before anything is written, so utf16 is untouched when
    // the answer is false, be it for invalid text or for text that fits the code page.
    bool outside = false;
    unsigned char b;
    for (size_t i = 0; i < utf8.size();) {
        char32_t cp;
        const size_t len = DecodeUtf8(utf8, i, cp);
        if (len == 0) return false;
        outside = outside || !CodePointToWin1252(cp, b);
        i += len;
    }
    if (!outside) return false;
    utf16.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        char32_t cp;
        // The length cannot be 0 here, since the first pass decoded the same bytes; a 0 would
        // stall the loop.
        i += DecodeUtf8(utf8, i, cp);
        if (cp >= 0x10000) {
            // U+1F600 leaves 0xF600 after the subtraction; its upper ten bits give D83D and its
            // lower ten DE00.
            utf16 += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            utf16 += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            utf16 += static_cast<char16_t>(cp);
        }
    }
    return true;
}

std::string MapUtf16(std::u16string_view utf16, TUnmapped mode) {
    std::string out;
    out.reserve(utf16.size());
    for (size_t i = 0; i < utf16.size(); ++i) {
        char32_t cp = utf16[i];
        // Joins a surrogate pair into one code point, so that it gets one replacement and not two.
        // A high surrogate at the end of the text, or without its partner, falls to the next
        // branch and becomes "?" in whatever mode.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
            utf16[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            out += '?';
            continue;
        }
        AppendCodePoint(out, cp, mode);
    }
    return out;
}

}  // namespace

char32_t Win1252ToCodePoint(unsigned char c) noexcept {
    return (c >= 0x80 && c <= 0x9F) ? kHigh[c - 0x80] : static_cast<char32_t>(c);
}

bool CodePointToWin1252(char32_t cp, unsigned char& out) noexcept {
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
        out = static_cast<unsigned char>(cp);
        return true;
    }
    // Code points 0x80..0x9F are searched as well, because just five of them have a byte: U+0081
    // is found at index 1, while U+0080 is refused, as byte 0x80 stands for U+20AC.
    for (size_t i = 0; i < kHigh.size(); ++i) {
        if (kHigh[i] == cp) {
            out = static_cast<unsigned char>(0x80 + i);
            return true;
        }
    }
    return false;
}

std::string Win1252ToUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) AppendUtf8(out, Win1252ToCodePoint(c));
    return out;
}

std::u16string Win1252ToUtf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (unsigned char c : text) out += static_cast<char16_t>(Win1252ToCodePoint(c));
    return out;
}

std::string Utf8ToWin1252(std::string_view utf8, TUnmapped mode) {
    // The closest form of a character is that of its composed form: valid UTF-8 with characters
    // outside the code page is composed first, as UTF-16.
    if (mode == TUnmapped::Transliterate) {
        std::u16string utf16;
        if (OutsideCodePage(utf8, utf16)) return MapUtf16(Composed(utf16), mode);
    }
    std::string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        char32_t cp;
        const size_t len = DecodeUtf8(utf8, i, cp);
        if (len == 0) {
            out += '?';
            ++i;
            continue;
        }
        AppendCodePoint(out, cp, mode);
        i += len;
    }
    return out;
}

std::string Utf16ToWin1252(std::u16string_view utf16, TUnmapped mode) {
    // The other modes map characters as typed, without composing: "e" + U+0308 under
    // NumericReference gives "e&#776;".
    if (mode == TUnmapped::Transliterate && !AllInCodePage(utf16)) return MapUtf16(Composed(utf16), mode);
    return MapUtf16(utf16, mode);
}

bool IsValidUtf8(std::string_view bytes) noexcept {
    for (size_t i = 0; i < bytes.size();) {
        char32_t cp;
        const size_t len = DecodeUtf8(bytes, i, cp);
        if (len == 0) return false;
        i += len;
    }
    return true;
}

bool LooksLikeUtf8(std::string_view bytes) noexcept {
    bool high = false;
    for (unsigned char c : bytes)
        if (c >= 0x80) {
            high = true;
            break;
        }
    return high && IsValidUtf8(bytes);
}

std::string DecodeTextFile(std::string_view bytes, TUnmapped mode) {
    // After the mark the rest is decoded as UTF-8 without a validity test, so bad bytes become
    // "?". Without the mark, bytes that are not valid UTF-8 are kept unchanged as Windows-1252.
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") return Utf8ToWin1252(bytes.substr(3), mode);
    if (LooksLikeUtf8(bytes)) return Utf8ToWin1252(bytes, mode);
    return std::string(bytes);
}

unsigned char AnsiUpperChar(unsigned char c) noexcept { return Cases().upper[c]; }
unsigned char AnsiLowerChar(unsigned char c) noexcept { return Cases().lower[c]; }

std::string AnsiUpperCase(std::string_view text) {
    std::string out(text);
    const auto& t = Cases().upper;
    // The cast to unsigned char is needed where char is signed: 0xE9 would otherwise index the
    // table at a negative position.
    for (auto& c : out) c = static_cast<char>(t[static_cast<unsigned char>(c)]);
    return out;
}

std::string AnsiLowerCase(std::string_view text) {
    std::string out(text);
    const auto& t = Cases().lower;
    for (auto& c : out) c = static_cast<char>(t[static_cast<unsigned char>(c)]);
    return out;
}

std::string UpperCase(std::string_view text) {
    std::string out(text);
    for (auto& c : out) c = static_cast<char>(AsciiUpperChar(static_cast<unsigned char>(c)));
    return out;
}

std::string LowerCase(std::string_view text) {
    std::string out(text);
    for (auto& c : out) c = static_cast<char>(AsciiLowerChar(static_cast<unsigned char>(c)));
    return out;
}

bool IsWin1252Letter(unsigned char c) noexcept {
    // A partner in either table marks a letter; the bytes listed by value have none and would be
    // missed without their own tests.
    const auto& t = Cases();
    return t.upper[c] != c || t.lower[c] != c || c == 0xDF || c == 0xB5 || c == 0x83 || c == 0xAA ||
           c == 0xBA;
}

}  // namespace platform
