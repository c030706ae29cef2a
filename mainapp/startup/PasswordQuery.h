#pragma once
// The password query of the start-up, laid out in dialog units of its font's average character.

#include <QSize>

#include <string>

class QFont;

namespace mainapp {

// The average character size of a font: the width of the 52 letters A-Z a-z divided by 52
// (integer division), and the line height.
QSize GetAverageCharSize(const QFont& font);

// The password query: a masked edit of at most 255 characters preset with value (all selected),
// OK and Cancel. True and value := the typed text on OK; false and value unchanged otherwise.
bool PasswordQuery(const std::string& caption, const std::string& prompt, std::string& value);

}  // namespace mainapp
