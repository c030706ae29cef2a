#pragma once
// Path texts and the well-known folders of the suite.
//
// Inside the suite a path is a Windows-1252 string whose only separator is "/"; it becomes UTF-8
// only at the system call (ToSystemPath). Folder texts that the suite hands out end with "/".
// Path texts that come from data (configuration files, tables) may still use "\" and are passed
// through NormalizePathDelimiters first.
//
// The file name functions work on the text alone and never touch the disk. The few disk queries
// here (IsExistingFile, IsExistingFolder) serve the folder lookups and the ini store; the file
// layer proper, with its Windows semantics, lives elsewhere (folders are made by its
// CreateFolder, files/FileSystem.h).

#include <string>
#include <string_view>

namespace platform {

inline constexpr char PathDelimiter = '/';

// The path with every "\" turned into "/".
std::string NormalizePathDelimiters(std::string_view path);

// The path, trimmed of blanks and control characters at both ends, ending with "/"; an empty
// (or blank) path stays empty.
std::string IncludeTrailingPathDelimiter(std::string_view path);
// The path without one trailing "/"; the root "/" stays as it is.
std::string ExcludeTrailingPathDelimiter(std::string_view path);

// The folder part including the last "/" ("/a/b.txt" gives "/a/"; "b.txt" gives "").
std::string ExtractFilePath(std::string_view fileName);
// The folder part without its last "/", except for the root ("/a/b" gives "/a", "/b" gives "/").
std::string ExtractFileDir(std::string_view fileName);
// Everything after the last "/".
std::string ExtractFileName(std::string_view fileName);
// The extension including its ".": from the last "." after the last "/", or "" when the name part
// holds no "." ("a.b/c" has none).
std::string ExtractFileExt(std::string_view fileName);
// The file name with its extension replaced by extension (which normally begins with "."); a name
// without extension gets it appended.
std::string ChangeFileExt(std::string_view fileName, std::string_view extension);
// The absolute form of a path: relative paths are taken from the current folder; "." and ".."
// components and repeated "/" are resolved in the text (symbolic links are not followed). A
// trailing "/" is kept.
std::string ExpandFileName(std::string_view fileName);
// folder + "/" + name without the name's leading "/"; an empty folder gives name unchanged.
std::string JoinPath(std::string_view folder, std::string_view name);

// A path as the system calls take it (UTF-8) and back.
std::string ToSystemPath(std::string_view path);
std::string FromSystemPath(std::string_view systemPath);

// The running program's executable (full path) and its folder (ending with "/"). Tests may place
// the program elsewhere with SetProgramFolder; an empty folder goes back to the real one.
std::string ProgramFileName();
std::string ProgramFolder();
void SetProgramFolder(std::string_view folder);

// The suite's configuration folder: $XDG_CONFIG_HOME (when set to an absolute path), else
// ~/.config, followed by "Dravona/". Not created here.
std::string ConfigFolder();
// Where the replacements of a user's folder keep the records that prove their work folders their
// own (platform/core/files/FolderReplacement.h): ConfigFolder() + "Replacements/". Not created here.
std::string ReplacementRecordsFolder();
// The folder for sockets and lock files of running programs: $XDG_RUNTIME_DIR when it names a
// folder, else RuntimeFolderIn("/tmp/"). Raises EInOutError when the fallback cannot be used.
std::string RuntimeFolder();
// parent + "dravona-<uid>/", created with mode 0700 when missing. Raises EInOutError unless it is
// then a real folder (not a link) owned by this user with mode exactly 0700, so that no other
// user can place or read anything there.
std::string RuntimeFolderIn(std::string_view parent);
// The folder for temporary files: $TMPDIR when set, else "/tmp/"; ends with "/".
std::string TempFolder();

// Small disk queries for the folder model and the ini store.
bool IsExistingFile(std::string_view path);    // exists and is not a folder (links followed)
bool IsExistingFolder(std::string_view path);  // exists and is a folder (links followed)

}  // namespace platform
