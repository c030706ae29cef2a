#pragma once
// The first steps the programs of the suite share, written once: the single-copy guard taken
// before the application object exists, and the link of a companion program to a test that
// drives the suite.

#include <memory>
#include <string>

#include "platform/ui/program/Application.h"

class QObject;

namespace platform::ui {

class TTestDriverLink;

// The start of a program that keeps one copy per user (platform/instance/SingleInstance.h), up to
// its application object. Takes the guard guardName with the command line (the arguments joined)
// before any window exists, then makes the application object and names the application
// applicationName.
// - The first copy gets the application object; exitCode is left as it was. The guard is held
//   until the caller releases it (FinalizeInstance).
// - A later start has handed its command line to the first copy: null, with exitCode 0, and no
//   application object was made.
// - A guard that fails: null, with exitCode 1, after its text went to the standard error and to
//   the message dialog.
std::unique_ptr<TApplication> StartFirstCopy(int& argc, char** argv, const std::string& guardName,
                                             const char* applicationName, int& exitCode);

// Tells why a program cannot start (text in Windows-1252) where a user sees it, also without a
// desktop that shows dialogs: on the standard error and in the message dialog.
void ReportStartFailure(const std::string& text);

// Links a companion program (the administration program, the reminder, the manual viewer) to a
// test that drives the suite, when one listens (TTestDriverLink::ConnectCompanion in the guards'
// runtime folder). The link belongs to parent; the program adds its own answers to it. Null when
// no test listens; a program without a runtime folder runs on without the link.
TTestDriverLink* ConnectCompanionToTestDriver(const std::string& program, QObject* parent);

}  // namespace platform::ui
