/*
 * Fills message templates in one left-to-right pass and raises the result as EDatabaseError.
 */
#include "platform/db/base/DatabaseError.h"

namespace platform {

std::string FormatDatabaseMessage(const std::string& message, std::initializer_list<std::string> args) {
    std::string out;
    out.reserve(message.size() + 32);
    auto next = args.begin();
    for (std::size_t i = 0; i < message.size(); ++i) {
        const char c = message[i];
        if (c == '%' && i + 1 < message.size()) {
            const char k = message[i + 1];
            if (k == '%') {
                out += '%';
                ++i;
                continue;
            }
            // An inserted argument is not scanned again: "%s" filled with "50%d" gives "50%d".
            // Arguments beyond the last conversion are ignored, and a "%" before any other letter
            // is copied as it stands.
            if ((k == 's' || k == 'd') && next != args.end()) {
                out += *next++;
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

void DatabaseError(const std::string& message) { throw EDatabaseError(message); }

void DatabaseErrorFmt(const std::string& message, std::initializer_list<std::string> args) {
    throw EDatabaseError(FormatDatabaseMessage(message, args));
}

}  // namespace platform
