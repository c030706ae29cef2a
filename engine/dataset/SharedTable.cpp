#include "engine/dataset/SharedTable.h"

#include "engine/dataset/StrataTable.h"

namespace engine {

void WaitForOtherPrograms(TStrataTable& table) {
    table.SetLockRetryCount(kSharedTableLockRetries);
    table.SetLockWaitTime(kSharedTableLockWaitTime);
}

std::unique_ptr<TStrataTable> MakeSharedTable(const TSharedTable& table, platform::TComponent* owner) {
    auto made = std::make_unique<TStrataTable>(owner);
    if (!table.Name.empty()) made->SetName(table.Name);
    if (!table.Folder.empty()) made->SetDatabaseName(table.Folder);
    made->SetTableName(table.File);
    if (!table.Index.empty()) made->SetIndexName(table.Index);
    WaitForOtherPrograms(*made);
    return made;
}

std::unique_ptr<TStrataTable> OpenSharedTable(const TSharedTable& table) {
    auto opened = MakeSharedTable(table);
    opened->Open();
    return opened;
}

void PostOrCancel(TStrataTable& table) {
    try {
        table.Post();
    } catch (...) {
        table.Cancel();
        throw;
    }
}

}  // namespace engine
