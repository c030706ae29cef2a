#pragma once
// TWildMatcher: matches texts against a wildcard mask, as searches with wildcard words and "like"
// searches do. AnyChar stands for any run of characters (also none), OneChar for exactly one.
// Without case sensitivity both mask and text are compared upper-cased by the fixed Windows-1252
// case table. The byte 255 ends the text (and the mask) for matching.

#include <string>
#include <string_view>

#include "platform/core/Exceptions.h"

namespace search {

// A mask that cannot be matched: AnyChar equal to OneChar, or a mask of 128 characters or more.
class EWildCard : public platform::Exception {
public:
    using platform::Exception::Exception;
};

class TWildMatcher {
public:
    static constexpr std::size_t kMaxMask = 127;

    // Raises EWildCard "AnyChar = OneChar" or "Mask length too long". Runs of AnyChar in the mask
    // count as one.
    TWildMatcher(std::string_view mask, bool caseSensitive, char anyChar = '*', char oneChar = '?');

    bool Matches(std::string_view text) const;
    const std::string& Mask() const noexcept { return mask_; }

private:
    std::string mask_;  // normalised: AnyChar runs reduced, upper-cased unless case-sensitive
    bool caseSensitive_;
    char anyChar_;
    char oneChar_;
};

}  // namespace search
