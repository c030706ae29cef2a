// Step 2 of the journey: the first dream, entered through "Dream Properties" (Ctrl+N); a second
// Ctrl+N left with Escape adds nothing and leaves nothing pending.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/support/Road.h"

namespace e2etest {

void TRoad::Dream() {
    Step(2, "dream");
    ASSERT_TRUE(BackToMain());
    x_->Keys("ctrl+n");
    std::string dialog;
    ASSERT_TRUE(Focus("Dream Properties", dialog));
    // The date is today's already; the title, the lucidity and the two ratings are the user's.
    ASSERT_TRUE(ClickWidget("DreamDlg/TitleEdit"));
    x_->Type("Flying over water");
    ASSERT_TRUE(WaitText("DreamDlg/TitleEdit", "Flying over water"));
    // Each click is seen to take before the next.
    ASSERT_TRUE(ClickBox("DreamDlg/IncubatedCheck"));
    ASSERT_TRUE(WaitText("DreamDlg/IncubatedCheck", "Incubated [checked]"));
    ASSERT_TRUE(ClickBox("DreamDlg/PsiCheck"));
    ASSERT_TRUE(WaitText("DreamDlg/PsiCheck", "Psi (ie precognitive) [checked]"));
    int x = 0, y = 0, w = 0, h = 0;
    ASSERT_TRUE(Where("DreamDlg/LucidityGroup", "Lucid and in control", x, y, w, h));
    x_->Click(x + 8, y + h / 2);
    ASSERT_TRUE(x_->WaitFor("\"Lucid and in control\" chosen", [&] {
        const std::vector<std::string> radio = Fields(Ask("where DreamDlg/LucidityGroup\tLucid and in control"));
        return radio.size() == 3 && radio[2] == "Lucid and in control [checked]";
    }));
    EXPECT_EQ(TextOf("DreamDlg/IncubatedCheck"), "Incubated [checked]");
    EXPECT_EQ(TextOf("DreamDlg/PsiCheck"), "Psi (ie precognitive) [checked]");
    Screenshot("-properties");
    ASSERT_TRUE(ClickWidget("DreamDlg/OKBtn"));
    ASSERT_TRUE(WaitGone("Dream Properties"));
    ASSERT_TRUE(WaitHelpText("There is one dream"));
    ASSERT_TRUE(BackToMain());
    Screenshot();

    const auto dreams = Rows("Journal", "Journal.DAT",
                             {"JournalID", "JournalType", "Title", "LucidRating", "IncubationRating", "PsiRating"});
    ASSERT_EQ(dreams.size(), 1u);
    const std::string id = dreams[0][0];
    EXPECT_EQ(dreams[0], (std::vector<std::string>{id, "1", "Flying over water", "3", "1", "1"}));
    // The title is in the entry texts too, under its own chapter, so that it is found.
    const auto texts = Rows("Journal", "TextField.DAT", {"JournalID", "ChapterID", "Description"});
    EXPECT_EQ(texts, (std::vector<std::vector<std::string>>{{id, "-10", "Flying over water"}}));

    // A New Dream given up adds nothing.
    x_->Keys("ctrl+n");
    ASSERT_TRUE(Focus("Dream Properties", dialog));
    x_->Keys("Escape");
    ASSERT_TRUE(WaitGone("Dream Properties"));
    ASSERT_TRUE(BackToMain());
    EXPECT_EQ(HelpText(), "There is one dream");
    EXPECT_EQ(Rows("Journal", "Journal.DAT", {"JournalID"}), (std::vector<std::vector<std::string>>{{id}}));
    EXPECT_EQ(Rows("Journal", "TextField.DAT", {"JournalID", "ChapterID"}),
              (std::vector<std::vector<std::string>>{{id, "-10"}}));
}

}  // namespace e2etest
