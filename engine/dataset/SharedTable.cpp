/*
 * Sets up tables with one common lock-waiting policy and ends an edit by either storing or
 * cancelling it. Both PostOrCancel forms lead into PostWhenConfirmed, so the cancel after a
 * failure is written only once.
 */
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
    PostOrCancel(table, [] {});
}

void PostOrCancel(TStrataTable& table, const std::function<void()>& setFields) {
    PostWhenConfirmed(table, [&] {
        setFields();
        return true;
    });
}

bool PostWhenConfirmed(TStrataTable& table, const std::function<bool()>& confirm) {
    bool confirmed = false;
    try {
        confirmed = confirm();
        if (confirmed) table.Post();
    } catch (...) {
        table.Cancel();
        throw;
    }
    // A declined edit is cancelled outside the try block, so a failure of this Cancel goes
    // straight to the caller instead of entering the handler and cancelling a second time.
    if (!confirmed) table.Cancel();
    return confirmed;
}

}  // namespace engine
