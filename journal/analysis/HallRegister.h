#pragma once
// THallRegister: what the four register wizards share, without any widget: the two register
// tables, the lookup of a name for one kind, the listing of one category's names, the save of a
// name with its coding as one unit, and the closing that drops half-finished rows.
//
// Name.DAT and Name2Type.DAT of the user's Hall folder, opened shared with 15 lock retries 100 ms
// apart. Name.DAT's primary index over Name ignores case and is unique; Name2Type.DAT keeps one
// row per NameID and HallID (its primary index).
//
// Guarantees:
// - A name coded only under other kinds is unknown to this kind (0, no message); a name without
//   any coding row is reported as a damaged register ("Data integrity error found in <caller>!").
// - A save leaves both tables as they were when it fails: an appended name row is deleted again,
//   an edited one gets its old values back, and the engine's error goes on to the caller.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/core/text/StringList.h"

namespace engine {
class TStrataTable;
}

namespace journal {

// What the wizards do when saving: 0 only looks up, 1 edits the name SavedNameID, 2 adds a name.
inline constexpr int kWizardLookup = 0;
inline constexpr int kWizardEdit = 1;
inline constexpr int kWizardNew = 2;

inline constexpr const char* kWizardNextCaption = "&Next >>";
inline constexpr const char* kWizardFinishCaption = "&Finish";

// The codes of one Name2Type.DAT row (the wizards write 0 into the codes they do not set).
struct THallCoding {
    int GroupOrAnimalID = 0;
    int RelationID = 0;
    int GenderID = 0;
};

class THallRegister {
public:
    // hallID: the kind this wizard codes; flagField: its flag in Name.DAT ("IsCharacter", ...).
    THallRegister(int hallID, std::string flagField);
    ~THallRegister();
    THallRegister(const THallRegister&) = delete;
    THallRegister& operator=(const THallRegister&) = delete;

    // Opens Name.DAT, then Name2Type.DAT, of hallFolder (closing them first when open).
    void OpenTables(const std::string& hallFolder);
    void CloseTables();

    int Mode() const noexcept { return mode_; }
    void SetMode(int mode) noexcept { mode_ = mode; }
    std::int32_t SavedNameID() const noexcept { return savedNameID_; }
    void SetSavedNameID(std::int32_t id) noexcept { savedNameID_ = id; }

    // The NameID of name for this kind, 0 when unknown (letter case ignored). Fills coding with
    // the name's codes when found. A name row without any coding row shows the integrity
    // message naming caller.
    std::int32_t Lookup(const std::string& name, const std::string& caller, THallCoding* coding = nullptr);
    // The NameID of the name row spelled name (letter case ignored), 0 when none.
    std::int32_t NameIDOf(const std::string& name);

    // The names of this kind with groupOrAnimalID and, unless that is an animal code, relationID;
    // sorted ignoring case.
    void ListNames(int groupOrAnimalID, int relationID, platform::TStrings& names);

    // Saves name (already trimmed, not empty) with coding: mode 1 edits the name row SavedNameID
    // (appending it when gone), mode 2 appends it, or reuses the row already spelled so; the
    // kind's flag is set and the kind's coding row written. SavedNameID := the row's NameID.
    // Mode 0 saves nothing and answers false.
    bool Save(const std::string& name, const THallCoding& coding);

    // Drops a pending edit or insert of Name.DAT, then of Name2Type.DAT.
    void CancelPending();

    engine::TStrataTable& NameTable() noexcept { return *nameTable_; }
    engine::TStrataTable& Name2TypeTable() noexcept { return *name2TypeTable_; }

private:
    // Name.DAT on ndxNameID, positioned on the row of nameID.
    bool FindNameID(std::int32_t nameID);
    // Name2Type.DAT (primary) positioned on the coding row of nameID and this kind.
    bool FindCoding(std::int32_t nameID);
    bool HasAnyCoding(std::int32_t nameID);
    void WriteCoding(std::int32_t nameID, const THallCoding& coding);

    int hallID_;
    std::string flagField_;
    int mode_ = kWizardNew;
    std::int32_t savedNameID_ = 0;
    std::unique_ptr<engine::TStrataTable> nameTable_;       // ndxNameID; the primary index for lookups
    std::unique_ptr<engine::TStrataTable> name2TypeTable_;  // primary: rows of one name adjacent
    std::unique_ptr<engine::TStrataTable> listTable_;       // Name2Type.DAT on ndxHallIDGroupIDRelID
};

}  // namespace journal
