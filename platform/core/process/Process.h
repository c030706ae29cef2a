#pragma once
// Starting programs and opening documents.
//
// Programs start from a program name and a vector of arguments, never from a command line that a
// shell would read: blanks, quotes, ";" or "$(...)" in an argument reach the program unchanged.
// A started program inherits the environment and standard input, output and error, and no other
// descriptor. Names and arguments are Windows-1252 and become UTF-8 at the call; a program name
// with a "/" (or "\") is a path, looked up like any file name (files/FileSystem.h), one without is
// searched in PATH.
//
// A small family of functions; the types here are only their results and their exit handler.

#include <functional>
#include <string>
#include <vector>

namespace platform {

struct TSpawnResult {
    bool Started = false;
    int Errno = 0;      // why it did not start (ENOENT: no such program, EACCES: not executable)
    int ProcessId = 0;  // of the started program
};

struct TProcessExit {
    bool Started = false;
    int Errno = 0;         // why it did not start, or why waiting failed
    bool Signaled = false; // ended by a signal
    int ExitCode = -1;     // the exit code when it ended normally
    int Signal = 0;        // the signal that ended it
    bool Succeeded() const noexcept { return Started && !Signaled && ExitCode == 0; }
};

// Told how a program started without waiting ended. It is called once, on the thread that reaps
// the program (never the caller's), after the program ended; what it throws is dropped.
using TExitHandler = std::function<void(const TProcessExit& exit)>;

// Starts a program without waiting for it. It runs in a session of its own, and is reaped when
// it ends, so it never lingers as a zombie; onExit, when given, then hears how it ended. folder
// empty: the current folder.
TSpawnResult Spawn(const std::string& program, const std::vector<std::string>& args,
                   const std::string& folder = {}, TExitHandler onExit = {});

// Starts a program and waits, without time limit, until it ends.
TProcessExit SpawnAndWait(const std::string& program, const std::vector<std::string>& args,
                          const std::string& folder = {});

struct TOpenDocumentResult {
    bool Started = false;  // the opener started (what it then does is its own affair)
    int Errno = 0;         // why the opener did not start
    std::string Refusal;   // why the target was refused, in the system's words; empty otherwise
};

// Has the desktop's opener show a document or URL: an existing file (handed over as an absolute
// path with symbolic links resolved), or an http, https or mailto URL; a mailto URL is handed over
// rebuilt from its address and only its to, cc, bcc, subject and body fields (names in lower
// case, values as written), so no link can have the mail client attach a file. Refused without starting
// anything: other URL schemes, missing files and folders, and anything that would run as a
// program: a file with an execute bit, one that starts like a program or script ("\x7F" "ELF",
// "MZ", "#!"), a desktop entry, or a file with a program or script extension.
// The opener is not waited for; onExit, when given, hears how it ended (the desktop's opener ends
// with a non-zero code when it found no program for the document). What the opener prints is kept
// off the terminal, except the last line of an opener that failed, its reason.
TOpenDocumentResult OpenDocument(const std::string& target, TExitHandler onExit = {});

// The program that opens documents: "xdg-open" unless set (tests put a recorder here).
void SetDocumentOpener(std::string program);
std::string DocumentOpener();

}  // namespace platform
