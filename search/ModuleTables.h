#pragma once
// The tables the word index's two data modules share the handling of: a table a module owns, and
// the module's tables pointed at the journal and the word index.

#include <string>

#include "engine/dataset/SharedTable.h"

namespace platform {
class TComponent;
}

namespace search {

// A table of a module's, freed with the module.
engine::TStrataTable* ModuleTable(platform::TComponent* module, const engine::TSharedTable& table);

// Points a module's tables at the journal and the word index: the word index's folder is made
// when missing and the words table left closed, the entry-text table is opened once for the
// module's life (an engine error leaves it closed: the module then works without it, and
// searches fail on the closed table), the journal table opened.
void OpenJournalTables(const std::string& journalFolder, const std::string& textIndexFolder, engine::TStrataTable& words,
                       engine::TStrataTable& text, engine::TStrataTable& dreams);

}  // namespace search
