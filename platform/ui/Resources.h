#pragma once
// Pictures shipped beside the programs in "<program folder>/Resources/": NAME.png or NAME.jpg,
// the name matched without regard to case.

#include <QImage>

#include <string>

namespace platform::ui {

// The folder that holds the pictures; by default the program folder's "Resources".
std::string ResourceFolder();
void SetResourceFolder(const std::string& folder);  // tests

// The picture NAME, or a null image when there is none.
QImage LoadResourceImage(const std::string& name);
// The full path of NAME with one of the given extensions, or "" when none exists.
std::string FindResourceFile(const std::string& name, std::initializer_list<const char*> extensions);

}  // namespace platform::ui
