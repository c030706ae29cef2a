/*
 * Supplies the entry dialogs with a language list sized for its drop-down and a default time for
 * new diary entries.
 */
#include "journal/EntryDialogLogic.h"

#include "journal/DreamModule.h"
#include "platform/core/time/DateTime.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"

namespace journal {

void TEntryLanguages::Prepare(TDreamModule& module) {
    Names.Clear();
    IDs.Clear();
    module.FillLanguageList(Names, IDs);
    // Names is counted only after the fill; 3 languages give 3 lines, 12 give 8, none gives 0.
    DropDownCount = Names.Count() < kDefaultDropDownCount ? Names.Count() : kDefaultDropDownCount;
}

std::string CurrentTimeText() { return platform::TimeToStr(platform::Now()); }

bool ApplyNewEntryTime(platform::TDataSet& diary, const std::string& time) {
    if (diary.State() != platform::dsInsert) return false;
    platform::TField* field = diary.FieldByName("Time");
    // A time already present stays, so repeating the call cannot overwrite it.
    if (field == nullptr || !field->AsString().empty()) return false;
    field->SetAsString(time);
    return true;
}

}  // namespace journal
