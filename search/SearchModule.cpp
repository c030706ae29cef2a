#include "search/SearchModule.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <vector>

#include "engine/base/EngineError.h"
#include "engine/datafile/DataFile.h"
#include "engine/dataset/SharedTable.h"
#include "engine/dataset/TableLockGuard.h"
#include "journal/shared/UiHooks.h"
#include "platform/db/DataSource.h"
#include "platform/db/Field.h"
#include "search/EntryIdSet.h"
#include "search/ModuleTables.h"
#include "search/SearchMarks.h"
#include "search/query/SearchDictionary.h"
#include "search/words/StBits.h"
#include "search/words/WordIndexErrors.h"
#include "search/words/WordsTable.h"

namespace search {

namespace {

// Beyond a quarter of the texts, the entries of the texts found are gathered in one pass through
// the text table instead of finding each text found by its number.
constexpr std::int64_t kTextScanShare = 4;

// How often at most the event loop turns while a search gathers its marks: about a frame.
constexpr std::chrono::milliseconds kPumpInterval{15};

}  // namespace

TSearchModule::TSearchModule(platform::TComponent* owner) : platform::TComponent(owner) {
    SetName("SearchModule");
    textTable_ = ModuleTable(this, {.File = "TextField.DAT", .Index = "ndxDescriptionID"});
    textSource_ = new platform::TDataSource(this);
    textSource_->SetDataSet(textTable_);
    dreamTable_ = ModuleTable(this, {.File = "Journal.DAT"});
    wordsTable_ = ModuleTable(this, {.File = kWordsTableName});
    drm2LabelTable_ = ModuleTable(this, {.File = "Dream2Label.DAT", .Index = "ndxTypeIDLabelIDDreamID"});
    searchDict_ = new TSearchDictionary(this);
    searchDict_->SetWordsTable(wordsTable_);
    searchDict_->OnProcessText = [this](TAbstractDictionary* sender, const std::string& text, std::int32_t location) {
        parser_.Process(*sender, text, location);
    };
    searchDict_->SetDataSource(textSource_);
    searchDict_->SetAnyChar('*');
    searchDict_->SetOneChar('?');
    searchDict_->SetSearchLogic(slSmart);
    searchDict_->SetMemoryLimit(0);
    searchDict_->SetTransactions(0);
    searchDict_->SetTokens(nullptr);
}

TSearchModule::~TSearchModule() { Destroying(); }

void TSearchModule::Diagnostic(const std::string& line) {
    if (OnDiagnostic) OnDiagnostic(line);
}

void TSearchModule::Part(const char* part) {
    if (OnPart) OnPart(part);
}

void TSearchModule::ApplyListFilter(bool diary) {
    if (Hooks != nullptr && Hooks->ApplyListFilter) Hooks->ApplyListFilter(true, diary);
}

void TSearchModule::OpenTables(const std::string& journalFolder, const std::string& labelsFolder,
                               const std::string& textIndexFolder) {
    journalFolder_ = journalFolder;
    textIndexFolder_ = textIndexFolder;
    OpenJournalTables(journalFolder, textIndexFolder, *wordsTable_, *textTable_, *dreamTable_);
    drm2LabelTable_->SetDatabaseName(labelsFolder);
    drm2LabelTable_->Open();
}

void TSearchModule::CloseTables() {
    dreamTable_->Close();
    wordsTable_->Close();
    drm2LabelTable_->Close();
}

void TSearchModule::SearchText(const std::string& query, bool diary) {
    FinishIndexSwitch(wordsTable_->TableFileName());
    if (!TableExists(*wordsTable_)) throw EDictionary(kMissingIndexMessage, wiInvalidWordsTable);
    dreamTable_->Refresh();
    engine::TTableLockGuard journalLock(*dreamTable_);
    try {
        struct TWordsClose {
            engine::TStrataTable& t;
            ~TWordsClose() {
                try {
                    t.Close();
                } catch (...) {
                }
            }
        } wordsClose{*wordsTable_};
        wordsTable_->Open();
        engine::TTableLockGuard wordsLock(*wordsTable_);
        engine::TTableLockGuard textLock(*textTable_);
        // The text table stays on its ordinal index: the search and the walk over the texts found
        // then position it without switching indexes for every text.
        struct TTextIndex {
            engine::TStrataTable& t;
            ~TTextIndex() {
                try {
                    t.SetIndexName("ndxDescriptionID");
                } catch (...) {
                }
            }
        } textIndex{*textTable_};
        textTable_->SetIndexName("ndxDescriptionID");
        dreamTable_->SetIndexName("ndxJournalID");
        RunSearch(query, diary);
    } catch (...) {
        // A search that fails leaves the old marks of its journal type cleared, as the search
        // clears them before it runs (unless clearing fails too: the search's error is the one
        // the caller sees).
        try {
            ClearSearchResults(diary);
        } catch (...) {
        }
        throw;
    }
    ApplyListFilter(diary);
}

void TSearchModule::RunSearch(const std::string& query, bool diary) {
    Part("opened");
    Diagnostic("SearchDict.Search(" + query + ")");
    searchDict_->Search(query);
    Diagnostic("Finished searching");
    Part("searched");
    // The entries whose texts were found, each once (an entry may own several texts); a set
    // answers "seen already" at once, where a walk through the list would grow with every entry.
    std::vector<std::int32_t> ids;
    TEntryIdSet seen;
    platform::TField* journalId = textTable_->FieldByName("JournalID");
    const auto take = [&](std::int32_t id) {
        if (seen.Insert(id)) ids.push_back(id);
    };
    const TStBits* found = searchDict_->MatchBits();
    const std::int32_t foundCount = found != nullptr ? found->Count() : 0;
    // A result of more than a quarter of the texts is met in one pass through the text table in
    // the order of its file: a step costs less than finding a text by its number, which the walk
    // does for every text found. The pass reads two numbers of each text and leaves the records
    // out of the cache: cached, a result of most texts would take new memory for each of them,
    // and a pass over more texts than the cache holds would push out every record cached before.
    bool gathered = false;
    platform::TField* ordinal = textTable_->FindField(searchDict_->IndexFieldName());
    if (found != nullptr && ordinal != nullptr && searchDict_->IndexMode() == imOrdinalIndex &&
        searchDict_->RankMode() == rmNone && searchDict_->RankList().empty() &&
        std::int64_t{foundCount} * kTextScanShare > textTable_->RecordCount()) {
        platform::TField* const fields[] = {ordinal, journalId};
        const std::int32_t low = searchDict_->Low();
        gathered = ScanIntegerFields(*textTable_, fields, [&](std::uint32_t, const std::int32_t* values) {
            const std::int64_t bit = std::int64_t{values[0]} - low;
            if (bit >= 0 && bit <= found->Max() && found->TestBit(static_cast<std::int32_t>(bit))) take(values[1]);
        }, false);
    }
    if (!gathered) {
        // The walk reads every text found: the text table's record cache makes room for them at once.
        if (found != nullptr && textTable_->Handle() != nullptr)
            textTable_->Handle()->ExpectRecordReads(static_cast<std::size_t>(std::max(0, foundCount)));
        for (bool more = searchDict_->FindFirst(); more; more = searchDict_->FindNext()) take(journalId->AsInteger());
    }
    Part("gathered");
    // Only entries of the searched journal type are marked: a dream search leaves the diary
    // entries whose texts matched alone, and the reverse.
    ReplaceMarks(diary ? 2 : 1, ids, true, true);
    Diagnostic("Calling SetSearchResultFiltering");
}

void TSearchModule::ClearSearchResults(bool diary) { ReplaceMarks(diary ? 2 : 1, {}, true, false); }

void TSearchModule::ReplaceMarks(int type, const std::vector<std::int32_t>& ids, bool ofTypeOnly, bool pump) {
    if (marksInMemory_) {
        Part("marks read");
        memoryMarks_.Replace(type, ids, ofTypeOnly);
        Part("marked");
        return;
    }
    // The user interface stays alive while a long result is gathered, with a turn of the event
    // loop at most once per kPumpInterval: a turn costs more than marking a gain, and a search
    // that marks most of the journal gains once per entry.
    std::function<void()> beforeGain;
    std::optional<std::chrono::steady_clock::time_point> pumped;
    if (pump)
        beforeGain = [&pumped] {
            const auto now = std::chrono::steady_clock::now();
            if (pumped && now - *pumped < kPumpInterval) return;
            journal::UiHooks().ProcessMessages(false);
            pumped = std::chrono::steady_clock::now();
        };
    marking_ = pump;
    try {
        search::ReplaceMarks(*dreamTable_, type, ids, ofTypeOnly, beforeGain, [this] { Part("marks read"); });
    } catch (...) {
        marking_ = false;
        throw;
    }
    marking_ = false;
    Part("marked");
}

void TSearchModule::LabelSearch(std::int32_t labelId) {
    dreamTable_->Refresh();
    // The marks change under the journal's whole-table lock, as a word search's do: inside their
    // transaction a record lock per entry would stay held until the commit.
    engine::TTableLockGuard journalLock(*dreamTable_);
    drm2LabelTable_->Refresh();
    dreamTable_->SetIndexName("ndxJournalID");
    drm2LabelTable_->SetIndexName("ndxTypeIDLabelIDDreamID");
    drm2LabelTable_->SetRange({platform::Variant(-20), platform::Variant(static_cast<int>(labelId))},
                              {platform::Variant(-20), platform::Variant(static_cast<int>(labelId))});
    std::vector<std::int32_t> ids;
    try {
        for (drm2LabelTable_->First(); !drm2LabelTable_->Eof(); drm2LabelTable_->Next())
            ids.push_back(drm2LabelTable_->FieldByName("DreamID")->AsInteger());
    } catch (...) {
        drm2LabelTable_->CancelRange();
        throw;
    }
    drm2LabelTable_->CancelRange();
    // The dreams lose their marks; the entries the label names gain one, whatever their type.
    ReplaceMarks(1, ids, false, false);
    ApplyListFilter(false);
}

void TSearchModule::RatingSearch(const std::function<bool()>& test) {
    dreamTable_->Refresh();
    engine::TTableLockGuard journalLock(*dreamTable_);
    dreamTable_->CancelRange();
    dreamTable_->SetIndexName("");
    dreamTable_->SetRange({platform::Variant(1)}, {platform::Variant(1)});
    std::vector<std::int32_t> ids;
    try {
        platform::TField* journalId = dreamTable_->FieldByName("JournalID");
        for (dreamTable_->First(); !dreamTable_->Eof(); dreamTable_->Next())
            if (test()) ids.push_back(journalId->AsInteger());
    } catch (...) {
        dreamTable_->CancelRange();
        throw;
    }
    dreamTable_->CancelRange();
    ReplaceMarks(1, ids, true, true);
    ApplyListFilter(false);
}

void TSearchModule::LucidSearch(int minimum) {
    if (minimum < 1) return;
    RatingSearch([this, minimum] { return dreamTable_->FieldByName("LucidRating")->AsInteger() >= minimum; });
}

void TSearchModule::PsiSearch() {
    RatingSearch([this] { return dreamTable_->FieldByName("PsiRating")->AsInteger() > 0; });
}

void TSearchModule::IncubatedSearch() {
    RatingSearch([this] { return dreamTable_->FieldByName("IncubationRating")->AsInteger() > 0; });
}

bool TSearchModule::IsLabelUsed(std::int32_t typeId, std::int32_t labelId) {
    drm2LabelTable_->Refresh();
    return drm2LabelTable_->Locate(
        "TypeID;LabelID",
        platform::Variant::Array({platform::Variant(static_cast<int>(typeId)), platform::Variant(static_cast<int>(labelId))}),
        0);
}

}  // namespace search
