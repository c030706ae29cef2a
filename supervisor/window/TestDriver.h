#pragma once
// What the program tells a test that drives it on a display, when SUPERVISOR_TEST_DRIVER is set.
// On the standard output, one line each:
//   "shown <title> #<id>"               a window was shown (id: its X window, in decimal)
//   "hidden <title> #<id>"              ... hidden
//   "active <title> #<id>"              ... made the one that takes the keys
//   "message <text>"                    a message box is about to show (line breaks as blanks)
//   "users <name>,<name>,..."           the user list was filled
//   "painted"                           the answer to "paint" on the standard input: every
//                                       window was painted and the X server has drawn it
//   "at <name> <x> <y>"                 the answer to "at <name>": the screen position of the
//                                       middle of the visible widget of that object name
//                                       ("at <name> none" when none shows)
// With SUPERVISOR_TEST_KILL_AT set as well, a restore that reaches the step of that name
// (platform/core/files/FolderReplacement.h, supervisor/archive/UserArchive.h) says "step <name>" and the
// program is killed there, as a power cut or a kill would end it.
// Nothing of this runs without the variable.

class QObject;

namespace supervisor {

class TDravUserApp;

// Installs the notices when the variable is set; the result (owned by the application) is null
// otherwise.
QObject* ListenToTestDriver(TDravUserApp& form);

}  // namespace supervisor
