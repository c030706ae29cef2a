/*
 * Words a count: None and One are returned unformatted, other counts fill Many's "%d".
 */
#include "supervisor/archive/ArchiveTexts.h"

#include "platform/core/text/SysUtils.h"

namespace supervisor {

std::string CountedText(const TCountedText& text, int count) {
    if (count == 0) return text.None;
    if (count == 1) return text.One;
    return platform::Format(text.Many, {count});
}

}  // namespace supervisor
