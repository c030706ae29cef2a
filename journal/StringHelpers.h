#pragma once
// String helpers the journal's modules and the main program's commands share: a comma list, the
// text after a colon, blank lines trimmed, a path's last folder and a digits-only test.

#include <string>

#include "platform/core/text/StringList.h"

namespace journal {

void SplitCommaList(const std::string& text, platform::TStrings& list);
void StripToColon(std::string& s);
void TrimBlankLines(std::string& s);
// The name of the last folder of Path: "/a/b/x.txt" and "/a/b/" give "b"; no folder part gives "".
std::string LastFolderName(const std::string& path);
bool IsDigitsOnly(const std::string& s);

}  // namespace journal
