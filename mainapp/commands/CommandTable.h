#pragma once
// TCommandTable: the main window's menu commands by the names of their menu items (the menu
// table's Name), each with its handler. Every menu command runs through Run, which keeps the
// window's one rule for all of them: the item's action text (the menu table's Action) goes to
// the action log first, then the handler runs.
//
// What holds:
// - A name the menu table does not know runs nothing and writes nothing; neither does a command
//   the Allowed rule refuses, which is asked before anything else.
// - A command added as writing its own action text writes it itself, only when it acts: the
//   table writes nothing for it.
// - An item the menu table marks DoesNothing only writes its action text, whatever is added.
// - Each name has one handler: adding a second one for a name raises std::logic_error.

#include <functional>
#include <map>
#include <string>

namespace mainapp {

class TCommandTable {
public:
    using THandler = std::function<void()>;

    // logAction writes a text to the action log.
    explicit TCommandTable(std::function<void(const std::string& text)> logAction);

    // The handler of the menu item name; the table writes the item's action text before it runs.
    void Add(const std::string& name, THandler handler);
    // The handler of a command that writes its own action text, when it acts.
    void AddSelfLogging(const std::string& name, THandler handler);

    // Asked first with the item's name; false leaves the command alone. Empty: every command runs.
    std::function<bool(const std::string& name)> Allowed;

    // Runs the command of the menu item name, as described above.
    void Run(const std::string& name) const;
    // Test hook: true when a handler was added for name.
    bool Has(const std::string& name) const;

private:
    struct TCommand {
        THandler Handler;
        bool SelfLogging = false;
    };
    void Insert(const std::string& name, TCommand command);

    std::function<void(const std::string&)> logAction_;
    std::map<std::string, TCommand> commands_;
};

}  // namespace mainapp
