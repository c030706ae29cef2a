#pragma once
// A read-only link to a test that drives a program on a display. When the test listens on a local
// socket (the main program's "<runtime folder>/TestDriver") and that socket belongs to this user,
// the program connects, sends its first line (the main program: its window id; a companion
// program: its name and process id), and then answers
// questions, one line per question, for as long as the test keeps the connection.
//
// The link never acts on the program: it reads windows, widgets and texts, and nothing else (it
// only has the windows paint what they already show, for a screenshot). A password field answers
// only the length of its text. Without the socket nothing of this runs.
//
// Questions, and their answers (fields separated by tabs; a tab or line break inside a text is
// sent as a blank):
//   windows            "windows" then per visible top-level window
//                      "<id> <x> <y> <width> <height> <class> <title>"
//   widget <path>      "widget <path>" "<class>" "<x> <y> <width> <height>" "<shown 0/1>" "<text>"
//                      for the widget at that path of object names from a top-level window
//                      ("MainForm/StatusBar/HelpPanel"); "widget <path>" "none" when none is found.
//                      The text: a label's, a button's (with " [checked]" when checked), a line
//                      edit's ("length N" in password mode), a combo box's current item, a text
//                      editor's plain text; empty for other widgets.
//   anchors <path>     "anchors <path>" then per link of the text editor at that path
//                      "<href> <x> <y> <width> <height>" (screen position of its first character)
//   items <path>       "items <path>" then per row of the list, grid or tree view at that path the
//                      text of its first column
//   chart <path>       "chart <path>" then per bar series with a category axis
//                      "categories=<name>,<name>,...", per bar set "<label>=<value>,<value>,..."
//                      and per pie slice "<label>=<value>" of the chart view at that path
//   where <path>\t<text>  "where <path> <text>" "<x> <y> <width> <height>": where TEXT shows on the
//                      screen in the text editor at that path (its first occurrence, from its
//                      first character to its end on that line) or in the list, grid or tree
//                      view there (the row whose first column reads exactly TEXT), or below
//                      any other widget the shown button or label reading TEXT (without "&"),
//                      followed by its text as "widget" tells it ("... [checked]"); "none"
//                      when it does not show
//   painted            "painted" once every visible window has painted what it shows and the
//                      X server has drawn it: a screenshot taken then shows all the program did
//                      before the question
//   marks              "marks" then per mark "<name> <milliseconds> <count>": the latest on the
//                      steady clock (comparable between processes) and how often it was made
//   <word> <rest>      a program's own answer (AddAnswer): "<word>" then what it answers
// Anything else: "unknown" "<question>".
//
// A program may also tell the test, of its own accord and at once, what the test waits for (a
// window shown, a message about to show): "told" "<notice>", a line between the answers (Tell).

#include <QObject>

#include <functional>
#include <map>
#include <memory>
#include <string>

class QLocalSocket;
class QWidget;

namespace platform::ui {

class TTestDriverLink : public QObject {
public:
    // A program's own answer: given the rest of the question, the fields after the question word.
    using TAnswer = std::function<std::string(const std::string& rest)>;

    // Connects to SOCKETPATH when it is a local socket owned by this user, and sends FIRSTLINE;
    // null otherwise (no socket, someone else's, or no one answers within a few seconds). The
    // link belongs to PARENT and closes when the test ends the connection.
    static TTestDriverLink* Connect(const std::string& socketPath, const std::string& firstLine, QObject* parent);
    // The companion programs (administration, reminder, manual viewer) connect to the same socket,
    // "TestDriver" in RUNTIMEFOLDER, with the first line "<program> <process id>"; the main
    // program's first line is its window id alone, so a test tells them apart by it.
    static TTestDriverLink* ConnectCompanion(const std::string& runtimeFolder, const std::string& program,
                                             QObject* parent);

    // Adds the answer to questions starting with WORD (a word the link does not answer itself).
    void AddAnswer(const std::string& word, TAnswer answer);
    // Sends NOTICE (UTF-8; a tab or line break in it as a blank) to the test now, as "told"
    // "<notice>": once this returns the test can read it, even if the program is killed next.
    void Tell(const std::string& notice);

    // The answer to one question (what is sent, without the line break). Public so that the
    // answers can be read without a socket.
    std::string Answer(const std::string& question) const;

    // Notes that NAME happened now on the steady clock; a later mark of the same name replaces its
    // time and adds one to its count.
    static void Mark(const std::string& name);
    // The widget at PATH (object names separated by "/", the first a visible top-level window's),
    // or null.
    static QWidget* FindWidget(const std::string& path);

private:
    explicit TTestDriverLink(QObject* parent);
    void ReadQuestions();

    QLocalSocket* socket_ = nullptr;  // owned by the link
    std::map<std::string, TAnswer> answers_;
};

}  // namespace platform::ui
