#pragma once
// A mail address as the user types it, in one of the three usual forms:
//   Name <address>        the address between "<" and ">", the name the rest
//   address (Name)        the address before "(", the name inside the parentheses
//   address               the whole text, no name
// Blanks around either part, and double quotes around a name, are dropped. Nothing is validated:
// the server judges the address. Text is Windows-1252.

#include <string>
#include <string_view>

namespace mainapp::mail {

struct TMailAddress {
    std::string Name;
    std::string Address;
};

TMailAddress ParseMailAddress(std::string_view text);

}  // namespace mainapp::mail
