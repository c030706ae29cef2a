// Step 6 of the journey: a second dream, "Lost keys", and a first diary entry with one sentence
// typed into the diary editor. The road goes on from the Journal page.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/e2e/support/Road.h"

namespace e2etest {

void TRoad::MoreEntries() {
    Step(6, "more-entries");
    ASSERT_TRUE(BackToMain());
    const auto before = Rows("Journal", "Journal.DAT", {"JournalID"});
    ASSERT_EQ(before.size(), 1u);
    const std::string flying = before[0][0];

    // The second dream: a title and nothing else.
    x_->Keys("ctrl+n");
    std::string dialog;
    ASSERT_TRUE(Focus("Dream Properties", dialog));
    ASSERT_TRUE(ClickWidget("DreamDlg/TitleEdit"));
    x_->Type("Lost keys");
    ASSERT_TRUE(WaitText("DreamDlg/TitleEdit", "Lost keys"));
    ASSERT_TRUE(ClickWidget("DreamDlg/OKBtn"));
    ASSERT_TRUE(WaitGone("Dream Properties"));
    ASSERT_TRUE(WaitHelpText("There are 2 dreams"));
    ASSERT_TRUE(BackToMain());
    Screenshot("-dream");

    // The diary entry: File > New Journal Entry... shows the Journal page and the entry's
    // properties; its text goes into the diary editor.
    x_->Keys("alt+f");
    x_->Keys("j");
    ASSERT_TRUE(Focus("Journal Entry Properties", dialog));
    ASSERT_TRUE(ClickWidget("JournalDlg/TitleEdit"));
    x_->Type("Evening walk");
    ASSERT_TRUE(WaitText("JournalDlg/TitleEdit", "Evening walk"));
    ASSERT_TRUE(ClickWidget("JournalDlg/OKBtn"));
    ASSERT_TRUE(WaitGone("Journal Entry Properties"));
    ASSERT_TRUE(WaitHelpText("There is one diary entry"));
    ASSERT_TRUE(BackToMain());
    const std::string diary = "Walked the dog along the water.";
    ASSERT_TRUE(ClickWidget("DravonaApp/DBMemo3"));
    x_->Type(diary);
    ASSERT_TRUE(WaitText("DravonaApp/DBMemo3", diary));
    Screenshot();

    // A second diary entry begun and given up: nothing is added, and the first one's text is
    // kept (the command saves the texts before its dialog opens).
    x_->Keys("alt+f");
    x_->Keys("j");
    ASSERT_TRUE(Focus("Journal Entry Properties", dialog));
    x_->Keys("Escape");
    ASSERT_TRUE(WaitGone("Journal Entry Properties"));
    ASSERT_TRUE(BackToMain());
    EXPECT_EQ(HelpText(), "There is one diary entry");
    EXPECT_EQ(TextOf("DravonaApp/DBMemo3"), diary);

    auto entries = Rows("Journal", "Journal.DAT", {"JournalID", "JournalType", "Title"});
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return std::stoi(a[0]) < std::stoi(b[0]); });
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0], (std::vector<std::string>{flying, "1", "Flying over water"}));
    EXPECT_EQ(entries[1][1], "1");
    EXPECT_EQ(entries[1][2], "Lost keys");
    EXPECT_EQ(entries[2][1], "2");
    EXPECT_EQ(entries[2][2], "Evening walk");
    const std::string walk = entries[2][0];
    // The first dream keeps its text; the diary entry has its title and its text.
    std::vector<std::string> walkTexts, flyingTexts;
    for (const auto& row : Rows("Journal", "TextField.DAT", {"JournalID", "ChapterID", "Description"})) {
        if (row[0] == walk) walkTexts.push_back(row[1] == "-20" ? "title " + row[2] : row[2]);
        if (row[0] == flying && row[1] != "-10") flyingTexts.push_back(row[2]);
    }
    ASSERT_EQ(walkTexts.size(), 2u);
    std::sort(walkTexts.begin(), walkTexts.end());
    EXPECT_NE(walkTexts[0].find(diary), std::string::npos) << walkTexts[0];
    EXPECT_EQ(walkTexts[1], "title Evening walk");
    ASSERT_EQ(flyingTexts.size(), 1u);
    EXPECT_NE(flyingTexts[0].find("sister"), std::string::npos) << flyingTexts[0];
}

}  // namespace e2etest
