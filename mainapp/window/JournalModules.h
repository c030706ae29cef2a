#pragma once
// TJournalModules: the journal as the main window holds it. The action log and the two folder
// models exist from the window's creation; the rest is made by the state restore once the user
// is known, in the order the journal needs, and released in the order it needs (Release): the
// label module and the wizards, then the journal data module (which unbinds the mediators as it
// goes), then the mediators, then the dictionary modules. Any of them may be missing: before the
// restore, or after a journal that did not open. Everything here belongs to the window.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/core/text/StringList.h"

class QWidget;

namespace journal {
class TCharacterWizard;
class TChapterListAdapter;
class TDreamModule;
class TEmotionWizard;
class TGlobalFolder;
class TLabelModule;
class TLocalFolder;
class TObjectWizard;
class TPondLog;
class TSocialWizard;
class TSymbolModule;
class TTitleModule;
class TTypeModule;
}  // namespace journal
namespace search {
class TDravIndexMed;
class TDravSearchMed;
}  // namespace search
namespace search::ui {
class TMakeProgress;
}

namespace mainapp {

class TPasswordChecker;
class TTimerAdapter;

// The bytes of the journal table's records and keys ("Journal.DAT" and "Journal.IDX") in
// journalFolder (ending with "/"); a file that is missing counts 0. The journal's opening has
// the heap's room backed in proportion.
std::size_t JournalFileBytes(const std::string& journalFolder);

struct TJournalModules {
    TJournalModules();  // makes the action log and the folder models
    ~TJournalModules();  // Release, then the rest
    TJournalModules(const TJournalModules&) = delete;
    TJournalModules& operator=(const TJournalModules&) = delete;

    // The dictionary titles (with the user's word lists and default language) and the symbol
    // pages, on the user's dictionaries. REQUIRES: the local folder names the user.
    void OpenDictionaries();
    // The Hall types, the labels, the journal data module with its timer and the four coding
    // wizards (parented to wizardParent). False when the journal did not open: the journal data
    // module is then missing and nothing after it is made.
    bool OpenJournal(QWidget* wizardParent);
    // The word index (built here at a user's first start) and the search on the description
    // chapter descriptionID, bound to the journal data module. REQUIRES: OpenJournal answered true.
    void OpenSearch(std::int32_t descriptionID);
    // Releases the modules of the restore in the journal's order; nothing happens a second time.
    void Release();

    std::unique_ptr<journal::TPondLog> PondLog;
    std::unique_ptr<journal::TGlobalFolder> GlobalFolder;
    std::unique_ptr<journal::TLocalFolder> LocalFolder;
    platform::TStringList LabelHolder;  // the label categories, with their IDs as objects

    std::unique_ptr<TPasswordChecker> PasswordChecker;
    std::unique_ptr<TTimerAdapter> DreamTimer;  // the journal module's timer of the side views
    std::unique_ptr<journal::TChapterListAdapter> DreamListAdapter;  // the analysis list for the journal
    std::unique_ptr<journal::TTitleModule> TitleModule;
    std::unique_ptr<journal::TSymbolModule> SymbolModule;
    std::unique_ptr<journal::TTypeModule> TypeModule;
    std::unique_ptr<journal::TLabelModule> LabelModule;
    std::unique_ptr<journal::TDreamModule> DreamModule;
    // The word index and search mediators, and the index build's progress window.
    std::unique_ptr<search::ui::TMakeProgress> MakeProgress;
    std::unique_ptr<search::TDravIndexMed> IndexMediator;
    std::unique_ptr<search::TDravSearchMed> SearchMediator;
    // The four coding wizards, open on the Hall tables for the run; hidden until their commands.
    std::unique_ptr<journal::TCharacterWizard> CharacterWizard;
    std::unique_ptr<journal::TEmotionWizard> EmotionWizard;
    std::unique_ptr<journal::TObjectWizard> ObjectWizard;
    std::unique_ptr<journal::TSocialWizard> SocialWizard;
};

}  // namespace mainapp
