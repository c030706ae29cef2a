#include "mainapp/window/JournalModules.h"

#include "engine/dataset/StrataTable.h"
#include "journal/DreamModule.h"
#include "journal/LabelModule.h"
#include "journal/PondLog.h"
#include "journal/analysis/TypeModule.h"
#include "journal/dialogs/ChapterListAdapter.h"
#include "journal/dialogs/hall/HallWizard.h"
#include "journal/dictionary/SymbolModule.h"
#include "journal/dictionary/TitleModule.h"
#include "journal/shared/Folders.h"
#include "journal/shared/Mediators.h"
#include "mainapp/startup/PasswordChecker.h"
#include "mainapp/startup/TimerAdapter.h"
#include "platform/core/files/FileSystem.h"
#include "platform/core/process/HugePageHeap.h"
#include "platform/ui/program/TestDriverLink.h"
#include "search/DravIndexMed.h"
#include "search/DravSearchMed.h"
#include "search/JournalModuleHooks.h"
#include "search/ui/MakeProgress.h"

namespace mainapp {

std::size_t JournalFileBytes(const std::string& journalFolder) {
    std::int64_t bytes = 0;
    for (const char* name : {"Journal.DAT", "Journal.IDX"}) bytes += platform::FileSizeOf(journalFolder + name);
    return static_cast<std::size_t>(bytes);
}

TJournalModules::TJournalModules()
    : PondLog(std::make_unique<journal::TPondLog>()),
      GlobalFolder(std::make_unique<journal::TGlobalFolder>()),
      LocalFolder(std::make_unique<journal::TLocalFolder>()) {}

TJournalModules::~TJournalModules() { Release(); }

void TJournalModules::OpenDictionaries() {
    TitleModule = std::make_unique<journal::TTitleModule>(*GlobalFolder, *LocalFolder);
    TitleModule->OpenTables(LocalFolder->Dictionary(), GlobalFolder->Codes(), GlobalFolder->Members());
    TitleModule->InstallWordLists();
    TitleModule->ReadDefaultLanguage(LocalFolder->MainIniFile());
    SymbolModule = std::make_unique<journal::TSymbolModule>(*TitleModule);
    SymbolModule->OpenTables(LocalFolder->Dictionary(), GlobalFolder->Symbols(), TitleModule->DefaultLanguage());
}

bool TJournalModules::OpenJournal(QWidget* wizardParent) {
    TypeModule = std::make_unique<journal::TTypeModule>();
    TypeModule->OpenTables(LocalFolder->Hall());
    journal::BindTypeModule(*TypeModule);
    LabelModule = std::make_unique<journal::TLabelModule>();
    LabelModule->OpenTables(LocalFolder->Labels());
    LabelModule->InstallLabelHook();
    DreamTimer = std::make_unique<TTimerAdapter>("side views");
    DreamModule = std::make_unique<journal::TDreamModule>(nullptr, LocalFolder->MainIniFile(), DreamTimer.get());
    if (!DreamModule->OpenTables(LocalFolder->Journal(), LocalFolder->Labels(), GlobalFolder->Codes())) {
        DreamModule.reset();
        return false;
    }
    platform::ui::TTestDriverLink::Mark("journal open");
    // A first search that marks most of the journal takes some five times its records and keys in
    // new memory (the records held, the before-images, the writes kept back, the keys that move):
    // the heap has that much backed now, beside the window coming up, rather than page by page
    // during that search.
    platform::BackHeapRoomInAdvance(6 * JournalFileBytes(LocalFolder->Journal()));
    DreamModule->ReadLanguage(LocalFolder->MainIniFile());
    CharacterWizard = std::make_unique<journal::TCharacterWizard>(wizardParent);
    CharacterWizard->OpenTables(LocalFolder->Hall());
    EmotionWizard = std::make_unique<journal::TEmotionWizard>(wizardParent);
    EmotionWizard->OpenTables(LocalFolder->Hall());
    ObjectWizard = std::make_unique<journal::TObjectWizard>(wizardParent);
    ObjectWizard->OpenTables(LocalFolder->Hall());
    SocialWizard = std::make_unique<journal::TSocialWizard>(wizardParent);
    SocialWizard->OpenTables(LocalFolder->Hall());
    return true;
}

void TJournalModules::OpenSearch(std::int32_t descriptionID) {
    journal::TDreamModule& dreams = *DreamModule;
    search::TJournalModuleHooks hooks;
    hooks.CloseDreamTable = [&dreams] {
        // A close asks no editor to store its text: it is stored first.
        dreams.SaveAll();
        dreams.DreamTable().Close();
    };
    hooks.OpenDreamTable = [&dreams] {
        dreams.DreamTable().Open();
        dreams.ApplyListFilter(false, false);
    };
    hooks.TextTableEmpty = [&dreams] { return dreams.TextTable().IsEmpty(); };
    hooks.ApplyListFilter = [&dreams](bool searchResults, bool diary) { dreams.ApplyListFilter(searchResults, diary); };
    MakeProgress = std::make_unique<search::ui::TMakeProgress>(nullptr);
    IndexMediator = std::make_unique<search::TDravIndexMed>(nullptr);
    IndexMediator->JournalHooks = hooks;
    IndexMediator->IndexModule().SetMakeProgress([this](search::TMakeDictionary* maker) { MakeProgress->SetMaker(maker); });
    // The index's progress messages leave the status bar as it is.
    IndexMediator->OnProcessed = [](search::TDravIndexMed*, const std::string&) {};
    journal::SetIndexMediator(IndexMediator.get());
    // A first start builds the word index here.
    platform::ui::TTestDriverLink::Mark("index start");
    IndexMediator->Open(LocalFolder->Journal(), LocalFolder->TextIndex(), descriptionID);
    platform::ui::TTestDriverLink::Mark("index");
    SearchMediator = std::make_unique<search::TDravSearchMed>(nullptr);
    SearchMediator->JournalHooks = hooks;
    // A guest may change nothing: the guest's searches leave the journal as it is.
    SearchMediator->KeepResultsInMemory(dreams.HiddenExcluded());
    SearchMediator->SearchModule().OnPart = [](const char* part) {
        platform::ui::TTestDriverLink::Mark(std::string("search ") + part);
    };
    journal::SetSearchMediator(SearchMediator.get());
    SearchMediator->Open(LocalFolder->Journal(), LocalFolder->Labels(), LocalFolder->TextIndex(), descriptionID);
    DreamModule->BindMediators();
}

void TJournalModules::Release() {
    LabelModule.reset();
    SocialWizard.reset();
    ObjectWizard.reset();
    EmotionWizard.reset();
    CharacterWizard.reset();
    // The journal module unbinds the mediators as it goes; they go after it.
    DreamModule.reset();
    if (SearchMediator && journal::SearchMediator() == SearchMediator.get()) journal::SetSearchMediator(nullptr);
    if (IndexMediator && journal::IndexMediator() == IndexMediator.get()) journal::SetIndexMediator(nullptr);
    SearchMediator.reset();
    IndexMediator.reset();
    MakeProgress.reset();
    if (TypeModule) journal::UnbindTypeModule();
    TypeModule.reset();
    SymbolModule.reset();
    TitleModule.reset();
}

}  // namespace mainapp
