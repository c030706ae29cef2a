#pragma once
// Shared by the import tests: a fresh user made from the shipped template, and the rows the
// import wrote, read back through the engine.

#include "engine/dataset/StrataTable.h"
#include "platform/db/Field.h"
#include "platform/ui/dialogs/MessageDialogs.h"
#include "tests/support/ReadFile.h"
#include "tests/support/TempFolder.h"
#include "tools/datagen/DataGen.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace importtest {

// A user "Anna" made as the new-user wizard makes one, in a folder of its own.
struct TFreshUser {
    testsupport::TTempFolder temp{"supervisor_import"};
    std::string folder;
    std::string JournalFolder() const { return folder + "Journal/"; }
    static std::string CodesFolder() { return datagen::BuildDistFolder() + "/Database/Codes/"; }

    explicit TFreshUser(const std::string& name = "Anna") {
        std::filesystem::create_directories(temp.path + "users");
        // The new user's message boxes are answered by nobody here.
        auto quiet = platform::ui::SetMessagePresenter([](const platform::ui::TMessageRequest&) { return 1; });
        folder = datagen::CreateUser(temp.path + "users/", name);
        platform::ui::SetMessagePresenter(quiet);
    }
};

using testsupport::ReadFile;

inline std::unique_ptr<engine::TStrataTable> OpenTable(const std::string& folder, const std::string& name) {
    auto table = std::make_unique<engine::TStrataTable>(nullptr);
    table->SetDatabaseName(folder);
    table->SetTableName(name);
    table->SetReadOnly(true);
    table->Open();
    return table;
}

// A journal row as the import writes it.
struct TDreamRow {
    std::int32_t JournalID = 0;
    int JournalType = 0;
    std::int32_t LanguageID = 0;
    std::string Date;  // yyyy-mm-dd
    std::string Time;
    std::string Title;
    bool WordCountNull = true;
    std::int32_t WordCount = 0;
};

// A text row: JournalID, ChapterID, Description.
struct TTextRow {
    std::int32_t JournalID = 0;
    std::int32_t ChapterID = 0;
    std::string Text;
    bool operator==(const TTextRow&) const = default;
};

inline std::vector<TDreamRow> DreamRows(const std::string& journalFolder) {
    std::vector<TDreamRow> rows;
    auto table = OpenTable(journalFolder, "Journal.DAT");
    for (table->First(); !table->Eof(); table->Next()) {
        TDreamRow row;
        row.JournalID = table->FieldByName("JournalID")->AsInteger();
        row.JournalType = table->FieldByName("JournalType")->AsInteger();
        row.LanguageID = table->FieldByName("LanguageID")->AsInteger();
        int y = 0, m = 0, d = 0;
        platform::DecodeDate(table->FieldByName("Date")->AsDateTime(), y, m, d);
        char text[16];
        std::snprintf(text, sizeof text, "%04d-%02d-%02d", y, m, d);
        row.Date = text;
        row.Time = table->FieldByName("Time")->AsString();
        row.Title = table->FieldByName("Title")->AsString();
        row.WordCountNull = table->FieldByName("WordCount")->IsNull();
        if (!row.WordCountNull) row.WordCount = table->FieldByName("WordCount")->AsInteger();
        rows.push_back(row);
    }
    return rows;
}

inline std::vector<TTextRow> TextRows(const std::string& journalFolder) {
    std::vector<TTextRow> rows;
    auto table = OpenTable(journalFolder, "TextField.DAT");
    for (table->First(); !table->Eof(); table->Next())
        rows.push_back({table->FieldByName("JournalID")->AsInteger(), table->FieldByName("ChapterID")->AsInteger(),
                        table->FieldByName("Description")->AsString()});
    return rows;
}

}  // namespace importtest
