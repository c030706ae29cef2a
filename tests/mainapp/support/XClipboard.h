// The clipboard of a private X server, read as another program on that screen would paste it.
#pragma once

#include <string>

namespace mainapptest {

// The text (UTF-8) the owner of DISPLAY's clipboard hands over when asked; "" when nobody owns
// it or no answer comes within TIMEOUTMS.
std::string ClipboardText(const std::string& display, int timeoutMs = 5000);
// The clipboard's text once it holds PART, asked again until TIMEOUTMS have passed (a copy takes
// a moment to reach the clipboard); the last text read when it never did.
std::string ClipboardTextHolding(const std::string& display, const std::string& part, int timeoutMs = 20000);

}  // namespace mainapptest
