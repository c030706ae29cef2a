#pragma once
// The administration program's link to a test that drives it on a display
// (platform/ui/program/TestDriverLink.h), made when the test listens. Besides the link's own
// questions, the program tells the test as it happens ("told" lines):
//   "shown <title> #<id>"     a window was shown (id: its X window, in decimal)
//   "hidden <title> #<id>"    ... hidden
//   "active <title> #<id>"    ... made the one that takes the keys
//   "message <text>"          a message box is about to show (line breaks as blanks)
//   "users <name>,<name>,..." the user list was filled
// and answers
//   at <name>                 "at" "<x> <y>": the screen position of the middle of the visible
//                             widget of that object name in any shown window ("at" "none" when
//                             none shows)
// With SUPERVISOR_TEST_KILL_AT set, a restore that reaches the step of that name
// (platform/core/files/FolderReplacement.h, supervisor/archive/UserArchive.h) tells "step <name>"
// on the link, when there is one, and the program is killed there, as a power cut or a kill
// would end it.
// Without the test's socket and the variable nothing of this runs.

namespace supervisor {

class TDravUserApp;

// Links FORM's program to the test when one listens, and installs the kill at a restore step when
// the variable asks for it.
void LinkToTestDriver(TDravUserApp& form);

}  // namespace supervisor
