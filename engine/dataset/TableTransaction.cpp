#include "engine/dataset/TableTransaction.h"

#include "engine/datafile/DataFile.h"

namespace engine {

TTableTransaction::TTableTransaction(TStrataTable& table, bool durable) : table_(table) {
    table_.CheckActive();
    TDataFile& file = *table_.Handle();
    if (file.InTransaction()) return;
    file.StartTransaction(durable);
    owned_ = file.InTransaction();
}

TTableTransaction::~TTableTransaction() {
    if (!owned_) return;
    owned_ = false;
    try {
        TDataFile* file = table_.Handle();
        if (file == nullptr || !file->InTransaction()) return;
        const bool modified = file->ModifiedInTransaction();
        table_.Cancel();
        file->Rollback();
        // The data set's buffers may hold records of the forgotten changes.
        if (modified) table_.Refresh();
    } catch (...) {
    }
}

void TTableTransaction::Commit() {
    if (!owned_) return;
    TDataFile& file = *table_.Handle();
    if (file.ModifiedInTransaction()) table_.CheckBrowseMode();
    // A failed commit ends the file's transaction itself; the destructor then finds none.
    owned_ = false;
    try {
        file.Commit();
    } catch (...) {
        try {
            table_.Refresh();
        } catch (...) {
        }
        throw;
    }
}

}  // namespace engine
