#pragma once
// The application object of every program of the suite.
//
// An exception that escapes an event handler or a slot is shown in the standard message dialog
// and the program goes on, as the suite's users expect: a failed command reports its error and
// leaves the window working. The same presenter serves the process-wide application exception
// hook of platform/core, so code without Qt reports through it too.

#include <QApplication>

#include <exception>
#include <functional>
#include <type_traits>
#include <utility>

#include "platform/core/Exceptions.h"

namespace platform::ui {

class TApplication : public QApplication {
public:
    TApplication(int& argc, char** argv);
    ~TApplication() override;

    bool notify(QObject* receiver, QEvent* event) override;

    // Shows an exception in the standard message dialog (EAbort shows nothing).
    static void ShowException(const std::exception& e);
    // Test hook: replaces how exceptions are shown; an empty one restores the message dialog.
    static void SetExceptionPresenter(std::function<void(const std::exception&)> presenter);

    // Runs task on the user-interface thread when its event loop next turns; callable from any
    // thread (a program's exit handler, Process.h). A task still waiting when the application
    // object goes is dropped, and so is one posted afterwards. What the task throws is shown.
    static void PostToUiThread(std::function<void()> task);
};

// Wraps a slot or callback so that an exception it raises goes to the application's handler
// instead of unwinding through Qt. A callable that takes no arguments ignores the signal's.
template <class F>
auto Guarded(F f) {
    return [f = std::move(f)](auto&&... args) {
        try {
            if constexpr (std::is_invocable_v<const F&, decltype(args)...>)
                f(std::forward<decltype(args)>(args)...);
            else
                f();
        } catch (...) {
            platform::HandleCurrentException();
        }
    };
}

}  // namespace platform::ui
