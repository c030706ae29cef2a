#pragma once
// Which links and pictures an entry's text may carry into what the suite shows, saves and sends.
// A text can hold any link a user pasted, or an older or imported text brought; a link that runs
// code in a browser or a mail reader (javascript:, data:, vbscript:, ...) or opens a local file
// there (file:) must not leave the program. The rule is a list of what is kept, never a list of
// what is refused, so a scheme nobody thought of is refused too.
//
// A target is judged as a browser reads it: the value of the attribute with its character
// references decoded (the caller's parser does that), then, as a browser's address parser does,
// blanks and control characters at either end dropped and tabs and line breaks inside removed,
// so "java\tscript:" is "javascript:" and "/\t/host" is "//host".
//
// Strings are bytes of Windows-1252 (as the texts store them) or UTF-8: only ASCII characters decide.

#include <string_view>

namespace journal {

// True when a link may keep Target: it begins with "http:", "https:" or "mailto:" (the letters
// in any case), or, with FilePaths, it is a full path: one "/" and then neither "/" nor "\" nor
// "&" (the form in which Insert Sound links a sound of the user's Pictures folder; "//" would
// name another host). Anything else is no target.
bool IsKeptLinkTarget(std::string_view Target, bool FilePaths);

// True when a picture may keep Source: a web address (http, https), or a name inside the user's
// Pictures folder, the form in which Insert Picture stores one: no scheme (no ":"), and, read as a
// browser resolves a file's address (each "%" with two hexadecimal digits decoded, "/" and "\"
// both separators), not empty, not beginning with a separator, and no ".." between separators, so
// it never climbs out of the folder ("%2e%2e/x.png" and ".%2e/x.png" are "../x.png").
// Source's character references must be decoded as a browser decodes them (a reference beyond
// U+10FFFF or to 0 is U+FFFD, never a NUL that would end the text early).
bool IsKeptPictureSource(std::string_view Source);

}  // namespace journal
