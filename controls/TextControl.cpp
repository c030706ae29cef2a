/*
 * Translates mouse presses and navigation keys into the virtual operations and passes what they
 * raise to platform::HandleCurrentException. The event override claims the navigation keys at the
 * shortcut stage, so that they arrive as ordinary key presses for keyPressEvent to dispatch. A
 * gain or loss of focus repaints the viewport, since a descendant may draw its rows differently
 * with the focus.
 */
#include "controls/TextControl.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include "platform/core/Exceptions.h"

namespace controls {

TTextControl::TTextControl(QWidget* parent) : QAbstractScrollArea(parent) {
    setFocusPolicy(Qt::StrongFocus);
    resize(100, 200);
}

bool TTextControl::TakeFocus() {
    setFocus(Qt::MouseFocusReason);
    return true;
}

void TTextControl::MouseSelect(int, int) {}
void TTextControl::MouseCtrlSelect(int, int) {}
void TTextControl::MouseShiftSelect(int, int) {}
void TTextControl::ToggleSelect() {}
void TTextControl::KeyMove(int) {}
void TTextControl::KeyCtrlMove(int) {}
void TTextControl::KeyShiftMove(int) {}
void TTextControl::KeyHomeEnd(int) {}
void TTextControl::KeyPage(int) {}

void TTextControl::mousePressEvent(QMouseEvent* event) {
    try {
        TakeFocus();
        const QPoint at = event->position().toPoint();
        const Qt::KeyboardModifiers mods = event->modifiers();
        // Ctrl is tested first, so a click with Ctrl and Shift held counts as a Ctrl+click.
        if (mods & Qt::ControlModifier) MouseCtrlSelect(at.x(), at.y());
        else if (mods & Qt::ShiftModifier) MouseShiftSelect(at.x(), at.y());
        else MouseSelect(at.x(), at.y());
    } catch (...) {
        platform::HandleCurrentException();
    }
    // Accepted even after an exception, so the press does not go on to the parent widget.
    event->accept();
}

void TTextControl::keyPressEvent(QKeyEvent* event) {
    try {
        int key = event->key();
        const Qt::KeyboardModifiers mods = event->modifiers();
        // The switch uses the key as the handler left it, so a handler can also put another
        // navigation key in its place.
        if (OnKeyDown) OnKeyDown(this, key, mods);
        switch (key) {
        // Leaves the switch and reaches accept below: a stopped key is swallowed, not passed to
        // the parent.
        case 0: break;
        case Qt::Key_Space:
            if (mods & Qt::ControlModifier) ToggleSelect();
            else QAbstractScrollArea::keyPressEvent(event);
            break;
        case Qt::Key_PageUp:
        case Qt::Key_PageDown: KeyPage(key); break;
        case Qt::Key_Home:
        case Qt::Key_End: KeyHomeEnd(key); break;
        case Qt::Key_Left:
        case Qt::Key_Up:
        case Qt::Key_Right:
        case Qt::Key_Down:
            if (mods & Qt::ControlModifier) KeyCtrlMove(key);
            else if (mods & Qt::ShiftModifier) KeyShiftMove(key);
            else KeyMove(key);
            break;
        // Returns before accept, so keys without a meaning here, such as Escape, can still reach
        // the parent or dialog.
        default: event->ignore(); return;
        }
    } catch (...) {
        platform::HandleCurrentException();
    }
    event->accept();
}

void TTextControl::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    viewport()->update();
}

void TTextControl::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

bool TTextControl::event(QEvent* event) {
    // Qt sends this event before it looks for a matching shortcut. Accepting it makes the key come
    // back as a key press instead of firing the shortcut.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Home:
        case Qt::Key_End:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown: event->accept(); return true;
        default: break;
        }
    }
    return QAbstractScrollArea::event(event);
}

}  // namespace controls
