// Another program holding a lock on one of the user's tables, for the tests of what the journal's
// modules do when a table stays locked elsewhere:
//   table_lock_peer <folder> <table file> table
//   table_lock_peer <folder> <table file> record <field> <value>
//   table_lock_peer <folder> <table file> count
// "table" takes the whole table's lock; "record" edits the first row whose field has the value
// and so holds that row's lock. It prints "locked" (or "err <engine code>" / "missing") and
// keeps the lock until a line or the end of its standard input, then prints "released".
// "count" takes no lock: it prints "rows <number>", the rows another program sees in the table
// now, and ends.
#include <cstdio>
#include <iostream>
#include <string>

#include "engine/dataset/StrataSession.h"
#include "engine/dataset/StrataTable.h"
#include "engine/base/EngineError.h"
#include "tests/journal/programs/ProgramDriver.h"

int main(int argc, char** argv) {
    using programdriver::Say;
    const std::string mode = argc >= 4 ? argv[3] : "";
    if (!((mode == "table" && argc == 4) || (mode == "record" && argc == 6) || (mode == "count" && argc == 4))) {
        std::fprintf(stderr, "usage: table_lock_peer FOLDER TABLE table | record FIELD VALUE | count\n");
        return 2;
    }
    engine::TStrataEngine engine;
    engine::TStrataTable table;
    table.SetDatabaseName(argv[1]);
    table.SetTableName(argv[2]);
    try {
        table.Open();
        if (mode == "count") {
            Say("rows " + std::to_string(table.RecordCount()));
            return 0;
        }
        if (mode == "table") {
            table.LockTable();
        } else {
            if (!table.Locate(argv[4], platform::Variant(std::string(argv[5])), 0)) {
                Say("missing");
                return 1;
            }
            table.Edit();
        }
    } catch (const engine::EStrataEngineError& e) {
        Say("err " + std::to_string(e.Code()));
        return 1;
    }
    Say("locked");
    std::string line;
    std::getline(std::cin, line);
    if (mode == "table") table.UnlockTable();
    else table.Cancel();
    table.Close();
    Say("released");
    return 0;
}
