#pragma once
// How the journal's data modules make their tables and store an edit: each table waits for a
// lock another program holds (15 tries 100 ms apart) before it gives up, and an edit that cannot
// be stored is cancelled, never left pending.

#include <memory>

namespace engine {
class TStrataTable;
}

namespace journal {

// A closed table named name (the component name) over the table file file, with the data
// modules' lock retries; the caller sets its folder and opens it.
std::unique_ptr<engine::TStrataTable> MakeModuleTable(const char* name, const char* file);

// Posts table's edit. When the post fails the edit is cancelled and the failure raised again.
void PostOrCancel(engine::TStrataTable& table);

}  // namespace journal
