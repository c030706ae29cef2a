/*
 * Works out which register names a guest may see and narrows a name table to them.
 * NamesOfVisibleDreams collects the visible dreams first, then the names coded in them;
 * ShowOnlyNames turns such a set into a record filter.
 */
#include "journal/analysis/GuestRegister.h"

#include "engine/dataset/SharedTable.h"
#include "engine/dataset/StrataTable.h"
#include "platform/db/Field.h"
#include "platform/db/base/Variant.h"

namespace journal {

namespace {

using platform::Variant;

}  // namespace

std::set<std::int32_t> NamesOfVisibleDreams(const std::string& journalFolder, const std::string& hallFolder) {
    std::set<std::int32_t> dreams;
    {
        auto journal = engine::OpenSharedTable({.Folder = journalFolder, .File = "Journal.DAT", .Index = kGuestIndex});
        journal->SetRange({Variant(kDreamJournalType), Variant(kVisible)}, {Variant(kDreamJournalType), Variant(kVisible)});
        platform::TField* id = journal->FieldByName("JournalID");
        for (journal->First(); !journal->Eof(); journal->Next()) dreams.insert(id->AsInteger());
    }
    std::set<std::int32_t> names;
    if (dreams.empty()) return names;
    auto codings = engine::OpenSharedTable({.Folder = hallFolder, .File = "Drm2Type.DAT"});
    platform::TField* dream = codings->FieldByName("DreamID");
    platform::TField* value = codings->FieldByName("ValueID");
    // In DreamID order: each visible dream's rows are found by one key search.
    for (const std::int32_t id : dreams) {
        // Lands on the first row not below id, so a dream without codings adds nothing: with rows
        // for 5 and 9, a search for 7 stops at 9 and the inner loop ends at once.
        codings->FindNearest({Variant(id)});
        for (; !codings->Eof() && dream->AsInteger() == id; codings->Next()) names.insert(value->AsInteger());
    }
    return names;
}

void ShowOnlyNames(engine::TStrataTable& nameTable, std::set<std::int32_t> names) {
    // The filter runs after this call has returned, so the lambda shares ownership of the set. An
    // empty set hides every row.
    auto shown = std::make_shared<const std::set<std::int32_t>>(std::move(names));
    nameTable.SetOnFilterRecord([shown](platform::TDataSet* names, bool& accept) {
        accept = shown->count(names->FieldByName("NameID")->AsInteger()) > 0;
    });
    nameTable.SetFiltered(true);
}

}  // namespace journal
