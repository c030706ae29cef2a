#include "journal/analysis/GuestRegister.h"

#include <memory>

#include "engine/dataset/StrataTable.h"
#include "journal/analysis/HallTypes.h"
#include "platform/db/Field.h"
#include "platform/db/Variant.h"

namespace journal {

namespace {

using platform::Variant;

std::unique_ptr<engine::TStrataTable> OpenShared(const std::string& folder, const char* name, const char* index) {
    auto table = std::make_unique<engine::TStrataTable>();
    table->SetDatabaseName(folder);
    table->SetTableName(name);
    table->SetIndexName(index);
    table->SetLockRetryCount(kHallLockRetries);
    table->SetLockWaitTime(kHallLockWaitMs);
    table->Open();
    return table;
}

}  // namespace

std::set<std::int32_t> NamesOfVisibleDreams(const std::string& journalFolder, const std::string& hallFolder) {
    std::set<std::int32_t> dreams;
    {
        auto journal = OpenShared(journalFolder, "Journal.DAT", kGuestIndex);
        journal->SetRange({Variant(kDreamJournalType), Variant(kVisible)}, {Variant(kDreamJournalType), Variant(kVisible)});
        platform::TField* id = journal->FieldByName("JournalID");
        for (journal->First(); !journal->Eof(); journal->Next()) dreams.insert(id->AsInteger());
    }
    std::set<std::int32_t> names;
    if (dreams.empty()) return names;
    auto codings = OpenShared(hallFolder, "Drm2Type.DAT", "");
    platform::TField* dream = codings->FieldByName("DreamID");
    platform::TField* value = codings->FieldByName("ValueID");
    // In DreamID order: each visible dream's rows are found by one key search.
    for (const std::int32_t id : dreams) {
        codings->FindNearest({Variant(id)});
        for (; !codings->Eof() && dream->AsInteger() == id; codings->Next()) names.insert(value->AsInteger());
    }
    return names;
}

void ShowOnlyNames(engine::TStrataTable& nameTable, std::set<std::int32_t> names) {
    auto shown = std::make_shared<const std::set<std::int32_t>>(std::move(names));
    nameTable.SetOnFilterRecord([shown](platform::TDataSet* names, bool& accept) {
        accept = shown->count(names->FieldByName("NameID")->AsInteger()) > 0;
    });
    nameTable.SetFiltered(true);
}

}  // namespace journal
