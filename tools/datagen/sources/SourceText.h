#pragma once
// The authored text files of data/ (UTF-8) as lines of Windows-1252 text, the code page every
// stored table text is in. A byte sequence that is no UTF-8, or a character that Windows-1252
// lacks, stops the read with the file, the line and the rule it breaks.

#include <string>
#include <vector>

namespace datagen {

// The file's lines (without line ends; a CR before the LF is dropped), each converted to
// Windows-1252. A leading byte order mark is dropped. EDataGenError when the file cannot be read
// ("cannot be read"), holds invalid UTF-8 or a character outside Windows-1252.
std::vector<std::string> ReadSourceLines(const std::string& file);
// One UTF-8 text converted to Windows-1252 under the same rules; file and line name it in errors.
std::string SourceToWin1252(const std::string& utf8, const std::string& file, int line);

}  // namespace datagen
