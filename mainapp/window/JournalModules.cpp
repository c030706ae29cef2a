#include "mainapp/window/JournalModules.h"

#include "journal/DreamModule.h"
#include "journal/LabelModule.h"
#include "journal/PondLog.h"
#include "journal/analysis/TypeModule.h"
#include "journal/dialogs/ChapterListAdapter.h"
#include "journal/dialogs/HallWizard.h"
#include "journal/dictionary/SymbolModule.h"
#include "journal/dictionary/TitleModule.h"
#include "journal/shared/Folders.h"
#include "mainapp/startup/PasswordChecker.h"
#include "mainapp/startup/TimerAdapter.h"
#include "search/SearchMediators.h"
#include "search/ui/MakeProgress.h"

namespace mainapp {

TJournalModules::TJournalModules()
    : PondLog(std::make_unique<journal::TPondLog>()),
      GlobalFolder(std::make_unique<journal::TGlobalFolder>()),
      LocalFolder(std::make_unique<journal::TLocalFolder>()) {}

TJournalModules::~TJournalModules() = default;

}  // namespace mainapp
