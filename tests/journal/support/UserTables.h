#pragma once
// A user's folder for the journal tests, made by the data generator as the administration
// program makes a new user: the template's tables, "Dravona.ini" with the one language, and the
// program folder's language table.

#include <string>

#include "engine/dataset/StrataTable.h"
#include "tools/datagen/DataGen.h"

namespace journal_test {

struct TUserFolder {
    std::string Root;     // the user's folder, ending with "/"
    std::string Journal;  // Journal.DAT, TextField.DAT
    std::string Labels;   // Labels.DAT
    std::string Codes;    // Codes.DAT of the build's program folder (only read)
    std::string IniFile;  // Dravona.ini
};

inline TUserFolder MakeUser(const std::string& usersFolder, const std::string& name) {
    TUserFolder user;
    user.Root = datagen::CreateUser(usersFolder, name);
    user.Journal = user.Root + "Journal/";
    user.Labels = user.Root + "Labels/";
    user.Codes = datagen::BuildDistFolder() + "/Database/Codes/";
    user.IniFile = user.Root + "Dravona.ini";
    return user;
}

// Scrambles the user's Journal.DAT with password, as a restructure does.
inline void ScrambleJournal(const TUserFolder& user, const std::string& password) {
    engine::TStrataTable table;
    table.SetDatabaseName(user.Journal);
    table.SetTableName("Journal.DAT");
    table.UpdateIndexDefs();
    table.UpdateRestructureFieldDefs();
    const engine::TStrataTable::TTableSettings own = table.GetTableSettings();
    table.RestructureTable(own.LocaleLanguage, own.LocaleSort, own.UserMajorVersion, own.UserMinorVersion, true,
                           password, own.Description, own.BlobBlockSize);
}

}  // namespace journal_test
