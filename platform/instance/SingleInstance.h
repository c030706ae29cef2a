#pragma once
// Keeps a program to one running copy per user.
//
// The first copy holds an open-file-description write lock on "<runtime>/<name>.lock" for its
// whole run and listens on the local socket "<runtime>/<name>.sock". A later start finds the lock
// held, hands its command line to the first copy over the socket and ends before any window of
// its own exists. A copy that dies loses its lock at once, so the next start becomes the first
// copy; the lock file itself is never deleted, so two starts can never hold locks on two
// different files of one name.
//
// <runtime> is $XDG_RUNTIME_DIR, else a folder /tmp/dravona-<uid> of mode 0700 owned by the user.

#include <functional>
#include <string>
#include <vector>

namespace platform::instance {

// The folder that holds the guards' lock files and sockets. Raises the guard's failure when no
// safe folder can be had.
std::string InstanceRuntimeFolder();

// The most characters of a command line that reach the first copy.
constexpr size_t kMaxHandedOverLine = 1022;

// Runs before the application object exists. Answers true for the first copy, which keeps the
// lock. For a later start, hands CommandLine (Windows-1252, cut to 1,022 characters) to the first
// copy, trying its socket for about a second, and answers false: the caller then ends with exit
// code 0, also when the first copy could not be reached.
// Failures raise platform::Exception with the text "<what failed>, Error #<errno>".
bool InitializeInstance(const std::string& name, const std::string& commandLine);

// Runs in the first copy once the Qt application object exists: listens for later starts and
// calls Activate with each one's command line, queued on the event loop (never inside the socket
// handling, since Activate may open a modal dialog).
void ListenForLaterStarts(std::function<void(const std::string& commandLine)> activate);

// Releases the socket and the lock; safe to call repeatedly.
void FinalizeInstance();

// True while some process holds the guard NAME. Only tests the lock, never takes it, so it never
// makes a concurrent start believe it is a later one.
bool InstanceExists(const std::string& name);

// As InstanceExists, for a caller that must not take a failed test for "not running" (the
// administration program before it copies a user's tables): no runtime folder or no lock file
// still means not running, but a lock file that exists and cannot be opened or tested (and a
// runtime folder that is not the user's own) raises platform::Exception with the text
// "OneInstance failed to create file mapping, Error #<errno>". Never creates anything.
bool CheckInstanceExists(const std::string& name);

}  // namespace platform::instance
