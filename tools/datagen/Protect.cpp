#include "tools/datagen/Protect.h"

#include <dirent.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "engine/dataset/StrataSession.h"
#include "engine/dataset/StrataTable.h"
#include "journal/shared/GuestRecord.h"
#include "platform/core/settings/IniFile.h"
#include "platform/core/text/Paths.h"
#include "tools/datagen/sources/DataGenError.h"

namespace datagen {

namespace {

std::vector<std::string> TableFiles(const std::string& folder) {
    std::vector<std::string> names;
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
    if (!dir) throw EDataGenError("The folder " + folder + " cannot be read.");
    while (const dirent* e = ::readdir(dir.get())) {
        std::string name = e->d_name;
        if (name.size() > 4) {
            std::string ext = name.substr(name.size() - 4);
            std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
            if (ext == ".DAT") names.push_back(name);
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

void ProtectJournal(const std::string& userFolder, const std::string& password) {
    if (password.empty()) throw EDataGenError("A table password cannot be empty.");
    const std::string journal = platform::IncludeTrailingPathDelimiter(userFolder) + "Journal/";
    engine::TStrataEngine engineSession;
    for (const std::string& name : TableFiles(journal)) {
        engine::TStrataTable table;
        table.SetDatabaseName(journal);
        table.SetTableName(name);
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
