#pragma once
// TTextControl: the base of the suite's keyboard-and-mouse list controls. It turns mouse presses
// and navigation keys into ten virtual operations (all empty here), so a descendant only says
// what a click, a Ctrl+click, an arrow, Home/End or a page key means to it.
//
// Dispatch. A mouse press (any button) first takes the focus, then goes to MouseCtrlSelect with
// Ctrl held, MouseShiftSelect with Shift held, else MouseSelect; so a right click moves the
// current row before a popup opens. A key first reaches OnKeyDown, which may set it to 0 to stop
// it; then Ctrl+Space toggles, Page Up/Down page, Home/End jump, and the arrows go to
// KeyCtrlMove (Ctrl), KeyShiftMove (Shift) or KeyMove, Ctrl winning over Shift. An operation that
// raises is handed to the application's exception handler; nothing escapes an event handler.

#include <QAbstractScrollArea>

#include "controls/ControlEvents.h"

namespace controls {

class TTextControl : public QAbstractScrollArea {
public:
    explicit TTextControl(QWidget* parent = nullptr);

    // Fires before the control handles a key; setting the key to 0 stops it.
    TKeyEvent OnKeyDown;

protected:
    // Takes the focus; always true.
    virtual bool TakeFocus();
    virtual void MouseSelect(int x, int y);
    virtual void MouseCtrlSelect(int x, int y);
    virtual void MouseShiftSelect(int x, int y);
    virtual void ToggleSelect();
    virtual void KeyMove(int key);
    virtual void KeyCtrlMove(int key);
    virtual void KeyShiftMove(int key);
    virtual void KeyHomeEnd(int key);
    virtual void KeyPage(int key);

    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    // The arrows, Home/End and the page keys belong to the control, not to focus traversal.
    bool event(QEvent* event) override;
};

}  // namespace controls
