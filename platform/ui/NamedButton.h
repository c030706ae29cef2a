#pragma once
// NamedButton: the push button the dialogs build their command rows from, carrying the object
// name by which the program tests and the test driver find it.

#include <QString>

class QPushButton;
class QWidget;

namespace platform::ui {

// A push button showing caption on parent (null: the layout that takes it gives it one), with
// the object name name.
QPushButton* NamedButton(QWidget* parent, const QString& caption, const char* name);

}  // namespace platform::ui
