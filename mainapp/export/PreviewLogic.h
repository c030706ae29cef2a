#pragma once
// A family, not one class: the export preview's plain decisions and the small records they
// pass, kept together as the one part of the preview that runs without widgets.
//
// What the export preview decides, without widgets: the viewer values of a style, the index of
// the style to select, the [Preview] options, the names and bytes of the saved files, and the
// safe write of a file.
//
// A saved web page is plain ASCII: characters above 127 become numeric references, so any
// browser shows the accents whatever charset it falls back to, and each picture found in the
// user's Pictures folder is named by its absolute file:// URL, so the page shows it from
// anywhere. The buffer itself (preview, print, mail, flat text) is never changed by this.

#include <cstddef>
#include <functional>
#include <string>

#include "platform/core/Color.h"

namespace platform {
class TFileReplacement;
class TIniFile;
}

namespace mainapp::exporting {

struct TExtDocColors;

// The viewer's defaults for a style: font, size and the three colours it applies.
struct TStyleValues {
    std::string FontName;
    int FontSize = 10;
    platform::TColor Background = platform::RGBColor(255, 255, 255);
    platform::TColor Text = platform::RGBColor(0, 0, 0);
    platform::TColor Link = platform::RGBColor(0, 0, 255);
};

// The values of colors: BGCOLOR, TEXT and LINK of ColorStyle (names in any letter case), white,
// black and blue where absent or of the wrong length. A value of the right length with a
// non-hexadecimal digit raises platform::EConvertError.
TStyleValues StyleValuesOf(const TExtDocColors& colors);

// [Active styles] "No" of the styles file, the first style when out of range; -1 with no styles.
int ActiveStyleIndex(platform::TIniFile& styles, int styleCount);

// The preview's two options in [Preview] of the user's Dravona.ini (both default false).
struct TPreviewOptions {
    bool ShowSymbols = false;
    bool ShowAnalysis = false;
    void Read(platform::TIniFile& ini);
    void Write(platform::TIniFile& ini) const;
};

// The most of a document the preview's viewer is given to show and print: a viewer takes about a
// second and up to some hundred megabytes a megabyte of HTML.
inline constexpr std::size_t kLongestShownDocument = 500000;

// What the preview shows of the export HTML: html itself up to kLongestShownDocument bytes; a
// longer one cut to its first kLongestShownDocument bytes, after SDocumentShownInPart and a rule.
// Saving, flat text and mail always take the whole document.
inline constexpr const char* SDocumentShownInPart =
    "This document is too long for the preview: it shows the first 500,000 characters. "
    "Save the document as a web page or as flat text, or mail it, to have all of it.";
std::string ShownDocument(const std::string& html);

// The name Save As writes: ".html" appended unless the lower-cased name holds ".htm".
std::string WebPageName(const std::string& chosen);

// The export HTML as a saved web page (see above). html is Windows-1252 and holds no zero byte.
std::string WebPageOf(const std::string& html, const std::string& picturesFolder);

// Puts bytes in place of target in one step (platform/core/files/FileReplacement.h): a new temporary file
// in the target's folder, created exclusively under a name of its own and never through a link,
// renamed over the target. No other file is touched, a failed write keeps the old file, an
// existing file keeps its permissions (a new one is the user's alone), and a link at the target's
// name is replaced by the file, not written through. Raises platform's file errors with the
// target's name.
void WriteFileSafely(const std::string& target, const std::string& bytes);

// Puts a new file in place of target in one step as WriteFileSafely does, its contents written by
// fill into the temporary file, through its descriptor or by its path (for a writer that opens a
// file by name, such as a printer). fill returns false when it could not write the contents and
// has said so itself: the target then stays as it was. Returns fill's answer; raises platform's
// file errors with the target's name.
bool ReplaceFileSafely(const std::string& target, const std::function<bool(platform::TFileReplacement&)>& fill);

}  // namespace mainapp::exporting
