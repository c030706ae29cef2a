/*
 * Lists the register's names by kind and turns a name's numeric coding into readable text. Both
 * overview classes build the same name table, restrict it to the flagged rows with a range of 1 on
 * a flag index, and count the rows shown for the caption. A second table stays open for the coding
 * rows: CodingText finds one by name and kind, reads it into a THallCoding and hands it to the
 * text function of that kind.
 */
#include "journal/analysis/HallOverview.h"

#include <cstdio>

#include "engine/dataset/SharedTable.h"
#include "engine/dataset/StrataTable.h"
#include "journal/analysis/GuestRegister.h"
#include "journal/analysis/HallTypes.h"
#include "journal/shared/DefLang.h"
#include "journal/shared/UiHooks.h"
#include "platform/db/Field.h"
#include "platform/db/StdFields.h"
#include "platform/db/base/Variant.h"

namespace journal {

namespace {

using engine::TStrataTable;
using platform::Variant;

// Name and kind are set before SetDataSet attaches the field, so the table receives it fully
// described. The extra arguments go to the field's constructor, such as the size 40 of a string
// field.
template <class TFieldClass, class... TArgs>
void AddOverviewField(TStrataTable& table, const std::string& name, platform::TFieldKind kind, TArgs... args) {
    auto* field = new TFieldClass(&table, args...);  // owned by the table
    field->SetFieldName(name);
    field->SetFieldKind(kind);
    field->SetDataSet(&table);
}

// Fills a fresh list on each call and picks one line. An index outside it, such as -1, gives an
// empty text, which is what lets the callers pass stored codes unchecked.
std::string Entry(void (*fill)(platform::TStrings&), int index) {
    platform::TStringList list;
    fill(list);
    return index >= 0 && index < list.Count() ? list.Strings(index) : std::string();
}

// The rows the table shows: a filtered table's rows are counted one by one, for its record count
// is that of its range alone. The table is left on its first row.
int ShownRows(TStrataTable& table) {
    if (!table.Filtered()) return table.RecordCount();
    int count = 0;
    for (table.First(); !table.Eof(); table.Next()) ++count;
    table.First();
    return count;
}

// Both key parts are needed, since a name can have a coding row for several kinds. On a miss
// coding is left as it was, so callers must test the result before using it.
bool ReadCoding(TStrataTable& table, std::int32_t nameID, int hallID, THallCoding& coding) {
    if (!table.FindKey({Variant(nameID), Variant(hallID)})) return false;
    coding.GroupOrAnimalID = table.FieldByName("GroupOrAnimalID")->AsInteger();
    coding.RelationID = table.FieldByName("RelationID")->AsInteger();
    coding.GenderID = table.FieldByName("GenderID")->AsInteger();
    return true;
}

}  // namespace

// A code can be group and animal at once, so that case is tested before the single ones. Animals
// return early, without relation or gender. The range test on GenderID guards the array read: a
// code of 4 just leaves out the bracketed part.
std::string CharacterCodingText(const THallCoding& coding) {
    const bool group = IsGroupCode(coding.GroupOrAnimalID);
    const bool animal = IsAnimalCode(coding.GroupOrAnimalID);
    if (group && animal) return "Group of animals";
    if (animal) return "Animal";
    std::string text = group ? "Group, " : "Individual, ";
    text += Entry(FillRelationTypes, coding.RelationID);
    if (coding.GenderID >= 0 && coding.GenderID <= 3) text += std::string(" (") + GenderNames[coding.GenderID] + ")";
    return text;
}

// For an emotion the GroupOrAnimalID column holds the index into the emotion list; relation and
// gender play no part.
std::string EmotionCodingText(const THallCoding& coding) { return Entry(FillEmotionTypes, coding.GroupOrAnimalID); }

std::string ObjectCodingText(const THallCoding& coding) {
    const int code = coding.GroupOrAnimalID;
    // Architecture takes five consecutive codes, and the offset from the first picks the entry:
    // kLocationArchitecture + 2 reads entry 2, the third of the location list.
    if (code >= kLocationArchitecture && code <= kLocationArchitecture + 4)
        return "Architecture: " + Entry(FillLocationTypes, code - kLocationArchitecture);
    switch (code) {
        case kLocationTravel: return "Travel";
        case kLocationStreets: return "Streets";
        case kLocationRegions: return "Regions";
        case kLocationNature: return "Nature";
        default: return {};
    }
}

// GroupOrAnimalID picks the list here and RelationID the entry in it: 1 with 0 gives the first
// friendliness type.
std::string InteractionCodingText(const THallCoding& coding) {
    switch (coding.GroupOrAnimalID) {
        case 0: return Entry(FillAggressionTypes, coding.RelationID);
        case 1: return Entry(FillFriendlinessTypes, coding.RelationID);
        case 2: return Entry(FillSexTypes, coding.RelationID);
        default: return {};
    }
}

std::unique_ptr<TStrataTable> MakeOverviewNameTable() {
    auto table = engine::MakeSharedTable({.File = "Name.DAT"});
    using platform::fkCalculated;
    using platform::fkData;
    AddOverviewField<platform::TStringField>(*table, "Name", fkData, 40);
    AddOverviewField<platform::TAutoIncField>(*table, "NameID", fkData);
    AddOverviewField<platform::TStringField>(*table, "Coding", fkCalculated, 40);
    for (const char* flag : kHallFlagFields) AddOverviewField<platform::TSmallintField>(*table, flag, fkData);
    return table;
}

// ---- the overview of one kind ----

TScalesOverview::TScalesOverview()
    : nameTable_(MakeOverviewNameTable()), name2TypeTable_(engine::MakeSharedTable({.File = "Name2Type.DAT"})) {}

TScalesOverview::~TScalesOverview() = default;

void TScalesOverview::OpenTables(const std::string& hallFolder) {
    nameTable_->SetDatabaseName(hallFolder);
    name2TypeTable_->SetDatabaseName(hallFolder);
    name2TypeTable_->Open();
}

void TScalesOverview::ShowOnly(std::set<std::int32_t> names) { ShowOnlyNames(*nameTable_, std::move(names)); }

void TScalesOverview::ShowOverview(int kind) {
    if (kind == kind_) return;
    kind_ = kind;
    static constexpr const char* kIndexes[] = {"ndxCharacterName", "ndxEmotionName", "ndxLocation"};
    static constexpr const char* kTitles[] = {"Characters Overview", "Emotions Overview", "Objects (locations) Overview"};
    // kind_ already holds the rejected value at this point, so CodingText answers empty as well
    // until a valid kind is shown.
    if (kind < kHallCharacter || kind > kHallLocation) {
        caption_.clear();
        return;
    }
    // The index is changed while the table is closed, and the range must follow the opening
    // because it applies to the index now in use. Kind 2, for example, takes kIndexes[1],
    // "ndxEmotionName", and the value 1 keeps the names flagged as emotions.
    nameTable_->Close();
    nameTable_->SetIndexName(kIndexes[kind - 1]);
    nameTable_->Open();
    nameTable_->SetRange({Variant(1)}, {Variant(1)});
    char count[32];
    std::snprintf(count, sizeof count, "%d", ShownRows(*nameTable_));
    caption_ = std::string(kTitles[kind - 1]) + " - " + count + " Items";
}

std::string TScalesOverview::CodingText(std::int32_t nameID) {
    THallCoding coding;
    // The kind is tested first, so no key search is made when no valid overview is shown. It also
    // leaves kHallLocation as the only kind that can reach the default branch below.
    if (kind_ < kHallCharacter || kind_ > kHallLocation || !ReadCoding(*name2TypeTable_, nameID, kind_, coding))
        return {};
    switch (kind_) {
        case kHallCharacter: return CharacterCodingText(coding);
        case kHallEmotion: return EmotionCodingText(coding);
        default: return ObjectCodingText(coding);
    }
}

// ---- the interactions ----

TInteractionOverview::TInteractionOverview()
    : nameTable_(MakeOverviewNameTable()), name2TypeTable_(engine::MakeSharedTable({.File = "Name2Type.DAT"})) {
    // This overview has a single kind, so its index is set once here and not at each opening.
    nameTable_->SetIndexName("ndxInteraction");
}

TInteractionOverview::~TInteractionOverview() = default;

void TInteractionOverview::ShowOnly(std::set<std::int32_t> names) { ShowOnlyNames(*nameTable_, std::move(names)); }

void TInteractionOverview::OpenTables(const std::string& hallFolder) {
    nameTable_->SetDatabaseName(hallFolder);
    nameTable_->Open();
    nameTable_->SetRange({Variant(1)}, {Variant(1)});
    // Counted after SetRange, so that names of other kinds are not included.
    caption_ = std::string(kCaption) + ": " + std::to_string(ShownRows(*nameTable_)) + " Items";
    name2TypeTable_->SetDatabaseName(hallFolder);
    name2TypeTable_->Open();
}

std::string TInteractionOverview::CodingText(std::int32_t nameID) {
    THallCoding coding;
    if (!ReadCoding(*name2TypeTable_, nameID, kHallInteraction, coding)) return {};
    return InteractionCodingText(coding);
}

}  // namespace journal
