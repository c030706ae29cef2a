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
    // Asks Text with the buttons Yes and No; true for Yes. Without a presenter the answer is No,
    // so nothing is changed unasked.
    std::function<bool(const std::string& text)> AskYesNo;
    // Asks for one line of text under Caption with Prompt, starting from Value; true (Value
    // changed) when confirmed, false when cancelled or without a presenter.
    std::function<bool(const std::string& caption, const std::string& prompt, std::string& value)> InputQuery;
};

// The hooks' questions with their safe answers when no presenter is installed.
bool AskYesNo(const std::string& text);
bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value);
// Asks for a name under caption with prompt, starting from preset: the answer trimmed, or ""
// when cancelled or without a presenter.
std::string AskName(const std::string& caption, const std::string& prompt, const std::string& preset);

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
