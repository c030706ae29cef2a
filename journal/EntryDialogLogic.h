#pragma once
// A family, not one class: TEntryLanguages and the diary time rule, kept together as the part
// of the entry property dialogs that runs without widgets.
//
// What the entry property dialogs decide, without widgets: the language list their combo shows
// and the diary entry's time.
//
// The diary time: Prepare keeps the current time as the locale's time text; shown over a record
// being inserted whose Time is empty, the dialog puts that text into Time. An existing entry's
// time changes only when the user edits it.

#include <string>

#include "platform/core/text/StringList.h"

namespace platform {
class TDataSet;
}

namespace journal {

class TDreamModule;

struct TEntryLanguages {
    static constexpr int kDefaultDropDownCount = 8;

    platform::TStringList Names;  // the installed languages in the user's order
    platform::TStringList IDs;    // their LanguageIDs as decimal text, line by line
    int DropDownCount = kDefaultDropDownCount;

    // Fills both lists through the journal module; fewer than 8 languages show exactly that many
    // lines, else the default 8.
    void Prepare(TDreamModule& module);
};

// The current time of day as the locale's time text.
std::string CurrentTimeText();
// Puts time into the data set's Time field when the record is being inserted and its Time is
// empty; true when it did.
bool ApplyNewEntryTime(platform::TDataSet& diary, const std::string& time);

}  // namespace journal
