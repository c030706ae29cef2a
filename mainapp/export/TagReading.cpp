/*
 * Finds where a tag's name ends and where the text of an element such as a script ends, by
 * scanning forward without building anything.
 */
#include "mainapp/export/TagReading.h"

#include "platform/core/CodePage.h"

namespace mainapp::exporting {

namespace {

// at must not exceed the text's size, or the unsigned subtraction wraps; name must be in lower
// case.
bool NameAt(std::string_view text, std::size_t at, std::string_view name) {
    if (text.size() - at < name.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i)
        if (platform::AsciiLowerChar(static_cast<unsigned char>(text[at + i])) != static_cast<unsigned char>(name[i]))
            return false;
    return true;
}

}  // namespace

std::size_t TagNameEnd(std::string_view text, std::size_t at) {
    while (at < text.size() && !IsTagBlank(text[at]) && text[at] != '/' && text[at] != '>') ++at;
    return at;
}

std::size_t TextElementEnd(std::string_view text, std::size_t from, std::string_view name) {
    std::size_t found = text.size();
    for (std::size_t at = text.find("</", from); at != std::string_view::npos; at = text.find("</", at + 2)) {
        const std::size_t after = at + 2 + name.size();
        // No end tag closes plaintext, so its text runs to the end.
        if (name == "plaintext" || !NameAt(text, at + 2, name)) continue;
        if (after < text.size() && !IsTagBlank(text[after]) && text[after] != '/' && text[after] != '>') continue;
        // An end tag cut off right after its name does not count.
        if (after >= text.size()) continue;
        found = at;
        if (name != "script") break;
    }
    return found;
}

}  // namespace mainapp::exporting
