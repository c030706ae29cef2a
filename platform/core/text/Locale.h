#pragma once
// The locale service of the table engine: which locale identifiers a table may carry, the
// comparison of Windows-1252 texts under such a locale, the mapping of key texts and the letter
// test.
//
// A table names its locale by a language word and a sort word, the locale identifier being
// sort * 65,536 + language. A fixed table of this service maps the identifiers of the languages
// written in Windows-1252 to ICU locales; an identifier whose exact language word is not listed
// falls back to its primary language (the low ten bits, sublanguage 0), so the filter's
// low-byte identifiers (0x09, 0x13, 0x07, ...) work too. Anything else (0x0419, double-byte
// locales, garbage) is not installed.
//
// Comparisons use one ICU collator per locale and strength, opened on first use and kept for the
// life of the process; they are safe to call from several threads. A comparison under an
// identifier outside the table uses ICU's root order and never fails.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// sort * 65,536 + language.
using TLocaleId = std::uint32_t;

constexpr TLocaleId MakeLocaleId(std::uint16_t language, std::uint16_t sort) noexcept {
    return (static_cast<TLocaleId>(sort) << 16) | language;
}

// The ICU locale name the identifier stands for ("en_US", "de_DE@collation=phonebook", "nl"),
// or an empty text when the identifier is not in the table.
std::string LocaleIcuName(TLocaleId locale);

// True when the language and sort words name a locale of the table and ICU has data for it.
bool IsLocaleInstalled(std::uint16_t language, std::uint16_t sort);

// Compares two Windows-1252 texts under the locale: -1, 0 or 1. Each text is taken up to its
// first zero byte (or its end). Case-sensitive comparison tells case and accents apart ("abc"
// before "ABC"); ignoreCase ignores case but keeps accents ("é" differs from "e"). Punctuation
// always counts.
int CompareLocaleText(TLocaleId locale, std::string_view text1, std::string_view text2,
                      bool ignoreCase);

// Maps a key text under the locale into dest (count bytes; dest may equal source): half-width
// forms (every Windows-1252 character already is one) and, with upperCase, upper case through
// the fixed case table. The length never changes.
void MapLocaleKeyText(TLocaleId locale, const char* source, std::size_t count, char* dest,
                      bool upperCase) noexcept;
std::string MapLocaleKeyText(TLocaleId locale, std::string_view text, bool upperCase);

// The letter test of the engine (names of fields and indexes must begin with a letter): the
// Windows-1252 letters, accented ones included.
bool IsCharAlpha(char c) noexcept;

}  // namespace platform
