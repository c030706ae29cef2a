#include "search/ModuleTables.h"

#include "engine/base/EngineError.h"
#include "engine/dataset/StrataTable.h"
#include "platform/core/files/FileSystem.h"
#include "platform/core/text/Paths.h"

namespace search {

namespace {

// Makes the word index's folder when it is missing, as the file layer makes every folder: under
// its UTF-8 name, the user's alone. A folder that cannot be made shows when the words table opens.
void MakeFolder(const std::string& folder) {
    (void)platform::CreateFolder(platform::ExcludeTrailingPathDelimiter(folder));
}

// Opens a module's entry-text table; an engine error leaves it closed (the module then works
// without it: no hooks, and searches fail on the closed table).
void OpenTextTable(engine::TStrataTable& table) {
    try {
        table.Open();
    } catch (const engine::EStrataEngineError&) {
    }
}

}  // namespace

engine::TStrataTable* ModuleTable(platform::TComponent* module, const engine::TSharedTable& table) {
    return engine::MakeSharedTable(table, module).release();
}

void OpenJournalTables(const std::string& journalFolder, const std::string& textIndexFolder, engine::TStrataTable& words,
                       engine::TStrataTable& text, engine::TStrataTable& dreams) {
    MakeFolder(textIndexFolder);
    words.SetDatabaseName(textIndexFolder);
    if (!text.Active()) {
        text.SetDatabaseName(journalFolder);
        OpenTextTable(text);
    }
    dreams.SetDatabaseName(journalFolder);
    dreams.Open();
}

}  // namespace search
