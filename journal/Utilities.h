#pragma once
// Small routines the main program's forms and data modules share: a stop-watch for progress
// captions, starting programs and opening documents, copying a file with confirmation messages,
// colour names, the exercise folders, and string helpers.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/core/text/StringList.h"
#include "journal/shared/html/Paragraphs.h"  // SplitAtToken and TextToParagraphs, shared with the administration program

namespace journal {

// Measures a job for its progress caption, on the steady clock (which tests replace), so it
// stays right across midnight.
class TStopWatch {
public:
    using TClock = std::function<std::chrono::steady_clock::time_point()>;
    explicit TStopWatch(TClock clock = nullptr);
    void Start();
    // Seconds + "sec" + milliseconds, without leading zeros: 7.045 s is "7sec45", 61.5 s
    // "1sec500" (hours and minutes are not shown).
    std::string ElapsedText();

private:
    TClock clock_;
    std::chrono::steady_clock::time_point start_;
};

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

// When Dest exists: shows ExistsText as an error and answers False. Otherwise copies Source to
// Dest (never replacing a file that appears meanwhile); on success shows DoneFormat with Dest in
// its %s and answers True; on failure shows an error naming Dest, leaves no partial Dest and
// answers False.
bool CopyNewFile(const std::string& source, const std::string& dest, const std::string& existsText,
                 const std::string& doneFormat);

// The colour of a colour name ("clBtnFace", "clRed", ...; exact case), else the text as an
// integer (decimal, or hexadecimal after "$"); raises EConvertError otherwise. Colours hold red in
// the low byte; system colours are 0x80000000 + the system colour index.
int32_t ColorNameToColor(const std::string& name);
// The text the settings store for a colour, which ColorNameToColor reads back to the same value:
// the name of a system colour or a named fixed colour ("clGray" and "clSilver" for the two values
// that have two names), else "$" and eight upper-case hexadecimal digits ("$00BBGGRR").
std::string ColorToString(int32_t color);

// Fills List, sorted, with the subfolders of Folder (names longer than 2 characters) that hold
// "Index.html"; a line's object is 1 when the subfolder also holds "Framework.txt", else 0.
void ListMethodFolders(platform::TStringList& list, const std::string& folder);

void SplitCommaList(const std::string& text, platform::TStrings& list);
void StripToColon(std::string& s);
void TrimBlankLines(std::string& s);
// The name of the last folder of Path: "/a/b/x.txt" and "/a/b/" give "b"; no folder part gives "".
std::string LastFolderName(const std::string& path);
bool IsDigitsOnly(const std::string& s);

}  // namespace journal
