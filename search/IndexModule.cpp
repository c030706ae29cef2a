#include "search/IndexModule.h"

#include <chrono>
#include <optional>
#include <vector>

#include "engine/base/EngineError.h"
#include "engine/datafile/DataFile.h"
#include "engine/dataset/SharedTable.h"
#include "engine/dataset/TableLockGuard.h"
#include "journal/shared/UiHooks.h"
#include "platform/core/files/FileSystem.h"
#include "platform/core/text/Paths.h"
#include "platform/db/DataSource.h"
#include "platform/db/Field.h"
#include "search/EntryIdSet.h"
#include "search/ModuleTables.h"
#include "search/index/MakeDictionary.h"
#include "search/index/UpdateDictionary.h"
#include "search/words/StBits.h"
#include "search/words/WordIndexErrors.h"
#include "search/words/WordsTable.h"

namespace search {

namespace {

// A rebuild makes the new index beside the one in use, under this name, and moves it in only
// once it is complete: a build that fails or is cancelled part-way leaves the user's word
// search working on the old index.
constexpr const char* kBuildTableName = "Textfield_index_new.DAT";
// Where the index in use steps aside while the new one moves in.
constexpr const char* kRetiredTableName = "Textfield_index_old.DAT";
// The words table's files. The switch-over relies on their order: the data file steps aside
// first and moves in last, so that the words table's data file is there exactly when its whole
// set is (see SwapInBuiltIndex).
constexpr const char* kDataExtension = ".DAT";
constexpr const char* kSideExtensions[] = {".IDX", ".BLB"};
constexpr const char* kTableExtensions[] = {".DAT", ".IDX", ".BLB"};

// The file of the table tableName with extension, in the folder of dataFile.
std::string SiblingFile(const std::string& dataFile, const char* tableName, const char* extension) {
    return platform::ExtractFilePath(dataFile) + platform::ChangeFileExt(tableName, extension);
}

void DeleteTableFiles(const std::string& dataFile, const char* tableName) {
    for (const char* extension : kTableExtensions) (void)platform::DeleteFile(SiblingFile(dataFile, tableName, extension));
}

// Moves the complete index built under kBuildTableName in place of the words table whose data
// file is dataFile. The old files step aside first (a rename never replaces a file), data file
// first; the new ones move in, data file last. So at every instant either the words table's data
// file is there with the whole of its set (the old one, or the new one once complete), or it is
// missing while the complete new set waits beside it, and FinishIndexSwitch completes the move.
// A process killed part-way therefore leaves an index that the next open finds whole. A move
// that fails puts back every file moved so far, so the old index stays in use, drops the new one
// and raises.
void SwapInBuiltIndex(const std::string& dataFile) {
    DeleteTableFiles(dataFile, kRetiredTableName);
    struct TMove {
        std::string From;
        std::string To;
    };
    std::vector<TMove> moved;
    auto move = [&moved, &dataFile](const char* fromTable, const char* toTable, const char* extension) {
        const std::string from = SiblingFile(dataFile, fromTable, extension);
        const std::string to = SiblingFile(dataFile, toTable, extension);
        if (!platform::FileExists(from)) return;
        if (platform::RenameFile(from, to).Failed()) engine::RaiseEngineError(engine::kErrUnknownOSError, from);
        moved.push_back({from, to});
        if (IndexSwitchStepHook()) IndexSwitchStepHook()();
    };
    try {
        move(kWordsTableName, kRetiredTableName, kDataExtension);
        for (const char* extension : kSideExtensions) move(kWordsTableName, kRetiredTableName, extension);
        for (const char* extension : kSideExtensions) move(kBuildTableName, kWordsTableName, extension);
        move(kBuildTableName, kWordsTableName, kDataExtension);
    } catch (...) {
        for (auto it = moved.rbegin(); it != moved.rend(); ++it) (void)platform::RenameFile(it->To, it->From);
        DeleteTableFiles(dataFile, kBuildTableName);
        throw;
    }
    DeleteTableFiles(dataFile, kRetiredTableName);
}

}  // namespace

std::function<void()>& IndexSwitchStepHook() {
    static std::function<void()> hook;
    return hook;
}

void FinishIndexSwitch(const std::string& dataFile) {
    if (platform::FileExists(dataFile)) {
        // A switch that was killed after its last move leaves only the retired files.
        if (platform::FileExists(SiblingFile(dataFile, kRetiredTableName, kDataExtension)) &&
            !platform::FileExists(SiblingFile(dataFile, kBuildTableName, kDataExtension)))
            DeleteTableFiles(dataFile, kRetiredTableName);
        return;
    }
    const std::string builtData = SiblingFile(dataFile, kBuildTableName, kDataExtension);
    if (!platform::FileExists(builtData)) return;
    // Without a trace of the switch-over (the retired data file, or a file of the set already
    // moved in or not yet stepped aside) the new files are a build that never finished.
    bool switching = platform::FileExists(SiblingFile(dataFile, kRetiredTableName, kDataExtension));
    for (const char* extension : kSideExtensions)
        switching = switching || platform::FileExists(SiblingFile(dataFile, kWordsTableName, extension));
    if (!switching) return;
    // The switch-over stopped part-way: the new set is complete (it starts only then). A file of
    // the index in use that had not stepped aside yet makes room for its successor.
    for (const char* extension : kSideExtensions) {
        const std::string built = SiblingFile(dataFile, kBuildTableName, extension);
        if (!platform::FileExists(built)) continue;
        const std::string target = SiblingFile(dataFile, kWordsTableName, extension);
        if (platform::FileExists(target) && platform::DeleteFile(target).Failed()) return;
        if (platform::RenameFile(built, target).Failed()) return;
    }
    if (platform::RenameFile(builtData, dataFile).Failed()) return;
    DeleteTableFiles(dataFile, kRetiredTableName);
}

TIndexModule::TIndexModule(platform::TComponent* owner) : platform::TComponent(owner) {
    SetName("IndexModule");
    textTable_ = ModuleTable(this, {.File = "TextField.DAT", .Index = "ndxDescriptionID"});
    textSource_ = new platform::TDataSource(this);
    textSource_->SetDataSet(textTable_);
    dreamTable_ = ModuleTable(this, {.File = "Journal.DAT", .Index = "ndxJournalID"});
    wordsTable_ = ModuleTable(this, {.File = kWordsTableName});

    makeDict_ = new TMakeDictionary(this);
    makeDict_->SetStrictChecking(false);
    makeDict_->SetFieldNames({"Description"});
    makeDict_->SetIndexFieldName("DescriptionID");
    // An auto-increment ID is never below 1: the bit base stays put when the lowest row goes.
    makeDict_->SetMinOrdIndex(1);
    makeDict_->SetMinWordLen(2);
    makeDict_->SetRecordLimit(0);
    makeDict_->SetTransactions(0);
    makeDict_->SetWordDelims(kDefaultWordDelims);
    makeDict_->SetWordsTable(wordsTable_);
    makeDict_->OnProcessText = [this](TAbstractDictionary* sender, const std::string& text, std::int32_t location) {
        CustomProcessField(sender, text, location);
    };
    makeDict_->SetDataSource(textSource_);

    updateDict_ = new TUpdateDictionary(this);
    updateDict_->SetWordsTable(wordsTable_);
    updateDict_->OnProcessText = makeDict_->OnProcessText;
    updateDict_->SetAltMemMgr(true);
    updateDict_->SetMemoryLimit(0);
    updateDict_->SetTransactions(0);
    updateDict_->SetDataSource(textSource_);
}

TIndexModule::~TIndexModule() { Destroying(); }

void TIndexModule::SetMakeProgress(std::function<void(TMakeDictionary*)> setMaker) {
    setMaker_ = std::move(setMaker);
    if (setMaker_) setMaker_(makeDict_);
}

void TIndexModule::CustomProcessField(TAbstractDictionary* sender, const std::string& text, std::int32_t location) {
    parser_.Process(*sender, text, location);
}

void TIndexModule::OpenTables(const std::string& journalFolder, const std::string& textIndexFolder) {
    journalFolder_ = journalFolder;
    textIndexFolder_ = textIndexFolder;
    OpenJournalTables(journalFolder, textIndexFolder, *wordsTable_, *textTable_, *dreamTable_);
    FinishIndexSwitch(wordsTable_->TableFileName());
    // A missing words table, or one a cancelled or failed build left behind, is built now:
    // silently when there is no entry text at all.
    built_ = HasProperties(*wordsTable_);
    if (!built_) {
        const bool empty = Hooks != nullptr && Hooks->TextTableEmpty
                               ? Hooks->TextTableEmpty()
                               : (!textTable_->Active() || textTable_->IsEmpty());
        Build(!empty);
    }
}

void TIndexModule::CloseTables() {
    dreamTable_->Close();
    wordsTable_->Close();
}

void TIndexModule::RebuildIndex() { Build(true); }

void TIndexModule::Build(bool withProgress) {
    if (setMaker_) setMaker_(withProgress ? makeDict_ : nullptr);
    auto restore = [this] {
        if (setMaker_) setMaker_(makeDict_);
        try {
            wordsTable_->Open();
        } catch (...) {
        }
        built_ = HasProperties(*wordsTable_);
        if (Hooks != nullptr && Hooks->OpenDreamTable) Hooks->OpenDreamTable();
    };
    const std::string tableName = wordsTable_->TableName();
    bool building = false;
    try {
        if (Hooks != nullptr && Hooks->CloseDreamTable) Hooks->CloseDreamTable();
        wordsTable_->Close();
        dreamTable_->Refresh();
        wordsTable_->SetTableName(kBuildTableName);
        building = true;
        makeDict_->Execute();
        // A cancelled build wrote no Properties: it goes, and the index in use stays.
        const bool complete = HasProperties(*wordsTable_);
        ResetTable(*wordsTable_, !complete);
        building = false;
        wordsTable_->SetTableName(tableName);
        if (complete) SwapInBuiltIndex(wordsTable_->TableFileName());
    } catch (...) {
        // What a failed build left beside the index in use goes; the old index stays.
        try {
            ResetTable(*wordsTable_, building);
        } catch (...) {
        }
        wordsTable_->SetTableName(tableName);
        restore();
        throw;
    }
    restore();
}

}  // namespace search
