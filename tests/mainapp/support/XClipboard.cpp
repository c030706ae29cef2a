/*
 * Reads the clipboard over Xlib as an ordinary client. Each read opens its own connection and an
 * unmapped window, asks for the selection as UTF-8 in a property of that window, and waits for the
 * SelectionNotify that answers. The polling variant repeats such reads until the wanted part turns
 * up, so no state is kept between calls.
 */
#include "tests/mainapp/support/XClipboard.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <chrono>
#include <climits>

#include "tests/support/ChildProcess.h"

namespace mainapptest {

std::string ClipboardText(const std::string& display, int timeoutMs) {
    Display* screen = XOpenDisplay(display.c_str());
    if (screen == nullptr) return {};
    const Window window = XCreateSimpleWindow(screen, DefaultRootWindow(screen), 0, 0, 1, 1, 0, 0, 0);
    const Atom clipboard = XInternAtom(screen, "CLIPBOARD", False);
    const Atom utf8 = XInternAtom(screen, "UTF8_STRING", False);
    const Atom into = XInternAtom(screen, "DRAVONA_TEST_PASTE", False);
    XConvertSelection(screen, clipboard, utf8, into, window, CurrentTime);
    XFlush(screen);
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        XEvent event;
        if (XCheckTypedWindowEvent(screen, window, SelectionNotify, &event)) {
            // None means there is no owner or it refused the conversion; the text stays empty.
            if (event.xselection.property != None) {
                Atom type = None;
                int format = 0;
                unsigned long count = 0, after = 0;
                unsigned char* data = nullptr;
                if (XGetWindowProperty(screen, window, into, 0, LONG_MAX / 4, True, AnyPropertyType, &type, &format,
                                       &count, &after, &data) == Success &&
                    data != nullptr) {
                    // Only with format 8 is count a number of bytes.
                    if (format == 8) text.assign(reinterpret_cast<const char*>(data), count);
                    XFree(data);
                }
            }
            break;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) break;
        // Xlib's queue is checked before sleeping, because events it has already read would not
        // wake poll.
        pollfd connection{ConnectionNumber(screen), POLLIN, 0};
        ::poll(&connection, 1, static_cast<int>(left));
    }
    XDestroyWindow(screen, window);
    XCloseDisplay(screen);
    return text;
}

std::string ClipboardTextHolding(const std::string& display, const std::string& part, int timeoutMs) {
    std::string text;
    testsupport::WaitUntil(
        [&] {
            // The short limit lets an unanswered request be repeated within timeoutMs.
            text = ClipboardText(display, 200);
            return text.find(part) != std::string::npos;
        },
        timeoutMs);
    return text;
}

}  // namespace mainapptest
