#pragma once
// Users for the chart tests: a user's folder with the template tables made by the data
// generator, dreams and diary entries written as the import writer writes them, and the coded
// content (names of the register, their coding and the dreams' coding rows) appended through
// the table component. The norms are the shipped NORMS.DAT of the build's program folder, or a
// norm table of the test's own rows.

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/FileSession.h"
#include "engine/dataset/StrataTable.h"
#include "platform/core/time/DateTime.h"
#include "platform/db/Field.h"
#include "platform/db/base/Variant.h"
#include "platform/ui/program/Application.h"
#include "tools/datagen/DataGen.h"
#include "tools/datagen/Entries.h"
#include "tools/datagen/sources/Schema.h"

namespace charts_test {

// One coding row of a name (Name2Type.DAT).
struct TNameCoding {
    int HallID = 0;
    int GroupOrAnimalID = 0;
    int RelationID = 0;
};

// One entry: its date, whether it is a diary entry, and its coding rows (TypeID, name); a name
// unknown to the register is attached by the ValueID given as "#<number>".
struct TEntry {
    int Year = 0, Month = 0, Day = 0;
    std::vector<std::pair<int, std::string>> Codings;
    bool Diary = false;
};

inline std::unique_ptr<engine::TStrataTable> OpenTable(const std::string& folder, const std::string& name) {
    auto table = std::make_unique<engine::TStrataTable>();
    table->SetDatabaseName(folder);
    table->SetTableName(name);
    table->Open();
    return table;
}

// The widget tests' application object, made on first use (the journal tests run without one
// unless they need widgets) and kept for the process.
inline void EnsureApplication() {
    if (QApplication::instance() != nullptr) return;
    static int argc = 1;
    static char name[] = "journal_tests";
    static char* argv[] = {name, nullptr};
    new platform::ui::TApplication(argc, argv);
}

// The shipped norm table's folder.
inline std::string ShippedCodesFolder() { return datagen::BuildDistFolder() + "/Database/Codes/"; }

class TChartUser {
public:
    // Makes the user's tables in base + name + "/".
    TChartUser(const std::string& base, const std::string& name) {
        engine::StartEngineSession();
        Root = base + name + "/";
        std::filesystem::create_directories(Root);
        datagen::MakeUserTables(Root);
        Journal = Root + "Journal/";
        Hall = Root + "Hall/";
        IniFile = Root + "Dravona.ini";
    }

    // Registers names, each with its coding rows, in the order given (NameIDs from 1).
    void AddNames(const std::vector<std::pair<std::string, std::vector<TNameCoding>>>& names) {
        auto nameTable = OpenTable(Hall, "Name.DAT");
        auto codingTable = OpenTable(Hall, "Name2Type.DAT");
        for (const auto& [name, codings] : names) {
            nameTable->Append();
            nameTable->FieldByName("Name")->SetAsString(name);
            nameTable->Post();
            const int id = nameTable->FieldByName("NameID")->AsInteger();
            nameIDs_[name] = id;
            for (const TNameCoding& c : codings) {
                codingTable->Append();
                codingTable->FieldByName("NameID")->SetAsInteger(id);
                codingTable->FieldByName("HallID")->SetAsInteger(c.HallID);
                codingTable->FieldByName("GroupOrAnimalID")->SetAsInteger(c.GroupOrAnimalID);
                codingTable->FieldByName("RelationID")->SetAsInteger(c.RelationID);
                codingTable->Post();
            }
        }
    }

    // Writes the entries in the order given and their coding rows.
    void AddEntries(const std::vector<TEntry>& entries) {
        std::vector<datagen::TJournalEntry> written;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            datagen::TJournalEntry e;
            e.Diary = entries[i].Diary;
            e.Year = entries[i].Year;
            e.Month = entries[i].Month;
            e.Day = entries[i].Day;
            e.Title = "Entry " + std::to_string(firstEntry_ + i);
            e.Paragraphs = {"Text."};
            written.push_back(e);
        }
        datagen::WriteEntries(Root, written, 1);
        auto journal = OpenTable(Journal, "Journal.DAT");
        journal->SetIndexName("ndxJournalID");
        auto coding = OpenTable(Hall, "Drm2Type.DAT");
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const std::string title = "Entry " + std::to_string(firstEntry_ + i);
            int journalID = 0;
            for (journal->First(); !journal->Eof(); journal->Next())
                if (journal->FieldByName("Title")->AsString() == title) journalID = journal->FieldByName("JournalID")->AsInteger();
            JournalIDs.push_back(journalID);
            for (const auto& [type, name] : entries[i].Codings) {
                coding->Append();
                coding->FieldByName("DreamID")->SetAsInteger(journalID);
                coding->FieldByName("TypeID")->SetAsInteger(type);
                coding->FieldByName("ValueID")->SetAsInteger(name[0] == '#' ? std::stoi(name.substr(1)) : nameIDs_.at(name));
                coding->Post();
            }
        }
        firstEntry_ += static_cast<int>(entries.size());
    }

    // Marks the entries with these JournalIDs hidden for guests (Hidden 1), as the entry dialog's
    // box does.
    void Hide(const std::vector<int>& journalIDs) {
        auto journal = OpenTable(Journal, "Journal.DAT");
        journal->SetIndexName("ndxJournalID");
        for (const int id : journalIDs) {
            if (!journal->FindKey({platform::Variant(id)})) continue;
            journal->Edit();
            journal->FieldByName("Hidden")->SetAsInteger(1);
            journal->Post();
        }
    }

    std::string Root, Journal, Hall, IniFile;
    std::vector<int> JournalIDs;  // of the entries written, in their order

private:
    std::map<std::string, int> nameIDs_;
    int firstEntry_ = 1;
};

// The fixture user "Dana": dreams in 2023, 2024 and five in 2025, a diary entry in 2026; names
// of every kind, an animal, a mythical character, a name coded both as character and as object,
// a name with codes outside the tables, a witnessed emotion, a dangling ValueID and a coding
// kind outside the five. The chart tests work out its counts by hand.
inline TChartUser MakeFixtureUser(const std::string& base) {
    TChartUser user(base, "Dana");
    user.AddNames({
        {"Mother", {{1, 0, 1}}},
        {"Uncle Jo", {{1, 0, 8}}},
        {"Anna", {{1, 0, 9}}},
        {"The president", {{1, 0, 10}}},
        {"Postman", {{1, 0, 11}}},
        {"Strangers crowd", {{1, 1, 13}}},
        {"Dog", {{1, 2, 13}}},                      // an animal
        {"Dragon", {{1, 0, 14}}},                   // mythical
        {"Joy", {{2, 4, 0}}},                       // Happy
        {"Fear", {{2, 1, 0}}},                      // Apprehension
        {"Grief", {{2, 2, 0}}},                     // Sad
        {"House", {{3, 11, 0}}},                    // Residential
        {"Beach", {{3, 50, 0}}},                    // Nature
        {"Car", {{3, 20, 0}}},                      // Travel
        {"Hug", {{4, 1, 5}}},                       // friendliness: Physical
        {"Shout", {{4, 0, 1}}},                     // aggression: Verbal
        {"Kiss", {{4, 2, 2}}},                      // sex: Kissing
        {"Baker", {{1, 0, 11}, {3, 12, 0}}},        // Occupational character and Vocational object
        {"Odd", {{1, 0, 99}, {3, 16, 0}, {4, 3, 0}}},  // codes outside the tables
        {"Gift", {{4, 1, 2}}},                      // friendliness: Gift, loan
    });
    user.AddEntries({
        {2023, 3, 10, {{1, "Mother"}, {2, "Joy"}, {4, "House"}}},
        {2024, 6, 1, {{1, "Mother"}, {2, "Fear"}, {5, "Shout"}}},
        {2025, 1, 5,
         {{1, "Anna"}, {1, "Mother"}, {1, "Dog"}, {1, "Dragon"}, {2, "Joy"}, {3, "Grief"}, {4, "House"}, {5, "Hug"}}},
        {2025, 2, 14, {{1, "Anna"}, {1, "Baker"}, {4, "Baker"}, {5, "Kiss"}, {5, "Hug"}}},
        {2025, 5, 20, {{1, "Anna"}, {1, "Baker"}, {1, "Uncle Jo"}, {1, "Odd"}, {4, "Car"}, {5, "Shout"}}},
        {2025, 8, 8,
         {{1, "Anna"}, {1, "Postman"}, {1, "Strangers crowd"}, {1, "#999"}, {2, "Joy"}, {4, "Beach"}, {6, "Joy"}}},
        {2025, 11, 30, {{1, "Anna"}, {1, "The president"}, {2, "Grief"}, {4, "Odd"}, {5, "Gift"}, {5, "Odd"}}},
        {2026, 3, 1, {}, true},
    });
    return user;
}

// A norm table of the test's own rows in folder/NORMS.DAT, with the shipped table's layout.
struct TNormRow {
    int Block, Item, Male, Female;
};
inline void MakeNormTable(const std::string& folder, const std::vector<TNormRow>& rows) {
    const auto tables = datagen::ReadSchemaFile(datagen::SourceDataFolder() + "/schema/system.txt");
    datagen::TTableSchema schema = datagen::FindTable(tables, "Codes/NORMS.DAT");
    schema.Path = "NORMS.DAT";
    schema.Rows.clear();
    for (const TNormRow& r : rows)
        schema.Rows.push_back({{"Block", std::to_string(r.Block)},
                               {"Item", std::to_string(r.Item)},
                               {"Category", "C" + std::to_string(r.Item)},
                               {"Male", std::to_string(r.Male)},
                               {"Female", std::to_string(r.Female)}});
    datagen::MakeTable(schema, folder);
}

}  // namespace charts_test
