#pragma once
// The colour part of a document style as text: HTML body attributes, each NAME="#RRGGBB"
// followed by one blank, in the order BGCOLOR, TEXT, LINK, ALINK, VLINK, present only when the
// style overrides that colour. Reading is strict: names in capitals only, values of exactly 9
// characters (a quote, "#", six hex digits, a quote); other attributes and lengths are ignored,
// a value of the right length with a non-hexadecimal digit raises platform::EConvertError.

#include <array>
#include <optional>
#include <string>

#include "platform/core/Color.h"

namespace controls {

enum TDocColor { dcBackground, dcText, dcLink, dcActiveLink, dcVisitedLink, dcCount };

// The attribute name of each colour, in writing order.
inline constexpr std::array<const char*, dcCount> kDocColorNames{"BGCOLOR", "TEXT", "LINK", "ALINK", "VLINK"};

// The overridden colours; an empty entry is not overridden.
using TDocColorOverrides = std::array<std::optional<platform::TColor>, dcCount>;

TDocColorOverrides ParseColorStyle(const std::string& colorStyle);
// Colours are 0x00BBGGRR values already resolved (no system colours).
std::string BuildColorStyle(const TDocColorOverrides& overrides);

}  // namespace controls
