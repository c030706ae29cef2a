/*
 * Checks the journal's small helpers: text and colour conversion, the stop watch, file copying,
 * program starting and the action log. Tests that need files work in a temporary folder, and
 * messages meant for the user are caught through the UI hook. Started programs are shell scripts
 * that write what they received to a file beside themselves, which the tests then read, polling
 * where the call may return before the script ends. The log tests put a local socket listener in
 * place before they construct the log that connects to it.
 */
#include "journal/ColorNames.h"
#include "journal/CopyNewFile.h"
#include "journal/ProgramStart.h"
#include "journal/StopWatch.h"
#include "journal/StringHelpers.h"
#include "journal/shared/html/Paragraphs.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "journal/PondLog.h"
#include "journal/shared/UiHooks.h"
#include "platform/core/Exceptions.h"
#include "platform/core/process/Process.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempFolder.h"

using namespace journal;

namespace {

using TTemp = testsupport::TTempFolder;

// Records the messages the utilities show.
struct TMessages {
    TMessages() {
        // The lambda keeps a pointer to this object, so the hook is valid only during its
        // lifetime; the destructor therefore clears it.
        UiHooks().ShowMessage = [this](const std::string& text, bool error) { shown.push_back({text, error}); };
    }
    ~TMessages() { UiHooks().ShowMessage = nullptr; }
    std::vector<std::pair<std::string, bool>> shown;
};

}  // namespace

TEST(Utilities, StringHelpers) {
    platform::TStringList list;
    SplitCommaList(" a, b ,c ", list);
    EXPECT_EQ(list.Count(), 3);
    // Blanks before an item are dropped, those after it stay: " b " becomes "b ".
    EXPECT_EQ(list.Strings(1), "b ");
    SplitCommaList("a,", list);
    // The second call replaces the three earlier items, and the trailing comma adds no empty one.
    EXPECT_EQ(list.Count(), 1);

    // A run of four line ends makes a single paragraph break, with no empty paragraphs between.
    EXPECT_EQ(TextToParagraphs("a\r\n\r\n\r\n\r\nb"), "<P>a</P>\r\n\r\n<P>b</P>\r\n\r\n");
    EXPECT_EQ(TextToParagraphs("one line"), "<P>one line</P>\r\n\r\n");
    EXPECT_EQ(TextToParagraphs(""), "<P></P>\r\n\r\n");

    std::string s = "theme:   flying";
    StripToColon(s);
    EXPECT_EQ(s, "flying");
    s = "\r\n  text\t \r\n";
    TrimBlankLines(s);
    // Line ends and spaces go from both ends, but the tab stops the trimming and stays.
    EXPECT_EQ(s, "text\t");

    std::string head = "h", tail = "t";
    // Without the token the outputs keep their old values, so a caller must look at the result
    // before using them.
    EXPECT_FALSE(SplitAtToken("abc", "x", head, tail));
    EXPECT_EQ(head, "h");
    EXPECT_TRUE(SplitAtToken("a--b--c", "--", head, tail));
    // The cut is at the first token; the later one stays in the tail.
    EXPECT_EQ(head + "|" + tail, "a|b--c");

    EXPECT_EQ(LastFolderName("/a/b/x.txt"), "b");
    // A trailing separator makes the last part itself the folder; otherwise the last part is taken
    // as a file name and the one before it is returned.
    EXPECT_EQ(LastFolderName("/a/b/"), "b");
    EXPECT_EQ(LastFolderName("C:\\A\\B\\x.txt"), "B");
    EXPECT_EQ(LastFolderName("x.txt"), "");

    // Empty text passes, so a caller that needs a number must check for emptiness itself.
    EXPECT_TRUE(IsDigitsOnly(""));
    EXPECT_FALSE(IsDigitsOnly("19a9"));
}

TEST(Utilities, ColorNames) {
    EXPECT_EQ(ColorNameToColor("clBtnFace"), static_cast<int32_t>(0x8000000F));
    // Red sits in the low byte and blue in the high one, so navy is 0x800000.
    EXPECT_EQ(ColorNameToColor("clRed"), 0x0000FF);
    EXPECT_EQ(ColorNameToColor("clNavy"), 0x800000);
    EXPECT_EQ(ColorNameToColor("$FF"), 255);
    EXPECT_EQ(ColorNameToColor("4210752"), 4210752);
    // Names are matched with their exact capitals, and an unknown name throws instead of falling
    // back to some colour.
    EXPECT_THROW(ColorNameToColor("clbtnface"), platform::EConvertError);
    EXPECT_THROW(ColorNameToColor("clMaroon"), platform::EConvertError);
}

TEST(Utilities, ColorToStringNamesOnlyWhatReadsBack) {
    // Every name ColorNameToColor knows comes back as itself, but for the two aliases.
    const char* const names[] = {
        "clActiveBorder", "clActiveCaption", "clAppWorkSpace", "clBackground", "clBtnFace", "clBtnHighlight",
        "clBtnShadow", "clBtnText", "clCaptionText", "clGrayText", "clHighlight", "clHighlightText",
        "clInactiveBorder", "clInactiveCaption", "clInactiveCaptionText", "clMenu", "clMenuText", "clScrollBar",
        "clWindow", "clWindowFrame", "clWindowText", "clAqua", "clBlack", "clBlue", "clFuchsia", "clGray",
        "clGreen", "clLime", "clNavy", "clOlive", "clRed", "clSilver", "clTeal", "clWhite", "clYellow"};
    for (const char* name : names) EXPECT_EQ(ColorToString(ColorNameToColor(name)), name);
    // An alias shares its value with another name, and a value can give back just one of them.
    EXPECT_EQ(ColorToString(ColorNameToColor("clDkGray")), "clGray");
    EXPECT_EQ(ColorToString(ColorNameToColor("clLtGray")), "clSilver");
    EXPECT_EQ(ColorToString(static_cast<int32_t>(0x80000010)), "clBtnShadow");
    // Unnamed colours: "$" and eight digits, blue in the high byte; and back.
    struct Case {
        int32_t color;
        const char* text;
    };
    const Case cases[] = {{0x000080, "$00000080"},  // maroon has no name here
                          {0x563412, "$00563412"}, {0x00FEFF, "$0000FEFF"}, {0x010101, "$00010101"}};
    for (const Case& c : cases) {
        EXPECT_EQ(ColorToString(c.color), c.text);
        EXPECT_EQ(ColorNameToColor(c.text), c.color);
    }
}

TEST(Utilities, StopWatchOnAFakeClock) {
    auto now = std::chrono::steady_clock::time_point{};
    // The watch reads time through this function, so the test moves the clock by changing now and
    // needs no sleeping.
    TStopWatch watch([&now]() { return now; });
    watch.Start();
    now += std::chrono::milliseconds(7045);
    // 7045 ms is 7 seconds and 45 ms; the milliseconds are not padded to three digits.
    EXPECT_EQ(watch.ElapsedText(), "7sec45");
    // Brings the clock to 61500 ms after Start in total; reading the elapsed text did not restart
    // the watch.
    now += std::chrono::milliseconds(61500 - 7045);
    EXPECT_EQ(watch.ElapsedText(), "1sec500");
}

TEST(Utilities, CopyNewFile) {
    TTemp temp;
    TMessages messages;
    temp.Write("src.txt", "content");
    temp.Write("taken.txt", "mine");
    // An existing target is refused and keeps its content; the third argument is the message shown
    // then.
    EXPECT_FALSE(CopyNewFile(temp.path + "src.txt", temp.path + "taken.txt", "It exists", "Copied to %s"));
    EXPECT_EQ(temp.Read("taken.txt"), "mine");
    EXPECT_TRUE(CopyNewFile(temp.path + "src.txt", temp.path + "new.txt", "It exists", "Copied to %s"));
    EXPECT_EQ(temp.Read("new.txt"), "content");
    EXPECT_FALSE(CopyNewFile(temp.path + "missing.txt", temp.path + "none.txt", "It exists", "Copied to %s"));
    EXPECT_FALSE(temp.Exists("none.txt"));
    ASSERT_EQ(messages.shown.size(), 3u);
    EXPECT_EQ(messages.shown[0], std::make_pair(std::string("It exists"), true));
    // The target path replaces %s, and the message is not marked as an error.
    EXPECT_EQ(messages.shown[1], std::make_pair("Copied to " + temp.path + "new.txt", false));
    EXPECT_TRUE(messages.shown[2].second);
    // A failed copy reports an error that names the target.
    EXPECT_NE(messages.shown[2].first.find("none.txt"), std::string::npos);
}

TEST(Utilities, ProgramsStartFromArgumentVectors) {
    TTemp temp;
    // The program ran but returned a nonzero code, which gives 30; success gives 32. A program
    // that cannot be started also gives 30.
    EXPECT_EQ(WinExecAndWait(temp.Script("exit3", "exit 3"), {}), 30);
    EXPECT_EQ(LastError(), 0x2003);
    EXPECT_EQ(WinExecAndWait(temp.Script("exit0", "exit 0"), {}), 32);
    EXPECT_EQ(WinExecAndWait(temp.path + "no such program", {}), 30);
    EXPECT_NE(LastError(), 0);

    // Writes each argument followed by a bar, so argument boundaries can be seen. The folder name
    // has a space to show that the program path is not split there.
    const std::string echo =
        temp.Script("Program Files/Supervisor", "for a in \"$@\"; do printf '%s|' \"$a\"; done > \"$(dirname \"$0\")/args\"");
    EXPECT_EQ(WinExecAndWait(echo, {"NEWUSER", "; touch x", "$(id)"}), 32);
    // No shell reads the arguments: the semicolon and the $(id) arrive as plain text.
    EXPECT_EQ(temp.Read("Program Files/args"), "NEWUSER|; touch x|$(id)|");
    EXPECT_FALSE(temp.Exists("x"));

    // Here the arguments come as one string, split at blanks except within quotes.
    EXPECT_GT(ShellExec(echo, "\"two words\" plain", ""), 32);
    // The file still holds the previous run's arguments, so the wait is for the new text and not
    // for the file to exist.
    testsupport::WaitUntil([&] { return temp.Read("Program Files/args") == "two words|plain|"; }, 2000);
    EXPECT_EQ(temp.Read("Program Files/args"), "two words|plain|");
}

TEST(Utilities, ShellOpenNeverRunsAProgram) {
    TTemp temp;
    const std::string recorder = temp.Script("opener", "printf '%s' \"$1\" > \"$(dirname \"$0\")/opened\"");
    // The opener is a setting shared beyond this test, so the old one is kept and put back at the
    // end.
    const std::string previous = platform::DocumentOpener();
    platform::SetDocumentOpener(recorder);
    temp.Write("notes.html", "<p>dream</p>");
    temp.Script("tool", "echo run");
    temp.Script("script.txt", "echo run", 0644);  // "#!" without an execute bit
    temp.Write("app.desktop", "[Desktop Entry]\nExec=sh\n");
    ::symlink((temp.path + "tool").c_str(), (temp.path + "link.html").c_str());

    // The link has a harmless extension but points at an executable, so it is refused for what it
    // leads to.
    struct Case {
        std::string target;
        bool opens;
    } cases[] = {
        {temp.path + "notes.html", true}, {"mailto:someone@example.org", true}, {temp.path + "tool", false},
        {temp.path + "script.txt", false}, {temp.path + "app.desktop", false}, {temp.path + "link.html", false},
        {"javascript:alert(1)", false},
    };
    for (const auto& c : cases) {
        ::unlink((temp.path + "opened").c_str());
        const int result = ShellOpen(c.target);
        // Only an expected opening is waited for, as the opener may still be running when the call
        // returns.
        if (c.opens) testsupport::WaitUntil([&] { return temp.Exists("opened"); }, 2000);
        EXPECT_EQ(result > 32, c.opens) << c.target;
        EXPECT_EQ(temp.Exists("opened"), c.opens) << c.target;
    }
    EXPECT_EQ(ShellOpen(temp.path + "missing.html"), 2);
    platform::SetDocumentOpener(previous);
}

namespace {

// A listener on a local socket that reads what the log sends.
struct TListener {
    // Once the constructor returns, a client can connect even though nobody has accepted yet; the
    // system queues the connection.
    explicit TListener(const std::string& path) {
        fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(fd, 4);
    }
    ~TListener() {
        if (client >= 0) ::close(client);
        ::close(fd);
    }
    // Accepts the client on the first call and blocks until the wanted bytes have come. The result
    // is shorter if the peer closes or a read fails.
    std::string Receive(size_t bytes) {
        if (client < 0) client = ::accept(fd, nullptr, nullptr);
        std::string got;
        while (got.size() < bytes) {
            char buffer[256];
            const ssize_t n = ::read(client, buffer, std::min(sizeof buffer, bytes - got.size()));
            if (n <= 0) break;
            got.append(buffer, static_cast<size_t>(n));
        }
        return got;
    }
    int fd = -1;
    int client = -1;
};

}  // namespace

TEST(PondLog, SilentWithoutSettingOrListener) {
    TTemp temp;
    TPondLog none(temp.path + "Dravona.cfg");
    EXPECT_FALSE(none.Enabled());
    none.LogAction("New Dream...");
    // The last action is remembered even while the log is off.
    EXPECT_EQ(none.LastAction(), "New Dream...");

    temp.Write("Dravona.cfg", "[Diagnostics]\r\nLogServer=" + temp.path + "nobody.sock\r\n");
    TPondLog absent(temp.path + "Dravona.cfg");
    EXPECT_FALSE(absent.Enabled());
    absent.Send("nothing happens");
}

TEST(PondLog, ActionsReachTheListenerAndAClosedListenerSwitchesItOff) {
    TTemp temp;
    const std::string socket = temp.path + "pond.sock";
    temp.Write("Dravona.cfg", "[Diagnostics]\r\nLogServer=" + socket + "\r\n");
    auto listener = std::make_unique<TListener>(socket);
    TPondLog log(temp.path + "Dravona.cfg");
    ASSERT_TRUE(log.Enabled());
    log.LogAction("Caf\xE9");
    // The single byte E9 goes out as the two UTF-8 bytes C3 A9, so the line has 8 + 3 + 2 + 1 = 14
    // bytes.
    EXPECT_EQ(listener->Receive(14), "Action: Caf\xC3\xA9\n");
    listener.reset();
    // Allows a few sends for the broken connection to be noticed; the log must then have switched
    // itself off.
    for (int i = 0; i < 5 && log.Enabled(); ++i) log.Send("after the listener has gone");
    EXPECT_FALSE(log.Enabled());
}

TEST(PondLog, AListenerThatStopsReadingNeverBlocksTheProgram) {
    TTemp temp;
    const std::string socket = temp.path + "pond.sock";
    temp.Write("Dravona.cfg", "[Diagnostics]\r\nLogServer=" + socket + "\r\n");
    TListener listener(socket);
    TPondLog log(temp.path + "Dravona.cfg");
    ASSERT_TRUE(log.Enabled());
    const std::string line(4000, 'x');
    // The listener never reads, so the socket's buffer fills up long before the 40 million bytes
    // are sent. A blocking send would hang the test here; instead the log must give up.
    for (int i = 0; i < 10000 && log.Enabled(); ++i) log.Send(line);
    EXPECT_FALSE(log.Enabled());
}
