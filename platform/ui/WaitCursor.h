#pragma once
// TWaitCursor: the hourglass over every window of the program for as long as it lives, while
// a step keeps the user waiting (a jump through a long list, a preview being built).
//
// Guards nest: the hourglass goes when the outermost one goes, on every way out of its scope.

#include <QCursor>
#include <QGuiApplication>

namespace platform::ui {

class TWaitCursor {
public:
    TWaitCursor() { QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
    ~TWaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;
};

}  // namespace platform::ui
