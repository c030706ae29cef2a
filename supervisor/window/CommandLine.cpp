/*
 * Splits argument text into tokens at blanks, honouring double quotes, and finds the first token
 * that is not empty.
 */
#include "supervisor/window/CommandLine.h"

#include "platform/core/CodePage.h"

namespace supervisor {

// From text holding "" "New"User x the empty pair is skipped, the token becomes NewUser, and the
// answer points at the blank before x.
const char* GetParamToken(const char* p, std::string& token) {
    token.clear();
    for (;;) {
        while (*p != '\0' && static_cast<unsigned char>(*p) <= ' ') ++p;
        if (p[0] == '"' && p[1] == '"') {
            p += 2;
            continue;
        }
        break;
    }
    while (static_cast<unsigned char>(*p) > ' ') {
        if (*p == '"') {
            ++p;
            while (*p != '\0' && *p != '"') token += *p++;
            if (*p == '"') ++p;
        } else {
            token += *p++;
        }
    }
    return p;
}

std::string GetCommandWord(const std::vector<std::string>& args) {
    for (std::size_t i = 1; i < args.size(); ++i) {
        std::string token;
        // An argument of blanks alone gives an empty token and ends this loop, so the next
        // argument is tried.
        for (const char* p = args[i].c_str(); *p != '\0';) {
            p = GetParamToken(p, token);
            if (!token.empty()) return platform::UpperCase(token);
        }
    }
    return {};
}

}  // namespace supervisor
