/*
 * Passes questions and busy-cursor changes to hooks a program may install, testing each first
 * because calling an empty std::function throws.
 */
#include "journal/shared/UiHooks.h"

#include "platform/core/text/SysUtils.h"

namespace journal {

// Built on first use, so it is ready even for callers that run during static initialisation.
TUiHooks& UiHooks() {
    static TUiHooks hooks;
    return hooks;
}

bool AskYesNo(const std::string& text) { return UiHooks().AskYesNo && UiHooks().AskYesNo(text); }

bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value) {
    return UiHooks().InputQuery && UiHooks().InputQuery(caption, prompt, value);
}

std::string AskName(const std::string& caption, const std::string& prompt, const std::string& preset) {
    std::string value = preset;
    if (!InputQuery(caption, prompt, value)) return {};
    return platform::Trim(value);
}

TBusyCursor::TBusyCursor() {
    if (UiHooks().SetBusyCursor) UiHooks().SetBusyCursor(true);
}

// Runs on early returns too, such as after a failed listing in ListUserFolders.
TBusyCursor::~TBusyCursor() {
    if (UiHooks().SetBusyCursor) UiHooks().SetBusyCursor(false);
}

}  // namespace journal
