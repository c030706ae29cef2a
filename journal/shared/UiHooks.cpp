#include "journal/shared/UiHooks.h"

namespace journal {

TUiHooks& UiHooks() {
    static TUiHooks hooks;
    return hooks;
}

TBusyCursor::TBusyCursor() {
    if (UiHooks().SetBusyCursor) UiHooks().SetBusyCursor(true);
}

TBusyCursor::~TBusyCursor() {
    if (UiHooks().SetBusyCursor) UiHooks().SetBusyCursor(false);
}

}  // namespace journal
