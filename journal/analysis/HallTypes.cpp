/*
 * Holds the choice texts of the register's categories and copies one table into a caller's list on
 * request. The fillers differ only in their table; the shared template replaces the list's
 * contents, so a filler can be called again on the same list. Because stored rows keep only
 * positions, a text moved or inserted here would give existing rows another meaning.
 */
#include "journal/analysis/HallTypes.h"

namespace journal {

namespace {

// N is deduced from the table, so the loop covers a lengthened table without a count to adjust.
template <std::size_t N>
void Fill(platform::TStrings& list, const char* const (&texts)[N]) {
    list.BeginUpdate();
    // Without the clearing, a second call would append, and the new texts would no longer stand at
    // their codes.
    list.Clear();
    for (const char* text : texts) list.Add(text);
    list.EndUpdate();
}

}  // namespace

// The character wizard cuts this list after the ninth entry: 8, "Other relatives", closes the
// family part and 9, "Known", opens the rest. Its kFamilyRelations must move with that border.
void FillRelationTypes(platform::TStrings& list) {
    static constexpr const char* kTexts[] = {"Father", "Mother",          "Brother", "Sister",     "Husband",
                                             "Wife",   "Son",             "Daughter", "Other relatives", "Known",
                                             "Prominent", "Occupation",   "Ethnic",  "Stranger",   "Mythical"};
    Fill(list, kTexts);
}

void FillEmotionTypes(platform::TStrings& list) {
    static constexpr const char* kTexts[] = {"Anger", "Apprehension", "Sadness", "Confusion", "Happiness"};
    Fill(list, kTexts);
}

// Position 2, "Entertainment", is thus stored as 13. LocationHint keeps its hints in this same
// order.
void FillLocationTypes(platform::TStrings& list) {
    static constexpr const char* kTexts[] = {"Residential", "Vocational", "Entertainment", "Institutional",
                                             "Miscellaneous"};
    Fill(list, kTexts);
}

// The number inside a text is one above its position: "4." stands at position 3.
void FillAggressionTypes(platform::TStrings& list) {
    static constexpr const char* kTexts[] = {
        "1. Covert feeling of hostility or anger without any overt expression of aggression.",
        "2. Aggression displayed through verbal or expressive activity.",
        "3. One character attemting to reject, exploit, control, or verbally coerce another character",
        "4. A serious accusation or verbal threat of harm is made against a character.",
        "5. Theft or destruction of possessions belonging to a character.",
        "6. A character is being chased, captured, confined or physically coerced into performing some act.",
        "7. An attempt to physically harm a character.",
        "8. An aggressive act which results in the death of a character."};
    Fill(list, kTexts);
}

void FillFriendlinessTypes(platform::TStrings& list) {
    static constexpr const char* kTexts[] = {
        "Friendliness is felt toward a character but it is not expressed overtly.",
        "Friendliness exrpressed through either verbal or gestural means.",
        "Friendliness expressed by offering a gift or loaning a possession to a character.",
        "Friendliness expressed through extending assistance to a  character or offering to do so.",
        "Requesting a character to share in a pleasant social activity.",
        "Friendliness expressed through socially acceptable forms of physical contact.",
        "An expressed desire for a long-term close relationship with a character."};
    Fill(list, kTexts);
}

void FillSexTypes(platform::TStrings& list) {
    static constexpr const char* kTexts[] = {
        "A character has sexual thoughts or fantasies about another character.",
        "A character makes sexual overtures to or \"propositions\" another character.",
        "Necking and \"nonplatonic\" kissing.",
        "Non-intercourse activities often preceding intercourse.",
        "A character has or attempts to have sexual intercourse with another character."};
    Fill(list, kTexts);
}

}  // namespace journal
