#pragma once
// A user's folder for the journal tests: the journal, labels and language tables as the
// new-user template has them, and the user's "Dravona.ini".

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/dataset/StrataTable.h"

namespace journal_test {

struct TUserFolder {
    std::string Root;     // the user's folder, ending with "/"
    std::string Journal;  // Journal.DAT, TextField.DAT
    std::string Labels;   // Labels.DAT
    std::string Codes;    // Codes.DAT
    std::string IniFile;  // Dravona.ini
};

namespace detail {

inline void CreateTable(const std::string& folder, const std::string& name,
                        void (*define)(engine::TStrataTable&)) {
    engine::TStrataTable table;
    table.SetDatabaseName(folder);
    table.SetTableName(name);
    define(table);
    table.CreateTable();
}

}  // namespace detail

inline TUserFolder MakeUser(const std::string& usersFolder, const std::string& name) {
    using namespace platform;
    TUserFolder user;
    user.Root = usersFolder + name + "/";
    user.Journal = user.Root + "Journal/";
    user.Labels = user.Root + "Labels/";
    user.Codes = usersFolder + "Codes/";
    user.IniFile = user.Root + "Dravona.ini";
    for (const std::string& f : {user.Journal, user.Labels, user.Codes}) std::filesystem::create_directories(f);
    std::ofstream(user.IniFile) << "[Language]\r\nDefaultLanguage=1\r\nInstalledLanguages=ENGLISH,1;DUTCH,2;\r\n";

    detail::CreateTable(user.Journal, "Journal.DAT", [](engine::TStrataTable& t) {
        t.FieldDefs().Add("Date", ftDate, 0, true);
        t.FieldDefs().Add("Time", ftString, 15);
        t.FieldDefs().Add("JournalType", ftSmallint);
        t.FieldDefs().Add("SearchResult", ftSmallint);
        t.FieldDefs().Add("Hidden", ftSmallint);
        t.FieldDefs().Add("JournalID", ftAutoInc);
        t.FieldDefs().Add("LanguageID", ftInteger);
        t.FieldDefs().Add("Title", ftString, 80);
        t.FieldDefs().Add("LucidRating", ftSmallint);
        t.FieldDefs().Add("IncubationRating", ftSmallint);
        t.FieldDefs().Add("PsiRating", ftSmallint);
        t.FieldDefs().Add("WordCount", ftInteger);
        t.IndexDefs().Add("", "JournalType;Date;JournalID", ixPrimary);
        t.IndexDefs().Add("ndxHidden", "JournalType;Hidden;Date", 0);
        t.IndexDefs().Add("ndxHiddenSearchResult", "JournalType;Hidden;SearchResult;Date", 0);
        t.IndexDefs().Add("ndxSearchResultDateTime", "JournalType;SearchResult;Date;Time", 0);
        t.IndexDefs().Add("ndxJournalID", "JournalID", ixUnique);
        t.IndexDefs().Add("ndxJournalTypeSearchResult", "JournalType;SearchResult", 0);
    });
    detail::CreateTable(user.Journal, "TextField.DAT", [](engine::TStrataTable& t) {
        t.FieldDefs().Add("JournalID", ftInteger, 0, true);
        t.FieldDefs().Add("ChapterID", ftInteger, 0, true);
        t.FieldDefs().Add("Description", ftMemo);
        t.FieldDefs().Add("DescriptionID", ftAutoInc);
        t.IndexDefs().Add("", "JournalID;ChapterID", ixPrimary);
        t.IndexDefs().Add("ndxDescriptionID", "DescriptionID", ixUnique);
        t.IndexDefs().Add("ndxChapterID", "ChapterID", 0);
    });
    detail::CreateTable(user.Labels, "Labels.DAT", [](engine::TStrataTable& t) {
        t.FieldDefs().Add("LabelID", ftInteger);
        t.FieldDefs().Add("ParentID", ftInteger);
        t.FieldDefs().Add("OwnID", ftAutoInc);
        t.FieldDefs().Add("Name", ftString, 40);
        t.IndexDefs().Add("", "LabelID;Name", ixPrimary | ixCaseInsensitive);
    });
    if (!std::filesystem::exists(user.Codes + "Codes.DAT"))
        detail::CreateTable(user.Codes, "Codes.DAT", [](engine::TStrataTable& t) {
            t.FieldDefs().Add("Language", ftString, 16);
            t.FieldDefs().Add("Code", ftString, 2);
            t.FieldDefs().Add("LanguageID", ftInteger);
            t.IndexDefs().Add("", "LanguageID", ixPrimary);
            t.IndexDefs().Add("ndxCode", "Code", 0);
        });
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
