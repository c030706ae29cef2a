#pragma once
// A family: the four register wizards' logic on their shared base TWizardLogicBase, kept
// together because they share the base's table handling and differ only in their pages.
//
// The register wizards' behaviour without widgets: each class holds what its form shows (the
// page, the Next button's caption, the choices of its check boxes, radio buttons and combo
// boxes, the listed names) and does what the form's buttons ask. The forms in journal/dialogs
// mirror these states; tests drive them directly.
//
// Next() answers true when the wizard is to close with OK (a name saved); the caller reads
// SavedNameID(). Choose(name) is a listed name the user wants instead of a new one. Close()
// drops half-finished rows, whatever button closed the wizard.

#include <cstdint>
#include <string>

#include "journal/analysis/HallRegister.h"
#include "platform/core/text/StringList.h"

namespace journal {

// What all four wizards share: the register, the name edit, the caption of Next and whether
// Previous can be used.
class TWizardLogicBase {
public:
    TWizardLogicBase(int hallID, const char* flagField) : register_(hallID, flagField) {}
    virtual ~TWizardLogicBase() = default;

    void OpenTables(const std::string& hallFolder) { register_.OpenTables(hallFolder); }
    void CloseTables() { register_.CloseTables(); }
    void SetMode(int mode) { register_.SetMode(mode); }
    int Mode() const noexcept { return register_.Mode(); }
    std::int32_t SavedNameID() const noexcept { return register_.SavedNameID(); }
    // Mode 2 with name in the name edit.
    void StartNew(const std::string& name) {
        register_.SetMode(kWizardNew);
        NameText = name;
    }
    // The listed name chosen instead of a new one: its NameID becomes the result (true) when it
    // is still registered.
    bool Choose(const std::string& name);
    void Close() { register_.CancelPending(); }

    virtual void Reset() = 0;
    virtual bool Next() = 0;
    virtual void Previous() = 0;

    // The pages: 0 the first, 1 the second (the wizard's own meaning of the inner pages below).
    int Page = 0;
    std::string NextCaption = kWizardNextCaption;
    bool PreviousEnabled = false;
    std::string NameText;
    platform::TStringList ListLines;  // the names listed for the current category

    // Test hook: the register the wizard writes to.
    THallRegister& Register() noexcept { return register_; }

protected:
    // Trims the name edit; saves it with coding unless it is then empty.
    bool SaveName(const THallCoding& coding);

    THallRegister register_;
};

class TCharacterWizardLogic : public TWizardLogicBase {
public:
    enum TInner { Relationship = 0, NameAndSex = 1 };  // the "List" page's inner notebook
    enum TGender { Male = 0, Female = 1, Indefinite = 2, Joint = 3 };

    TCharacterWizardLogic();

    std::int32_t CharacterExists(const std::string& name);
    bool EditCharacter(const std::string& name);

    void Reset() override;
    bool Next() override;
    void Previous() override;
    // The Family check box clicked: the relation combo holds the family or the other relations.
    void SetFamily(bool family);
    // The relation combo's choice changed.
    void SetRelationIndex(int index);

    bool Animal = false;
    bool Group = false;
    bool Family = false;
    int RelationIndex = 0;  // in the combo (entries 0 to 8 or 9 to 14)
    int Gender = Male;
    int Inner = Relationship;
    platform::TStringList RelationLines;  // the combo's entries
    int GroupOrAnimalID = 0;
    int RelationID = 9;

private:
    void FillRelations();
    void ListCategory() { register_.ListNames(GroupOrAnimalID, RelationID, ListLines); }
};

class TEmotionWizardLogic : public TWizardLogicBase {
public:
    TEmotionWizardLogic();

    std::int32_t EmotionExists(const std::string& name);
    bool EditEmotion(const std::string& name);

    void Reset() override;
    bool Next() override;
    void Previous() override;
    // The emotion combo's choice changed.
    void SetEmotionType(int type);

    int EmotionType = 0;
    std::string HintText;
    platform::TStringList EmotionLines;
};

class TObjectWizardLogic : public TWizardLogicBase {
public:
    enum TInner { Main = 0, Architecture = 1 };
    enum TLocation { ArchitectureRadio = 0, TravelRadio, StreetsRadio, RegionsRadio, NatureRadio };

    TObjectWizardLogic();

    std::int32_t ObjectExists(const std::string& name);
    bool EditObject(const std::string& name);

    void Reset() override;
    bool Next() override;
    void Previous() override;
    // A radio button of the main page clicked.
    void SetLocationRadio(int radio);
    // The architecture combo's choice changed.
    void SetArchitectureIndex(int index);
    // The location code of the current choices.
    int LocationCode() const;

    int LocationRadio = ArchitectureRadio;
    int ArchitectureIndex = 0;
    int Inner = Main;
    std::string HintText;
    platform::TStringList ArchitectureLines;

private:
    void ApplyRadio();
};

class TSocialWizardLogic : public TWizardLogicBase {
public:
    enum TKind { Aggression = 0, Friendliness = 1, Sex = 2 };

    TSocialWizardLogic();

    std::int32_t InteractionExists(const std::string& name);

    void Reset() override;
    bool Next() override;
    void Previous() override;

    int Kind = Aggression;
    int Level[3] = {0, 0, 0};  // the checked radio of each inner page
    int Inner = Aggression;
};

// The suggestion texts under the emotion and architecture combos.
std::string EmotionHint(int type);
std::string LocationHint(int index);
inline constexpr const char* kEmotionHintStart = "Everytime you change the emotion type, you will find suggestions here.";
inline constexpr const char* kLocationHintStart = "Everytime you change the location type, you will find suggestions here.";

}  // namespace journal
