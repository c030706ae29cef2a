#pragma once
// The check the settings-stream fuzz target and its replay test run on one input: reading any
// bytes either gives settings or raises EDictionary 30488 "Invalid property", never anything
// else; settings read back are written and read again to the same settings.

#include <cstddef>
#include <cstdint>
#include <string>

#include "search/words/WordIndexErrors.h"
#include "search/words/WordsTable.h"

namespace search::fuzz {

inline std::string CheckPropertiesInput(const std::uint8_t* data, std::size_t size) {
    TDictionarySettings settings;
    try {
        settings = ReadSettingsStream(data, size);
    } catch (const EDictionary& e) {
        if (e.ErrorCode() != wiInvalidProperty) return "unexpected code " + std::to_string(e.ErrorCode());
        return {};
    } catch (...) {
        return "an exception other than EDictionary";
    }
    const std::vector<std::uint8_t> again = WriteSettingsStream(settings);
    try {
        if (!(ReadSettingsStream(again.data(), again.size()) == settings)) return "settings changed on the way back";
    } catch (...) {
        return "written settings do not read back";
    }
    return {};
}

}  // namespace search::fuzz
