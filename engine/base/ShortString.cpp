/*
 * Pads, repeats, trims and searches short texts byte by byte. Functions taking a string_view
 * narrow it through Short, directly or through another function, without copying; where joining
 * can overshoot the limit, Cut shortens the finished string. TrimTrailingBlanks stands apart: it
 * edits the caller's buffer and applies no limit.
 */
#include "engine/base/ShortString.h"

#include "platform/core/text/SysUtils.h"

#include <cstring>

namespace engine {
namespace {

std::string_view Short(std::string_view s) noexcept { return s.substr(0, kShortStringMax); }

std::string Cut(std::string s) {
    if (s.size() > kShortStringMax) s.resize(kShortStringMax);
    return s;
}

}  // namespace

std::string PadLeft(std::string_view s, std::size_t length, char ch) {
    s = Short(s);
    // With length clamped, the padded result needs no Cut: 3 characters padded to 300 get 252 fill
    // characters.
    if (length > kShortStringMax) length = kShortStringMax;
    // Keeps the unsigned subtraction below from wrapping.
    if (s.size() >= length) return std::string(s);
    return std::string(length - s.size(), ch) + std::string(s);
}

std::string PadRight(std::string_view s, std::size_t length, char ch) {
    s = Short(s);
    if (length > kShortStringMax) length = kShortStringMax;
    if (s.size() >= length) return std::string(s);
    return std::string(s) + std::string(length - s.size(), ch);
}

std::string ReplicateString(std::string_view s, std::size_t count) {
    s = Short(s);
    std::string result;
    // The size test ends a huge count early, and the last copy may overshoot: 100 characters
    // repeated 5 times stop at 300, then Cut leaves 255.
    for (std::size_t i = 0; i < count && result.size() < kShortStringMax; ++i) result += s;
    return Cut(std::move(result));
}

std::string LeftString(std::string_view s, std::size_t n) { return std::string(Short(s).substr(0, n)); }

std::size_t LastPos(std::string_view sub, std::string_view s) {
    sub = Short(sub);
    s = Short(s);
    // rfind would match an empty sub at the end of s.
    if (sub.empty()) return 0;
    const auto at = s.rfind(sub);
    return at == std::string_view::npos ? 0 : at + 1;
}

std::string TrimLeftChar(std::string_view s, char ch) {
    s = Short(s);
    const auto first = s.find_first_not_of(ch);
    return first == std::string_view::npos ? std::string() : std::string(s.substr(first));
}

std::string TrimRightChar(std::string_view s, char ch) {
    s = Short(s);
    const auto last = s.find_last_not_of(ch);
    return last == std::string_view::npos ? std::string() : std::string(s.substr(0, last + 1));
}

std::string TrimChar(std::string_view s, char ch) { return TrimLeftChar(TrimRightChar(s, ch), ch); }

std::string StripExtension(std::string_view name) {
    name = Short(name);
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos) return std::string(name);
    const auto slash = name.rfind('/');
    // The dot belongs to a directory: "a.b/c" has its dot at 1 and slash at 3, so it stays whole.
    if (slash != std::string_view::npos && slash > dot) return std::string(name);
    return std::string(name.substr(0, dot));
}

std::string AddBackslash(std::string_view dir) {
    std::string result = platform::Trim(Short(dir));
    if (!result.empty() && result.back() != '/') result += '/';
    return Cut(std::move(result));
}

void TrimTrailingBlanks(char* text) noexcept {
    std::size_t length = std::strlen(text);
    while (length > 0 && text[length - 1] == ' ') --length;
    // A text of blanks only gets its terminator at index 0.
    text[length] = '\0';
}

}  // namespace engine
