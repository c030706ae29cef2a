// Opening the journal: the table password, the guest login and the failures of the open.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <utility>

#include "engine/files/RollbackJournal.h"
#include "tests/journal/support/JournalFixture.h"
#include "tests/journal/support/LogListener.h"

namespace {

using journal_test::Day;
using journal_test::JournalTest;

// Each test sets up the files and the scripted answers, opens the module once or more, and then
// compares what was asked, what was shown and what the window was told. The handler check runs
// after good and failed opens alike, because the session is shared by the process and a handler
// left in it would outlast the open that installed it.
class DreamModulePassword : public JournalTest {
protected:
    // A journal with one visible and one hidden dream and diary entry each, scrambled with the
    // database password "moon".
    void MakeProtectedJournal() {
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(Open());
        AddDream("Flying over water", Day(2001, 3, 4));
        AddDream("Secret garden", Day(2001, 5, 6), 1);
        AddDiary("Quiet day", Day(2001, 3, 5));
        AddDiary("Private day", Day(2001, 3, 6), 1);
        // The module lets go of the tables before their files are scrambled. Afterwards the
        // session must hold no password, or the next open could succeed without asking and the
        // query tests would prove nothing.
        module_.reset();
        journal_test::ScrambleJournal(user_, "moon");
        engine::DefaultSession().RemoveAllPasswords();
        checker_.Guest = "visitor";
        checker_.Stored = "moon";
    }
    bool HandlerInstalled() const { return static_cast<bool>(engine::DefaultSession().OnPassword); }
    // Binary mode keeps the bytes unchanged, so the result can be written back as an exact copy. A
    // file that can not be opened gives an empty string.
    static std::string ReadBytes(const std::string& name) {
        std::ifstream in(name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Counts exact matches of the whole recorded text, so a call that was never made gives 0.
    int Count(const std::string& call) const {
        return static_cast<int>(std::count(window_.Calls.begin(), window_.Calls.end(), call));
    }
};

TEST_F(DreamModulePassword, UnprotectedJournalOpensWithoutAQuery) {
    EXPECT_TRUE(Open());
    EXPECT_TRUE(Queries.empty());
    EXPECT_FALSE(HandlerInstalled());
    EXPECT_TRUE(Module().DiaryTable().Active());
    EXPECT_TRUE(Module().TextTable().Active());
    EXPECT_FALSE(Module().HiddenExcluded());
    // An empty journal: the lists do not start editing by themselves.
    EXPECT_FALSE(Module().DreamSource().AutoEdit());
    // The first entry must switch AutoEdit on by itself, without a second open.
    AddDream("First", Day(2002, 1, 1));
    EXPECT_TRUE(Module().DreamSource().AutoEdit());
}

TEST_F(DreamModulePassword, CancelEndsTheOpen) {
    MakeProtectedJournal();
    // The wrong text uses up the first query and the empty optional cancels the second, so exactly
    // two identical prompts are expected below.
    Answers = {"sun", std::nullopt};
    EXPECT_FALSE(Open());
    EXPECT_EQ(Queries, std::vector<std::string>(2, "Database password|Please enter your password"));
    EXPECT_EQ(Messages, std::vector<std::string>{"Shutting down..."});
    EXPECT_EQ(Count("CloseMainWindow"), 1);
    EXPECT_FALSE(HandlerInstalled());
    EXPECT_FALSE(Module().DreamTable().Active());
    // The wrong answer does not stay in the session.
    EXPECT_FALSE(engine::DefaultSession().Handle()->HasPassword("sun"));
}

TEST_F(DreamModulePassword, WrongAnswersAreAskedAgainUntilTheRightOne) {
    MakeProtectedJournal();
    // wrong then right; one wrong text twice, then right; an empty text, then right
    const std::vector<std::vector<std::optional<std::string>>> cases = {
        {"sun", "moon"}, {"sun", "sun", "moon"}, {"", "moon"}};
    for (const auto& answers : cases) {
        module_.reset();
        // A successful round leaves "moon" in the session, as the end of this loop checks. Without
        // this line the next round would open with no query at all.
        engine::DefaultSession().RemoveAllPasswords();
        Queries.clear();
        Answers = answers;
        EXPECT_TRUE(Open());
        // One query for each answer: {"sun", "sun", "moon"} must give three, so a repeated wrong
        // text is asked about again and not passed over. The empty text counts as a wrong answer
        // too, not as a cancel.
        EXPECT_EQ(Queries.size(), answers.size());
        EXPECT_TRUE(Answers.empty());
        EXPECT_FALSE(Module().HiddenExcluded());
        EXPECT_FALSE(HandlerInstalled());
        EXPECT_EQ(Titles(Module().DreamTable()), (std::vector<std::string>{"Flying over water", "Secret garden"}));
        // Only the right password stays in the session.
        EXPECT_FALSE(engine::DefaultSession().Handle()->HasPassword("sun"));
        EXPECT_TRUE(engine::DefaultSession().Handle()->HasPassword("moon"));
    }
    EXPECT_TRUE(Messages.empty());
    EXPECT_EQ(Count("EnterGuestMode"), 0);
}

TEST_F(DreamModulePassword, GuestSeesOnlyVisibleEntries) {
    MakeProtectedJournal();
    // The typed text is the guest's and not the table's password. It matches checker_.Guest, and
    // checker_.Stored supplies the "moon" that opens the tables.
    Answers = {"visitor"};
    ASSERT_TRUE(Open());
    EXPECT_TRUE(Module().HiddenExcluded());
    // The index shows how hidden rows are kept out: a guest's tables run on ndxHidden, while a
    // full open leaves the dream table's index name empty.
    EXPECT_EQ(Module().DreamTable().IndexName(), "ndxHidden");
    EXPECT_EQ(Module().DiaryTable().IndexName(), "ndxHidden");
    EXPECT_EQ(Titles(Module().DreamTable()), std::vector<std::string>{"Flying over water"});
    EXPECT_EQ(Titles(Module().DiaryTable()), std::vector<std::string>{"Quiet day"});
    EXPECT_FALSE(Module().DreamSource().AutoEdit());
    EXPECT_FALSE(Module().DiarySource().AutoEdit());
    EXPECT_EQ(Count("EnterGuestMode"), 1);
    EXPECT_FALSE(HandlerInstalled());
}

TEST_F(DreamModulePassword, LaterRealPasswordUndoesAGuestAnswer) {
    MakeProtectedJournal();
    // The guest record stands for a password the table does not have; then the real one.
    checker_.Stored = "stale";
    // "visitor" is accepted as the guest's text, but the stored "stale" does not open the table,
    // so a second query follows. "moon" then opens it as the owner, and all that the guest answer
    // had set must be taken back: the exclusion, the index and the shortened list.
    Answers = {"visitor", "moon"};
    ASSERT_TRUE(Open());
    EXPECT_EQ(Queries.size(), 2u);
    EXPECT_FALSE(Module().HiddenExcluded());
    EXPECT_EQ(Module().DreamTable().IndexName(), "");
    EXPECT_EQ(Titles(Module().DreamTable()).size(), 2u);
    // The window must not hear of guest mode from an answer that did not open the journal.
    EXPECT_EQ(Count("EnterGuestMode"), 0);
}

TEST_F(DreamModulePassword, DamagedGuestRecordLeavesTheTypedTextAsPassword) {
    MakeProtectedJournal();
    checker_.Damaged = true;
    // With a damaged record "visitor" can only be tried as a password, which fails, and "moon"
    // then opens the table. The warning is expected twice because it comes once for each typed
    // text, the right one included.
    Answers = {"visitor", "moon"};
    ASSERT_TRUE(Open());
    EXPECT_EQ(Messages, (std::vector<std::string>{"Somebody may have been messing with the security!. Guests are denied access",
                                                  "Somebody may have been messing with the security!. Guests are denied access"}));
    EXPECT_FALSE(Module().HiddenExcluded());
}

TEST_F(DreamModulePassword, MissingJournalShutsDown) {
    // No password is involved here; the open fails on the file itself, yet must end with the same
    // message and the same single close as a cancelled query.
    std::filesystem::remove(user_.Journal + "Journal.DAT");
    EXPECT_FALSE(Open());
    EXPECT_EQ(Messages, std::vector<std::string>{"Shutting down..."});
    EXPECT_EQ(Count("CloseMainWindow"), 1);
    EXPECT_FALSE(HandlerInstalled());
}

// A damaged journal table ends the open as every engine failure does, but shows the engine's
// error, which names the file, and the way to mend it, as an error.
TEST_F(DreamModulePassword, DamagedJournalShowsTheEnginesErrorAndTheRepair) {
    const std::string data = user_.Journal + "Journal.DAT";
    const std::string journal = user_.Journal + "Journal.JNL";
    // Every case below spoils the files in its own way, so the good bytes are kept to put back
    // after each one.
    const std::string intact = ReadBytes(data);
    std::vector<std::pair<std::string, bool>> shown;
    // This hook replaces the one that fills Messages, because the test also needs the error flag,
    // which a plain list of texts does not hold.
    journal::UiHooks().ShowMessage = [&](const std::string& text, bool isError) { shown.emplace_back(text, isError); };
    struct TCase {
        const char* What;
        std::function<void()> Damage;
        std::string Error;
    };
    const TCase cases[] = {
        {"a file version other than 3",
         [&] {
             std::fstream file(data, std::ios::in | std::ios::out | std::ios::binary);
             // Opening for both reading and writing keeps the rest of the file, so only the byte
             // at offset 8 changes.
             file.seekp(8);
             file.write("\x07", 1);
         },
         "Strata Engine Error # 12035 Data file " + data + " is not the correct version"},
        {"a file cut to a few bytes", [&] { std::ofstream(data, std::ios::binary | std::ios::trunc) << "damaged"; },
         "Strata Engine Error # 9217 Error reading from data file " + data},
        {"a whole rollback journal naming a file no change wrote",
         [&] {
             engine::TJournalContents contents;
             // Only the first entry has an old length; the image below is for entry 1, whose
             // length is -1. The bytes are encoded properly, so it is this contradiction that must
             // be refused, not a torn file.
             contents.OldLengths = {100, -1, -1};
             contents.Images.push_back({1, 0, std::vector<std::uint8_t>(4, 7)});
             const std::vector<std::uint8_t> bytes = engine::EncodeJournal(contents);
             std::ofstream(journal, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                             static_cast<std::streamsize>(bytes.size()));
         },
         "Strata Engine Error # 9221 Error accessing file header information for data file " + journal},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        c.Damage();
        shown.clear();
        window_.Calls.clear();
        EXPECT_FALSE(Open());
        // Comparing the whole list proves that one message was shown and no second, general one
        // after it.
        EXPECT_EQ(shown, (std::vector<std::pair<std::string, bool>>{
                             {c.Error + "\r\n\r\nDravona can not open the journal because this table is damaged. Please run "
                                        "Repair in Supervisor and start Dravona again.",
                              true}}));
        EXPECT_EQ(Count("CloseMainWindow"), 1);
        EXPECT_FALSE(HandlerInstalled());
        // The module goes before the files are restored. Removing the rollback journal does no
        // harm in the cases that made none, since remove only returns false for a missing file.
        module_.reset();
        std::ofstream(data, std::ios::binary | std::ios::trunc) << intact;
        std::filesystem::remove(journal);
    }
}

TEST_F(DreamModulePassword, FailingQueryEndsTheOpenWithoutHandler) {
    MakeProtectedJournal();
    // The exception comes from inside the password query, while the handler is installed. Open
    // must return false instead of letting it through, show its general message in place of the
    // exception's text, and still take the handler out.
    journal::Services().PasswordQuery = [](const std::string&, const std::string&, std::string&) -> bool {
        throw std::runtime_error("the query window could not be made");
    };
    EXPECT_FALSE(Open());
    EXPECT_EQ(Messages, std::vector<std::string>{"Unexpected error during journal table initializion."});
    EXPECT_EQ(Count("CloseMainWindow"), 1);
    EXPECT_FALSE(HandlerInstalled());
    EXPECT_FALSE(Module().DreamTable().Active());
}

TEST_F(DreamModulePassword, TypedTextsReachNoMessageNorDiagnosticOutput) {
    MakeProtectedJournal();
    journal_test::TLogListener listener(folder_.path);
    ASSERT_TRUE(listener.Log().Enabled());
    // The log and the stderr capture are in place before Open, so that what is written during the
    // password queries is examined too.
    journal::Services().PondLog = &listener.Log();
    testing::internal::CaptureStderr();
    // These answers bring all three secrets into play: a wrong text, the guest's text, and "moon",
    // which nobody types but which the guest record supplies.
    Answers = {"sun-wrong", "visitor"};
    ASSERT_TRUE(Open());
    Module().SetYearFilter(2001);
    const std::string errors = testing::internal::GetCapturedStderr();
    const std::vector<std::string> lines = listener.Lines();
    // With no lines at all the search below would pass without having checked anything.
    ASSERT_FALSE(lines.empty());
    for (const char* secret : {"sun-wrong", "visitor", "moon"}) {
        EXPECT_EQ(errors.find(secret), std::string::npos) << secret;
        for (const std::string& l : lines) EXPECT_EQ(l.find(secret), std::string::npos) << secret;
        for (const std::string& m : Messages) EXPECT_EQ(m.find(secret), std::string::npos) << secret;
        EXPECT_EQ(window_.HelpPanel.find(secret), std::string::npos);
        EXPECT_EQ(window_.ScalesPanel.find(secret), std::string::npos);
    }
}

}  // namespace
