#pragma once
// What the headless journal code asks of the user interface: the busy cursor, simple message
// boxes and a turn of the event loop during long jobs. A program installs real ones; without them
// the calls do nothing (tests record them).

#include <functional>
#include <string>

namespace journal {

struct TUiHooks {
    std::function<void(bool busy)> SetBusyCursor;                       // hourglass on or off
    std::function<void(const std::string& text, bool isError)> ShowMessage;  // OK button only
    // Handles the pending events once, so a long job keeps the windows painted; with userInput
    // false, mouse and key input waits (no command can start inside the job). Never empty: a
    // no-op until a program installs its own.
    std::function<void(bool userInput)> ProcessMessages = [](bool) {};
};

TUiHooks& UiHooks();

// Shows the hourglass for its lifetime.
class TBusyCursor {
public:
    TBusyCursor();
    ~TBusyCursor();
    TBusyCursor(const TBusyCursor&) = delete;
    TBusyCursor& operator=(const TBusyCursor&) = delete;
};

}  // namespace journal
