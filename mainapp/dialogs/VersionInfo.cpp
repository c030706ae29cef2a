/*
 * Hands out three texts fixed at compile time, so a changed value shows only after this code is
 * compiled again.
 */
#include "mainapp/dialogs/VersionInfo.h"

// The build defines the three values (CMakeLists.txt, the Dravona program).
#ifndef DRAVONA_FILE_VERSION
#define DRAVONA_FILE_VERSION ""
#endif
#ifndef DRAVONA_COMMENTS
#define DRAVONA_COMMENTS ""
#endif
#ifndef DRAVONA_DISTRIBUTION
#define DRAVONA_DISTRIBUTION ""
#endif

namespace mainapp {

namespace {

// Looks only at the first character, so value must not be null; a text such as "1.2" comes back
// unchanged.
std::string OrQuestionMark(const char* value) { return *value != '\0' ? std::string(value) : std::string("?"); }

}  // namespace

void ReadVersionInfo(std::string& fileVersion, std::string& comments, std::string& distribution) {
    fileVersion = OrQuestionMark(DRAVONA_FILE_VERSION);
    comments = OrQuestionMark(DRAVONA_COMMENTS);
    distribution = OrQuestionMark(DRAVONA_DISTRIBUTION);
}

}  // namespace mainapp
