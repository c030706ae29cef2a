#pragma once
// The program's version information, as the build writes it into the program: the file version,
// a comment and the distribution. The About box shows the three.

#include <string>

namespace mainapp {

// Each value "?" when the build gave none.
void ReadVersionInfo(std::string& fileVersion, std::string& comments, std::string& distribution);

}  // namespace mainapp
