#pragma once
// The text comparison of filters, of range checks on string fields and of minimum and maximum
// checks: under the table's locale when it has one, in byte order when it has none.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace engine {

// Compares two texts: -1, 0 or 1. Each text is taken up to its first zero byte (or the end of
// the view); bytes past that end count as zero. The texts themselves are never changed.
// - language (the low byte of the table's language word) 0 means no locale. Otherwise the texts
//   are compared by the locale service under sort * 65,536 + language, ignoring case when
//   caseInsensitive (accents still count), each text cut to length when length > 0.
// - Without a locale, caseInsensitive first turns the letters a-z of both texts into A-Z (no
//   other letter changes); then length > 0 compares that many bytes, and length 0 compares
//   max(length of text1, length of text2) bytes, so the shorter text's terminating zero takes
//   part: unsigned byte order, upper-case letters before lower-case ones, a text before its own
//   extensions.
int CompareFilterText(std::uint8_t language, std::uint8_t sort, std::string_view text1,
                      std::string_view text2, bool caseInsensitive, std::size_t length);

}  // namespace engine
