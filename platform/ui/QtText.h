#pragma once
// Conversions between the system's Windows-1252 text and Qt's strings, at the edge to Qt.

#include <QString>

#include <string>
#include <string_view>

#include "platform/core/CodePage.h"

namespace platform::ui {

QString ToQString(std::string_view win1252);
// Characters Windows-1252 cannot hold become "?", or what mode says.
std::string FromQString(const QString& text, TUnmapped mode = TUnmapped::Question);

}  // namespace platform::ui
