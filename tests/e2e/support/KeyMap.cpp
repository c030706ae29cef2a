/*
 * Scans the display's keyboard map for keycodes without symbols and writes letter pairs onto them,
 * over a connection of its own.
 */
#include "tests/e2e/support/KeyMap.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <utility>
#include <vector>

namespace e2etest {

bool MapExtraLetters(const std::string& display) {
    // Each letter with its capital, as a key of the keyboard carries both.
    const std::vector<std::pair<KeySym, KeySym>> letters = {{XK_eacute, XK_Eacute}};
    Display* screen = XOpenDisplay(display.c_str());
    if (screen == nullptr) return false;
    int first = 0, last = 0;
    XDisplayKeycodes(screen, &first, &last);
    int perKey = 0;
    KeySym* map = XGetKeyboardMapping(screen, static_cast<KeyCode>(first), last - first + 1, &perKey);
    std::size_t placed = 0;
    for (int code = last; code >= first && placed < letters.size(); --code) {
        // The map is one flat array, perKey symbols per keycode: with perKey 7, code first + 2
        // starts at index 14.
        const KeySym* symbols = map + static_cast<std::ptrdiff_t>(code - first) * perKey;
        bool unused = true;
        for (int i = 0; i < perKey; ++i) unused = unused && symbols[i] == NoSymbol;
        if (!unused) continue;
        KeySym pair[2] = {letters[placed].first, letters[placed].second};
        // The unshifted symbol comes first, then the shifted one.
        XChangeKeyboardMapping(screen, code, 2, pair, 1);
        ++placed;
    }
    XFree(map);
    // Waits until the server has handled the buffered changes, so the caller can type at once.
    XSync(screen, False);
    XCloseDisplay(screen);
    return placed == letters.size();
}

}  // namespace e2etest
