/*
 * Builds the entry and page command groups over the one window and lets them fill the shared
 * table, whose action texts reach the log.
 */
#include "mainapp/commands/MainCommands.h"

#include "journal/PondLog.h"

namespace mainapp {

TMainCommands::TMainCommands(IWindow& window, journal::TPondLog& log)
    : table_([&log](const std::string& text) { log.LogAction(text); }),
      entries_(std::make_unique<TEntryCommands>(window)),
      pages_(std::make_unique<TPageCommands>(window)) {
    entries_->AddTo(table_);
    pages_->AddTo(table_);
}

TMainCommands::~TMainCommands() = default;

}  // namespace mainapp
