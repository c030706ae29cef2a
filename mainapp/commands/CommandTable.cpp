/*
 * Keeps the menu handlers in a map by item name and applies the logging rule when one runs. Both
 * ways of adding go through Insert and differ only in the flag that tells Run who writes the
 * action text.
 */
#include "mainapp/commands/CommandTable.h"

#include <stdexcept>
#include <utility>

#include "mainapp/menus/MenuTable.h"

namespace mainapp {

TCommandTable::TCommandTable(std::function<void(const std::string& text)> logAction)
    : logAction_(std::move(logAction)) {}

void TCommandTable::Insert(const std::string& name, TCommand command) {
    // emplace leaves an existing entry as it is, so the first handler stays in force after the
    // throw.
    if (!commands_.emplace(name, std::move(command)).second)
        throw std::logic_error("The menu command " + name + " has a handler already.");
}

void TCommandTable::Add(const std::string& name, THandler handler) { Insert(name, {std::move(handler), false}); }

void TCommandTable::AddSelfLogging(const std::string& name, THandler handler) {
    Insert(name, {std::move(handler), true});
}

bool TCommandTable::Has(const std::string& name) const { return commands_.find(name) != commands_.end(); }

void TCommandTable::Run(const std::string& name) const {
    const TMenuEntry* entry = FindMenuEntry(name);
    if (entry == nullptr || (Allowed && !Allowed(name))) return;
    const auto command = commands_.find(name);
    if (command != commands_.end() && command->second.SelfLogging) {
        command->second.Handler();
        return;
    }
    if (entry->Action != nullptr) logAction_(entry->Action);
    // An item without a handler still gets its log line.
    if (entry->DoesNothing || command == commands_.end()) return;
    command->second.Handler();
}

}  // namespace mainapp
