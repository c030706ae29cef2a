/*
 * Keeps the shortlist in a string list whose objects carry the language IDs, with the default as a
 * line index. Load and Save rely on the ini format of TDefLang; Add can change the order of the
 * lines and so has to move the index along.
 */
#include "journal/languages/LanguageShortlist.h"

#include "journal/shared/DefLang.h"
#include "platform/core/Exceptions.h"
#include "platform/core/settings/IniFile.h"

namespace journal::languages {

void TLanguageShortlist::Load(const std::string& iniFile) {
    // Sorting must be switched off again after an earlier Add: the default index counts lines in
    // ini order, and a sorted list could place the names elsewhere.
    list_.SetSorted(false);
    list_.SetDuplicates(platform::dupAccept);
    int defaultIndex = -1;
    journal::ListInstalledLanguages(iniFile, list_, defaultIndex);
    itemIndex_ = defaultIndex >= 0 && defaultIndex < list_.Count() ? defaultIndex : -1;
}

void TLanguageShortlist::Add(const std::string& name, std::int32_t languageID) {
    // The selected line is found again by its object after sorting: equal names (a language
    // added twice) share their ID, so either line is the same default.
    const bool selected = itemIndex_ >= 0;
    const std::int32_t selectedID = selected ? LanguageID(itemIndex_) : 0;
    const std::string selectedName = selected ? Name(itemIndex_) : std::string();
    list_.SetDuplicates(platform::dupAccept);
    // With GERMAN selected in the list GERMAN, DUTCH, adding FRENCH gives DUTCH, FRENCH, GERMAN,
    // and the index goes from 0 to 2.
    list_.SetSorted(true);
    list_.AddObject(name, platform::ObjectFromId(languageID));
    if (!selected) return;
    for (int i = 0; i < list_.Count(); ++i) {
        if (LanguageID(i) == selectedID && Name(i) == selectedName) {
            itemIndex_ = i;
            return;
        }
    }
}

void TLanguageShortlist::Save(const std::string& iniFile) const {
    platform::TStringList languages;
    int defaultLanguage = 1;
    if (itemIndex_ >= 0) {
        defaultLanguage = LanguageID(itemIndex_);
    } else {
        // WriteLanguages always writes a default, so the stored one is read first and written
        // back.
        defaultLanguage = platform::TIniFile(iniFile).ReadInteger("Language", "DefaultLanguage", 1);
    }
    for (int i = 0; i < list_.Count(); ++i) languages.AddObject(Name(i), list_.Objects(i));
    journal::TDefLang::WriteLanguages(iniFile, languages, defaultLanguage);
}

void TLanguageShortlist::SetItemIndex(int index) {
    if (index < -1 || index >= Count()) throw platform::EStringListError("List index out of bounds (" + std::to_string(index) + ")");
    itemIndex_ = index;
}

}  // namespace journal::languages
