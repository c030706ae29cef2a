#pragma once

#include "engine/dataset/StrataTable.h"

namespace engine {

// Holds a table's whole-table lock for a scope. A failing unlock is swallowed: the error that
// ended the work under the lock is the one the caller sees.
class TTableLockGuard {
public:
    explicit TTableLockGuard(TStrataTable& table) : table_(table) { table_.LockTable(); }
    ~TTableLockGuard() {
        try {
            table_.UnlockTable();
        } catch (...) {
        }
    }
    TTableLockGuard(const TTableLockGuard&) = delete;
    TTableLockGuard& operator=(const TTableLockGuard&) = delete;

private:
    TStrataTable& table_;
};

}  // namespace engine
