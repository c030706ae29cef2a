#pragma once
// How the HTML view reads the links of a page: their scheme, their anchor part, and the file a
// link names relative to the page shown. Plain text work on Windows-1252 paths with "/"
// separators; nothing here needs a window.

#include <string>

namespace platform::ui {

// The scheme of a link in lower case ("http", "https", "mailto", "file", ...), or "" when the
// link is a path: no ":" before the first "/", "#" or "?".
std::string LinkScheme(const std::string& Link);

// Splits Link at its first "#" into the part before it and the anchor name after it (empty when
// there is no "#").
void SplitLinkAnchor(const std::string& Link, std::string& Path, std::string& Anchor);

// The full file name of FileName (taken from the current folder when relative, "\" read as "/",
// "." and ".." resolved) with the on-disk spelling where the file exists, found ignoring letter
// case. Unlike a link, the name has no anchor or query part: "#" and "?" belong to it.
std::string ExpandPageFile(const std::string& FileName);

// The full file name that a path link names: Link without its anchor and query, "\" read as
// "/", taken relative to the folder of PageFile (itself made absolute from the current folder),
// "." and ".." resolved, and with the on-disk spelling where the file exists, found ignoring
// letter case. A link that is only an anchor names PageFile itself.
std::string ExpandLink(const std::string& Link, const std::string& PageFile);

}  // namespace platform::ui
