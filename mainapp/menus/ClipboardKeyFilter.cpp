/*
 * Settles who gets a clipboard key and carries out the clipboard commands. Qt sends
 * ShortcutOverride to the focused widget before it tries shortcuts, and the filter swallows that
 * event when the window's action should run. RouteClipboardCommand works separately, from a
 * command name and the control given to it.
 */
#include "mainapp/menus/ClipboardKeyFilter.h"

#include <QAction>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTextBrowser>
#include <QTextEdit>

namespace mainapp {

TClipboardKeyFilter::TClipboardKeyFilter(QAction* cut, QAction* copy, QAction* paste, QAction* selectAll, QObject* parent)
    : QObject(parent), cut_(cut), copy_(copy), paste_(paste), selectAll_(selectAll) {}

void TClipboardKeyFilter::Install(QWidget* widget) {
    if (widget != nullptr) widget->installEventFilter(this);
}

bool TClipboardKeyFilter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::ShortcutOverride) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    // An exact match: Ctrl+Shift+V, for example, stays with the widget.
    if (key->modifiers() != Qt::ControlModifier) return false;
    QAction* action = nullptr;
    switch (key->key()) {
        case Qt::Key_X: action = cut_; break;
        case Qt::Key_C: action = copy_; break;
        case Qt::Key_V: action = paste_; break;
        case Qt::Key_A: action = selectAll_; break;
        default: return false;
    }
    (void)watched;
    // A deleted action reads as null through its QPointer and counts as disabled.
    if (action == nullptr || !action->isEnabled()) return false;
    // Not accepted: the widget does not claim the key, and the action's shortcut runs.
    event->ignore();
    // Stops the event here; passed on, the widget would accept it and keep the shortcut from
    // running.
    return true;
}

bool IsClipboardCommand(const std::string& name) {
    return name == "Cut1" || name == "Copy1" || name == "Paste1" || name == "SelectAll1";
}

void RouteClipboardCommand(const std::string& name, QWidget* focus) {
    // QTextBrowser derives from QTextEdit, so it must be tried first, or cut and paste would reach
    // a viewer. A null focus fails all three casts.
    if (auto* viewer = qobject_cast<QTextBrowser*>(focus)) {
        if (name == "Copy1") viewer->copy();
        else if (name == "SelectAll1") viewer->selectAll();
    } else if (auto* editor = qobject_cast<QTextEdit*>(focus)) {
        if (name == "Cut1") editor->cut();
        else if (name == "Copy1") editor->copy();
        else if (name == "Paste1") editor->paste();
        else if (name == "SelectAll1") editor->selectAll();
    } else if (auto* edit = qobject_cast<QLineEdit*>(focus)) {
        if (name == "Cut1") edit->cut();
        else if (name == "Copy1") edit->copy();
        else if (name == "Paste1") edit->paste();
        else if (name == "SelectAll1") edit->selectAll();
    }
}

}  // namespace mainapp
