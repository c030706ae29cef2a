/*
 * Attaches register names to dreams in Drm2Type.DAT and shows them as chapters of the dream list.
 * AddValue and RemoveValue change only the rows; the display follows when ShowValues reads them
 * back, resolves each NameID through Name.DAT and passes the sorted names on. The tables have to
 * be opened before any of this. BindTypeModule offers the full refresh to the rest of the program
 * through Services().
 */
#include "journal/analysis/TypeModule.h"

#include "engine/base/EngineError.h"
#include "engine/dataset/SharedTable.h"
#include "engine/dataset/StrataTable.h"
#include "journal/JournalServices.h"
#include "journal/analysis/HallTypes.h"
#include "platform/db/Field.h"
#include "platform/db/base/Variant.h"

namespace journal {

namespace {

using engine::TStrataTable;
using platform::Variant;

bool IsDuplicateKey(const engine::EStrataEngineError& e) { return e.Code() == engine::kErrDuplicateKey; }

}  // namespace

// An unknown type gives an empty title, which ShowValues takes as having no chapter to fill.
std::string HallChapterTitle(int typeID) {
    switch (typeID) {
        case kTypeCharacter: return "Characters:";
        case kTypeOwnEmotion: return "Own emotions:";
        case kTypeWitnessedEmotion: return "Witnessed emotions:";
        case kTypeObject: return "Objects (locations):";
        case kTypeInteraction: return "Social interactions:";
        default: return {};
    }
}

TTypeModule::TTypeModule()
    : drm2TypeTable_(engine::MakeSharedTable({.File = "Drm2Type.DAT"})),
      nameTable_(engine::MakeSharedTable({.File = "Name.DAT", .Index = "ndxNameID"})),
      name2TypeTable_(engine::MakeSharedTable({.File = "Name2Type.DAT", .Index = "ndxHallIDGroupIDRelID"})) {}

// An exception leaving a destructor would end the program, hence the catch for everything.
TTypeModule::~TTypeModule() {
    try {
        CloseTables();
    } catch (...) {
        // Closing only releases handles; nothing is pending that could be lost here.
    }
}

// Closing first lets the same call switch to another folder, as the folder is set while the table
// is closed.
void TTypeModule::OpenTables(const std::string& hallFolder) {
    for (TStrataTable* table : {drm2TypeTable_.get(), nameTable_.get(), name2TypeTable_.get()}) {
        table->Close();
        table->SetDatabaseName(hallFolder);
        table->Open();
    }
}

void TTypeModule::CloseTables() {
    drm2TypeTable_->Close();
    nameTable_->Close();
    name2TypeTable_->Close();
}

// Attaching a name twice is harmless: the search covers dream, type and value, and an existing row
// ends the call.
void TTypeModule::AddValue(std::int32_t dreamID, std::int32_t valueID, int typeID) {
    TStrataTable& table = *drm2TypeTable_;
    if (table.FindKey({Variant(dreamID), Variant(typeID), Variant(valueID)})) return;
    table.Append();
    try {
        engine::PostOrCancel(table, [&] {
            table.FieldByName("DreamID")->SetAsInteger(dreamID);
            table.FieldByName("TypeID")->SetAsInteger(typeID);
            table.FieldByName("ValueID")->SetAsInteger(valueID);
        });
    } catch (const engine::EStrataEngineError& e) {
        // Another program attached the same name between the search and the post: it is
        // attached, which is all this call promises.
        if (!IsDuplicateKey(e)) throw;
    }
}

void TTypeModule::RemoveValue(std::int32_t dreamID, std::int32_t valueID, int typeID) {
    if (valueID == 0) return;
    TStrataTable& table = *drm2TypeTable_;
    // A row that is already gone is no error.
    if (table.FindKey({Variant(dreamID), Variant(typeID), Variant(valueID)})) table.Delete();
}

void TTypeModule::ShowValues(std::int32_t dreamID, int typeID) {
    values_.Clear();
    TStrataTable& coding = *drm2TypeTable_;
    // Starts at the first row of this dream and type, or at the next higher key when there is
    // none. With rows (7,2,5), (7,2,9) and (7,3,1), dream 7 and type 2 read two rows and stop at
    // the third.
    coding.FindNearest({Variant(dreamID), Variant(typeID)});
    while (!coding.Eof() && coding.FieldByName("DreamID")->AsInteger() == dreamID &&
           coding.FieldByName("TypeID")->AsInteger() == typeID) {
        const std::int32_t valueID = coding.FieldByName("ValueID")->AsInteger();
        // A value whose name row no longer exists is left out of the display; its coding row
        // stays.
        if (nameTable_->FindKey({Variant(valueID)})) values_.Add(nameTable_->FieldByName("Name")->AsString());
        coding.Next();
    }
    values_.Sort();
    const std::string title = HallChapterTitle(typeID);
    IChapterList* list = Services().DreamList;
    if (title.empty() || list == nullptr) return;
    list->SetChapterLines(title, values_);
}

void TTypeModule::ShowAllValues(std::int32_t dreamID, bool rebuild) {
    ShowCharacters(dreamID);
    ShowOwnEmotions(dreamID);
    ShowWitnessedEmotions(dreamID);
    ShowObjects(dreamID);
    ShowInteractions(dreamID);
    // One rebuild after all five chapters, instead of one for each.
    if (rebuild && Services().DreamList != nullptr) Services().DreamList->RebuildItems();
}

namespace {
TTypeModule* boundModule = nullptr;
}

// The stored function keeps a reference, so the module has to outlive the binding: call
// UnbindTypeModule before destroying it. A second call replaces the first module.
void BindTypeModule(TTypeModule& module) {
    boundModule = &module;
    Services().ShowAllValues = [&module](std::int32_t dreamID, bool rebuild) { module.ShowAllValues(dreamID, rebuild); };
}

void UnbindTypeModule() {
    // Without a binding the service is left untouched, so a repeated call does nothing.
    if (boundModule == nullptr) return;
    boundModule = nullptr;
    Services().ShowAllValues = nullptr;
}

}  // namespace journal
