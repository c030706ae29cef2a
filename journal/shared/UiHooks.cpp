#include "journal/shared/UiHooks.h"

namespace journal {

TUiHooks& UiHooks() {
    static TUiHooks hooks;
    return hooks;
}

bool AskYesNo(const std::string& text) { return UiHooks().AskYesNo && UiHooks().AskYesNo(text); }

bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value) {
    return UiHooks().InputQuery && UiHooks().InputQuery(caption, prompt, value);
}

TBusyCursor::TBusyCursor() {
    if (UiHooks().SetBusyCursor) UiHooks().SetBusyCursor(true);
}

TBusyCursor::~TBusyCursor() {
    if (UiHooks().SetBusyCursor) UiHooks().SetBusyCursor(false);
}

}  // namespace journal
