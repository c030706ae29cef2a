/*
 * Reads a file as raw bytes, cuts it into lines and turns each from UTF-8 into Windows-1252, one
 * code point at a time. ReadSourceLines strips the line ends and passes each line to
 * SourceToWin1252, which advances by the length DecodeUtf8 reports. A reported length of 0 becomes
 * an EDataGenError there, so the decoder needs no file or line number.
 */
#include "tools/datagen/sources/SourceText.h"

#include <cstdio>
#include <fstream>
#include <iterator>

#include "platform/core/CodePage.h"
#include "tools/datagen/sources/DataGenError.h"

namespace datagen {

namespace {

// The code point at text[i] and its length in bytes; length 0 for an invalid sequence.
char32_t DecodeUtf8(const std::string& text, std::size_t i, std::size_t& length) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    length = 0;
    if (lead < 0x80) {
        length = 1;
        return lead;
    }
    std::size_t count;
    char32_t cp;
    if ((lead & 0xE0) == 0xC0) { count = 2; cp = lead & 0x1F; }
    else if ((lead & 0xF0) == 0xE0) { count = 3; cp = lead & 0x0F; }
    else if ((lead & 0xF8) == 0xF0) { count = 4; cp = lead & 0x07; }
    else return 0;
    // A sequence cut off by the end of the text leaves length at 0, and the loop below stays
    // within the text.
    if (i + count > text.size()) return 0;
    // Each continuation byte adds six bits: C3 A9 starts as 3 and becomes 3 * 64 + 0x29 = 0xE9.
    for (std::size_t k = 1; k < count; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    // Overlong forms, surrogates and values beyond Unicode are not UTF-8.
    static const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    // least is indexed by the byte count: C0 80 decodes to 0, below the 0x80 that two bytes must
    // reach, and is refused.
    if (cp < least[count] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    length = count;
    return cp;
}

}  // namespace

std::string SourceToWin1252(const std::string& utf8, const std::string& file, int line) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        std::size_t length = 0;
        const char32_t cp = DecodeUtf8(utf8, i, length);
        if (length == 0) throw EDataGenError(file, line, "the text is not valid UTF-8");
        unsigned char byte = 0;
        // Tab is the one control character below 0x20 let through.
        if (!platform::CodePointToWin1252(cp, byte) || (byte < 0x20 && byte != '\t')) {
            char code[16];
            std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(cp));
            throw EDataGenError(file, line, std::string("character ") + code + " (\"" + utf8.substr(i, length) +
                                                "\") is not in Windows-1252");
        }
        out += static_cast<char>(byte);
        i += length;
    }
    return out;
}

std::vector<std::string> ReadSourceLines(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw EDataGenError(file, 0, "the file cannot be read");
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) bytes.erase(0, 3);
    std::vector<std::string> lines;
    std::size_t start = 0;
    // A final line feed adds no empty line: "a\n" gives one line, "a\n\nb" three, an empty file
    // none.
    while (start < bytes.size()) {
        std::size_t end = bytes.find('\n', start);
        if (end == std::string::npos) end = bytes.size();
        std::string line = bytes.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // The line is not yet in the list, hence the + 1 for numbers that start at 1; blank lines
        // count too.
        lines.push_back(SourceToWin1252(line, file, static_cast<int>(lines.size() + 1)));
        start = end + 1;
    }
    return lines;
}

}  // namespace datagen
