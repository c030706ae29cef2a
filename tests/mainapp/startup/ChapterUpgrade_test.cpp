// The chapter table of a 3.0 user gains Print once, scrambled or not.
#include <gtest/gtest.h>

#include "engine/dataset/RestructureFieldDefs.h"
#include "engine/dataset/StrataSession.h"
#include "engine/dataset/StrataTable.h"
#include "mainapp/startup/ChapterUpgrade.h"
#include "tests/support/TempFolder.h"
#include "tools/datagen/DataGen.h"

namespace {

// Takes the generated user's chapter table back to version 3.0 without Print, scrambled with
// password when one is given.
void MakeVersion30(const std::string& journal, const std::string& password) {
    engine::TStrataTable table;
    table.SetDatabaseName(journal);
    table.SetTableName("Chapter.DAT");
    table.UpdateRestructureFieldDefs();
    table.UpdateIndexDefs();
    // This changes only the list of definitions in memory; the table itself loses the field when
    // RestructureTable runs below.
    table.RestructureFieldDefs().Delete(table.RestructureFieldDefs().IndexOf("Print"));
    // Dropping Print's values is the point.
    table.OnDataLost = [](platform::TComponent*, engine::TDataLossCause, bool&, bool& stopAsking) { stopAsking = true; };
    // The table's present settings are read first and handed back to the restructure, so that
    // locale, description and blob block size stay the same and only the version and the
    // scrambling change.
    const engine::TStrataTable::TTableSettings own = table.GetTableSettings();
    // The 3 and 0 are the major and minor user version. Scrambling is switched on exactly when a
    // password is given, so the empty password makes the plain table.
    table.RestructureTable(own.LocaleLanguage, own.LocaleSort, 3, 0, !password.empty(), password, own.Description,
                           own.BlobBlockSize);
}

bool HasPrint(const std::string& journal) {
    engine::TStrataTable table;
    table.SetDatabaseName(journal);
    table.SetTableName("Chapter.DAT");
    // The definitions are loaded by a new table object on each call, so the answer reflects the
    // stored table and not a list edited earlier. IndexOf gives a negative number for a missing
    // field.
    table.UpdateRestructureFieldDefs();
    return table.RestructureFieldDefs().IndexOf("Print") >= 0;
}

TEST(UpgradeChapterTable, AddsPrintOnceAndKeepsTheScrambling) {
    engine::TStrataEngine engineSession;
    for (const std::string& password : {std::string(), std::string("chapter word")}) {
        SCOPED_TRACE(password.empty() ? "plain" : "scrambled");
        testsupport::TTempFolder users("dravona-chapter");
        const std::string journal = datagen::CreateUser(users.path, "Anna") + "Journal/";
        // None of the table objects here is given a password for opening, so the session must know
        // it before the table is scrambled and opened again.
        if (!password.empty()) engine::DefaultSession().AddPassword(password);
        MakeVersion30(journal, password);
        // Without this check the test could pass on a table that had never lost its Print field.
        ASSERT_FALSE(HasPrint(journal));

        EXPECT_TRUE(mainapp::UpgradeChapterTable(journal));
        EXPECT_TRUE(HasPrint(journal));
        engine::TStrataTable table;
        table.SetDatabaseName(journal);
        table.SetTableName("Chapter.DAT");
        // Together with the major version below this makes 3.1. The minor version is compared as
        // text, the major one as a number.
        EXPECT_EQ(table.GetUserMinorVersion(), "1");
        const engine::TStrataTable::TTableSettings settings = table.GetTableSettings();
        EXPECT_EQ(settings.Encrypted, !password.empty());
        EXPECT_EQ(settings.Password, password);
        EXPECT_EQ(settings.UserMajorVersion, 3);

        EXPECT_FALSE(mainapp::UpgradeChapterTable(journal));  // the next start leaves it alone
        // The session outlasts this pass of the loop, so the password is taken out again.
        if (!password.empty()) engine::DefaultSession().RemovePassword(password);
    }
}

}  // namespace
