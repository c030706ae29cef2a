// The journal's UI hooks over the suite's standard dialogs, their presenters replaced.
#include "journal/dialogs/InstallUiHooks.h"

#include <gtest/gtest.h>

#include "journal/shared/UiHooks.h"
#include "platform/ui/dialogs/InputQuery.h"
#include "platform/ui/dialogs/MessageDialogs.h"
#include "tests/journal/support/ChartFixture.h"

namespace {

using namespace platform::ui;

// The presenters stand in for the real message and input boxes, which would wait for a user. They
// record each request and answer it, so the test sees what the journal's hooks pass on.
TEST(GuiInstallUiHooks, QuestionsMessagesAndInputReachTheStandardDialogs) {
    charts_test::EnsureApplication();
    // Hooks and presenters are shared by the process; what was there before is kept and put back
    // at the end.
    const journal::TUiHooks saved = journal::UiHooks();
    std::vector<TMessageRequest> shown;
    // The presenter reads this by reference, so changing it changes the reply to the next
    // question.
    int answer = mrNo;
    const MessagePresenter oldMessages = SetMessagePresenter([&](const TMessageRequest& r) {
        shown.push_back(r);
        return answer;
    });
    std::vector<std::string> asked;
    const InputPresenter oldInput = SetInputPresenter([&](const TInputRequest& r, std::string& value) {
        asked.push_back(r.Caption + "|" + r.Prompt + "|" + value);
        // Refuses without touching the value, as a cancelled box would; otherwise the value is
        // replaced in place.
        if (value == "cancel") return false;
        value = "Water";
        return true;
    });
    journal::InstallUiHooks();
    journal::TUiHooks& hooks = journal::UiHooks();
    EXPECT_FALSE(hooks.AskYesNo("Close this dialog?"));
    answer = mrYes;
    EXPECT_TRUE(hooks.AskYesNo("Close this dialog?"));
    // The true asks for an error, which is why the third request has the error type and only an OK
    // button.
    hooks.ShowMessage("Gone", true);
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].Type, TMsgDlgType::mtWarning);
    EXPECT_EQ(shown[0].Buttons, TMsgDlgButtons(mbYes | mbNo));
    EXPECT_EQ(shown[2].Type, TMsgDlgType::mtError);
    EXPECT_EQ(shown[2].Buttons, TMsgDlgButtons(mbOK));
    std::string value = "old";
    EXPECT_TRUE(hooks.InputQuery("Add new textfield", "Please enter the name:", value));
    EXPECT_EQ(value, "Water");
    value = "cancel";
    EXPECT_FALSE(hooks.InputQuery("Rename textfield", "Please enter the new name:", value));
    EXPECT_EQ(value, "cancel");
    EXPECT_EQ(asked, (std::vector<std::string>{"Add new textfield|Please enter the name:|old",
                                               "Rename textfield|Please enter the new name:|cancel"}));
    SetMessagePresenter(oldMessages);
    SetInputPresenter(oldInput);
    journal::UiHooks() = saved;
}

}  // namespace
