#pragma once
// TAnalysisDrop: what the analysis list does with words dropped on it and with its Delete key,
// apart from any widget. A drop codes the selected words of the description as a character, an
// own or witnessed emotion, an object (location) or a social interaction of the current dream,
// looked up in the user's register or created there through the matching coding wizard. The
// Delete key removes the selected coded name or label from the current dream only: the register
// and the label values stay.
//
// What holds:
// - The current dream is asked for at every operation (DreamID), never remembered.
// - A cancelled wizard and a lookup that answers 0 after a data-integrity message code nothing.
// - The list's lines are derived again after every drop on a content chapter and every Delete,
//   never after a drop on another chapter.
//
// DropSymbol is the second drag's drop: words of the dream page become a custom dictionary word.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace journal {
class IChapterList;
class TLabelModule;
class TTypeModule;
}  // namespace journal

namespace mainapp {

// A coding wizard as the drops use it: the register lookup of its kind and a run that records a
// new name.
class ICodingWizard {
public:
    virtual ~ICodingWizard() = default;
    // The NameID the register holds for name as this wizard's kind; 0 when it is not recorded
    // (the wizard has then shown its data-integrity message when the rows disagree).
    virtual std::int32_t Lookup(const std::string& name) = 0;
    virtual void Reset() = 0;
    virtual void StartNew(const std::string& name) = 0;
    // Shows the wizard modally: the NameID it saved when closed with OK, nothing otherwise.
    virtual std::optional<std::int32_t> ShowModal() = 0;
};

// A selected description text as a word: blanks trimmed at both ends, then one final "," or "."
// removed.
std::string SelectedDescriptionWord(const std::string& selected);

// The chapter titles of the analysis list's five content groups and three label groups.
inline constexpr const char* kCharactersTitle = "Characters:";
inline constexpr const char* kOwnEmotionsTitle = "Own emotions:";
inline constexpr const char* kWitnessedEmotionsTitle = "Witnessed emotions:";
inline constexpr const char* kObjectsTitle = "Objects (locations):";
inline constexpr const char* kInteractionsTitle = "Social interactions:";
inline constexpr const char* kPersonalThemeTitle = "Personal theme:";
inline constexpr const char* kUsedAnchorsTitle = "Used anchors:";
inline constexpr const char* kMissedAnchorsTitle = "Missed anchors:";

// What the drops work on; every pointer and function must be set.
struct TAnalysisDropParts {
    ICodingWizard* CharacterWizard = nullptr;
    ICodingWizard* EmotionWizard = nullptr;
    ICodingWizard* ObjectWizard = nullptr;
    ICodingWizard* SocialWizard = nullptr;
    journal::TTypeModule* Types = nullptr;
    journal::TLabelModule* Labels = nullptr;
    // The OwnID of the personal theme called name (TDreamModule::FindThemeID), else 0.
    std::function<std::int32_t(const std::string& name)> FindThemeID;
    // The analysis list as the journal fills it.
    journal::IChapterList* List = nullptr;
    // The JournalID of the journal's current dream.
    std::function<std::int32_t()> DreamID;
};

class TAnalysisDrop {
public:
    explicit TAnalysisDrop(TAnalysisDropParts parts);

    // The selected text of the description dropped on the chapter titled chapterTitle: the text
    // without its outer blanks and one final "," or "."; nothing happens when that is empty or
    // the chapter is not a content chapter. True when a drop operation ran.
    bool Drop(const std::string& chapterTitle, const std::string& selectedText);

    void DropCharacter(const std::string& name);
    void DropOwnEmotion(const std::string& name);
    void DropWitnessedEmotion(const std::string& name);
    void DropObject(const std::string& name);
    void DropInteraction(const std::string& name);
    // The register's ID of name as that kind, asking the wizard for a new one when it is not
    // recorded; false when the wizard was cancelled.
    bool LookupEmotion(const std::string& name, std::int32_t& id);
    bool LookupObject(const std::string& name, std::int32_t& id);
    bool LookupInteraction(const std::string& name, std::int32_t& id);

    // The Delete key on the line lineText of the chapter (title, chapterID): the content
    // chapters, the personal theme and the two anchor chapters by title, any other chapter as a
    // label category with the chapter's ID. Without confirmation; the lines are derived again.
    void Delete(const std::string& title, std::int32_t chapterID, const std::string& lineText);

    void RemoveCharacterItem(const std::string& name);
    void RemoveOwnEmotionItem(const std::string& name);
    void RemoveWitnessedEmotionItem(const std::string& name);
    void RemoveObjectItem(const std::string& name);
    void RemoveInteractionItem(const std::string& name);
    void RemovePersonalThemeItem(const std::string& name);
    void RemoveUsedAnchorItem(const std::string& name);
    void RemoveMissedAnchorItem(const std::string& name);
    void RemoveCategoryLabelItem(std::int32_t category, const std::string& name);

private:
    // The ID of name through wizard, a new name recorded through it; false when cancelled.
    static bool Lookup(ICodingWizard& wizard, const std::string& name, std::int32_t& id);

    TAnalysisDropParts parts_;
};

// The drop of the dream page's selected words on the dictionary viewer.
struct TSymbolDrop {
    // Asked when the confirmation is on: true to go on.
    std::function<bool(const std::string& question)> Confirm;
    // Opens the custom dictionary's word dialog in add mode for word.
    std::function<void(const std::string& word)> AddWord;
    // Builds the dream page again, so that a new symbol is marked.
    std::function<void()> RebuildDreamPage;
};

// The confirmation question for word.
std::string SymbolDropQuestion(const std::string& word);
// Word := selected without leading and trailing line breaks and blanks; an empty word ends the
// drop; with confirm on, a No ends it. True when the word dialog was opened.
bool DropSymbol(const TSymbolDrop& drop, const std::string& selected, bool confirm);

}  // namespace mainapp
