/*
 * Runs the four wizards as small state machines over the page, the inner page and the caption of
 * Next. Next moves forward until the last step, where it hands the choices as a coding to SaveName
 * and answers with its result; Previous undoes one step. The Edit methods look a name up, reset
 * the pages and turn the stored codes back into choices. The mode lives in the register: an Exists
 * call leaves it at lookup, in which SaveName refuses, so StartNew, SetMode or an Edit method has
 * to follow before a save. The social wizard sets its mode itself when saving.
 */
#include "journal/analysis/HallWizards.h"

#include "journal/analysis/HallTypes.h"
#include "journal/shared/DefLang.h"
#include "platform/core/text/SysUtils.h"

namespace journal {

namespace {

constexpr int kFamilyRelations = 9;  // relations 0 to 8 are family, 9 to 14 the others

}  // namespace

// The hints follow the order of FillEmotionTypes. A type outside 0 to 4, such as -1, gives an
// empty text; the bound has to grow with the table.
std::string EmotionHint(int type) {
    static constexpr const char* kHints[] = {
        "Annoyed, irritated, mad, provoked, furious, enraged, belligerent, incensed, indignant, etc.",
        "Conditions leading to conscious concern about injury, punishment, social ridicule or rejection: fear, "
        "anxiety, guilt, embarrassment, etc.",
        "Disappointed, distressed, hurt, depressed, lonely, lost, miserable, hopeless, crushed, heartbroken, etc.",
        "Surprised, astonished, amazed, awestruck, mystified, puzzled, perplexed, strange, bewildered, doubtful, "
        "conflicted, undecided, uncertain, etc.",
        "Contented, pleased, relieved, amused, cheerful, glad, relaxed, gratified, gay, wonderful, elated, joyful, "
        "exhilarated, etc."};
    return type >= 0 && type < 5 ? kHints[type] : "";
}

// Takes the position in the architecture list, not the location code: code 13 is index 2, the hint
// that begins with restaurants.
std::string LocationHint(int index) {
    static constexpr const char* kHints[] = {
        "House, mansion, castle, palace, cabin, shack, hut, tent, apartment house, dormitory, hotel, motel, inn, etc.",
        "Devoted mainly to business transactions, manufacturing, employment, or education. Examples are store, "
        "factory and office",
        "Restaurant, cafeteria, diner, bar, nightclub, casino, dance hall, theater, museum, art gallery, bowling "
        "alley, stadium, gymnasium, and indoor swimming pool.",
        "Hospital, infirmary, jail, penitentiary, court house, government building, military building, and church, "
        "as well as the units within them such as surgery room, cell, court room, tax collector's office, and choir "
        "loft.",
        "Tower, dam, and fountain, etc"};
    return index >= 0 && index < 5 ? kHints[index] : "";
}

// ---- shared ----

bool TWizardLogicBase::Choose(const std::string& name) {
    // Searches by spelling alone, whatever kinds the name is coded for. Nothing is written, so the
    // name gets no coding of this kind here.
    const std::int32_t id = register_.NameIDOf(name);
    // A name that is gone leaves the earlier SavedNameID in place, so the caller must look at the
    // answer first.
    if (id == 0) return false;
    register_.SetSavedNameID(id);
    return true;
}

// False covers a lookup mode and an empty name alike; Next passes it on, and the wizard stays open
// on its last page.
bool TWizardLogicBase::SaveName(const THallCoding& coding) {
    if (Mode() != kWizardEdit && Mode() != kWizardNew) return false;
    // The trimmed text goes back into the name edit, so the state shows what is saved, and Save
    // gets the trimmed, non-empty name it requires.
    NameText = platform::Trim(NameText);
    if (NameText.empty()) return false;
    return register_.Save(NameText, coding);
}

// ---- characters ----

TCharacterWizardLogic::TCharacterWizardLogic() : TWizardLogicBase(kHallCharacter, "IsCharacter") {
    FillRelations();  // the other relations, "Known" first
}

// Copies one slice of the full relation list: 0 to 8 for the family, 9 to 14 otherwise.
// RelationIndex therefore counts within the slice and needs kFamilyRelations added for the others.
void TCharacterWizardLogic::FillRelations() {
    platform::TStringList all;
    FillRelationTypes(all);
    RelationLines.Clear();
    const int first = Family ? 0 : kFamilyRelations;
    const int last = Family ? kFamilyRelations : all.Count();
    for (int i = first; i < last; ++i) RelationLines.Add(all.Strings(i));
}

std::int32_t TCharacterWizardLogic::CharacterExists(const std::string& name) {
    SetMode(kWizardLookup);
    return register_.Lookup(name, "TCharacterWizard.CharacterExists");
}

// Shows an existing name for editing. When the lookup finds nothing, only the mode has changed,
// and the page and choices stay as they were.
bool TCharacterWizardLogic::EditCharacter(const std::string& name) {
    SetMode(kWizardLookup);
    THallCoding coding;
    const std::int32_t id = register_.Lookup(name, "TCharacterWizard.CharacterExists", &coding);
    if (id <= 0) return false;
    // Has to come before the name is set, because it empties NameText.
    Reset();
    SetMode(kWizardEdit);
    NameText = name;
    register_.SetSavedNameID(id);
    GroupOrAnimalID = coding.GroupOrAnimalID;
    Group = IsGroupCode(GroupOrAnimalID);
    Animal = IsAnimalCode(GroupOrAnimalID);
    RelationID = coding.RelationID;
    Family = RelationID < kFamilyRelations;
    // Needs Family set first, and has to run before the index check below, which compares with the
    // count of the refilled list.
    FillRelations();
    // Relation 11 is not family, so it becomes index 2, "Occupation". A code the list does not
    // know, say 20, would give 11, beyond the six entries, and falls back to 0.
    const int index = Family ? RelationID : RelationID - kFamilyRelations;
    RelationIndex = index >= 0 && index < RelationLines.Count() ? index : 0;
    ListCategory();
    if (coding.GenderID >= Male && coding.GenderID <= Joint) Gender = coding.GenderID;
    return true;
}

// Returns to the first page with an empty name. The check boxes, relation, gender and mode are
// kept.
void TCharacterWizardLogic::Reset() {
    Page = 0;
    Inner = Relationship;
    NextCaption = kWizardNextCaption;
    PreviousEnabled = false;
    NameText.clear();
}

// A human takes three calls (to the relationship page, to name and sex, then the save), an animal
// two.
bool TCharacterWizardLogic::Next() {
    if (Page == 0) {
        Page = 1;
        PreviousEnabled = true;
        // Has to precede ListCategory, which filters by this code.
        GroupOrAnimalID = EncodeGroupAnimal(Group, Animal);
        // An animal has no relationship; a human always passes the relationship page, also
        // after an earlier run as an animal.
        Inner = Animal ? NameAndSex : Relationship;
        NextCaption = Animal ? kWizardFinishCaption : kWizardNextCaption;
        ListCategory();
        return false;
    }
    // The names need no new listing here: entering the page and each SetRelationIndex have already
    // listed them.
    if (Inner == Relationship) {
        Inner = NameAndSex;
        NextCaption = kWizardFinishCaption;
        return false;
    }
    // Turns the position in the combo back into the stored code: index 3 is 3, "Sister", for the
    // family and 12, "Ethnic", for the others.
    const int relation = Family ? RelationIndex : RelationIndex + kFamilyRelations;
    return SaveName({GroupOrAnimalID, relation, Gender});
}

void TCharacterWizardLogic::Previous() {
    if (Page == 0) return;
    // An animal skipped the relationship page on the way forward, so it goes straight back to the
    // first page.
    if (Inner == Relationship || Animal) {
        Page = 0;
        PreviousEnabled = false;
    } else {
        Inner = Relationship;
    }
    NextCaption = kWizardNextCaption;
}

// The old index belongs to the other slice, so the choice starts again at the first entry, which
// also updates RelationID and the listed names.
void TCharacterWizardLogic::SetFamily(bool family) {
    Family = family;
    FillRelations();
    SetRelationIndex(0);
}

// Keeps RelationID in step with the combo, since the listing filters by the code and not by the
// position.
void TCharacterWizardLogic::SetRelationIndex(int index) {
    RelationIndex = index;
    RelationID = Family ? index : index + kFamilyRelations;
    ListCategory();
}

// ---- emotions ----

TEmotionWizardLogic::TEmotionWizardLogic()
    : TWizardLogicBase(kHallEmotion, "IsEmotion"), HintText(kEmotionHintStart) {
    FillEmotionTypes(EmotionLines);
}

std::int32_t TEmotionWizardLogic::EmotionExists(const std::string& name) {
    SetMode(kWizardLookup);
    return register_.Lookup(name, "TEmotionWizard.EmotionExists");
}

bool TEmotionWizardLogic::EditEmotion(const std::string& name) {
    SetMode(kWizardLookup);
    THallCoding coding;
    const std::int32_t id = register_.Lookup(name, "TEmotionWizard.EmotionExists", &coding);
    if (id <= 0) return false;
    Reset();
    SetMode(kWizardEdit);
    NameText = name;
    register_.SetSavedNameID(id);
    // The emotion type is stored in GroupOrAnimalID. An unknown code shows the first type; the
    // setter also refreshes the hint and the names.
    SetEmotionType(coding.GroupOrAnimalID >= 0 && coding.GroupOrAnimalID < EmotionLines.Count() ? coding.GroupOrAnimalID
                                                                                                  : 0);
    return true;
}

void TEmotionWizardLogic::Reset() {
    Page = 0;
    NextCaption = kWizardNextCaption;
    PreviousEnabled = false;
    NameText.clear();
    // Set directly, so neither hint nor list is refreshed; Next lists the names again when it
    // opens the second page.
    EmotionType = 0;
}

bool TEmotionWizardLogic::Next() {
    if (Page == 0) {
        Page = 1;
        PreviousEnabled = true;
        NextCaption = kWizardFinishCaption;
        register_.ListNames(EmotionType, 0, ListLines);
        return false;
    }
    return SaveName({EmotionType, 0, 0});
}

void TEmotionWizardLogic::Previous() {
    Page = 0;
    PreviousEnabled = false;
    NextCaption = kWizardNextCaption;
}

void TEmotionWizardLogic::SetEmotionType(int type) {
    EmotionType = type;
    HintText = EmotionHint(type);
    register_.ListNames(EmotionType, 0, ListLines);
}

// ---- objects and locations ----

TObjectWizardLogic::TObjectWizardLogic() : TWizardLogicBase(kHallLocation, "IsLocation"), HintText(kLocationHintStart) {
    FillLocationTypes(ArchitectureLines);
}

std::int32_t TObjectWizardLogic::ObjectExists(const std::string& name) {
    SetMode(kWizardLookup);
    return register_.Lookup(name, "TObjectWizard.ObjectExists");
}

// Architecture is the default branch: index 3, "Institutional", gives 14. The other radio buttons
// have one fixed code each and ignore the index.
int TObjectWizardLogic::LocationCode() const {
    switch (LocationRadio) {
        case TravelRadio: return kLocationTravel;
        case StreetsRadio: return kLocationStreets;
        case RegionsRadio: return kLocationRegions;
        case NatureRadio: return kLocationNature;
        default: return kLocationArchitecture + ArchitectureIndex;
    }
}

bool TObjectWizardLogic::EditObject(const std::string& name) {
    SetMode(kWizardLookup);
    THallCoding coding;
    const std::int32_t id = register_.Lookup(name, "TObjectWizard.ObjectExists", &coding);
    if (id <= 0) return false;
    Reset();
    SetMode(kWizardEdit);
    NameText = name;
    register_.SetSavedNameID(id);
    const int code = coding.GroupOrAnimalID;
    // Codes below 20 count as architecture: 13 gives index 2, while 0 would give -11 and falls
    // back to 0. The radio is set first because SetArchitectureIndex lists by LocationCode.
    if (code < kLocationTravel) {
        LocationRadio = ArchitectureRadio;
        const int index = code - kLocationArchitecture;
        SetArchitectureIndex(index >= 0 && index < ArchitectureLines.Count() ? index : 0);
    } else {
        switch (code) {
            case kLocationTravel: LocationRadio = TravelRadio; break;
            case kLocationStreets: LocationRadio = StreetsRadio; break;
            case kLocationRegions: LocationRadio = RegionsRadio; break;
            case kLocationNature: LocationRadio = NatureRadio; break;
            default: break;
        }
        register_.ListNames(LocationCode(), 0, ListLines);
    }
    return true;
}

void TObjectWizardLogic::Reset() {
    Page = 0;
    Inner = Main;
    NextCaption = kWizardNextCaption;
    PreviousEnabled = false;
    NameText.clear();
    ArchitectureIndex = 0;
}

// Only architecture has a further page, so the other choices can finish from the main one. Next
// reads this caption to decide which case applies.
void TObjectWizardLogic::ApplyRadio() {
    NextCaption = LocationRadio == ArchitectureRadio ? kWizardNextCaption : kWizardFinishCaption;
    register_.ListNames(LocationCode(), 0, ListLines);
}

bool TObjectWizardLogic::Next() {
    if (Page == 0) {
        Page = 1;
        Inner = Main;
        PreviousEnabled = true;
        ApplyRadio();
        return false;
    }
    // The caption serves as state here: on the main page, anything but the finish caption means
    // that the architecture page is still to come.
    if (Inner == Main && NextCaption != kWizardFinishCaption) {
        NextCaption = kWizardFinishCaption;
        Inner = Architecture;
        register_.ListNames(LocationCode(), 0, ListLines);
        return false;
    }
    return SaveName({LocationCode(), 0, 0});
}

void TObjectWizardLogic::Previous() {
    if (Page == 0) return;
    NextCaption = kWizardNextCaption;
    if (Inner == Architecture) {
        Inner = Main;
    } else {
        Page = 0;
        PreviousEnabled = false;
    }
}

// On the first page the choice is only stored; Next applies it when it opens the second.
void TObjectWizardLogic::SetLocationRadio(int radio) {
    LocationRadio = radio;
    if (Page == 1 && Inner == Main) ApplyRadio();
}

void TObjectWizardLogic::SetArchitectureIndex(int index) {
    ArchitectureIndex = index;
    HintText = LocationHint(index);
    register_.ListNames(LocationCode(), 0, ListLines);
}

// ---- social interactions ----

TSocialWizardLogic::TSocialWizardLogic() : TWizardLogicBase(kHallInteraction, "IsInteraction") {}

std::int32_t TSocialWizardLogic::InteractionExists(const std::string& name) {
    SetMode(kWizardLookup);
    return register_.Lookup(name, "TSocialWizard.InteractionExists");
}

void TSocialWizardLogic::Reset() {
    Page = 0;
    NextCaption = kWizardNextCaption;
    PreviousEnabled = false;
    NameText.clear();
}

bool TSocialWizardLogic::Next() {
    if (Page == 0) {
        // The kind chosen on the first page selects the inner page, and with it the entry of Level
        // that is saved.
        Inner = Kind;
        Page = 1;
        PreviousEnabled = true;
        NextCaption = kWizardFinishCaption;
        return false;
    }
    // The social wizard always saves a new interaction (or gives a name of other kinds this one).
    SetMode(kWizardNew);
    // The kind goes into the group code and the level into the relation code: friendliness with
    // level index 2 is saved as 1, 2, 0.
    return SaveName({Inner, Level[Inner], 0});
}

void TSocialWizardLogic::Previous() {
    Page = 0;
    PreviousEnabled = false;
    NextCaption = kWizardNextCaption;
}

}  // namespace journal
