#pragma once
// Windows-1252, the one code page of all stored text, and the conversions at the edges of the
// system (Qt, file names, command lines, the terminal).
//
// Every byte 0..255 maps to one code point: the five bytes that Windows-1252 leaves unassigned
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the C1 controls of the same value, so every byte string
// survives a round trip through UTF-8 or UTF-16 unchanged.
//
// Case mapping uses one fixed table, never the process locale, and never changes a length.

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// What becomes of a character that Windows-1252 cannot hold.
enum class TUnmapped {
    Question,          // "?"
    NumericReference,  // "&#N;" with N the decimal code point (rich text keeps everything typed)
    Transliterate,     // the closest Windows-1252 form (ICU transliteration), else "?"; the text
                       // is composed first (NFC), so "e" + U+0308 is the one letter "\u00EB"
};

// The code point of one Windows-1252 byte.
char32_t Win1252ToCodePoint(unsigned char c) noexcept;
// The Windows-1252 byte of a code point; false when there is none.
bool CodePointToWin1252(char32_t cp, unsigned char& out) noexcept;

std::string Win1252ToUtf8(std::string_view text);
std::u16string Win1252ToUtf16(std::string_view text);
// Invalid UTF-8 sequences count as unmapped characters.
std::string Utf8ToWin1252(std::string_view utf8, TUnmapped mode = TUnmapped::Question);
std::string Utf16ToWin1252(std::u16string_view utf16, TUnmapped mode = TUnmapped::Question);

// True when the bytes form valid UTF-8.
bool IsValidUtf8(std::string_view bytes) noexcept;
// True when the bytes are valid UTF-8 and hold at least one non-ASCII byte: such a file is taken
// as UTF-8 and converted on reading; any other file is taken as Windows-1252.
bool LooksLikeUtf8(std::string_view bytes) noexcept;
// The text of a file that carries no charset, as Windows-1252: a leading UTF-8 byte order mark is
// dropped, a valid UTF-8 file with non-ASCII bytes is converted (unmapped characters as given).
std::string DecodeTextFile(std::string_view bytes, TUnmapped mode = TUnmapped::Question);

// The fixed Windows-1252 case table: a-z, à-þ except ÷, š, œ, ž and ÿ/Ÿ have partners;
// ß, µ and ƒ stay as they are.
unsigned char AnsiUpperChar(unsigned char c) noexcept;
unsigned char AnsiLowerChar(unsigned char c) noexcept;
std::string AnsiUpperCase(std::string_view text);
std::string AnsiLowerCase(std::string_view text);
// Only a-z (A-Z) change.
std::string UpperCase(std::string_view text);
std::string LowerCase(std::string_view text);
inline unsigned char AsciiUpperChar(unsigned char c) noexcept { return (c >= 'a' && c <= 'z') ? c - 32 : c; }
inline unsigned char AsciiLowerChar(unsigned char c) noexcept { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }
// True for a Windows-1252 letter: one that the case table maps, or ß, µ, ƒ, ª, º.
bool IsWin1252Letter(unsigned char c) noexcept;

}  // namespace platform
