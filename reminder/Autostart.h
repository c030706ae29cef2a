#pragma once
// Starting the reminder at login: an XDG autostart entry "<name>.desktop" in the user's
// "$XDG_CONFIG_HOME/autostart" folder (~/.config/autostart without it).
//
// An entry counts as present when its file name matches NAME.desktop without regard to case and
// it does not carry Hidden=true (a desktop's way of switching an entry off). Operations on a
// folder that cannot be used answer false or do nothing, without a message.

#include <string>
#include <vector>

namespace reminder {

std::string AutostartFolder();

bool IsInRunKey(const std::string& name);
// Writes the entry atomically, with Exec= quoted by the desktop-entry rules.
void AddToRunKey(const std::string& name, const std::string& programPath);
void RemoveFromRunKey(const std::string& name);

// The Exec= value that runs PROGRAM (quoting, escaping and "%%" as the rules ask), and its
// reverse, for tests and for reading an entry back.
std::string QuoteExecArgument(const std::string& program);
std::vector<std::string> SplitExecLine(const std::string& exec);

}  // namespace reminder
