/*
 * Drives the wizard's navigation and language choice as plain objects, without a window. Next
 * checks the input of the current page and answers whether the wizard moved, stayed or finished;
 * the page number lives in the steps object, so each expectation depends on the calls before it.
 * The language tests feed picks to a second object and check when a pick replaces the language it
 * holds.
 */
#include "supervisor/newuser/WelcomeSteps.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/dialogs/MessageDialogs.h"

namespace {

using supervisor::TWelcomeSteps;
using TMove = TWelcomeSteps::TMove;

// Answers every message with OK and keeps its text.
class TMessages {
public:
    TMessages() {
        previous_ = platform::ui::SetMessagePresenter([this](const platform::ui::TMessageRequest& r) {
            Texts.push_back(r.Text);
            return static_cast<int>(platform::ui::mrOk);
        });
    }
    // The installed lambda points at this object, so it has to be replaced before the object goes
    // away.
    ~TMessages() { platform::ui::SetMessagePresenter(previous_); }
    std::vector<std::string> Texts;

private:
    platform::ui::MessagePresenter previous_;
};

TEST(WelcomeStepsTest, PagesZeroOneTwoFiveForwardAndBack) {
    TMessages messages;
    TWelcomeSteps steps;
    std::string name = "  Anna ";
    EXPECT_EQ(steps.Page(), 0);
    EXPECT_FALSE(steps.PreviousEnabled());
    steps.Previous();  // nothing before the first page
    EXPECT_EQ(steps.Page(), 0);
    // The untrimmed name is not looked at on page 0; it is trimmed by the Next that leaves page 1.
    EXPECT_EQ(steps.Next("/home/anna/Dreamers/", name), TMove::Moved);
    EXPECT_EQ(steps.Page(), 1);
    EXPECT_TRUE(steps.PreviousEnabled());
    EXPECT_EQ(steps.Next("/home/anna/Dreamers/", name), TMove::Moved);
    EXPECT_EQ(name, "Anna");
    EXPECT_EQ(steps.Page(), 2);
    EXPECT_STREQ(steps.NextCaption(), "Next >>");
    // An empty folder passes here, because page 2 does not ask for it again.
    EXPECT_EQ(steps.Next("", name), TMove::Moved);
    EXPECT_EQ(steps.Page(), 5);
    EXPECT_STREQ(steps.NextCaption(), "Finish");
    // Going back from 5 leads to 2, not 4: the numbers are page identities, and 3 and 4 are not on
    // this path.
    steps.Previous();
    EXPECT_EQ(steps.Page(), 2);
    EXPECT_STREQ(steps.NextCaption(), "Next >>");
    steps.Previous();
    steps.Previous();
    EXPECT_EQ(steps.Page(), 0);
    EXPECT_FALSE(steps.PreviousEnabled());
    // Walks the whole path a second time, to show that going back leaves nothing that blocks or
    // alters it.
    for (int page : {1, 2, 5}) {
        EXPECT_EQ(steps.Next("/f/", name), TMove::Moved);
        EXPECT_EQ(steps.Page(), page);
    }
    EXPECT_EQ(steps.Next("/f/", name), TMove::Finished);
    EXPECT_TRUE(messages.Texts.empty());
}

TEST(WelcomeStepsTest, BlankNameOrFirstRunFolderKeepsThePage) {
    TMessages messages;
    TWelcomeSteps steps;
    std::string name = "   ";
    // Folder and name are both blank, yet only the folder is reported, since each page checks its
    // own input.
    EXPECT_EQ(steps.Next("  ", name), TMove::Stay);
    EXPECT_EQ(steps.Page(), 0);
    EXPECT_EQ(steps.Next("/f/", name), TMove::Moved);
    EXPECT_EQ(steps.Next("/f/", name), TMove::Stay);
    EXPECT_EQ(steps.Page(), 1);
    EXPECT_EQ(messages.Texts, (std::vector<std::string>{"Please choose a folder for your dreams before continuing.",
                                                        "Please enter your name before continuing."}));

    // Adding a user: the folder is the configured one, not asked.
    TWelcomeSteps adding;
    adding.FolderRequired = false;
    // The name is still blank at this point and does not hold up page 0.
    EXPECT_EQ(adding.Next("", name), TMove::Moved);
}

TEST(WizardLanguageTest, FirstRowCancelOrNoSelectionKeepTheLanguage) {
    struct TCase {
        supervisor::TLanguagePick Pick;
        std::string Name;
        int ID;
    };
    // Each pick begins with whether the dialog was accepted, then the row. The cancelled pick
    // carries a valid row, 3, so the flag alone must be enough to reject it.
    const std::vector<TCase> cases = {
        {{false, 3, "FRENCH", 4}, "ENGLISH", 1},       // Cancel
        {{true, 0, "(CHOOSE ONE)", 0}, "ENGLISH", 1},  // the first row
        {{true, -1, "", 0}, "ENGLISH", 1},             // nothing selected
        {{true, 1, "DUTCH", 2}, "DUTCH", 2},           // the first row after it counts
    };
    for (const TCase& c : cases) {
        // A new object for each case, so that ENGLISH with number 1 is the starting value and not
        // left over from an earlier pick.
        supervisor::TWizardLanguage language;
        language.Apply(c.Pick);
        EXPECT_EQ(language.Name(), c.Name) << c.Pick.Row;
        EXPECT_EQ(language.ID(), c.ID) << c.Pick.Row;
    }
    // A later first-row pick keeps what an earlier pick chose.
    supervisor::TWizardLanguage language;
    // Apply returns whether the pick was taken: true for row 2, false for row 0.
    EXPECT_TRUE(language.Apply({true, 2, "GERMAN", 3}));
    EXPECT_FALSE(language.Apply({true, 0, "(CHOOSE ONE)", 0}));
    EXPECT_EQ(language.Name(), "GERMAN");
    EXPECT_EQ(language.ID(), 3);
}

}  // namespace
