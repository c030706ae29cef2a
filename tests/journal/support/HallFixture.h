#pragma once
// A user's Hall register for the register tests: the template's tables made by the data
// generator, names written with their coding rows through the table component, and readers of
// what the register holds afterwards.

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/FileSession.h"
#include "engine/dataset/StrataTable.h"
#include "platform/db/Field.h"
#include "platform/db/base/Variant.h"
#include "tools/datagen/DataGen.h"

namespace hall_test {

// One coding row of a name (Name2Type.DAT).
struct TCoding {
    int HallID = 0;
    int GroupOrAnimalID = 0;
    int RelationID = 0;
    int GenderID = 0;
};

// A name row as stored: the name, its four flags and its coding rows in primary order.
struct TStoredName {
    std::string Name;
    int NameID = 0;
    int Flags[4] = {0, 0, 0, 0};
    std::vector<TCoding> Codings;
};

inline std::unique_ptr<engine::TStrataTable> OpenTable(const std::string& folder, const std::string& name) {
    auto table = std::make_unique<engine::TStrataTable>();
    table->SetDatabaseName(folder);
    table->SetTableName(name);
    table->Open();
    return table;
}

class THallUser {
public:
    THallUser(const std::string& base, const std::string& name) {
        engine::StartEngineSession();
        Root = base + name + "/";
        std::filesystem::create_directories(Root);
        datagen::MakeUserTables(Root);
        Hall = Root + "Hall/";
    }

    // Registers name with its flags (character, emotion, location, interaction) and coding
    // rows; answers its NameID.
    int AddName(const std::string& name, const std::vector<TCoding>& codings, std::vector<int> flags = {}) {
        auto names = OpenTable(Hall, "Name.DAT");
        names->Append();
        names->FieldByName("Name")->SetAsString(name);
        static const char* kFlags[] = {"IsCharacter", "IsEmotion", "IsLocation", "IsInteraction"};
        if (flags.empty()) {
            flags.assign(4, 0);
            for (const TCoding& c : codings)
                if (c.HallID >= 1 && c.HallID <= 4) flags[c.HallID - 1] = 1;
        }
        for (int i = 0; i < 4; ++i) names->FieldByName(kFlags[i])->SetAsInteger(flags[i]);
        names->Post();
        const int id = names->FieldByName("NameID")->AsInteger();
        if (!codings.empty()) {
            auto coding = OpenTable(Hall, "Name2Type.DAT");
            for (const TCoding& c : codings) {
                coding->Append();
                coding->FieldByName("NameID")->SetAsInteger(id);
                coding->FieldByName("HallID")->SetAsInteger(c.HallID);
                coding->FieldByName("GroupOrAnimalID")->SetAsInteger(c.GroupOrAnimalID);
                coding->FieldByName("RelationID")->SetAsInteger(c.RelationID);
                coding->FieldByName("GenderID")->SetAsInteger(c.GenderID);
                coding->Post();
            }
        }
        return id;
    }

    // Every name row in NameID order with its coding rows.
    std::vector<TStoredName> Names() const {
        std::vector<TStoredName> result;
        auto names = OpenTable(Hall, "Name.DAT");
        names->SetIndexName("ndxNameID");
        auto coding = OpenTable(Hall, "Name2Type.DAT");
        static const char* kFlags[] = {"IsCharacter", "IsEmotion", "IsLocation", "IsInteraction"};
        for (names->First(); !names->Eof(); names->Next()) {
            TStoredName n;
            n.Name = names->FieldByName("Name")->AsString();
            n.NameID = names->FieldByName("NameID")->AsInteger();
            for (int i = 0; i < 4; ++i) n.Flags[i] = names->FieldByName(kFlags[i])->AsInteger();
            for (coding->First(); !coding->Eof(); coding->Next())
                if (coding->FieldByName("NameID")->AsInteger() == n.NameID)
                    n.Codings.push_back({coding->FieldByName("HallID")->AsInteger(),
                                         coding->FieldByName("GroupOrAnimalID")->AsInteger(),
                                         coding->FieldByName("RelationID")->AsInteger(),
                                         coding->FieldByName("GenderID")->AsInteger()});
            result.push_back(n);
        }
        return result;
    }

    // The rows of Drm2Type.DAT as "DreamID/TypeID/ValueID" in primary order.
    std::vector<std::string> DreamCodings() const {
        std::vector<std::string> rows;
        auto table = OpenTable(Hall, "Drm2Type.DAT");
        for (table->First(); !table->Eof(); table->Next())
            rows.push_back(std::to_string(table->FieldByName("DreamID")->AsInteger()) + "/" +
                           std::to_string(table->FieldByName("TypeID")->AsInteger()) + "/" +
                           std::to_string(table->FieldByName("ValueID")->AsInteger()));
        return rows;
    }

    std::string Root, Hall;
};

inline bool operator==(const TCoding& a, const TCoding& b) {
    return a.HallID == b.HallID && a.GroupOrAnimalID == b.GroupOrAnimalID && a.RelationID == b.RelationID &&
           a.GenderID == b.GenderID;
}

}  // namespace hall_test
