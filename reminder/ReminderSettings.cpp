/*
 * Moves the reminder's choices between memory and its ini file, opening the file by name on each
 * call, so no settings are kept here between calls.
 */
#include "reminder/ReminderSettings.h"

#include "platform/core/settings/IniFile.h"

namespace reminder {

TTimerSettings ReadTimerSettings(const std::string& iniFile) {
    platform::TIniFile ini(iniFile);
    TTimerSettings s;
    // With no keys stored, the result is a drawn interval with bounds 5 and 20. Minutes are passed
    // on as stored; the schedule clamps them.
    s.FixedChosen = ini.ReadBool("Timer", "Random", false);
    s.FixedInterval = ini.ReadInteger("Timer", "Fixed Interval", 5);
    s.MinimumInterval = ini.ReadInteger("Timer", "Minimum Interval", 5);
    s.MaximumInterval = ini.ReadInteger("Timer", "Maximum Interval", 20);
    return s;
}

void WriteTimerSettings(const std::string& iniFile, const TTimerSettings& settings) {
    platform::TIniFile ini(iniFile);
    ini.WriteBool("Timer", "Random", settings.FixedChosen);
    ini.WriteInteger("Timer", "Fixed Interval", settings.FixedInterval);
    ini.WriteInteger("Timer", "Minimum Interval", settings.MinimumInterval);
    ini.WriteInteger("Timer", "Maximum Interval", settings.MaximumInterval);
}

int ReadAnchorsUsed(const std::string& iniFile) {
    platform::TIniFile ini(iniFile);
    const int used = ini.ReadInteger("Anchors", "Used", 0);
    if (used >= 0 && used <= 2) return used;
    ini.WriteInteger("Anchors", "Used", 0);
    return 0;
}

// The value is written as given. One outside 0..2 lasts only until the next ReadAnchorsUsed, which
// resets it.
void WriteAnchorsUsed(const std::string& iniFile, int used) {
    platform::TIniFile ini(iniFile);
    ini.WriteInteger("Anchors", "Used", used);
}

}  // namespace reminder
