/*
 * Puts passwords on a finished user in two independent steps. ProtectJournal lists the Journal
 * folder's tables and restructures each one with its own settings plus the password;
 * WriteGuestPassword stores a guest record in the ini file. Neither checks the other, so the
 * caller must give both the same table password for the record to match the tables.
 */
#include "tools/datagen/Protect.h"

#include <vector>

#include "engine/dataset/StrataSession.h"
#include "engine/dataset/StrataTable.h"
#include "journal/shared/GuestRecord.h"
#include "platform/core/CodePage.h"
#include "platform/core/files/FileSystem.h"
#include "platform/core/settings/IniFile.h"
#include "platform/core/text/Paths.h"
#include "tools/datagen/sources/DataGenError.h"

namespace datagen {

namespace {

// The names of folder's tables: its files whose names end in ".DAT" in any letter case.
std::vector<std::string> TableFiles(const std::string& folder) {
    std::vector<platform::TFolderEntry> entries;
    if (platform::ListFolder(platform::ExcludeTrailingPathDelimiter(folder), entries).Failed())
        throw EDataGenError("The folder " + platform::Win1252ToUtf8(folder) + " cannot be read.");
    std::vector<std::string> names;
    // The length test leaves out a file called just ".DAT", which has no table name.
    for (const platform::TFolderEntry& entry : entries)
        if (!entry.IsFolder && entry.Name.size() > 4 && platform::UpperCase(platform::ExtractFileExt(entry.Name)) == ".DAT")
            names.push_back(entry.Name);
    return names;
}

}  // namespace

void ProtectJournal(const std::string& userFolder, const std::string& password) {
    if (password.empty()) throw EDataGenError("A table password cannot be empty.");
    const std::string journal = platform::IncludeTrailingPathDelimiter(userFolder) + "Journal/";
    engine::TStrataEngine engineSession;
    // The names are collected before the first table is rewritten, so files that appear meanwhile
    // are not picked up. A failure partway leaves the earlier tables scrambled.
    for (const std::string& name : TableFiles(journal)) {
        engine::TStrataTable table;
        table.SetDatabaseName(journal);
        table.SetTableName(name);
        // The present index and field definitions are loaded into the table first, since
        // RestructureTable receives none as arguments.
        table.UpdateIndexDefs();
        table.UpdateRestructureFieldDefs();
        const engine::TStrataTable::TTableSettings own = table.GetTableSettings();
        table.RestructureTable(own.LocaleLanguage, own.LocaleSort, own.UserMajorVersion, own.UserMinorVersion, true,
                               password, own.Description, own.BlobBlockSize);
    }
}

void WriteGuestPassword(const std::string& iniFile, const std::string& guestPassword,
                        const std::string& databasePassword) {
    platform::TIniFile ini(iniFile);
    ini.WriteString("Personal", "Secundary", journal::MakeGuestRecord(guestPassword, databasePassword));
}

}  // namespace datagen
