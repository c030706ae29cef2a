#pragma once
// Starting programs and opening documents for the main program's commands: a program run to its
// end, a program or document started detached, and the error number the last start left.

#include <string>
#include <vector>

namespace journal {

// The error number the last process or shell routine left (0x2000 + a program's exit code, or
// the errno of a failed start).
int LastError();

// Starts Program with Args and waits until it ends: 32 when it ended with exit code 0, else 30
// with LastError() = 0x2000 + the exit code (a failed start leaves its errno). The arguments go
// to the program as they are, never through a shell.
int WinExecAndWait(const std::string& program, const std::vector<std::string>& args);

// Opens FileName: an executable program starts detached with Params (split at blanks outside
// double quotes) in Directory; anything else goes to ShellOpen. Above 32 means started; failures
// are 2 (not found), 5 (refused) and 31 (no opener could start).
int ShellExec(const std::string& fileName, const std::string& params, const std::string& directory);
// Has the desktop open a document or an http, https or mailto URL; never runs a program.
int ShellOpen(const std::string& target);

}  // namespace journal
