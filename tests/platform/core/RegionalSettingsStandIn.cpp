// Until the regional settings are read from ICU, these weak definitions give the string tests
// the default settings and let them swap separators. The library's own definitions replace them.

#include "platform/core/RegionalSettings.h"

namespace platform {
namespace {

TFormatSettings& StandInSettings() {
    static TFormatSettings settings;
    return settings;
}

}  // namespace

__attribute__((weak)) const TFormatSettings& FormatSettings() { return StandInSettings(); }

__attribute__((weak)) void SetFormatSettings(const TFormatSettings& settings) {
    StandInSettings() = settings;
}

__attribute__((weak)) TFormatSettingsScope::TFormatSettingsScope(const TFormatSettings& settings)
    : saved_(FormatSettings()) {
    SetFormatSettings(settings);
}

__attribute__((weak)) TFormatSettingsScope::~TFormatSettingsScope() { SetFormatSettings(saved_); }

}  // namespace platform
