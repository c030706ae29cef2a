/*
 * Finds, lists and saves the names of one kind, which hallID_ and flagField_ fix at construction.
 * A name is one row of the name table plus a coding row for each of its kinds, joined by NameID,
 * so lookups go from spelling to NameID to coding row. These searches move the cursors of the
 * member tables, and the edits work on the row the cursor stands on. Listing has its own table on
 * the coding file, so its range does not disturb the lookups. Save writes the name row first and
 * takes it back if the coding row fails.
 */
#include "journal/analysis/HallRegister.h"

#include "engine/dataset/SharedTable.h"
#include "engine/dataset/StrataTable.h"
#include "journal/analysis/HallTypes.h"
#include "journal/shared/DefLang.h"
#include "journal/shared/UiHooks.h"
#include "platform/db/Field.h"
#include "platform/db/base/Variant.h"

namespace journal {

namespace {

using engine::TStrataTable;
using platform::Variant;

// Does nothing for a closed table or one without a pending edit, so it may run repeatedly, as it
// does when the destructor calls CancelPending and then CloseTables.
void CancelIfEditing(TStrataTable& table) {
    if (table.Active() && platform::IsEditMode(table.State())) table.Cancel();
}

}  // namespace

THallRegister::THallRegister(int hallID, std::string flagField)
    : hallID_(hallID),
      flagField_(std::move(flagField)),
      nameTable_(engine::MakeSharedTable({.File = "Name.DAT", .Index = "ndxNameID"})),
      name2TypeTable_(engine::MakeSharedTable({.File = "Name2Type.DAT"})),
      listTable_(engine::MakeSharedTable({.File = "Name2Type.DAT", .Index = "ndxHallIDGroupIDRelID"})) {}

THallRegister::~THallRegister() {
    // An exception that escaped a destructor would end the program, so errors of closing stop
    // here.
    try {
        CancelPending();
        CloseTables();
    } catch (...) {
        // Nothing pending is kept: a half-finished row is dropped either way.
    }
}

void THallRegister::OpenTables(const std::string& hallFolder) {
    for (TStrataTable* table : {nameTable_.get(), name2TypeTable_.get(), listTable_.get()}) {
        // Closing first lets the same object be pointed at another folder later.
        table->Close();
        table->SetDatabaseName(hallFolder);
        table->Open();
    }
}

void THallRegister::CloseTables() {
    CancelPending();
    nameTable_->Close();
    name2TypeTable_->Close();
    listTable_->Close();
}

void THallRegister::CancelPending() {
    CancelIfEditing(*nameTable_);
    CancelIfEditing(*name2TypeTable_);
}

bool THallRegister::FindNameID(std::int32_t nameID) { return nameTable_->FindKey({Variant(nameID)}); }

bool THallRegister::FindCoding(std::int32_t nameID) {
    return name2TypeTable_->FindKey({Variant(nameID), Variant(hallID_)});
}

// Searches by the first key part alone, so a coding row of any kind matches. It may leave the
// cursor on another kind's row; FindCoding must run again before that row is read or edited as
// this kind's.
bool THallRegister::HasAnyCoding(std::int32_t nameID) { return name2TypeTable_->FindKey({Variant(nameID)}); }

std::int32_t THallRegister::NameIDOf(const std::string& name) {
    TStrataTable& names = *nameTable_;
    std::int32_t id = 0;
    // The search by spelling needs another index than the one by NameID. The latter is restored on
    // both ways out, because FindNameID passes a NameID as the key and would otherwise search the
    // wrong column.
    names.SetIndexName("");
    try {
        if (names.FindKey({Variant(name)})) id = names.FieldByName("NameID")->AsInteger();
    } catch (...) {
        names.SetIndexName("ndxNameID");
        throw;
    }
    names.SetIndexName("ndxNameID");
    return id;
}

std::int32_t THallRegister::Lookup(const std::string& name, const std::string& caller, THallCoding* coding) {
    const std::int32_t id = NameIDOf(name);
    // 0 means "no such name" throughout this class, for the lookups as well as for savedNameID_.
    if (id == 0) return 0;
    if (FindCoding(id)) {
        if (coding != nullptr) {
            coding->GroupOrAnimalID = name2TypeTable_->FieldByName("GroupOrAnimalID")->AsInteger();
            coding->RelationID = name2TypeTable_->FieldByName("RelationID")->AsInteger();
            coding->GenderID = name2TypeTable_->FieldByName("GenderID")->AsInteger();
        }
        // Leaves the name table on the row found, whatever the index changes in NameIDOf did to
        // its cursor.
        FindNameID(id);
        return id;
    }
    // Coded under another kind only: simply not a name of this kind. Without any coding the
    // register lost a row, which the user should hear about.
    if (!HasAnyCoding(id) && UiHooks().ShowMessage)
        UiHooks().ShowMessage("Data integrity error found in " + caller + "!", true);
    return 0;
}

void THallRegister::ListNames(int groupOrAnimalID, int relationID, platform::TStrings& names) {
    platform::TStringList found;
    // With either table closed the caller's list is emptied rather than an error raised.
    if (nameTable_->Active() && listTable_->Active()) {
        TStrataTable& coding = *listTable_;
        // An animal code has no relation to match, so its range stops at the code and takes rows
        // of any relation. Other codes must match in all three columns.
        if (IsAnimalCode(groupOrAnimalID))
            coding.SetRange({Variant(hallID_), Variant(groupOrAnimalID)}, {Variant(hallID_), Variant(groupOrAnimalID)});
        else
            coding.SetRange({Variant(hallID_), Variant(groupOrAnimalID), Variant(relationID)},
                            {Variant(hallID_), Variant(groupOrAnimalID), Variant(relationID)});
        try {
            platform::TField* nameID = coding.FieldByName("NameID");
            // A coding row whose name row is missing is skipped.
            for (coding.First(); !coding.Eof(); coding.Next())
                if (FindNameID(nameID->AsInteger())) found.Add(nameTable_->FieldByName("Name")->AsString());
        } catch (...) {
            coding.CancelRange();
            throw;
        }
        coding.CancelRange();
    }
    // The rows arrive in coding order, not by spelling, hence the sort. The caller's list is
    // replaced only now, so a failure above leaves it unchanged.
    found.Sort();
    names.BeginUpdate();
    names.Assign(found);
    names.EndUpdate();
}

void THallRegister::WriteCoding(std::int32_t nameID, const THallCoding& coding) {
    TStrataTable& table = *name2TypeTable_;
    // A hit also puts the cursor on the row that Edit then changes. The key columns are written
    // only for a new row, which keeps one coding row per name and kind.
    const bool found = FindCoding(nameID);
    if (found)
        table.Edit();
    else
        table.Append();
    engine::PostOrCancel(table, [&] {
        if (!found) {
            table.FieldByName("NameID")->SetAsInteger(nameID);
            table.FieldByName("HallID")->SetAsInteger(hallID_);
        }
        table.FieldByName("GroupOrAnimalID")->SetAsInteger(coding.GroupOrAnimalID);
        table.FieldByName("RelationID")->SetAsInteger(coding.RelationID);
        table.FieldByName("GenderID")->SetAsInteger(coding.GenderID);
    });
}

bool THallRegister::Save(const std::string& name, const THallCoding& coding) {
    if (mode_ != kWizardEdit && mode_ != kWizardNew) return false;
    TStrataTable& names = *nameTable_;
    // The name row: the one edited, or the row already spelled so (a name of other kinds gets
    // this kind too), or a new one.
    std::int32_t id = 0;
    // When no name was saved before, or its row is gone, id stays 0 and the edit is stored as a
    // new name.
    if (mode_ == kWizardEdit && savedNameID_ != 0 && FindNameID(savedNameID_)) id = savedNameID_;
    if (mode_ == kWizardNew) {
        id = NameIDOf(name);
        // Edit works on the current row, so the cursor has to stand on the name and its id alone
        // is not enough.
        if (id != 0) FindNameID(id);
    }
    const bool appended = id == 0;
    std::string oldName;
    int oldFlag = 0;
    if (appended) {
        names.Append();
    } else {
        // Kept for the undo below, and read before the edit overwrites them.
        oldName = names.FieldByName("Name")->AsString();
        oldFlag = names.FieldByName(flagField_)->AsInteger();
        names.Edit();
    }
    engine::PostOrCancel(names, [&] {
        if (appended) {
            names.FieldByName("Name")->SetAsString(name);
            for (const char* flag : {"IsCharacter", "IsEmotion", "IsLocation", "IsInteraction"})
                names.FieldByName(flag)->SetAsInteger(0);
        } else if (mode_ == kWizardEdit) {
            // A name met again under a new kind keeps its spelling; an edited one takes the text.
            names.FieldByName("Name")->SetAsString(name);
        }
        names.FieldByName(flagField_)->SetAsInteger(1);
    });
    // The number is assigned by the table, so it can be read only after the post.
    if (appended) id = names.FieldByName("NameID")->AsInteger();

    try {
        WriteCoding(id, coding);
    } catch (...) {
        // Undo the name row, so the register never holds a name without its coding.
        try {
            // A new row is deleted; an existing one gets its former spelling and flag back. A name
            // that had this flag at 0 was posted with 1 and returns to 0.
            if (FindNameID(id)) {
                if (appended) {
                    names.Delete();
                } else {
                    names.Edit();
                    names.FieldByName("Name")->SetAsString(oldName);
                    names.FieldByName(flagField_)->SetAsInteger(oldFlag);
                    names.Post();
                }
            }
        } catch (...) {
            // A failing undo is swallowed so that the throw below still passes on the error of
            // WriteCoding.
            CancelIfEditing(names);
        }
        throw;
    }
    // Set only when both rows are written; a following save in edit mode then changes this same
    // name.
    savedNameID_ = id;
    return true;
}

}  // namespace journal
