#pragma once
// What the headless journal code asks of the user interface: the busy cursor and simple message
// boxes. A program installs real ones; without them the calls do nothing (tests record them).

#include <functional>
#include <string>

namespace journal {

struct TUiHooks {
    std::function<void(bool busy)> SetBusyCursor;                       // hourglass on or off
    std::function<void(const std::string& text, bool isError)> ShowMessage;  // OK button only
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
