#pragma once
// The event signatures the suite's controls share. Events are plain callbacks, assigned by the
// owner; an unassigned event does nothing. Keys are Qt key codes; a key handler that sets the
// key to 0 consumes it.

#include <Qt>

#include <functional>

class QObject;

namespace controls {

enum class TMouseButton { mbLeft, mbRight, mbMiddle };

using TNotifyEvent = std::function<void(QObject* sender)>;
using TMouseEvent = std::function<void(QObject* sender, TMouseButton button, Qt::KeyboardModifiers shift, int x, int y)>;
using TKeyEvent = std::function<void(QObject* sender, int& key, Qt::KeyboardModifiers shift)>;

// The button of a Qt mouse event.
inline TMouseButton MouseButtonOf(Qt::MouseButton button) {
    switch (button) {
    case Qt::RightButton: return TMouseButton::mbRight;
    case Qt::MiddleButton: return TMouseButton::mbMiddle;
    default: return TMouseButton::mbLeft;
    }
}

}  // namespace controls
