#pragma once
// EDatabaseError: the failure of every data-set operation (closed data set, writes outside an
// edit, unknown or read-only fields, ...). The engine's own error class derives from it.
//
// Messages are Windows-1252 and carry no component-name prefix, so that a caller comparing a
// text sees exactly the words the raising code chose.

#include <initializer_list>
#include <string>

#include "platform/core/Exceptions.h"

namespace platform {

PLATFORM_EXCEPTION(EDatabaseError, Exception);

// Raises EDatabaseError with the message.
[[noreturn]] void DatabaseError(const std::string& message);
// Raises EDatabaseError with the message template filled in by FormatDatabaseMessage.
[[noreturn]] void DatabaseErrorFmt(const std::string& message, std::initializer_list<std::string> args);

// Fills a message template: each "%s" or "%d" takes the next argument, already given as text;
// "%%" gives "%". A conversion without an argument left stays as it is.
std::string FormatDatabaseMessage(const std::string& message, std::initializer_list<std::string> args);

}  // namespace platform
