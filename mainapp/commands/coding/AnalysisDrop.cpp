/*
 * Codes words of the dream's description for the current dream and takes coded lines off it again.
 * Drop cleans the selected text, picks an operation by chapter title, and that operation turns the
 * name into a register ID through a coding wizard, stores it for the dream and shows the group
 * again; Delete runs the same path backwards without opening a wizard. Both finish by rebuilding
 * the list's lines, after the modules have been changed. DropSymbol stands apart: it uses no state
 * of the class and works only through the callbacks it is given.
 */
#include "mainapp/commands/coding/AnalysisDrop.h"

#include <utility>

#include "journal/JournalServices.h"
#include "journal/LabelModule.h"
#include "journal/StringHelpers.h"
#include "journal/analysis/TypeModule.h"

namespace mainapp {

// Only spaces are trimmed, and the final mark goes after the trimming, so "  Anna, " becomes
// "Anna," and then "Anna". One mark at most is removed: "Anna.." gives "Anna.". A text of blanks,
// or of a single comma, gives an empty word, which Drop refuses.
std::string SelectedDescriptionWord(const std::string& selected) {
    std::size_t first = 0;
    // last is one past the final character kept. Both loops stop when it meets first, so a text of
    // blanks ends as an empty range.
    std::size_t last = selected.size();
    while (first < last && selected[first] == ' ') ++first;
    while (last > first && selected[last - 1] == ' ') --last;
    std::string word = selected.substr(first, last - first);
    if (!word.empty() && (word.back() == ',' || word.back() == '.')) word.pop_back();
    return word;
}

TAnalysisDrop::TAnalysisDrop(TAnalysisDropParts parts) : parts_(std::move(parts)) {}

bool TAnalysisDrop::Drop(const std::string& chapterTitle, const std::string& selectedText) {
    const std::string name = SelectedDescriptionWord(selectedText);
    if (name.empty()) return false;
    using TDrop = void (TAnalysisDrop::*)(const std::string&);
    // The titles are compared as text, so the chapters in the list must carry exactly these
    // strings, colon included. The label groups are not among them: nothing can be dropped on a
    // personal theme or an anchor chapter.
    TDrop drop = chapterTitle == kCharactersTitle           ? &TAnalysisDrop::DropCharacter
                 : chapterTitle == kOwnEmotionsTitle        ? &TAnalysisDrop::DropOwnEmotion
                 : chapterTitle == kWitnessedEmotionsTitle  ? &TAnalysisDrop::DropWitnessedEmotion
                 : chapterTitle == kObjectsTitle            ? &TAnalysisDrop::DropObject
                 : chapterTitle == kInteractionsTitle       ? &TAnalysisDrop::DropInteraction
                                                            : nullptr;
    if (drop == nullptr) return false;
    (this->*drop)(name);
    // Runs after a cancelled wizard too, because the operations return nothing. True therefore
    // means that an operation ran, not that a name was coded.
    parts_.List->RebuildItems();
    return true;
}

// An ID of 0 stands for "not recorded" and leads to the wizard. After a cancel id is still 0, so
// callers must go by the result and not store id.
bool TAnalysisDrop::Lookup(ICodingWizard& wizard, const std::string& name, std::int32_t& id) {
    id = wizard.Lookup(name);
    if (id != 0) return true;
    // The wizard object is used again from one name to the next, so it is reset before it is given
    // the new name.
    wizard.Reset();
    wizard.StartNew(name);
    const std::optional<std::int32_t> saved = wizard.ShowModal();
    if (!saved) return false;
    id = *saved;
    return true;
}

void TAnalysisDrop::DropCharacter(const std::string& name) {
    std::int32_t id = 0;
    if (!Lookup(*parts_.CharacterWizard, name, id)) return;
    // The dream is asked for after the lookup, which may have kept a modal wizard open, so the
    // record goes to the dream that is current when it is written.
    const std::int32_t dream = parts_.DreamID();
    parts_.Types->AddCharacter(dream, id);
    parts_.Types->ShowCharacters(dream);
}

// Own and witnessed emotions share this one lookup and wizard; only the table call that follows
// tells them apart.
bool TAnalysisDrop::LookupEmotion(const std::string& name, std::int32_t& id) {
    return Lookup(*parts_.EmotionWizard, name, id);
}

bool TAnalysisDrop::LookupObject(const std::string& name, std::int32_t& id) {
    return Lookup(*parts_.ObjectWizard, name, id);
}

bool TAnalysisDrop::LookupInteraction(const std::string& name, std::int32_t& id) {
    return Lookup(*parts_.SocialWizard, name, id);
}

void TAnalysisDrop::DropOwnEmotion(const std::string& name) {
    std::int32_t id = 0;
    if (!LookupEmotion(name, id)) return;
    const std::int32_t dream = parts_.DreamID();
    parts_.Types->AddOwnEmotion(dream, id);
    parts_.Types->ShowOwnEmotions(dream);
}

void TAnalysisDrop::DropWitnessedEmotion(const std::string& name) {
    std::int32_t id = 0;
    if (!LookupEmotion(name, id)) return;
    const std::int32_t dream = parts_.DreamID();
    parts_.Types->AddWitnessedEmotion(dream, id);
    parts_.Types->ShowWitnessedEmotions(dream);
}

void TAnalysisDrop::DropObject(const std::string& name) {
    std::int32_t id = 0;
    if (!LookupObject(name, id)) return;
    const std::int32_t dream = parts_.DreamID();
    parts_.Types->AddObject(dream, id);
    parts_.Types->ShowObjects(dream);
}

void TAnalysisDrop::DropInteraction(const std::string& name) {
    std::int32_t id = 0;
    if (!LookupInteraction(name, id)) return;
    const std::int32_t dream = parts_.DreamID();
    parts_.Types->AddInteraction(dream, id);
    parts_.Types->ShowInteractions(dream);
}

// Unlike Drop, an unknown title is not refused here: it is taken as a label category, and
// chapterID matters in that case alone. A new chapter with its own kind of record needs its branch
// before the final else.
void TAnalysisDrop::Delete(const std::string& title, std::int32_t chapterID, const std::string& lineText) {
    if (title == kCharactersTitle) RemoveCharacterItem(lineText);
    else if (title == kOwnEmotionsTitle) RemoveOwnEmotionItem(lineText);
    else if (title == kWitnessedEmotionsTitle) RemoveWitnessedEmotionItem(lineText);
    else if (title == kObjectsTitle) RemoveObjectItem(lineText);
    else if (title == kInteractionsTitle) RemoveInteractionItem(lineText);
    else if (title == kPersonalThemeTitle) RemovePersonalThemeItem(lineText);
    else if (title == kUsedAnchorsTitle) RemoveUsedAnchorItem(lineText);
    else if (title == kMissedAnchorsTitle) RemoveMissedAnchorItem(lineText);
    else RemoveCategoryLabelItem(chapterID, lineText);
    parts_.List->RebuildItems();
}

// Asks the wizard's own Lookup and not the helper used by the drops, so removing a name never
// opens a wizard or records a new name.
void TAnalysisDrop::RemoveCharacterItem(const std::string& name) {
    const std::int32_t dream = parts_.DreamID();
    parts_.Types->RemoveCharacter(dream, parts_.CharacterWizard->Lookup(name));
    parts_.Types->ShowCharacters(dream);
}

void TAnalysisDrop::RemoveOwnEmotionItem(const std::string& name) {
    const std::int32_t dream = parts_.DreamID();
    parts_.Types->RemoveOwnEmotion(dream, parts_.EmotionWizard->Lookup(name));
    parts_.Types->ShowOwnEmotions(dream);
}

void TAnalysisDrop::RemoveWitnessedEmotionItem(const std::string& name) {
    const std::int32_t dream = parts_.DreamID();
    parts_.Types->RemoveWitnessedEmotion(dream, parts_.EmotionWizard->Lookup(name));
    parts_.Types->ShowWitnessedEmotions(dream);
}

void TAnalysisDrop::RemoveObjectItem(const std::string& name) {
    const std::int32_t dream = parts_.DreamID();
    parts_.Types->RemoveObject(dream, parts_.ObjectWizard->Lookup(name));
    parts_.Types->ShowObjects(dream);
}

void TAnalysisDrop::RemoveInteractionItem(const std::string& name) {
    const std::int32_t dream = parts_.DreamID();
    parts_.Types->RemoveInteraction(dream, parts_.SocialWizard->Lookup(name));
    parts_.Types->ShowInteractions(dream);
}

// The theme's ID comes from the FindThemeID callback, whereas anchors and category labels are
// looked up in the label module itself.
void TAnalysisDrop::RemovePersonalThemeItem(const std::string& name) {
    const std::int32_t dream = parts_.DreamID();
    parts_.Labels->RemovePersonalTheme(dream, parts_.FindThemeID(name));
    parts_.Labels->ShowLabelsOfType(dream, journal::TLabelModule::kPersonalTheme, kPersonalThemeTitle);
}

void TAnalysisDrop::RemoveUsedAnchorItem(const std::string& name) {
    const std::int32_t dream = parts_.DreamID();
    parts_.Labels->RemoveUsedAnchor(dream, parts_.Labels->FindUsedAnchorID(name));
    parts_.Labels->ShowUsedAnchors(dream);
}

void TAnalysisDrop::RemoveMissedAnchorItem(const std::string& name) {
    const std::int32_t dream = parts_.DreamID();
    parts_.Labels->RemoveMissedAnchor(dream, parts_.Labels->FindMissedAnchorID(name));
    parts_.Labels->ShowMissedAnchors(dream);
}

// The category is used twice, to find the label's ID by name and to remove it, so both steps
// concern the same category.
void TAnalysisDrop::RemoveCategoryLabelItem(std::int32_t category, const std::string& name) {
    const std::int32_t dream = parts_.DreamID();
    parts_.Labels->RemoveDreamLabel(dream, category, parts_.Labels->FindLabelID(category, name));
    parts_.Labels->ShowDreamLabels(dream, false);
}

std::string SymbolDropQuestion(const std::string& word) {
    return "You're about to enter \"" + word + "\" to the dictionary. Continue?";
}

// The trimmed copy is what is asked about and added. Unlike a description word it keeps a final
// comma or full stop. Confirm is called only when confirm is set, and the page is rebuilt after
// AddWord returns, so that the rebuilt page can mark the new symbol. AddWord reports nothing back,
// so true does not tell whether the word was saved.
bool DropSymbol(const TSymbolDrop& drop, const std::string& selected, bool confirm) {
    std::string word = selected;
    journal::TrimBlankLines(word);
    if (word.empty()) return false;
    if (confirm && !drop.Confirm(SymbolDropQuestion(word))) return false;
    drop.AddWord(word);
    drop.RebuildDreamPage();
    return true;
}

}  // namespace mainapp
