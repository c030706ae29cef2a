// Step 3 of the journey: the first dream's description, typed into the description editor, with
// one word made bold by a double click and Ctrl+B.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "journal/shared/html/HTMLEntities.h"
#include "tests/e2e/support/Road.h"

namespace e2etest {

void TRoad::Text() {
    Step(3, "text");
    ASSERT_TRUE(BackToMain());
    const std::string editor = "DravonaApp/DBMemo1a";
    const std::string typed = "I was flying over the water with my sister and a dog. I felt happy in the caf\u00e9.";
    ASSERT_TRUE(ClickWidget(editor));
    x_->Type(typed);
    ASSERT_TRUE(WaitText(editor, typed));
    // A double click takes the word; Ctrl+B makes it bold.
    ASSERT_TRUE(ClickOn(editor, "dog", 1, 2));
    x_->Keys("ctrl+b");
    ASSERT_TRUE(x_->WaitFor("the bold tool button down", [&] { return TextOf("DravonaApp/BoldBtn") == "B [checked]"; }));
    Screenshot();

    // A look at the dream's properties, given up: the text is kept as it was typed (the command
    // saves the texts before its dialog opens), and the dream is unchanged.
    x_->Keys("ctrl+e");
    std::string dialog;
    ASSERT_TRUE(Focus("Dream Properties", dialog));
    x_->Keys("Escape");
    ASSERT_TRUE(WaitGone("Dream Properties"));
    ASSERT_TRUE(BackToMain());
    EXPECT_EQ(TextOf(editor), typed);

    const auto dreams = Rows("Journal", "Journal.DAT", {"JournalID", "Title", "WordCount"});
    ASSERT_EQ(dreams.size(), 1u);
    const std::string id = dreams[0][0];
    EXPECT_EQ(dreams[0][1], "Flying over water");
    std::string stored;
    for (const auto& row : Rows("Journal", "TextField.DAT", {"JournalID", "ChapterID", "Description"}))
        if (row[0] == id && row[1] != "-10") {
            EXPECT_TRUE(stored.empty()) << "a second text of the dream: " << row[1];
            stored = row[2];
        }
    ASSERT_FALSE(stored.empty()) << "the description is not stored";
    const std::regex bold("<b>dog</b>", std::regex::icase);
    EXPECT_TRUE(std::regex_search(stored, bold)) << stored;
    const std::regex documentTags("<(html|head|style|body)\\b", std::regex::icase);
    EXPECT_FALSE(std::regex_search(stored, documentTags)) << stored;
    // "é" is the one byte E9 of Windows-1252: no UTF-8 pair, no reference.
    EXPECT_NE(stored.find("caf\xE9."), std::string::npos) << stored;
    EXPECT_EQ(stored.find("\xC3\xA9"), std::string::npos) << stored;
    EXPECT_EQ(stored.find("&#"), std::string::npos) << stored;
    // The word count is the one the index counted in the stored text: the sentence's 18 words.
    EXPECT_EQ(journal::CountHTMLWords(stored), 18) << stored;
    EXPECT_EQ(dreams[0][2], std::to_string(journal::CountHTMLWords(stored)));
}

}  // namespace e2etest
