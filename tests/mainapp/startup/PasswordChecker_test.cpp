// The guest login: a record sealed under a guest password, and what each typed text gives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "journal/shared/GuestRecord.h"
#include "journal/shared/UiHooks.h"
#include "mainapp/startup/PasswordChecker.h"
#include "tests/support/TempFolder.h"

namespace {

using journal::CheckGuestRecord;
using journal::MakeGuestRecord;
using journal::TGuestCheck;

TEST(GuestRecord, TypedTextsAgainstRecords) {
    // The first argument is the guest's password, the second the database password that the record
    // gives back when the guest's is typed.
    const std::string record = MakeGuestRecord("guest", "s3cret");
    const std::string emptyGuest = MakeGuestRecord("", "db");
    struct TCase {
        const char* what;
        std::string record;
        std::string typed;
        TGuestCheck result;
        std::string password;
    };
    // The password comes back only with the result Guest; each other outcome leaves it empty.
    // Damage is told apart from a wrong password: cutting six characters off the end or the three
    // of "v2$" off the front gives Damaged even though the right word is typed. An empty guest
    // password is a valid one and differs from having no record.
    const std::vector<TCase> cases = {
        {"no record", "", "guest", TGuestCheck::NoRecord, ""},
        {"the guest password", record, "guest", TGuestCheck::Guest, "s3cret"},
        {"the database password itself", record, "s3cret", TGuestCheck::NoMatch, ""},
        {"another case", record, "Guest", TGuestCheck::NoMatch, ""},
        {"an empty guest password, typed empty", emptyGuest, "", TGuestCheck::Guest, "db"},
        {"cut base64", record.substr(0, record.size() - 6), "guest", TGuestCheck::Damaged, ""},
        {"no version", record.substr(3), "guest", TGuestCheck::Damaged, ""},
        {"old scrambled form", "!\"#$%&'()*+,", "guest", TGuestCheck::Damaged, ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::string password;
        EXPECT_EQ(CheckGuestRecord(c.record, c.typed, password), c.result);
        EXPECT_EQ(password, c.password);
    }
}

TEST(GuestRecord, TheRecordHoldsNoPasswordInTheClear) {
    const std::string record = MakeGuestRecord("guestword", "databaseword");
    // Searching backwards from position 0 can match only at the very start, so this checks the
    // prefix.
    EXPECT_EQ(record.rfind("v2$", 0), 0u);
    EXPECT_EQ(record.find("guestword"), std::string::npos);
    EXPECT_EQ(record.find("databaseword"), std::string::npos);
    EXPECT_NE(MakeGuestRecord("guestword", "databaseword"), record);  // a fresh salt each time
}

TEST(PasswordChecker, DamagedRecordShowsTheMessageOnce) {
    testsupport::TTempFolder folder("dravona-pw");
    // The version mark is right, so it is the rest of the record that makes it damaged.
    folder.Write("Dravona.ini", "[Personal]\r\nSecundary=v2$garbage\r\n");
    std::vector<std::string> shown;
    // The hook is shared with the code under test and refers to the local list, so it is reset
    // below before that list goes out of scope.
    journal::UiHooks().ShowMessage = [&](const std::string& text, bool) { shown.push_back(text); };
    mainapp::TPasswordChecker checker(folder.path + "Dravona.ini");
    EXPECT_FALSE(checker.GuestDatabasePassword("typed").has_value());
    journal::UiHooks().ShowMessage = nullptr;
    // Comparing the whole list also proves that the message came exactly once.
    EXPECT_EQ(shown, (std::vector<std::string>{
                         "Somebody may have been messing with the security!. Guests are denied access"}));

    // The file is rewritten under the same checker, which must read the record at each request and
    // not keep the damaged one from before.
    folder.Write("Dravona.ini", "[Personal]\r\nSecundary=" + MakeGuestRecord("g", "d") + "\r\n");
    // The fallback to an empty text turns a missing result into a failed comparison instead of an
    // exception.
    EXPECT_EQ(checker.GuestDatabasePassword("g").value_or(""), "d");
    // The database password is no guest password, so typing it gives no value.
    EXPECT_FALSE(checker.GuestDatabasePassword("d").has_value());
}

}  // namespace
