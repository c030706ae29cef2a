// The clipboard of a private X server, read as another program on that screen would paste it.
#pragma once

#include <string>

namespace mainapptest {

// The text (UTF-8) the owner of DISPLAY's clipboard hands over when asked; "" when nobody owns
// it or no answer comes within TIMEOUTMS.
std::string ClipboardText(const std::string& display, int timeoutMs = 5000);

}  // namespace mainapptest
