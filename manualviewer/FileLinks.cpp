#include "manualviewer/FileLinks.h"

#include <cerrno>
#include <cstring>

#include "journal/shared/html/HTMLTagTools.h"
#include "platform/core/CodePage.h"
#include "platform/core/Exceptions.h"
#include "platform/core/files/FileSystem.h"
#include "platform/core/text/Paths.h"
#include "platform/ui/html/HTMLView.h"

namespace manualviewer {

namespace {

// The folder above Folder (which ends with "/"). A relative folder that runs out of names goes
// on with "../"; the root stays the root.
std::string ParentFolder(const std::string& Folder) {
    if (Folder.empty() || Folder == "./") return "../";
    if (Folder == "/") return Folder;
    const std::string trimmed = Folder.substr(0, Folder.size() - 1);
    const std::string last = platform::ExtractFileName(trimmed);
    if (last == "..") return Folder + "../";
    if (last == ".") return platform::ExtractFilePath(trimmed) + "../";
    return platform::ExtractFilePath(trimmed);
}

// The whole file, or false when it does not exist as a regular file (a device or pipe is never
// opened for waiting or read). A file that exists but cannot be read, or is larger than any page
// (THTMLView::kMaxFileBytes), raises EInOutError naming it.
bool ReadWholeFile(const std::string& FileName, std::string& Text) {
    Text.clear();
    if (!platform::FileExists(FileName)) return false;
    const platform::TFileStatus status = platform::ReadRegularFile(FileName, Text, platform::ui::THTMLView::kMaxFileBytes);
    if (status.Ok()) return true;
    if (status.Errno() == EACCES && status.Kind() == platform::TFileErrorKind::AccessDenied &&
        !platform::FileExists(FileName))
        return false;  // replaced by something that is no file meanwhile
    const std::string reason = status.Errno() == EFBIG ? std::string("the file is too large")
                                                       : platform::Utf8ToWin1252(std::strerror(status.Errno()));
    throw platform::EInOutError("Cannot read the page " + FileName + ": " + reason);
}

}  // namespace

std::string BackslashesToSlashes(const std::string& Text) { return platform::NormalizePathDelimiters(Text); }

std::string RelativeToAbsolute(const std::string& Link, const std::string& BaseFile) {
    if (Link.find(':') != std::string::npos) return Link;
    std::string rest = BackslashesToSlashes(Link);
    std::size_t dots = 0;
    while (dots < rest.size() && rest[dots] == '.') ++dots;
    rest.erase(0, dots);
    if (!rest.empty() && rest.front() == '/') rest.erase(0, 1);
    std::string folder = platform::ExtractFilePath(BackslashesToSlashes(BaseFile));
    for (std::size_t up = 1; up < dots; ++up) folder = ParentFolder(folder);
    return folder + rest;
}

std::string DiskSpelling(const std::string& Path) {
    std::string resolved;
    if (!platform::ResolveFileName(Path, resolved).Ok()) return BackslashesToSlashes(Path);
    return platform::FromSystemPath(resolved);
}

TFileLinks::TFileLinks() { seen_.SetSorted(true); }

void TFileLinks::GetLinks(platform::TStrings& Links, platform::TStrings& Missing) {
    Links.Clear();
    Missing.Clear();
    seen_.Clear();
    std::string text;
    if (!ReadWholeFile(FileName(), text)) return;

    journal::TPTagSearch& finder = TagSearch();
    finder.SetText(text.c_str());
    platform::TStringList parts;
    int pos = 0;
    while (finder.FindNextTag(pos)) {
        pos = finder.FoundPos() + finder.TagSize();
        journal::ParseTagAttributes(finder.GetFoundTag(), parts);
        if (parts.Count() < 2 || platform::AnsiUpperCase(parts.Strings(0)) != "A") continue;
        std::string value;
        if (!journal::FindTagAttribute(parts, "HREF", value)) continue;
        journal::StripQuotes(value);
        // A link into another manual.
        if (value.size() > 2 && value.compare(0, 2, "..") == 0) continue;
        const std::string path = DiskSpelling(RelativeToAbsolute(value, FileName()));
        const std::string key = platform::AnsiUpperCase(path);
        int at = 0;
        if (seen_.Find(key, at)) continue;
        seen_.Add(key);
        // A target counts only as a regular file inside the page's folder: a link in the folder
        // that points elsewhere is no page of this manual.
        if (platform::FileExists(path) && platform::LiesInsideFolder(path, platform::ExtractFilePath(FileName())))
            Links.Add(path);
        else
            Missing.Add(path);
    }
    finder.SetText(nullptr);
}

}  // namespace manualviewer
