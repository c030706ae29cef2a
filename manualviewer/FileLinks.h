#pragma once
// TFileLinks collects the link targets of one manual page: every A tag with an HREF, taken
// relative to the page's folder, each target once, in the order of its first link, split into
// the targets that exist as regular files and those that do not.
//
// Paths use "/" ("\" in a link counts as "/"). A target that exists gets its on-disk spelling,
// found ignoring letter case, so "x.html", "./x.html" and "X.HTML" name one file; two links are
// the same target when their paths agree in capitals (the fixed Windows-1252 table). Links that
// leave the manual ("../..."), anchors, web and mail addresses never name an existing file.

#include <string>

#include "journal/shared/html/ShellHTMLModify.h"
#include "platform/core/text/StringList.h"

namespace manualviewer {

// The full path of Link taken relative to the folder of BaseFile. A link holding ":" anywhere (a
// drive or the scheme of a web or mail address) is returned unchanged. Otherwise the leading dots
// are counted and removed ("./" keeps the folder, ".." goes up one, "..." two), one leading "/"
// after them is dropped, and the rest, an anchor or query part included, follows the base folder.
std::string RelativeToAbsolute(const std::string& Link, const std::string& BaseFile);

// Text with every "\" turned into "/", the one separator of the suite's paths.
std::string BackslashesToSlashes(const std::string& Text);

// The on-disk spelling of Path when it names an existing file or folder (looked up ignoring
// letter case), else Path with "/" separators as given.
std::string DiskSpelling(const std::string& Path);

class TFileLinks : public journal::TShellHTMLModify {
public:
    TFileLinks();

    // Clears Links, Missing and Seen; when FileName names an existing file, reads it whole and
    // fills Links with the targets that are regular files and Missing with the others, each once,
    // in the order of its first link. A file that exists but cannot be read raises
    // platform::EInOutError.
    void GetLinks(platform::TStrings& Links, platform::TStrings& Missing);

    // The capitals of every target met in the page last scanned, sorted.
    const platform::TStringList& Seen() const { return seen_; }

private:
    platform::TStringList seen_;
};

}  // namespace manualviewer
