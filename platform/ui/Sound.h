#pragma once
// Plays a wave file without waiting for it. Where there is no audio device, or the file is
// missing or unreadable, nothing is heard and nothing is reported.

#include <string>

namespace platform::ui {

void PlaySoundFile(const std::string& path);

}  // namespace platform::ui
