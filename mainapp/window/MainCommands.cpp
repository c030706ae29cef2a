/*
 * Creates the command groups, lets them fill the one command table and links the groups that need
 * each other through callbacks. A menu command goes from the table to its group, and a click on a
 * journal-made item goes through JournalItemClick to the label commands. The search box stands
 * apart: it is replaced as a whole whenever the journal module and the search mediator come or go,
 * and without them it gets null for both.
 */
#include "mainapp/window/MainCommands.h"

#include "journal/DreamModule.h"
#include "journal/PondLog.h"

namespace mainapp {

namespace {

// The journal data module as the search box sees it.
class TDreamModuleSearchJournal final : public ISearchJournal {
public:
    // Keeps only a reference, so DisconnectSearchBox must run before the module is destroyed.
    explicit TDreamModuleSearchJournal(journal::TDreamModule& module) : module_(module) {}
    void SaveAll() override { module_.SaveAll(); }
    bool CompleteThemePrefix(const std::string& prefix, std::string& rest) override {
        return module_.CompleteThemePrefix(prefix, rest);
    }
    std::int32_t FindThemeID(const std::string& name) override { return module_.FindThemeID(name); }
    void ApplyListFilter(bool searchResults, bool diary) override { module_.ApplyListFilter(searchResults, diary); }

private:
    journal::TDreamModule& module_;
};

}  // namespace

TMainCommands::TMainCommands(IWindow& window, journal::TPondLog& log)
    : log_(log),
      table_([&log](const std::string& text) { log.LogAction(text); }),
      entries_(std::make_unique<TEntryCommands>(window)),
      pages_(std::make_unique<TPageCommands>(window)),
      labels_(std::make_unique<TLabelCommands>(window)),
      searchView_(window),
      searchBox_(std::make_unique<TSearchBox>(nullptr, nullptr, searchView_)),
      dictionary_(std::make_unique<TDictionaryCommands>(window, toolWindows_)),
      analysis_(std::make_unique<TAnalysisCommands>(window, toolWindows_)),
      settings_(std::make_unique<TSettingsCommands>(window, toolWindows_)),
      help_(std::make_unique<THelpCommands>(window, toolWindows_)),
      media_(std::make_unique<TMediaCommands>(window)),
      coding_(std::make_unique<TCodingDrags>(window)),
      export_(std::make_unique<TExportCommands>(window)) {
    // The coding drags and the search box add nothing to the table; callers reach them through
    // their accessors.
    entries_->AddTo(table_);
    pages_->AddTo(table_);
    labels_->AddTo(table_);
    dictionary_->AddTo(table_);
    analysis_->AddTo(table_);
    settings_->AddTo(table_);
    help_->AddTo(table_);
    media_->AddTo(table_);
    export_->AddTo(table_);
    // The groups do not know each other, so questions between them pass through here. The
    // callbacks capture this, which stays valid because the object can be neither copied nor
    // moved.
    pages_->DescriptionTakesMedia = [this] { return media_->DescriptionTakesMedia(); };
    coding_->OpenDictionaryWord = [this](int mode, const std::string& word) {
        dictionary_->OpenDictionaryWord(mode, word);
    };
    OnJournalItem = [this](journal::TMenuClick click, std::int32_t tag, const std::string& caption) {
        labels_->RunJournalItem(click, tag, caption);
    };
}

// Members are destroyed in reverse order of declaration, so the search box goes before the engine
// and the journal it points to.
TMainCommands::~TMainCommands() = default;

void TMainCommands::ConnectSearchBox(journal::TDreamModule* module, search::TDravSearchMed* mediator) {
    // The box holds plain pointers to the other two, so it goes first. Do not keep a reference
    // from SearchBox() across this call or DisconnectSearchBox.
    searchBox_.reset();
    searchJournal_.reset();
    searchEngine_.reset();
    if (module != nullptr) searchJournal_ = std::make_unique<TDreamModuleSearchJournal>(*module);
    if (mediator != nullptr) searchEngine_ = SearchEngineOf(*mediator);
    searchBox_ = std::make_unique<TSearchBox>(searchJournal_.get(), searchEngine_.get(), searchView_);
}

void TMainCommands::DisconnectSearchBox() {
    // The assignment destroys the old box while its journal and engine still exist, and
    // SearchBox() has an object to return afterwards.
    searchBox_ = std::make_unique<TSearchBox>(nullptr, nullptr, searchView_);
    searchJournal_.reset();
    searchEngine_.reset();
}

void TMainCommands::JournalItemClick(journal::TMenuClick click, std::int32_t tag, const std::string& caption) {
    const char* action = nullptr;
    switch (click) {
        case journal::TMenuClick::AnalysisField:
            action = "Add analysis field";
            break;
        case journal::TMenuClick::DiaryField:
            action = "Add diary field";
            break;
        case journal::TMenuClick::CustomLabel:
            action = "Add custom label";
            break;
        case journal::TMenuClick::LabelValues:
            action = "Edit label values";
            break;
        case journal::TMenuClick::None:
            // No command was meant: nothing is logged and no handler runs.
            return;
    }
    log_.LogAction(action);
    // Calling an empty std::function would throw, so a cleared handler leaves just the log line.
    if (OnJournalItem) OnJournalItem(click, tag, caption);
}

}  // namespace mainapp
