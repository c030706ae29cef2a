#include "journal/ModuleTables.h"

#include "engine/dataset/StrataTable.h"

namespace journal {

std::unique_ptr<engine::TStrataTable> MakeModuleTable(const char* name, const char* file) {
    auto table = std::make_unique<engine::TStrataTable>(nullptr);
    table->SetName(name);
    table->SetTableName(file);
    table->SetLockRetryCount(15);
    table->SetLockWaitTime(100);
    return table;
}

void PostOrCancel(engine::TStrataTable& table) {
    try {
        table.Post();
    } catch (...) {
        table.Cancel();
        throw;
    }
}

}  // namespace journal
