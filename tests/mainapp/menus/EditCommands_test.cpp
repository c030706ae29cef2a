// The enabling routines of the clipboard and formatting commands over a fake command set: per
// routine, with the journal module missing, its dream table empty and not empty.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "mainapp/menus/EditCommands.h"

namespace {

using mainapp::TEditCommand;
using C = TEditCommand;

// Runs each enabling routine on a fake command set and compares the state of all the commands
// afterwards, so a command switched by mistake shows up as well. This array fixes the order of the
// digits: the fake fills its map from it and States() prints in the same order. Changing the order
// here means rewriting the expected strings in the table.
constexpr C kAll[] = {C::CutBtn,    C::Cut1,    C::CopyBtn,   C::Copy1,        C::PasteBtn,
                      C::Paste1,    C::SelectAll1, C::NormalBtn, C::BoldBtn,   C::ItalicBtn,
                      C::UnderlineBtn, C::Normal1, C::Bold1,     C::Italic1,   C::Underline1};

class TFakeCommands : public mainapp::IEditCommands {
public:
    explicit TFakeCommands(std::optional<bool> empty, bool start) : empty_(empty) {
        for (C c : kAll) states_[c] = start;
    }
    void SetEnabled(C c, bool enabled) override { states_[c] = enabled; }
    // at() throws for a command that has no entry, so a command used by the routines has to be
    // listed in kAll.
    bool Enabled(C c) const override { return states_.at(c); }
    std::optional<bool> DreamTableEmpty() const override { return empty_; }
    // One character per command in kAll's order: "xXcCpPa nbiu NBIU" as 1 or 0.
    std::string States() const {
        std::string s;
        for (C c : kAll) s += states_.at(c) ? '1' : '0';
        return s;
    }

private:
    std::optional<bool> empty_;
    std::map<C, bool> states_;
};

struct TCase {
    const char* name;
    std::optional<bool> empty;  // nullopt: no journal module
    // Starting from the opposite of the expected value is what makes a switch visible; starting
    // from the same value shows that a command was left alone.
    bool start;                 // every command's state before the call
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    void (*call)(mainapp::IEditCommands&);
    // CutBtn Cut1 CopyBtn Copy1 PasteBtn Paste1 SelectAll1 | four buttons | four items
    const char* states;
};

TEST(EditEnabling, EachRoutineSwitchesItsCommands) {
    // In "copy on, dream table empty" all start at 1 and the result is 110011011111111: CopyBtn,
    // Copy1 and SelectAll1 go off despite the true argument, and the rest stay. With no module the
    // copy and editor routines change nothing, so those rows end as they started.
    const TCase cases[] = {
        {"paste and cut off", false, true, [](auto& c) { mainapp::EnablePasteAndCut(c, false); }, "001100111111111"},
        {"paste and cut on, no module", std::nullopt, false, [](auto& c) { mainapp::EnablePasteAndCut(c, true); }, "110011000000000"},
        {"copy on with dreams", false, false, [](auto& c) { mainapp::EnableCopy(c, true); }, "001100100000000"},
        {"copy on, dream table empty", true, true, [](auto& c) { mainapp::EnableCopy(c, true); }, "110011011111111"},
        {"copy off with dreams", false, true, [](auto& c) { mainapp::EnableCopy(c, false); }, "110011011111111"},
        {"copy without module", std::nullopt, false, [](auto& c) { mainapp::EnableCopy(c, true); }, "000000000000000"},
        {"formatting off", true, true, [](auto& c) { mainapp::EnableFormatting(c, false); }, "111111100000000"},
        {"formatting on, no module", std::nullopt, false, [](auto& c) { mainapp::EnableFormatting(c, true); }, "000000011111111"},
        {"editor with dreams", false, false, [](auto& c) { mainapp::EnableForEditor(c); }, "111111111111111"},
        {"editor, dream table empty", true, true, [](auto& c) { mainapp::EnableForEditor(c); }, "000000000000000"},
        {"editor without module", std::nullopt, true, [](auto& c) { mainapp::EnableForEditor(c); }, "111111111111111"},
        {"clipboard: selection, nothing to paste", false, false, [](auto& c) { mainapp::EnableClipboard(c, true, false); },
         "111100000000000"},
        {"clipboard: nothing selected, text to paste", true, true, [](auto& c) { mainapp::EnableClipboard(c, false, true); },
         "000011111111111"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fake for each row keeps the states of one case out of the next.
        TFakeCommands commands(c.empty, c.start);
        c.call(commands);
        EXPECT_EQ(commands.States(), c.states);
    }
}

}  // namespace
