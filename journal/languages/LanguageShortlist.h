#pragma once
// TLanguageShortlist: the languages a user enters dreams in and the default among them, as the
// languages dialog edits them. It holds the names with their language IDs, in the order the
// user's Dravona.ini lists them until the first language is added; from then on sorted by name
// (letter case ignored), a language added twice listed twice. The selection is the default; it
// stays on the same language when the list sorts.
//
// Nothing is written until Save; a Save without a selection keeps the stored default language.

#include <cstdint>
#include <string>

#include "platform/core/text/StringList.h"

namespace journal::languages {

class TLanguageShortlist {
public:
    // Replaces the list by the installed languages of IniFile and selects the default language
    // (no selection when the default is not in the list).
    void Load(const std::string& iniFile);
    // Adds a language; the list is sorted from then on. The selection stays on its language.
    void Add(const std::string& name, std::int32_t languageID);
    // Writes the list in its order and the selected language as the default to IniFile's
    // [Language]; without a selection the default stored there stays.
    void Save(const std::string& iniFile) const;

    int Count() const { return list_.Count(); }
    std::string Name(int index) const { return list_.Strings(index); }
    std::int32_t LanguageID(int index) const { return platform::IdFromObject(list_.Objects(index)); }
    // -1 when nothing is selected.
    int ItemIndex() const noexcept { return itemIndex_; }
    // REQUIRES: -1 <= index < Count().
    void SetItemIndex(int index);

private:
    platform::TStringList list_;  // names, each with its LanguageID as the object
    int itemIndex_ = -1;          // the default language's line, -1 for none
};

}  // namespace journal::languages
