/*
 * Turns the export's HTML and style settings into what the preview shows and what is saved. A page
 * to be saved passes through WebPageOf, which links its pictures and then makes its bytes ASCII.
 * WriteFileSafely is a thin caller of ReplaceFileSafely, where a temporary file is filled, given
 * its permissions and only then committed over the target. The functions share no state: colours,
 * options and texts come in as arguments, and file errors leave as exceptions naming the target.
 */
#include "mainapp/export/PreviewLogic.h"

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>

#include "journal/shared/html/HTMLTagTools.h"
#include "mainapp/export/DocStyles.h"
#include "platform/core/CodePage.h"
#include "platform/core/files/FileError.h"
#include "platform/core/files/FileReplacement.h"
#include "platform/core/files/FileSystem.h"
#include "platform/core/settings/IniFile.h"
#include "platform/core/text/Paths.h"
#include "platform/core/text/StringList.h"

namespace mainapp::exporting {

namespace {

// color comes in holding the default and keeps it when the attribute is absent or not accepted as
// a colour. The conversion works on a copy, so a refused value cannot leave color half changed.
void ApplyColor(const platform::TStrings& attributes, const char* name, platform::TColor& color) {
    std::string value;
    if (!journal::FindTagAttribute(attributes, name, value)) return;
    platform::TColor found = color;
    if (journal::HTMLColorToColor(value, found)) color = found;
}

bool IsUnreservedUrlByte(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~' || c == '/';
}

// file:// and the path's UTF-8 bytes, percent-encoded where a URL needs it.
std::string FileUrl(const std::string& path) {
    std::string url = "file://";
    // Encoding works on UTF-8 bytes, so one accented letter gives two escapes: 0xE9 becomes C3 A9
    // and is written "%C3%A9". The slash counts as unreserved, which keeps the path's folders
    // apart.
    for (unsigned char c : platform::Win1252ToUtf8(path)) {
        if (IsUnreservedUrlByte(c)) {
            url += static_cast<char>(c);
        } else {
            // Room for "%", two hexadecimal digits and the closing zero.
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            url += escaped;
        }
    }
    return url;
}

char Upper(char c) { return static_cast<char>(platform::AsciiUpperChar(static_cast<unsigned char>(c))); }

// word must be in upper case, since only the text's letters are raised before comparing. A text
// that ends too early is no match, so at may lie at or past its end.
bool StartsWithNoCase(const std::string& text, std::size_t at, const char* word) {
    for (std::size_t i = 0; word[i] != '\0'; ++i)
        if (at + i >= text.size() || Upper(text[at + i]) != word[i]) return false;
    return true;
}

// Rewrites the SRC value of every IMG tag that names a file in the Pictures folder.
std::string WithPictureUrls(const std::string& html, const std::string& picturesFolder) {
    std::string out;
    std::size_t at = 0;
    while (at < html.size()) {
        const std::size_t tag = html.find('<', at);
        // The character after "IMG" must be a blank or the text's end, so a longer tag name is not
        // taken for a picture. Anything else is copied up to and including its "<", and the search
        // goes on one character later.
        if (tag == std::string::npos || !StartsWithNoCase(html, tag + 1, "IMG") ||
            (tag + 4 < html.size() && html[tag + 4] != ' ' && html[tag + 4] != '\t' && html[tag + 4] != '\r' &&
             html[tag + 4] != '\n')) {
            const std::size_t next = tag == std::string::npos ? html.size() : tag + 1;
            out.append(html, at, next - at);
            at = next;
            continue;
        }
        const std::size_t end = html.find('>', tag);
        const std::size_t tagEnd = end == std::string::npos ? html.size() : end;
        std::size_t src = std::string::npos;
        // A blank is required before "SRC", so an attribute whose name merely ends in those
        // letters is passed over. The bound leaves room for the three letters and one more
        // character inside the tag.
        for (std::size_t i = tag + 4; i + 4 <= tagEnd; ++i)
            if (StartsWithNoCase(html, i, "SRC") && (html[i - 1] == ' ' || html[i - 1] == '\t' || html[i - 1] == '\n' ||
                                                     html[i - 1] == '\r')) {
                std::size_t eq = i + 3;
                while (eq < tagEnd && html[eq] == ' ') ++eq;
                if (eq < tagEnd && html[eq] == '=') {
                    src = eq + 1;
                    break;
                }
            }
        if (src == std::string::npos) {
            out.append(html, at, tagEnd - at);
            at = tagEnd;
            continue;
        }
        while (src < tagEnd && html[src] == ' ') ++src;
        std::size_t valueStart = src, valueEnd = src;
        if (src < tagEnd && (html[src] == '"' || html[src] == '\'')) {
            valueStart = src + 1;
            valueEnd = html.find(html[src], valueStart);
            // A closing quote that is missing or lies beyond the tag's end must not pull later
            // text into the value.
            if (valueEnd == std::string::npos || valueEnd > tagEnd) valueEnd = tagEnd;
        } else {
            while (valueEnd < tagEnd && html[valueEnd] != ' ' && html[valueEnd] != '\t') ++valueEnd;
        }
        const std::string name = html.substr(valueStart, valueEnd - valueStart);
        // Copies up to the value, its opening quote included; the closing quote and the rest of
        // the tag follow in later rounds, as at moves to valueEnd. In <IMG SRC="a.jpg"> the value
        // runs from 10 to 15, so the next round begins at the closing quote.
        out.append(html, at, valueStart - at);
        // The folder and the name are joined as they stand, so picturesFolder must end with its
        // separator. Names holding "://" are URLs already. FileUrl escapes quotes and blanks, so
        // its result also fits a value typed without quotes.
        if (!name.empty() && name.find("://") == std::string::npos && platform::FileExists(picturesFolder + name))
            out += FileUrl(picturesFolder + name);
        else
            out += name;
        at = valueEnd;
    }
    return out;
}

}  // namespace

// Colours missing from ColorStyle keep the defaults that TStyleValues starts with; the font name
// and size are taken over unchecked.
TStyleValues StyleValuesOf(const TExtDocColors& colors) {
    TStyleValues values;
    values.FontName = colors.FontName;
    values.FontSize = colors.FontSize;
    platform::TStringList attributes;
    journal::ParseTagAttributes(colors.ColorStyle, attributes);
    ApplyColor(attributes, "BGCOLOR", values.Background);
    ApplyColor(attributes, "TEXT", values.Text);
    ApplyColor(attributes, "LINK", values.Link);
    return values;
}

int ActiveStyleIndex(platform::TIniFile& styles, int styleCount) {
    // Tested before the index is corrected, because 0 would be no valid index in an empty list.
    // With three styles, a stored 3 or -1 gives 0.
    if (styleCount <= 0) return -1;
    const int index = styles.ReadInteger(kActiveStyles, "No", 0);
    return index < 0 || index >= styleCount ? 0 : index;
}

// Section and key names must stay the same as in Write, or a saved option reads back as false.
void TPreviewOptions::Read(platform::TIniFile& ini) {
    ShowSymbols = ini.ReadBool("Preview", "Show symbols", false);
    ShowAnalysis = ini.ReadBool("Preview", "Show analysis", false);
}

void TPreviewOptions::Write(platform::TIniFile& ini) const {
    ini.WriteBool("Preview", "Show symbols", ShowSymbols);
    ini.WriteBool("Preview", "Show analysis", ShowAnalysis);
}

std::string ShownDocument(const std::string& html) {
    if (html.size() <= kLongestShownDocument) return html;
    // The notice is added on top of the limit, so the result is somewhat longer than
    // kLongestShownDocument.
    return std::string("<P><B>") + SDocumentShownInPart + "</B></P><HR>\r\n" + html.substr(0, kLongestShownDocument);
}

std::string WebPageName(const std::string& chosen) {
    if (platform::AnsiLowerCase(chosen).find(".htm") != std::string::npos) return chosen;
    return chosen + ".html";
}

std::string WebPageOf(const std::string& html, const std::string& picturesFolder) {
    // Pictures are linked while the text is still Windows-1252: once an accent in a file name had
    // become a numeric reference, the file would not be found. The URLs put in are ASCII and pass
    // the loop below unchanged.
    const std::string linked = WithPictureUrls(html, picturesFolder);
    std::string out;
    out.reserve(linked.size());
    for (unsigned char c : linked) {
        if (c < 128) {
            out += static_cast<char>(c);
        } else {
            // The number is the Unicode code point, not the byte: the euro sign, byte 0x80,
            // becomes "&#8364;".
            out += "&#" + std::to_string(static_cast<std::uint32_t>(platform::Win1252ToCodePoint(c))) + ";";
        }
    }
    return out;
}

void WriteFileSafely(const std::string& target, const std::string& bytes) {
    // The answer can be ignored: this fill never returns false, as a failed write raises instead.
    ReplaceFileSafely(target, [&](platform::TFileReplacement& file) {
        if (const int error = file.Write(bytes.data(), bytes.size()); error != 0)
            platform::CheckFile(platform::TFileStatus(platform::FileErrorKindFromErrno(error), error, target));
        return true;
    });
}

bool ReplaceFileSafely(const std::string& target, const std::function<bool(platform::TFileReplacement&)>& fill) {
    const std::string path = platform::ToSystemPath(target);
    const auto fail = [&target](int error) {
        platform::CheckFile(platform::TFileStatus(platform::FileErrorKindFromErrno(error), error, target));
    };
    // A file of the user's keeps its permissions; a link at the name is replaced, never followed.
    struct stat existing {};
    // lstat looks at the name itself, so for a link regular is false and the permissions of the
    // file it points to are not taken over.
    const bool regular = ::lstat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode);
    platform::TFileReplacement replacement;
    if (const int error = replacement.Begin(path, 0600); error != 0) fail(error);
    // Leaving before Commit is what keeps the target as it was.
    if (!fill(replacement)) return false;
    // Set before Commit, so the file never stands under the target's name with other permissions,
    // and after fill, since a read-only mode could stop a writer that opens the temporary file by
    // its path. The mask drops the file type bits from st_mode.
    if (regular && ::fchmod(replacement.Descriptor(), existing.st_mode & 07777) != 0) fail(errno);
    if (const int error = replacement.Commit(); error != 0) fail(error);
    return true;
}

}  // namespace mainapp::exporting
