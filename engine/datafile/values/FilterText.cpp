/*
 * Orders two texts in one of two ways, after cutting both at their first zero byte: through the
 * platform's locale comparison when a language is given, otherwise byte by byte in a loop that
 * pads the shorter text with zeros.
 */
#include "engine/datafile/values/FilterText.h"

#include "platform/core/CodePage.h"
#include "platform/core/text/Locale.h"

#include <algorithm>

namespace engine {
namespace {

std::string_view UpToZero(std::string_view text) noexcept {
    const auto zero = text.find('\0');
    return zero == std::string_view::npos ? text : text.substr(0, zero);
}

// The byte at position i of a text, zero past its end, a-z upper-cased when asked.
unsigned char ByteAt(std::string_view text, std::size_t i, bool upperCase) noexcept {
    if (i >= text.size()) return 0;
    const auto c = static_cast<unsigned char>(text[i]);
    return upperCase ? platform::AsciiUpperChar(c) : c;
}

}  // namespace

int CompareFilterText(std::uint8_t language, std::uint8_t sort, std::string_view text1,
                      std::string_view text2, bool caseInsensitive, std::size_t length) {
    text1 = UpToZero(text1);
    text2 = UpToZero(text2);
    if (language != 0) {
        if (length > 0) {
            text1 = text1.substr(0, length);
            text2 = text2.substr(0, length);
        }
        return platform::CompareLocaleText(platform::MakeLocaleId(language, sort), text1, text2,
                                           caseInsensitive);
    }
    const std::size_t count = length > 0 ? length : std::max(text1.size(), text2.size());
    // With length 0, "AB" against "ABC" compares 3 positions: at i = 2 the zero padding meets 'C',
    // so the result is -1. With length 2 the loop ends before that position and the texts count as
    // equal.
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned char a = ByteAt(text1, i, caseInsensitive);
        const unsigned char b = ByteAt(text2, i, caseInsensitive);
        if (a != b) return a < b ? -1 : 1;
    }
    return 0;
}

}  // namespace engine
