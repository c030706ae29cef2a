#pragma once
// No type of its own: two shared parts, kept together because every small page window uses
// both.
//
// The parts the small page windows (About, "Games and methods", "Release Notes") share: the
// suite's browse cursor over a page, and the row with the button that closes the window.

class QBoxLayout;
class QDialog;
class QPushButton;
class QWidget;

namespace mainapp {

// The browse cursor of the suite's pages on viewer, when the program folder has its picture.
void SetBrowseCursor(QWidget& viewer);

// A row at the end of layout with one default button of that caption on the right, which
// accepts dialog.
QPushButton* AddCloseButton(QDialog& dialog, QBoxLayout& layout, const char* caption);

}  // namespace mainapp
