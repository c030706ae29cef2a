#pragma once
// Small text utilities of the engine, on short strings: a text of at most 255 Windows-1252
// characters, as the engine keeps names, passwords and descriptions in its files.
//
// Every input is taken as a short string (its first 255 characters) and every result is one:
// longer results are cut to 255 characters. Positions count from 1. Paths use "/" as separator.

#include <cstddef>
#include <string>
#include <string_view>

namespace engine {

// The most characters of a short string.
inline constexpr std::size_t kShortStringMax = 255;

// s with ch put in front of it (PadLeft) or after it (PadRight) until it is length characters
// long; s unchanged when it is not shorter.
std::string PadLeft(std::string_view s, std::size_t length, char ch);
std::string PadRight(std::string_view s, std::size_t length, char ch);
// s repeated count times.
std::string ReplicateString(std::string_view s, std::size_t count);
// The first n characters of s (all of s when it is shorter).
std::string LeftString(std::string_view s, std::size_t n);
// The highest position at which sub occurs in s; 0 when it does not (or sub is empty).
std::size_t LastPos(std::string_view sub, std::string_view s);
// s without its leading and trailing ch characters; TrimLeftChar and TrimRightChar remove one
// side only.
std::string TrimChar(std::string_view s, char ch);
std::string TrimLeftChar(std::string_view s, char ch);
std::string TrimRightChar(std::string_view s, char ch);
// When the last "." of name stands after its last "/", name up to before that "."; otherwise
// name.
std::string StripExtension(std::string_view name);
// dir without leading and trailing blanks and control characters, with "/" appended unless it is
// then empty or already ends with "/".
std::string AddBackslash(std::string_view dir);
// Removes trailing blanks (character 32 only) of a zero-terminated text in place: string fields
// are stored without them.
void TrimTrailingBlanks(char* text) noexcept;

}  // namespace engine
