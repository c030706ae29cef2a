/*
 * Recomputes the kind flags of the names by merging two tables. OpenTables has to come first; Run
 * then moves the coding cursor along with the name cursor, collects the kinds it meets, posts them
 * as flags and reports progress after each name.
 */
#include "journal/analysis/HallRebuild.h"

#include <utility>

#include "engine/dataset/SharedTable.h"
#include "engine/dataset/StrataTable.h"
#include "journal/analysis/HallOverview.h"
#include "journal/analysis/HallTypes.h"
#include "journal/shared/UiHooks.h"
#include "platform/db/Field.h"

namespace journal {

THallRebuild::THallRebuild(TStopWatch::TClock clock)
    : clock_(std::move(clock)),
      nameTable_(MakeOverviewNameTable()),
      name2TypeTable_(engine::MakeSharedTable({.File = "Name2Type.DAT"})) {}

THallRebuild::~THallRebuild() = default;

void THallRebuild::OpenTables(const std::string& hallFolder) {
    nameTable_->SetDatabaseName(hallFolder);
    nameTable_->Open();
    name2TypeTable_->SetDatabaseName(hallFolder);
    name2TypeTable_->Open();
}

std::string THallRebuild::Run(const TProgress& progress) {
    engine::TStrataTable& names = *nameTable_;
    engine::TStrataTable& coding = *name2TypeTable_;
    // Both tables in NameID order: the coding rows of one name are adjacent, so one walk over
    // each table pairs every name with its rows.
    names.SetIndexName("ndxNameID");
    // Taken once before the walk, and used both as the progress total and in the final caption.
    const int count = names.RecordCount();
    if (progress) progress(0, count);
    TStopWatch watch(clock_);
    watch.Start();
    platform::TField* nameID = names.FieldByName("NameID");
    platform::TField* flagFields[4];
    for (int i = 0; i < 4; ++i) flagFields[i] = names.FieldByName(kHallFlagFields[i]);
    platform::TField* codingNameID = coding.FieldByName("NameID");
    platform::TField* hallID = coding.FieldByName("HallID");
    int done = 0;
    coding.First();
    for (names.First(); !names.Eof(); names.Next()) {
        const std::int32_t id = nameID->AsInteger();
        // Starts with no kind set, so a name without coding rows gets all four flags written as 0.
        bool flags[4] = {false, false, false, false};
        while (!coding.Eof() && codingNameID->AsInteger() < id) coding.Next();
        for (; !coding.Eof() && codingNameID->AsInteger() == id; coding.Next()) {
            const int kind = hallID->AsInteger();
            // Kinds count from 1 and flags from 0: HallID 3 sets flags[2], which goes to
            // IsLocation. A HallID outside the known kinds is passed over, which keeps the index
            // within the array.
            if (kind >= kHallCharacter && kind <= kHallInteraction) flags[kind - 1] = true;
        }
        names.Edit();
        engine::PostOrCancel(names, [&] {
            for (int i = 0; i < 4; ++i) flagFields[i]->SetAsInteger(flags[i] ? 1 : 0);
        });
        ++done;
        if (progress) progress(done, count);
        UiHooks().ProcessMessages(false);
    }
    return std::string(kCaption) + " - " + std::to_string(count) + "/" + watch.ElapsedText();
}

}  // namespace journal
