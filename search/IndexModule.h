#pragma once
// The word index's building data module. TIndexModule holds its own tables on the user's files,
// the full build and the update dictionaries; it builds the index when the user has none and
// rebuilds it on request. A rebuild is built beside the index in use and switched in once
// complete; FinishIndexSwitch completes a switch-over that a killed process left part-way.
// It reaches the journal data module only through the hooks of JournalModuleHooks.h.

#include <cstdint>
#include <functional>
#include <string>

#include "platform/db/base/Component.h"
#include "search/JournalModuleHooks.h"
#include "search/index/HTMLFieldParser.h"

namespace engine {
class TStrataTable;
}
namespace platform {
class TDataSource;
}

namespace search {

class TAbstractDictionary;
class TMakeDictionary;
class TUpdateDictionary;

// Completes a switch-over from the index in use to a rebuilt one that a killed process left
// part-way, given the words table's data file; does nothing when none was under way. Afterwards
// the words table is whole: the new index when the switch had begun, else the old one. Failures
// leave the files as they are.
void FinishIndexSwitch(const std::string& dataFile);
// Test hook: called after each file the switch-over moves (a test process kills itself there).
std::function<void()>& IndexSwitchStepHook();

class TIndexModule : public platform::TComponent {
public:
    explicit TIndexModule(platform::TComponent* owner);
    ~TIndexModule() override;

    engine::TStrataTable* TextTable() const noexcept { return textTable_; }
    platform::TDataSource* TextSource() const noexcept { return textSource_; }
    engine::TStrataTable* DreamTable() const noexcept { return dreamTable_; }
    engine::TStrataTable* WordsTable() const noexcept { return wordsTable_; }
    TMakeDictionary* MakeDict() const noexcept { return makeDict_; }
    TUpdateDictionary* UpdateDict() const noexcept { return updateDict_; }
    const THTMLFieldParser& Parser() const noexcept { return parser_; }

    // The UI layer's progress window: binds it to a maker (null: none). Without it builds run
    // silently.
    void SetMakeProgress(std::function<void(TMakeDictionary*)> setMaker);
    TJournalModuleHooks* Hooks = nullptr;

    // Opens the tables on the user's folders; builds the index when the user has no complete one.
    void OpenTables(const std::string& journalFolder, const std::string& textIndexFolder);
    void CloseTables();
    // The full build, with the progress window while one is bound. The new index is built beside
    // the one in use and replaces it only when complete: a cancelled or failed rebuild leaves the
    // old index in use.
    void RebuildIndex();
    // Whether the words table holds a complete index (a cancelled or failed first build leaves none).
    bool Built() const noexcept { return built_; }

private:
    // The field processing of the build and the update: the text of the row's Description,
    // which the dictionary reads, through the HTML field parser.
    void CustomProcessField(TAbstractDictionary* sender, const std::string& text, std::int32_t location);
    void Build(bool withProgress);

    engine::TStrataTable* textTable_;
    platform::TDataSource* textSource_;
    engine::TStrataTable* dreamTable_;
    engine::TStrataTable* wordsTable_;
    TMakeDictionary* makeDict_;
    TUpdateDictionary* updateDict_;
    std::function<void(TMakeDictionary*)> setMaker_;
    THTMLFieldParser parser_;
    std::string journalFolder_;
    std::string textIndexFolder_;
    bool built_ = false;
};

}  // namespace search
