// Starting programs from argument vectors and opening documents without ever running one.

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "tests/platform/core/FileTestSupport.h"
#include "platform/core/process/Process.h"
#include "tests/support/ChildProcess.h"

using namespace platform;

namespace {

// Fixture that points the echo program's record at echo.out in the test's folder. Started programs
// inherit the environment variable set here, so a test learns what its child really received by
// reading that file back through Echoed.
class Processes : public filetest::TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        echoFile_ = Path("echo.out");
        ::setenv("DRAVONA_ECHO_FILE", echoFile_.c_str(), 1);
        echo_ = filetest::ProgramPath("argv_echo");
    }
    void TearDown() override {
        ::unsetenv("DRAVONA_ECHO_FILE");
        // Tests replace the opener with the echo program or with scripts in their own folder. The
        // setting outlives the fixture object, so it is put back here for the next test.
        SetDocumentOpener("xdg-open");
        TempFolderTest::TearDown();
    }
    // What the echo program recorded: its folder, then its arguments.
    std::vector<std::string> Echoed() const { return filetest::SplitAtNul(filetest::ReadWhole(echoFile_)); }
    // Waits (a bounded time) for a detached echo program to leave its record.
    bool WaitForEcho() const {
        // Seeing the file is enough, because the echo program renames a finished record into
        // place. A test that waits more than once has to remove the previous record first, or the
        // wait ends at once on the old one.
        return testsupport::WaitUntil([&] { return std::filesystem::exists(echoFile_); }, 10000, 10);
    }

    std::string echoFile_;
    std::string echo_;
};

// Runs one table through SpawnAndWait to pin down how the result fields fit together: ExitCode is
// -1 unless the program ended by itself, Signal is set only for an end by signal, and Errno only
// when nothing could be started.
TEST_F(Processes, ExitCodesSignalsAndStartFailures) {
    // The script itself is valid. Only the missing execute bits of mode 0644 keep it from
    // starting, which has to show as EACCES rather than ENOENT.
    std::string plain = Make("not-a-program", "#!/bin/sh\nexit 0\n");
    ASSERT_EQ(::chmod(plain.c_str(), 0644), 0);
    struct {
        std::string program;
        std::vector<std::string> args;
        bool started;
        int error;
        int exitCode;
        // With "--signal 15" the echo program raises the signal on itself, so it counts as started
        // with Signal SIGTERM and ExitCode -1. The last three rows never start: a missing path, a
        // bare name found nowhere in the search path, and a file that is not executable.
        int signal;
    } const cases[] = {
        {echo_, {}, true, 0, 0, 0},
        {echo_, {"--exit", "3"}, true, 0, 3, 0},
        {echo_, {"--signal", "15"}, true, 0, -1, SIGTERM},
        {Path("missing-program"), {}, false, ENOENT, -1, 0},
        {"dravona-no-such-program-in-path", {}, false, ENOENT, -1, 0},
        {plain, {}, false, EACCES, -1, 0},
    };
    for (const auto& c : cases) {
        TProcessExit result = SpawnAndWait(c.program, c.args);
        SCOPED_TRACE(c.program + (c.args.empty() ? "" : " " + c.args[0]));
        EXPECT_EQ(result.Started, c.started);
        EXPECT_EQ(result.Errno, c.error);
        EXPECT_EQ(result.Signaled, c.signal != 0);
        EXPECT_EQ(result.Signal, c.signal);
        EXPECT_EQ(result.ExitCode, c.exitCode);
        // Success takes both a start and exit code 0, so exit code 3, the signal and the three
        // failed starts all count as failures.
        EXPECT_EQ(result.Succeeded(), c.started && c.exitCode == 0);
    }
}

// Each argument here is one that a shell or a joined and re-split command line would change:
// blanks, quotes, a semicolon, substitutions, a wildcard, an empty string.
TEST_F(Processes, ArgumentsReachTheProgramUnchanged) {
    const std::vector<std::string> args = {
        "two words", "\"quoted\"", "it's", "a;b", "$(id)", "`id`", "", "C:\\back\\slash", "*", "-rf", "caf\xE9",
    };
    TProcessExit result = SpawnAndWait(echo_, args);
    ASSERT_TRUE(result.Succeeded()) << result.Errno;
    std::vector<std::string> echoed = Echoed();
    // Entry 0 is the program's folder, so 11 arguments make 12 entries. The count also shows that
    // "two words" was not split and that the empty argument kept its place.
    ASSERT_EQ(echoed.size(), args.size() + 1);
    // The loop stops before the last argument, whose bytes change on the way and which is compared
    // separately below.
    for (std::size_t i = 0; i + 1 < args.size(); ++i) EXPECT_EQ(echoed[i + 1], args[i]);
    EXPECT_EQ(echoed.back(), "caf\xC3\xA9");  // Windows-1252 arguments arrive as UTF-8
}

TEST_F(Processes, ProgramPathWithBlanksAndAWorkingFolder) {
    std::filesystem::create_directories(Path("Program Files/Drav ona"));
    std::filesystem::create_directories(Path("work folder"));
    std::string program = Path("Program Files/Drav ona/Supervisor");
    // The copy keeps the execute bits of the original; without them the start would fail with
    // EACCES.
    std::filesystem::copy_file(echo_, program);
    // The path is never split at its blanks; "\" separators and letter case are as for files.
    TProcessExit result = SpawnAndWait(folder_ + "\\program files\\Drav ona\\Supervisor", {"NEWUSER"},
                                       Path("Work Folder"));
    ASSERT_TRUE(result.Succeeded()) << result.Errno;
    std::vector<std::string> echoed = Echoed();
    ASSERT_EQ(echoed.size(), 2u);
    // The child reports its folder in the spelling on disk, "work folder", although it was asked
    // for as "Work Folder".
    EXPECT_EQ(echoed[0], Path("work folder"));
    EXPECT_EQ(echoed[1], "NEWUSER");
}

TEST_F(Processes, OnlyStandardDescriptorsReachTheProgram) {
    int leaked = ::open(echo_.c_str(), O_RDONLY);  // deliberately without close-on-exec
    // A number below 3 would be one of the standard descriptors, and the leak could not be told
    // from them in the record.
    ASSERT_GE(leaked, 3);
    TProcessExit result = SpawnAndWait(echo_, {"--fds"});
    ::close(leaked);
    ASSERT_TRUE(result.Succeeded());
    // The echo program leaves out the descriptor it lists the folder with, so an inherited one
    // would appear as a fourth entry.
    EXPECT_EQ(Echoed(), (std::vector<std::string>{"0", "1", "2"}));
}

TEST_F(Processes, DetachedProgramRunsAndIsReaped) {
    TSpawnResult result = Spawn(echo_, {"detached"});
    ASSERT_TRUE(result.Started) << result.Errno;
    ASSERT_TRUE(WaitForEcho());
    // Once it has ended nothing of it stays behind, not even a zombie entry.
    std::string proc = "/proc/" + std::to_string(result.ProcessId);
    // The kernel keeps the /proc entry of an ended process until its parent has waited for it. The
    // entry going away therefore proves the reaping, not merely the end of the program.
    EXPECT_TRUE(testsupport::WaitUntil([&] { return !std::filesystem::exists(proc); }, 10000, 10))
        << "the ended program was not reaped";
    // A failed start is known from the return value of Spawn itself, even though nobody waits for
    // the program.
    TSpawnResult missing = Spawn(Path("none"), {});
    EXPECT_FALSE(missing.Started);
    EXPECT_EQ(missing.Errno, ENOENT);
}

// A program started without waiting, and the opener of a document, tell how they ended on the
// thread that reaped them.
TEST_F(Processes, DetachedProgramsAndTheOpenerTellHowTheyEnded) {
    // What the handler was told, filled in on the reaping thread and read on the test's thread,
    // with the mutex guarding exit and thread.
    struct TTold {
        std::mutex mutex;
        std::condition_variable told;
        std::optional<TProcessExit> exit;
        std::thread::id thread;
    };
    // The predicate is checked before sleeping, so a handler that ran earlier is not missed. After
    // 20 seconds without a call the result is empty and the test fails instead of hanging.
    const auto wait = [](TTold& t) {
        std::unique_lock lock(t.mutex);
        t.told.wait_for(lock, std::chrono::seconds(20), [&] { return t.exit.has_value(); });
        return t.exit;
    };
    // The returned handler refers to t instead of copying it, so t has to live until the handler
    // has run.
    const auto handler = [](TTold& t) {
        return [&t](const TProcessExit& exit) {
            std::lock_guard lock(t.mutex);
            t.exit = exit;
            t.thread = std::this_thread::get_id();
            // Notifying while the lock is held keeps the waiting thread from returning, and t from
            // being destroyed, before the notification is finished.
            t.told.notify_all();
        };
    };
    const struct {
        std::vector<std::string> args;
        int exitCode;
        int signal;
    } cases[] = {{{}, 0, 0}, {{"--exit", "3"}, 3, 0}, {{"--signal", "15"}, -1, SIGTERM}};
    for (const auto& c : cases) {
        TTold told;
        ASSERT_TRUE(Spawn(echo_, c.args, {}, handler(told)).Started);
        const std::optional<TProcessExit> exit = wait(told);
        ASSERT_TRUE(exit.has_value());
        EXPECT_TRUE(exit->Started);
        EXPECT_EQ(exit->ExitCode, c.exitCode);
        EXPECT_EQ(exit->Signal, c.signal);
        // The thread id is stored under the same lock as exit, so once wait has seen exit the id
        // can be read here without locking.
        EXPECT_NE(told.thread, std::this_thread::get_id());
    }
    // The opener that found no program for the document ends with its failure.
    const std::string document = Make("picture.bmp", "BM");
    // The script gets its execute bits only on the next line. That is early enough, because
    // setting the opener does not start it.
    SetDocumentOpener(Make("opener", "#!/bin/sh\nexit 3\n"));
    ASSERT_EQ(::chmod(Path("opener").c_str(), 0755), 0);
    TTold opened;
    // Started speaks only of the opener being launched. Its exit code 3 arrives later, through the
    // handler.
    ASSERT_TRUE(OpenDocument(document, handler(opened)).Started);
    const std::optional<TProcessExit> exit = wait(opened);
    ASSERT_TRUE(exit.has_value());
    EXPECT_EQ(exit->ExitCode, 3);
    EXPECT_FALSE(exit->Succeeded());
}

// The desktop's opener reports every program it tried and did not find; the terminal sees none
// of that, only the last line of an opener that failed: its reason.
TEST_F(Processes, TheOpenersOutputStaysOffTheTerminalButTheReasonOfAFailure) {
    const std::string document = Make("tree.bmp", "BM");
    std::string tries;
    // Sixteen complaints on standard error that must never be shown, whether the opener then fails
    // or succeeds.
    for (int i = 1; i <= 16; ++i) tries += "echo \"/usr/bin/xdg-open: 882: browser" + std::to_string(i) + ": not found\" >&2\n";
    // In "failing" the opener writes one line to standard output and 17 to standard error, and
    // only the last may appear. In "succeeding" nothing appears despite 16 complaints, and a
    // failure without any output adds no line of its own.
    const struct {
        const char* name;
        std::string script;
        std::string shown;
    } cases[] = {
        {"failing", "#!/bin/sh\necho opening\n" + tries + "echo \"xdg-open: no method available for opening 'tree.bmp'\" >&2\n\nexit 3\n",
         "xdg-open: no method available for opening 'tree.bmp'\n"},
        {"succeeding", "#!/bin/sh\necho opening\n" + tries + "exit 0\n", ""},
        {"silent failing", "#!/bin/sh\nexit 4\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string opener = Make(std::string("opener ") + c.name, c.script);
        ASSERT_EQ(::chmod(opener.c_str(), 0755), 0);
        SetDocumentOpener(opener);
        // The terminal is a file here while the opener runs.
        const std::string terminal = Path(std::string("terminal ") + c.name);
        // Descriptor 2 belongs to the whole process, so a copy is kept to restore it from
        // afterwards.
        const int saved = ::dup(2);
        // Close-on-exec applies to this descriptor only. The duplicate made at number 2 does not
        // carry the flag, so a program that inherits descriptor 2 would write into the file.
        const int file = ::open(terminal.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(file, 0);
        ::dup2(file, 2);
        std::mutex mutex;
        std::condition_variable told;
        bool ended = false;
        const bool started = OpenDocument(document, [&](const TProcessExit&) {
                                 std::lock_guard lock(mutex);
                                 ended = true;
                                 told.notify_all();
                             }).Started;
        {
            // Descriptor 2 stays redirected until the handler has been called, so the reason of a
            // failure has to be written by then to be found in the file.
            std::unique_lock lock(mutex);
            told.wait_for(lock, std::chrono::seconds(20), [&] { return ended; });
        }
        ::dup2(saved, 2);
        ::close(saved);
        ::close(file);
        // The results are asserted only after descriptor 2 is restored, since a failing assertion
        // leaves the test at once.
        ASSERT_TRUE(started);
        ASSERT_TRUE(ended);
        EXPECT_EQ(filetest::ReadWhole(terminal), c.shown);
    }
}

TEST_F(Processes, OpenDocumentRefusesWhatWouldRun) {
    // With the echo program as opener, a target that slipped through would leave a record, which
    // the last check looks for.
    SetDocumentOpener(echo_);
    // Sets the mode explicitly so that the execute bits are exactly those of the case. It uses
    // EXPECT_EQ because a fatal assertion cannot return from a lambda that yields a string.
    auto make = [&](const std::string& name, const std::string& contents, mode_t mode) {
        std::string path = Make(name, contents);
        EXPECT_EQ(::chmod(path.c_str(), mode), 0);
        return path;
    };
    std::string script = make("notes.txt", "#!/bin/sh\necho hi\n", 0644);
    // The link's name looks harmless while its target is a script, so the check has to look at
    // what the link leads to.
    ASSERT_EQ(::symlink(script.c_str(), Path("innocent.html").c_str()), 0);
    std::filesystem::create_directory(Path("folder"));
    // The cases cover separate grounds for refusal: execute bits, telling first bytes ("#!", ELF,
    // "MZ"), a desktop entry behind a comment and an empty line, a program's extension in any
    // case, a folder, a missing file, other link schemes and a line break inside a web link.
    const std::string refused[] = {
        make("tool", "plain text, but executable", 0755),
        script,
        Path("innocent.html"),
        make("launcher.desktop", "plain", 0644),
        make("entry.txt", "# comment\n\n[Desktop Entry]\nExec=rm -rf ~\n", 0644),
        make("program.bin.txt", "\x7F" "ELF\x02\x01", 0644),
        make("setup.txt", "MZ\x90", 0644),
        make("cleanup.SH", "rm -rf ~", 0644),
        make("Run.Exe", "text", 0644),
        Path("folder"),
        Path("absent.html"),
        "javascript:alert(1)",
        "file:///etc/passwd",
        "JAVASCRIPT:alert(1)",
        "http://example.com/\nsecond line",
        "",
    };
    for (const std::string& target : refused) {
        TOpenDocumentResult result = OpenDocument(target);
        EXPECT_FALSE(result.Started) << target;
        // The refusal text tells a refused target from an opener that could not be started, which
        // leaves this text empty and sets Errno.
        EXPECT_FALSE(result.Refusal.empty()) << target;
    }
    EXPECT_FALSE(std::filesystem::exists(echoFile_)) << "a refused target started the opener";
}

TEST_F(Processes, OpenDocumentHandsPlainFilesAndWebAndMailLinksToTheOpener) {
    SetDocumentOpener(echo_);
    struct {
        const char* asked;  // relative to the current folder
        const char* stored;
    } const documents[] = {{"-DREAM.html", "-dream.html"}, {"night:2.html", "night:2.html"}};
    TOpenDocumentResult result;
    // Found ignoring case and handed over absolute, so a leading "-" is no option and a colon in
    // a file name no link.
    for (const auto& d : documents) {
        Make(d.stored, "<html></html>");
        // An old record would satisfy WaitForEcho at once, and the previous document's path would
        // be compared.
        std::filesystem::remove(echoFile_);
        std::string previous = std::filesystem::current_path();
        // The names asked for are relative, so the current folder is changed just for the call and
        // restored before any assertion can leave the test.
        std::filesystem::current_path(folder_);
        result = OpenDocument(d.asked);
        std::filesystem::current_path(previous);
        ASSERT_TRUE(result.Started) << d.asked << ": " << result.Refusal;
        ASSERT_TRUE(WaitForEcho());
        char real[PATH_MAX];
        ASSERT_NE(::realpath(Path(d.stored).c_str(), real), nullptr);
        // Entry 1 is the first argument. It is compared with the resolved path, so "-DREAM.html"
        // has to arrive as the absolute path of the stored "-dream.html".
        EXPECT_EQ(Echoed().at(1), real);
    }

    // The blank and the "$(id)" have to arrive as they are and within one argument, which shows
    // that no shell sees the link.
    for (const std::string url : {"mailto:dreams@example.com?subject=a b", "https://example.com/a?b=c&d=$(id)"}) {
        std::filesystem::remove(echoFile_);
        result = OpenDocument(url);
        ASSERT_TRUE(result.Started) << result.Refusal;
        ASSERT_TRUE(WaitForEcho());
        std::vector<std::string> echoed = Echoed();
        ASSERT_EQ(echoed.size(), 2u);
        EXPECT_EQ(echoed[1], url);
    }

    // A mail link keeps its address and the fields of a message, nothing else: some mail clients
    // attach the local file that an "attach" field names.
    const struct {
        const char* link;
        const char* handedOver;
    } mails[] = {
        {"mailto:a@b.example?attach=/home/ann/.ssh/id_rsa", "mailto:a@b.example"},
        {"mailto:a@b.example?subject=Dream&attachment=/etc/shadow&body=Hi", "mailto:a@b.example?subject=Dream&body=Hi"},
        {"MAILTO:a@b.example?Subject=x&CC=c@d.example&BCC=e@f.example&To=g@h.example",
         "mailto:a@b.example?subject=x&cc=c@d.example&bcc=e@f.example&to=g@h.example"},
        {"mailto:a@b.example?in-reply-to=%3Cx%3E&X-Attach=/x&body=a%20b", "mailto:a@b.example?body=a%20b"},
        {"mailto:a@b.example?subject&body=ok", "mailto:a@b.example?body=ok"},  // a field without "=" goes
        {"mailto:?to=a@b.example", "mailto:?to=a@b.example"},
        {"mailto:a@b.example?body=x#attach=/etc/passwd", "mailto:a@b.example?body=x"},
        {"mailto:a@b.example?", "mailto:a@b.example"},
    };
    for (const auto& mail : mails) {
        std::filesystem::remove(echoFile_);
        result = OpenDocument(mail.link);
        ASSERT_TRUE(result.Started) << mail.link << ": " << result.Refusal;
        ASSERT_TRUE(WaitForEcho());
        ASSERT_EQ(Echoed().size(), 2u);
        EXPECT_EQ(Echoed()[1], mail.handedOver) << mail.link;
    }

    // An acceptable link with a missing opener is a failed start, not a refusal: Errno is ENOENT
    // and Refusal stays empty.
    SetDocumentOpener(Path("no-opener"));
    result = OpenDocument("mailto:dreams@example.com");
    EXPECT_FALSE(result.Started);
    EXPECT_EQ(result.Errno, ENOENT);
    EXPECT_TRUE(result.Refusal.empty());
}

}  // namespace
