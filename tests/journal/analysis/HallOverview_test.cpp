// The register overviews' captions and coding texts, and the rebuild of the kind flags.
#include "journal/analysis/HallOverview.h"
#include "journal/analysis/HallRebuild.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <vector>

#include "engine/dataset/StrataTable.h"
#include "journal/analysis/GuestRegister.h"
#include "journal/analysis/HallTypes.h"
#include "journal/shared/UiHooks.h"
#include "platform/db/Field.h"
#include "tests/journal/support/ChartFixture.h"
#include "tests/journal/support/HallFixture.h"
#include "tests/support/TempFolder.h"

using namespace journal;
using hall_test::THallUser;

namespace {

class HallOverviewTest : public ::testing::Test {
protected:
    // user_ is built from temp_.path, so temp_ must be declared first. Members are constructed in
    // declaration order and destroyed in reverse, which also keeps the folder in place until user_
    // is gone.
    testsupport::TTempFolder temp_{"dravona-overview"};
    THallUser user_{temp_.path, "Hanna"};
};

TEST(HallCodingTexts, EveryKindAndCodesOutsideTheTables) {
    // Text is a plain function pointer, so one table drives the text functions of all four kinds.
    // The three numbers in Coding are read differently by each of them, so a row only makes sense
    // together with its function.
    struct TCase {
        std::string (*Text)(const THallCoding&);
        THallCoding Coding;
        const char* Expected;
    };
    // For a character the numbers are form, relation and gender: {1, 13, 3} gives "Group",
    // "Stranger" and "(joint)". Forms 2 and 3 are animals and ignore the other two numbers. A
    // relation outside the table leaves a blank between comma and gender, while an unknown gender
    // drops the parentheses. Emotions and objects vary only the first number here; interactions
    // take the list from the first and the entry from the second, so {0, 7, 0} is the eighth
    // aggression text. Codes outside those tables give an empty string.
    const TCase cases[] = {
        {CharacterCodingText, {3, 13, 1}, "Group of animals"},
        {CharacterCodingText, {2, 4, 0}, "Animal"},
        {CharacterCodingText, {0, 1, 1}, "Individual, Mother (female)"},
        {CharacterCodingText, {1, 13, 3}, "Group, Stranger (joint)"},
        {CharacterCodingText, {0, 14, 2}, "Individual, Mythical (indefinite)"},
        {CharacterCodingText, {0, 15, 0}, "Individual,  (male)"},   // relation outside the table
        {CharacterCodingText, {0, 9, 7}, "Individual, Known"},      // gender outside the table
        {EmotionCodingText, {4, 0, 0}, "Happiness"},
        {EmotionCodingText, {5, 0, 0}, ""},
        {ObjectCodingText, {11, 0, 0}, "Architecture: Residential"},
        {ObjectCodingText, {12, 0, 0}, "Architecture: Vocational"},
        {ObjectCodingText, {15, 0, 0}, "Architecture: Miscellaneous"},
        {ObjectCodingText, {16, 0, 0}, ""},
        {ObjectCodingText, {17, 0, 0}, ""},
        {ObjectCodingText, {20, 0, 0}, "Travel"},
        {ObjectCodingText, {30, 0, 0}, "Streets"},
        {ObjectCodingText, {40, 0, 0}, "Regions"},
        {ObjectCodingText, {50, 0, 0}, "Nature"},
        {InteractionCodingText, {0, 7, 0}, "8. An aggressive act which results in the death of a character."},
        {InteractionCodingText, {0, 8, 0}, ""},
        {InteractionCodingText, {1, 6, 0}, "An expressed desire for a long-term close relationship with a character."},
        {InteractionCodingText, {1, 7, 0}, ""},
        {InteractionCodingText, {2, 4, 0}, "A character has or attempts to have sexual intercourse with another character."},
        {InteractionCodingText, {3, 0, 0}, ""},
    };
    for (const TCase& c : cases) EXPECT_EQ(c.Text(c.Coding), c.Expected);
}

TEST_F(HallOverviewTest, CaptionsAndCodingOfTheKindShown) {
    TScalesOverview empty;
    empty.OpenTables(user_.Hall);
    empty.ShowOverview(kHallCharacter);
    EXPECT_EQ(empty.Caption(), "Characters Overview - 0 Items");

    // Four names with different kinds: Baker is both a character and a location and must be
    // counted in both overviews, while Joy is an emotion only and must stay out of the character
    // list.
    const int mother = user_.AddName("Mother", {{kHallCharacter, 0, 1, 1}});
    user_.AddName("Baker", {{kHallCharacter, 0, 11, 0}, {kHallLocation, 12}});
    const int lost = user_.AddName("Lost", {}, {1, 0, 0, 0});  // flag set, coding gone
    user_.AddName("Joy", {{kHallEmotion, 4}});
    TScalesOverview overview;
    overview.OpenTables(user_.Hall);
    overview.ShowOverview(kHallCharacter);
    // Baker, Lost and Mother make 3. Lost counts although it has no coding row, so the list goes
    // by the kind flag, while the coding text comes from the row and is empty without one.
    EXPECT_EQ(overview.Caption(), "Characters Overview - 3 Items");
    EXPECT_EQ(overview.CodingText(mother), "Individual, Mother (female)");
    EXPECT_EQ(overview.CodingText(lost), "");
    std::vector<std::string> names;
    // Mother was added before Baker, so the expected order shows that the table is walked by name
    // and not by order of entry.
    auto& table = overview.NameTable();
    for (table.First(); !table.Eof(); table.Next()) names.push_back(table.FieldByName("Name")->AsString());
    EXPECT_EQ(names, (std::vector<std::string>{"Baker", "Lost", "Mother"}));
    EXPECT_TRUE(table.FieldByName("Coding")->Calculated());
    overview.ShowOverview(kHallLocation);
    EXPECT_EQ(overview.Caption(), "Objects (locations) Overview - 1 Items");
    // 7 is not a kind of the register; the caption becomes empty instead of keeping the one of the
    // locations.
    overview.ShowOverview(7);
    EXPECT_EQ(overview.Caption(), "");

    user_.AddName("Hug", {{kHallInteraction, 1, 5}});
    TInteractionOverview interactions;
    interactions.OpenTables(user_.Hall);
    EXPECT_EQ(interactions.Caption(), "Social Interactions Overview: 1 Items");
}

TEST_F(HallOverviewTest, RebuildSetsTheFlagsFromTheCoding) {
    // The stored flags are the exact opposite of the codings, so the rebuild has to set two flags
    // and clear two: {0, 1, 0, 1} becomes {1, 0, 1, 0}.
    user_.AddName("Baker", {{kHallCharacter, 0, 11}, {kHallLocation, 12}}, {0, 1, 0, 1});
    user_.AddName("Nothing", {}, {1, 1, 1, 1});
    // A coding of kind 7 has no flag of its own, so all four flags must stay 0.
    user_.AddName("Odd", {{7, 0, 0}}, {0, 0, 0, 0});
    // 117 emotions and the three names above make the 120 names that the progress count, the
    // caption and the pump count below rely on.
    for (int i = 0; i < 117; ++i) user_.AddName("N" + std::to_string(i), {{kHallEmotion, i % 5}}, {0, 0, 0, 0});
    int pumped = 0;
    UiHooks().ProcessMessages = [&pumped](bool userInput) {
        EXPECT_FALSE(userInput);
        ++pumped;
    };
    std::vector<int> progress;
    // The fake clock moves on 7 ms at each reading. A start reading of 7 and an end reading of 14
    // give the "0sec7" of the caption; one more reading in between would make it 14 and fail the
    // test.
    auto now = std::chrono::steady_clock::time_point{};
    THallRebuild rebuild([&now] {
        now += std::chrono::milliseconds(7);
        return now;
    });
    rebuild.OpenTables(user_.Hall);
    const std::string caption = rebuild.Run([&progress](int position, int count) {
        EXPECT_EQ(count, 120);
        progress.push_back(position);
    });
    // The hook is shared state and its lambda refers to the local pumped, so it has to be replaced
    // before this test returns.
    UiHooks().ProcessMessages = [](bool) {};
    EXPECT_EQ(caption.rfind("Rebuild Main Hall Table - 120/", 0), 0u) << caption;
    EXPECT_EQ(caption, "Rebuild Main Hall Table - 120/0sec7");
    // Position 0 is reported once before the first name and then one position per name, which
    // makes 121 calls, whereas messages are pumped only 120 times.
    ASSERT_EQ(progress.size(), 121u);
    EXPECT_EQ(progress.front(), 0);
    EXPECT_EQ(progress.back(), 120);
    EXPECT_EQ(pumped, 120);
    const auto names = user_.Names();
    auto flags = [](const hall_test::TStoredName& n) {
        return std::vector<int>(n.Flags, n.Flags + 4);
    };
    EXPECT_EQ(flags(names[0]), (std::vector<int>{1, 0, 1, 0}));
    EXPECT_EQ(flags(names[1]), (std::vector<int>{0, 0, 0, 0}));
    EXPECT_EQ(flags(names[2]), (std::vector<int>{0, 0, 0, 0}));
    for (std::size_t i = 3; i < names.size(); ++i) EXPECT_EQ(flags(names[i]), (std::vector<int>{0, 1, 0, 0}));
}

// A guest's overviews list and count only the names coded in the dreams the guest may see.
TEST(GuestOverviews, OnlyTheNamesOfTheDreamsAGuestMaySee) {
    testsupport::TTempFolder temp{"dravona-guest-overview"};
    charts_test::TChartUser user = charts_test::MakeFixtureUser(temp.path);
    {
        // The fixture's names get their kind flags as the register keeps them.
        THallRebuild flags;
        // The overviews list by flag, so the flags must be rebuilt from the codings before any
        // list is compared. The block ends the rebuild object's life before other tables are
        // opened.
        flags.OpenTables(user.Hall);
        flags.Run(nullptr);
    }
    const auto listed = [](engine::TStrataTable& table) {
        std::vector<std::string> names;
        for (table.First(); !table.Eof(); table.Next()) names.push_back(table.FieldByName("Name")->AsString());
        return names;
    };
    // A name that is not in the register gives -1, which then turns up in the expected set and
    // makes the comparison in check fail.
    const auto idOf = [&](const std::string& name) {
        auto names = charts_test::OpenTable(user.Hall, "Name.DAT");
        for (names->First(); !names->Eof(); names->Next())
            if (names->FieldByName("Name")->AsString() == name) return names->FieldByName("NameID")->AsInteger();
        return -1;
    };
    struct TExpected {
        std::vector<std::string> characters, emotions, objects, interactions;
    };
    // Checks the visible names twice: first as a set of IDs over all four kinds, where a name used
    // in several dreams or kinds counts once, then as the caption and list of each overview
    // limited to that set.
    const auto check = [&](const TExpected& expected) {
        const std::set<std::int32_t> shown = NamesOfVisibleDreams(user.Journal, user.Hall);
        std::set<std::int32_t> names;
        for (const auto* kind : {&expected.characters, &expected.emotions, &expected.objects, &expected.interactions})
            for (const std::string& name : *kind) names.insert(idOf(name));
        EXPECT_EQ(shown, names);
        const char* titles[] = {"Characters Overview", "Emotions Overview", "Objects (locations) Overview"};
        const std::vector<std::string>* lists[] = {&expected.characters, &expected.emotions, &expected.objects};
        // The loop needs the first three kinds to be consecutive and to start at 1, since kind - 1
        // indexes both titles and lists.
        for (int kind = kHallCharacter; kind <= kHallLocation; ++kind) {
            TScalesOverview overview;
            // The limit is set before the tables are opened and the overview is shown, so the
            // caption count and the list both reflect it.
            overview.ShowOnly(shown);
            overview.OpenTables(user.Hall);
            overview.ShowOverview(kind);
            EXPECT_EQ(overview.Caption(), std::string(titles[kind - 1]) + " - " +
                                              std::to_string(lists[kind - 1]->size()) + " Items");
            EXPECT_EQ(listed(overview.NameTable()), *lists[kind - 1]);
        }
        TInteractionOverview interactions;
        interactions.ShowOnly(shown);
        interactions.OpenTables(user.Hall);
        EXPECT_EQ(interactions.Caption(),
                  "Social Interactions Overview: " + std::to_string(expected.interactions.size()) + " Items");
        EXPECT_EQ(listed(interactions.NameTable()), expected.interactions);
    };
    // The owner's overview lists all ten characters of the register.
    TScalesOverview owner;
    // Without a call to ShowOnly the overview is not limited at all.
    owner.OpenTables(user.Hall);
    owner.ShowOverview(kHallCharacter);
    EXPECT_EQ(owner.Caption(), "Characters Overview - 10 Items");

    // Only the dreams of 2023 (Mother, Joy, House) and 2024 (Mother, Fear, Shout) are visible.
    std::vector<int> hidden(user.JournalIDs.begin() + 2, user.JournalIDs.end());
    user.Hide(hidden);
    check({{"Mother"}, {"Fear", "Joy"}, {"House"}, {"Shout"}});
    // Every entry hidden: nothing of the register shows.
    user.Hide(user.JournalIDs);
    // The set of visible names is now empty. ShowOnly must take that as "show nothing" and not as
    // "no limit", so each caption has to say 0 Items.
    check({});
}

}  // namespace

