// Step 5 of the journey: the dream coded by dragging words out of its description with the right
// button: "sister" onto "Characters:" (a new character, through the Character Wizard) and
// "happy" onto "Own emotions:" (a new emotion, through the Emotion Wizard).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/e2e/support/Road.h"

namespace e2etest {

// Selects WORD in the description editor with a double click and drags it with the right button
// onto the analysis list's group GROUP.
::testing::AssertionResult TRoad::DragWordOnto(const std::string& word, const std::string& group) {
    int fromX = 0, fromY = 0, fromW = 0, fromH = 0, toX = 0, toY = 0, toW = 0, toH = 0;
    if (auto found = Where("DravonaApp/DBMemo1a", word, fromX, fromY, fromW, fromH); !found) return found;
    if (auto found = Where("DravonaApp/DreamList", group, toX, toY, toW, toH); !found) return found;
    x_->Click(fromX + fromW / 2, fromY + fromH / 2, 1, 2);
    x_->Drag(fromX + fromW / 2, fromY + fromH / 2, toX + toW / 2, toY + toH / 2);
    return ::testing::AssertionSuccess();
}

void TRoad::Coding() {
    Step(5, "coding");
    ASSERT_TRUE(BackToMain());
    const auto dreams = Rows("Journal", "Journal.DAT", {"JournalID"});
    ASSERT_EQ(dreams.size(), 1u);
    const std::string id = dreams[0][0];

    // "sister": not yet a character, so the wizard asks; she is family, the sister, female.
    ASSERT_TRUE(DragWordOnto("sister", "Characters:"));
    std::string wizard;
    ASSERT_TRUE(Focus("Character Wizard", wizard));
    ASSERT_TRUE(WaitText("CharacterWizard/NameEdit", "sister"));
    ASSERT_TRUE(ClickWidget("CharacterWizard/NextBtn"));
    ASSERT_TRUE(ClickBox("CharacterWizard/FamilyCheckBox"));
    ASSERT_TRUE(WaitText("CharacterWizard/FamilyCheckBox", "Family [checked]"));
    // The list opens on its first relation; "Sister" is the fourth.
    ASSERT_TRUE(ClickWidget("CharacterWizard/FamilyCombo"));
    x_->Keys("Down Down Down Return");
    ASSERT_TRUE(WaitText("CharacterWizard/FamilyCombo", "Sister"));
    Screenshot("-relation");
    ASSERT_TRUE(ClickWidget("CharacterWizard/NextBtn"));
    ASSERT_TRUE(ClickBox("CharacterWizard/FemaleRadio"));
    ASSERT_TRUE(WaitText("CharacterWizard/FemaleRadio", "Female [checked]"));
    Screenshot("-gender");
    ASSERT_TRUE(ClickWidget("CharacterWizard/NextBtn"));
    ASSERT_TRUE(WaitGone("Character Wizard"));
    ASSERT_TRUE(BackToMain());
    ASSERT_TRUE(x_->WaitFor("\"sister\" among the characters",
                            [&] { return InGroup(Fields(Ask("items DravonaApp/DreamList")), "Characters:", "sister"); }));

    // "happy": not yet an emotion; the wizard files it under happiness.
    ASSERT_TRUE(DragWordOnto("happy", "Own emotions:"));
    ASSERT_TRUE(Focus("Emotion Wizard", wizard));
    ASSERT_TRUE(WaitText("EmotionWizard/NameEdit", "happy"));
    ASSERT_TRUE(ClickWidget("EmotionWizard/NextBtn"));
    // The list opens on its first category; "Happiness" is the fifth.
    ASSERT_TRUE(ClickWidget("EmotionWizard/EmotionCombo"));
    x_->Keys("Down Down Down Down Return");
    ASSERT_TRUE(WaitText("EmotionWizard/EmotionCombo", "Happiness"));
    Screenshot("-emotion");
    ASSERT_TRUE(ClickWidget("EmotionWizard/NextBtn"));
    ASSERT_TRUE(WaitGone("Emotion Wizard"));
    ASSERT_TRUE(BackToMain());
    ASSERT_TRUE(x_->WaitFor("\"happy\" among the own emotions",
                            [&] { return InGroup(Fields(Ask("items DravonaApp/DreamList")), "Own emotions:", "happy"); }));
    Screenshot();

    // The names, their codes and the dream's two codings.
    std::string sister, happy;
    for (const auto& name : Rows("Hall", "Name.DAT", {"Name", "NameID", "IsCharacter", "IsEmotion"})) {
        if (name[0] == "sister") {
            sister = name[1];
            EXPECT_EQ(name[2], "1") << "\"sister\" is no character";
        }
        if (name[0] == "happy") {
            happy = name[1];
            EXPECT_EQ(name[3], "1") << "\"happy\" is no emotion";
        }
    }
    ASSERT_FALSE(sister.empty()) << "\"sister\" is not stored";
    ASSERT_FALSE(happy.empty()) << "\"happy\" is not stored";
    std::vector<std::string> sisterCode, happyCode;
    for (const auto& code : Rows("Hall", "Name2Type.DAT", {"NameID", "GroupOrAnimalID", "RelationID", "GenderID"})) {
        if (code[0] == sister) sisterCode = code;
        if (code[0] == happy) happyCode = code;
    }
    ASSERT_FALSE(sisterCode.empty()) << "\"sister\" has no code";
    EXPECT_EQ(sisterCode[2], "3") << "RelationID: the sister";
    EXPECT_EQ(sisterCode[3], "1") << "GenderID: female";
    ASSERT_FALSE(happyCode.empty()) << "\"happy\" has no code";
    EXPECT_EQ(happyCode[1], "4") << "the emotion's code: happiness";
    auto codings = Rows("Hall", "Drm2Type.DAT", {"DreamID", "TypeID", "ValueID"});
    std::sort(codings.begin(), codings.end());
    EXPECT_EQ(codings, (std::vector<std::vector<std::string>>{{id, "1", sister}, {id, "2", happy}}));
}

}  // namespace e2etest
