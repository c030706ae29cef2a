/*
 * Takes links apart and turns them into full file paths. ExpandLink removes the anchor and the
 * query and places a relative path in the page's folder, and ExpandPageFile makes the result
 * absolute and resolves it.
 */
#include "platform/ui/html/HTMLLinks.h"

#include "platform/core/CodePage.h"
#include "platform/core/files/FileSystem.h"
#include "platform/core/text/Paths.h"

namespace platform::ui {

std::string LinkScheme(const std::string& Link) {
    const std::size_t colon = Link.find(':');
    if (colon == std::string::npos || colon == 0) return {};
    const std::size_t stop = Link.find_first_of("/\\#?");
    if (stop != std::string::npos && stop < colon) return {};
    return platform::AnsiLowerCase(Link.substr(0, colon));
}

void SplitLinkAnchor(const std::string& Link, std::string& Path, std::string& Anchor) {
    const std::size_t hash = Link.find('#');
    // Link is read again after Path is written, so the two must be different strings.
    Path = Link.substr(0, hash);
    Anchor = hash == std::string::npos ? std::string() : Link.substr(hash + 1);
}

std::string ExpandPageFile(const std::string& FileName) {
    const std::string full = platform::ExpandFileName(platform::NormalizePathDelimiters(FileName));
    std::string resolved;
    if (!platform::ResolveFileName(full, resolved).Ok()) return full;
    return platform::FromSystemPath(resolved);
}

std::string ExpandLink(const std::string& Link, const std::string& PageFile) {
    std::string path, anchor;
    SplitLinkAnchor(platform::NormalizePathDelimiters(Link), path, anchor);
    path = path.substr(0, path.find('?'));
    // A link such as "#top" has no path left and means the page itself.
    if (path.empty()) return ExpandPageFile(PageFile);
    if (path.front() == '/') return ExpandPageFile(path);
    const std::string page = platform::ExpandFileName(platform::NormalizePathDelimiters(PageFile));
    return ExpandPageFile(platform::ExtractFilePath(page) + path);
}

}  // namespace platform::ui
