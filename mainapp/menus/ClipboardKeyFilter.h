#pragma once
// The clipboard keys: a focused QTextEdit, QLineEdit or QTextBrowser claims Ctrl+X, Ctrl+C,
// Ctrl+V and Ctrl+A for itself, so the window's Cut1, Copy1, Paste1 and SelectAll1 would never
// run from the keyboard and their action-log lines would be missing. TClipboardKeyFilter holds
// the one rule: a watched widget declines the key while the matching action is enabled (the
// action then runs and routes the command to the widget with the focus); while the action is
// disabled the widget keeps its own handling.
//
// RouteClipboardCommand is that routing: the command acts on the control with the focus, as the
// table of the editing commands says (an HTML viewer only copies and selects all; any other
// control: nothing).

#include <QObject>
#include <QPointer>

#include <string>

class QAction;
class QWidget;

namespace mainapp {

class TClipboardKeyFilter : public QObject {
public:
    // The four actions, any of them may be nullptr (its key then stays with the widget).
    TClipboardKeyFilter(QAction* cut, QAction* copy, QAction* paste, QAction* selectAll, QObject* parent = nullptr);

    // Watches the widget (an editor, the search box or a viewer).
    void Install(QWidget* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QAction> cut_;
    QPointer<QAction> copy_;
    QPointer<QAction> paste_;
    QPointer<QAction> selectAll_;
};

// True for "Cut1", "Copy1", "Paste1" and "SelectAll1".
bool IsClipboardCommand(const std::string& name);

// Runs the command (one of the four) on the focused control; a control that has no such
// operation is left alone.
void RouteClipboardCommand(const std::string& name, QWidget* focus);

}  // namespace mainapp
