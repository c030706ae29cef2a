/*
 * Exercises the anchors list kept in a text file: parsing its two sections, splitting an answer
 * from a question, saving, and random choice. Each file test uses its own temporary folder and
 * goes load, change, save, then compares raw bytes. Loading comes first because saving takes no
 * path and writes to the name given to the last load, even one that failed. Write failures are
 * injected through a fault scope, so no full disk is needed.
 */
#include "reminder/Anchors.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <set>
#include <sys/stat.h>

#include "TestFolder.h"
#include "platform/core/Exceptions.h"
#include "platform/core/ScopeExit.h"
#include "platform/core/files/WinFile.h"

using namespace reminder;

// Section names match in any letter case and with blanks around them, and a repeated header adds
// to its list. A one-character line such as "x" is dropped while "ab" stays. Comments count only
// at the start of a line, so the "//" inside a question is text.
TEST(Anchors, ReadingRules) {
    TTestFolder folder;
    folder.Write("Anchors.cfg",
                 "ignored before any header;Yes\r\n"
                 "%%Questions\r\n"
                 "   // a comment after blanks\r\n"
                 "x\r\n"
                 "ab\r\n"
                 "Is // here still text?;No\r\n"
                 "Two; semicolons;Yes\r\n"
                 "No answer at all\r\n"
                 "%%Notes\r\n"
                 "Looks like a question;Yes\r\n"
                 "%%  tasks  \r\n"
                 "\tLook at your hands.  \r\n"
                 "%%QUESTIONS\n"
                 "Spaced answer; Yes\r");
    TAnchors anchors;
    anchors.LoadFromFile(folder.path + "Anchors.cfg");
    EXPECT_EQ(anchors.Questions(),
              (TLines{"ab", "Is // here still text?;No", "Two; semicolons;Yes", "No answer at all", "Spaced answer; Yes"}));
    EXPECT_EQ(anchors.Tasks(), TLines{"Look at your hands."});
}

TEST(Anchors, SplitAnswerTakesTheLastSemicolon) {
    struct Case {
        std::string line, text, answer;
    } cases[] = {
        {"Two; semicolons;Yes", "Two; semicolons", "Yes"},
        {"No answer", "No answer", ""},
        {"; Yes", "", " Yes"},
        {";No", "", "No"},
        {"", "", ""},
    };
    for (auto c : cases) {
        // A stale value shows that a line without a semicolon clears the answer instead of leaving
        // the caller's old one.
        std::string answer = "stale";
        SplitAnswer(c.line, answer);
        EXPECT_EQ(c.line, c.text);
        EXPECT_EQ(answer, c.answer);
    }
}

TEST(Anchors, SaveWritesTheCanonicalForm) {
    TTestFolder folder;
    // Only the two known sections survive a load, so the comment and "lost" under another header
    // vanish on save. Line ends become CRLF.
    folder.Write("Anchors.cfg", "// gone\n%%questions\nQ1;Yes\n%%other\nlost\n%%Tasks\nT1\n");
    TAnchors anchors;
    anchors.LoadFromFile(folder.path + "Anchors.cfg");
    anchors.SaveToFile();
    EXPECT_EQ(folder.Read("Anchors.cfg"), "%%Questions\r\nQ1;Yes\r\n\r\n%%Tasks\r\nT1\r\n");
}

TEST(Anchors, MissingFileRecordsItsNameSoASaveCreatesIt) {
    TTestFolder folder;
    TAnchors anchors;
    EXPECT_THROW(anchors.LoadFromFile(folder.path + "Anchors.cfg"), platform::EFOpenError);
    EXPECT_TRUE(anchors.Questions().empty());
    // An empty question text is still an entry: ";Yes" is written as it stands, and the empty
    // tasks list keeps its header.
    const TLines questions{";Yes"};
    anchors.SetLists(&questions, nullptr);
    anchors.SaveToFile();
    EXPECT_EQ(folder.Read("Anchors.cfg"), "%%Questions\r\n;Yes\r\n\r\n%%Tasks\r\n");
}

TEST(Anchors, FailedSaveKeepsTheOldFile) {
    TTestFolder folder;
    folder.Write("Anchors.cfg", "%%Questions\r\nold;Yes\r\n");
    TAnchors anchors;
    anchors.LoadFromFile(folder.path + "Anchors.cfg");
    const TLines questions{"new;No"};
    anchors.SetLists(&questions, nullptr);
    const struct {
        const char* step;
        void (*fail)(platform::TFileFaults&);
    } cases[] = {
        {"the write fails", [](platform::TFileFaults& f) { f.FailWriteAt = 1; }},
        {"the disk fills half way", [](platform::TFileFaults& f) { f.ShortWriteAt = 1; }},
        {"the flush fails", [](platform::TFileFaults& f) { f.FailFlushAt = 1; }},
        {"the rename is refused", [](platform::TFileFaults& f) { f.FailReplaceRename = true; }},
    };
    // The same object goes through all four failures, so a failed save must also leave it fit for
    // another try.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        {
            // The inner block ends the fault scope before the folder is read, so the checks below
            // run on normal file access.
            platform::TFileFaults faults;
            c.fail(faults);
            const platform::TFileFaultScope fault(faults);
            EXPECT_THROW(anchors.SaveToFile(), platform::EFCreateError);
        }
        EXPECT_EQ(folder.Read("Anchors.cfg"), "%%Questions\r\nold;Yes\r\n");
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path), {}), 1) << "a temporary file is left";
    }
}

TEST(Anchors, ANewFileIsTheUsersAloneAReplacedOneKeepsItsMode) {
    TTestFolder folder;
    // With a umask of 0 the mode seen below comes from the save itself. The scope guard puts the
    // old mask back even when an ASSERT returns early.
    const mode_t mask = ::umask(0);
    platform::TScopeExit maskBack{[mask] { ::umask(mask); }};
    TAnchors anchors;
    EXPECT_THROW(anchors.LoadFromFile(folder.path + "Anchors.cfg"), platform::EFOpenError);
    anchors.SaveToFile();
    struct stat info {};
    ASSERT_EQ(::stat((folder.path + "Anchors.cfg").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    ::chmod((folder.path + "Anchors.cfg").c_str(), 0640);
    anchors.SaveToFile();
    ASSERT_EQ(::stat((folder.path + "Anchors.cfg").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST(Anchors, Utf8FileIsConverted) {
    TTestFolder folder;
    // The two UTF-8 bytes C3 A4 must come back as the single byte E4, so the lists hold one byte
    // for this letter.
    folder.Write("Anchors.cfg", "%%Tasks\nDenk aan je dr\xC3\xA4ume\n");
    TAnchors anchors;
    anchors.LoadFromFile(folder.path + "Anchors.cfg");
    EXPECT_EQ(anchors.Tasks(), TLines{"Denk aan je dr\xE4ume"});
}

TEST(Anchors, RandomAnchorReachesEveryLine) {
    TAnchors anchors;
    const TLines questions{"q1;Yes", "q2;No", "q3;Yes"}, tasks{"t1", "t2"};
    anchors.SetLists(&questions, &tasks);
    unsigned seed = 7;
    // A fixed seed makes the 200 draws repeatable. The high bits are used because the low bits of
    // such a generator repeat after short cycles; n must be above zero for the remainder.
    anchors.SetRandom([&seed](int n) {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 16) % static_cast<unsigned>(n));
    });
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        std::string text;
        bool isQuestion = false;
        anchors.RandomAnchor(text, isQuestion);
        // The flag must agree with the list the text came from, which the first letter tells.
        EXPECT_EQ(isQuestion, text[0] == 'q');
        seen.insert(text);
    }
    EXPECT_EQ(seen.size(), 5u);
}
