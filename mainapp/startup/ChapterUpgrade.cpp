/*
 * Brings an older chapter table up to the version that has the Print field, and looks up one ID in
 * such a table. The two functions share no state: each sets up its own table object from the
 * folder it is given.
 */
#include "mainapp/startup/ChapterUpgrade.h"

#include "engine/dataset/RestructureFieldDefs.h"
#include "engine/dataset/StrataTable.h"

namespace mainapp {

bool UpgradeChapterTable(const std::string& journalFolder) {
    engine::TStrataTable table;
    table.SetDatabaseName(journalFolder);
    table.SetTableName("Chapter.DAT");
    // The version test makes the upgrade safe to call at each start.
    if (table.GetUserMinorVersion() != "0") return false;
    table.UpdateRestructureFieldDefs();
    table.UpdateIndexDefs();
    // Added after the definitions are updated, because the restructure works from that list.
    table.RestructureFieldDefs().Add("Print", platform::ftSmallint, 0, false, "1", "", "", "", 7);
    // The table's own settings, not "no scrambling, no password": a protected journal stays
    // protected.
    const engine::TStrataTable::TTableSettings own = table.GetTableSettings();
    // The 3 and 1 become the table's version, so the next call finds minor version "1" and returns
    // false.
    table.RestructureTable(own.LocaleLanguage, own.LocaleSort, 3, 1, own.Encrypted, own.Password, own.Description,
                           own.BlobBlockSize);
    return true;
}

std::int32_t DescriptionChapterID(const std::string& journalFolder) {
    engine::TStrataTable table;
    table.SetDatabaseName(journalFolder);
    table.SetTableName("Chapter.DAT");
    table.SetReadOnly(true);
    table.Open();
    // The first matching row in table order wins.
    for (table.First(); !table.Eof(); table.Next()) {
        if (table.FieldByName("SectionID")->AsInteger() == 2 && table.FieldByName("ChapterID")->AsInteger() == 1 &&
            table.FieldByName("Index")->AsInteger() == 0)
            return table.FieldByName("MemberID")->AsInteger();
    }
    return 0;
}

}  // namespace mainapp
