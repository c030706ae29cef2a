// The journal's size, which the journal's opening backs the heap's room by, is found in the
// user's own folder whatever the user is called and however the files are spelled.

#include <gtest/gtest.h>

#include <string>

#include "mainapp/window/JournalModules.h"
#include "tests/support/TempFolder.h"

namespace {

TEST(JournalFileBytes, CountsTheRecordsAndKeysOfAUserNamedOutsideAscii) {
    testsupport::TTempFolder folder("journal_bytes");
    struct TCase {
        const char* systemName;  // the folder as the file system spells it (UTF-8)
        const char* storedName;  // the user's name as stored (Windows-1252)
    } const cases[] = {
        {"Anna", "Anna"},
        {"Zo\xC3\xAB Brandt", "Zo\xEB Brandt"},
        {"\xC5\xBD" "anna Orlova", "\x8E" "anna Orlova"},
    };
    for (const TCase& c : cases) {
        const std::string journal = std::string(c.systemName) + "/Journal/";
        folder.Write(journal + "Journal.DAT", std::string(1000, 'd'));
        folder.Write(journal + "journal.idx", std::string(24, 'i'));  // found in any letter case
        folder.Write(journal + "TextField.DAT", std::string(4000, 't'));  // not the journal table
        EXPECT_EQ(mainapp::JournalFileBytes(folder.path + c.storedName + "/Journal/"), 1024u) << c.systemName;
    }
    EXPECT_EQ(mainapp::JournalFileBytes(folder.path + "Nobody/Journal/"), 0u);
}

}  // namespace
