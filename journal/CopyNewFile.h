#pragma once
// Copying a file to a new name for the main program's commands, with the messages that confirm
// the copy or say why it was not made.

#include <string>

namespace journal {

// When Dest exists: shows ExistsText as an error and answers False. Otherwise copies Source to
// Dest (never replacing a file that appears meanwhile); on success shows DoneFormat with Dest in
// its %s and answers True; on failure shows an error naming Dest, leaves no partial Dest and
// answers False.
bool CopyNewFile(const std::string& source, const std::string& dest, const std::string& existsText,
                 const std::string& doneFormat);

}  // namespace journal
