#pragma once
// No type of its own: the answers are registered on the link by one function, so that the list
// of what a test may ask stays in one place.
//
// The main program's own answers on the test-driver link (platform/ui/program/TestDriverLink.h). They
// read what the window shows and never move a table's cursor, change a selection or repaint:
//   status             "<help panel>" "<scales panel>" (the status line, as shown)
//   shown dreams|diary per row the list shows, top to bottom, "<JournalID>", with " marked"
//                      when its SearchResult is set (for a guest: when the guest's last search of
//                      its journal type found it); "none" for a list that is not open
//   search             "<box text>" "<tab>" "<search shown 0/1>" "<dream list's search text>"
//                      "<diary list's search text>" "<found words, blank-separated>"
//   tabs               "<current tab>" then per tab of the page strip "<caption> <x> <y> <width>
//                      <height>" (screen position), for a test that clicks a page's tab
//   symbol             "<shown symbol>" "<symbols of the dream page, blank-separated>"
//                      "<bold words of the dream page, blank-separated>"
// Texts are UTF-8; the journal's own strings are converted from the code page they are kept in.
//
// The answers read the form and the modules at the time of each question, so the link may be
// opened before the state restore.

namespace platform::ui {
class TTestDriverLink;
}

namespace mainapp {

class TMainForm;
struct TJournalModules;

// Adds the answers above to link. REQUIRES: form and modules outlive the link's questions.
void AddLinkAnswers(platform::ui::TTestDriverLink& link, const TMainForm& form, const TJournalModules& modules);

}  // namespace mainapp
