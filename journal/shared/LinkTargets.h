#pragma once
// Which links an entry's text may carry into what the suite shows, saves and sends. A text can
// hold any link a user pasted, or an older or imported text brought; a link that runs code in a
// browser or a mail reader (javascript:, data:, vbscript:, ...) or opens a local file there
// (file:) must not leave the program. The rule is a list of what is kept, never a list of what
// is refused, so a scheme nobody thought of is refused too.
//
// Strings are Windows-1252 bytes as the texts store them.

#include <string>
#include <string_view>

namespace journal {

// True when a link may keep Target: it begins with "http:", "https:" or "mailto:" (the letters
// in any case, nothing in front of them), or, with FilePaths, it is a full path: one "/" and then
// neither "/" nor "\" nor "&" (the form in which Insert Sound links a sound of the user's
// Pictures folder; "//" would name another host). Anything else is no target.
bool IsKeptLinkTarget(std::string_view Target, bool FilePaths);

// Html with each link tag ("<A" and a blank or ">", any letter case) written anew: <A HREF="t">
// when its HREF value t is kept (IsKeptLinkTarget, on the value as it stands in the text), else
// <A>. A link's other attributes are dropped; everything outside link tags is copied unchanged.
std::string KeepLinkTargets(std::string_view Html, bool FilePaths);

}  // namespace journal
