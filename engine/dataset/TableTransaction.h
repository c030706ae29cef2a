#pragma once
// TTableTransaction: a transaction on one table's data file alone, where a transaction of the
// table's database would take in every table of its folder that this process has open.
//
// Guarantees:
// - The changes the table's data set posts between construction and Commit reach the disk at
//   Commit as one journalled unit, forced to the disk: another process sees all of them or none,
//   and a process killed (or a machine that loses power) before or during Commit leaves the
//   table as it was once the next process has rolled the journal back.
// - From its first change until it ends the transaction holds the table's header lock: other
//   writers of the table wait, readers keep reading what was committed before.
// - Leaving the scope without Commit (an exception) rolls back: a pending edit is cancelled, the
//   changes are forgotten and the data set reads the table again.
// - A table whose data file is already in a transaction (its database's) is only joined: the
//   transaction's owner commits or rolls back; Commit and the destructor then do nothing.
// - Made not durable, the Commit forces nothing to the disk (TDataFile::StartTransaction): the
//   changes are one unit for another process and for a process killed at any point, and a
//   power loss may lose them, whole, as it may lose any change made outside a transaction.
//
// REQUIRES: the table is open. The data set is used on the one thread that uses the table.

#include "engine/dataset/StrataTable.h"

namespace engine {

class TTableTransaction {
public:
    explicit TTableTransaction(TStrataTable& table, bool durable = true);
    // Rolls back when Commit was not reached; failures of the rollback are swallowed (the
    // failure that left the scope is the one the caller sees).
    ~TTableTransaction();
    TTableTransaction(const TTableTransaction&) = delete;
    TTableTransaction& operator=(const TTableTransaction&) = delete;

    // Posts a pending edit, then writes the changes (TDataFile::Commit). A failing commit leaves
    // the table as it was before the transaction, ends it and raises.
    void Commit();

private:
    TStrataTable& table_;
    bool owned_ = false;  // this object started the data file's transaction and must end it
};

}  // namespace engine
