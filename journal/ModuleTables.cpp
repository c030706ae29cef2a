/*
 * Posts a table's edit and, on any exception, cancels it before passing that exception on.
 */
#include "journal/ModuleTables.h"

#include "engine/dataset/StrataTable.h"

namespace journal {

void PostOrCancel(engine::TStrataTable& table) {
    try {
        table.Post();
    } catch (...) {
        table.Cancel();
        throw;
    }
}

}  // namespace journal
