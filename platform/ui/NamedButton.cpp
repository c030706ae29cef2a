/*
 * Builds a push button with its caption, parent and object name set in one call.
 */
#include "platform/ui/NamedButton.h"

#include <QPushButton>

namespace platform::ui {

QPushButton* NamedButton(QWidget* parent, const QString& caption, const char* name) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    return button;
}

}  // namespace platform::ui
