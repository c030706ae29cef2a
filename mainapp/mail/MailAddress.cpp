/*
 * Splits a typed mail address into address and name, looking for "<" first and for "(" only when
 * there is none. Both parts are trimmed on the way out.
 */
#include "mainapp/mail/MailAddress.h"

namespace mainapp::mail {
namespace {

// The casts matter: where char is signed, accented letters are negative and would be trimmed as
// blanks.
std::string_view Trimmed(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
    return s;
}

std::string NameOf(std::string_view s) {
    s = Trimmed(s);
    // Two characters are needed, so that a lone quote is not taken for both the opening and the
    // closing one.
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"') s = Trimmed(s.substr(1, s.size() - 2));
    return std::string(s);
}

}  // namespace

TMailAddress ParseMailAddress(std::string_view text) {
    TMailAddress result;
    if (const auto open = text.find('<'); open != std::string_view::npos) {
        const auto close = text.find('>', open + 1);
        // Without a ">" the address runs to the text's end.
        const std::string_view inside =
            text.substr(open + 1, close == std::string_view::npos ? std::string_view::npos : close - open - 1);
        result.Address = std::string(Trimmed(inside));
        std::string rest(text.substr(0, open));
        // A name may also follow the address: "<address> Name" gives "Name".
        if (close != std::string_view::npos) rest += text.substr(close + 1);
        result.Name = NameOf(rest);
    } else if (const auto paren = text.find('('); paren != std::string_view::npos) {
        const auto close = text.find(')', paren + 1);
        result.Address = std::string(Trimmed(text.substr(0, paren)));
        result.Name = NameOf(
            text.substr(paren + 1, close == std::string_view::npos ? std::string_view::npos : close - paren - 1));
    } else {
        result.Address = std::string(Trimmed(text));
    }
    return result;
}

}  // namespace mainapp::mail
