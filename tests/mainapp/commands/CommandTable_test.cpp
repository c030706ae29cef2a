// The command table's one rule for every menu command, over a recording log and recording
// handlers: the action text first, then the handler; commands that write their own text, items
// that only log, names the menu lacks and commands the menu's rule refuses.
#include "mainapp/commands/CommandTable.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using mainapp::TCommandTable;

TEST(CommandTable, TheActionTextGoesFirstThenTheHandler) {
    struct TCase {
        const char* name;
        bool selfLogging;
        std::vector<std::string> expected;
    };
    const TCase cases[] = {
        {"NewDream1", false, {"log Entering new dream", "run NewDream1"}},
        {"Coloring1", false, {"run Coloring1"}},                // an item without an action text
        {"InsertPicture1", true, {"run InsertPicture1"}},       // writes "Inserting picture" itself
        {"Password1", false, {"log Set password"}},             // the menu table: does nothing
        {"Thread1", false, {}},                                 // does nothing, and writes nothing
        {"NoSuchItem1", false, {}},                             // not a menu item
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> seen;
        TCommandTable table([&](const std::string& text) { seen.push_back("log " + text); });
        const std::string name = c.name;
        const auto handler = [&seen, name] { seen.push_back("run " + name); };
        if (c.selfLogging)
            table.AddSelfLogging(c.name, handler);
        else
            table.Add(c.name, handler);
        EXPECT_TRUE(table.Has(c.name));
        table.Run(c.name);
        EXPECT_EQ(seen, c.expected);
    }
}

TEST(CommandTable, TheMenusRuleIsAskedFirstAndARefusalRunsAndWritesNothing) {
    std::vector<std::string> seen;
    TCommandTable table([&](const std::string& text) { seen.push_back("log " + text); });
    table.Add("EditDream1", [&] { seen.push_back("run"); });
    table.AddSelfLogging("InsertPicture1", [&] { seen.push_back("run"); });
    bool allowed = false;
    table.Allowed = [&](const std::string& name) {
        seen.push_back("ask " + name);
        return allowed;
    };
    table.Run("EditDream1");
    table.Run("InsertPicture1");
    EXPECT_EQ(seen, (std::vector<std::string>{"ask EditDream1", "ask InsertPicture1"}));
    seen.clear();
    allowed = true;
    table.Run("EditDream1");
    EXPECT_EQ(seen, (std::vector<std::string>{"ask EditDream1", "log Edit dream", "run"}));
}

TEST(CommandTable, AnItemWithoutAHandlerOnlyLogsAndANameTakesOneHandler) {
    std::vector<std::string> seen;
    TCommandTable table([&](const std::string& text) { seen.push_back(text); });
    EXPECT_FALSE(table.Has("Fonts1"));
    table.Run("Fonts1");
    EXPECT_EQ(seen, std::vector<std::string>{"Set fonts"});
    table.Add("Fonts1", [] {});
    EXPECT_THROW(table.Add("Fonts1", [] {}), std::logic_error);
    EXPECT_THROW(table.AddSelfLogging("Fonts1", [] {}), std::logic_error);
}

}  // namespace
