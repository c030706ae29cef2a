// The content-analysis register's dream coding: names attached and detached, and the analysis
// list's five chapters, checked through the chapter-list adapter over the control's own model.
#include "journal/analysis/TypeModule.h"

#include <gtest/gtest.h>

#include "journal/JournalServices.h"
#include "journal/analysis/HallTypes.h"
#include "journal/dialogs/ChapterListAdapter.h"
#include "tests/journal/support/HallFixture.h"
#include "tests/support/TempFolder.h"

using namespace journal;
using hall_test::THallUser;

namespace {

// Runs the coding module over a user's hall in a temporary folder and checks it from two sides:
// the codings it stores per dream, and the chapter lines it produces. The module reaches the list
// through the adapter that SetUp publishes in the shared Services(), so that pointer is valid only
// between SetUp and TearDown. Showing values fills the chapters, while the visible lines change on
// a rebuild, which Lines() forces before it reads. The last test needs no hall and checks the
// fixed type tables.
class TypeModuleTest : public ::testing::Test {
protected:
    void SetUp() override {
        Services().DreamList = &adapter_;
        module_.OpenTables(user_.Hall);
    }
    void TearDown() override {
        Services().DreamList = nullptr;
        // Runs after every test, so unbinding has to be harmless when nothing was bound or the
        // test has already unbound.
        UnbindTypeModule();
    }
    // The list's visible lines after a rebuild.
    std::string Lines() {
        list_.RebuildItems();
        return list_.Items().CommaText();
    }

    // Declaration order matters: user_ is built from temp_'s path and adapter_ refers to list_, so
    // each must follow what it uses.
    testsupport::TTempFolder temp_{"dravona-hall"};
    THallUser user_{temp_.path, "Hanna"};
    controls::TChapterList list_;
    TChapterListAdapter adapter_{list_};
    TTypeModule module_;
};

TEST_F(TypeModuleTest, AttachingTwiceStoresOneRowAndOwnAndWitnessedAreTwo) {
    const int joy = user_.AddName("Joy", {{kHallEmotion, 4}});
    const int anna = user_.AddName("Anna", {{kHallCharacter, 0, 9}});
    module_.AddCharacter(7, anna);
    module_.AddCharacter(7, anna);
    module_.AddOwnEmotion(7, joy);
    module_.AddWitnessedEmotion(7, joy);
    module_.AddOwnEmotion(7, joy);
    module_.AddObject(8, anna);
    // Rows read dream/type/name. Six calls leave four rows: each repeat falls on an existing row,
    // while Joy as own (2) and witnessed (3) emotion differs in type and stays twice.
    EXPECT_EQ(user_.DreamCodings(), (std::vector<std::string>{"7/1/" + std::to_string(anna), "7/2/" + std::to_string(joy),
                                                              "7/3/" + std::to_string(joy), "8/4/" + std::to_string(anna)}));
}

TEST_F(TypeModuleTest, RemovingDetachesOnlyWhatIsAttached) {
    const int anna = user_.AddName("Anna", {{kHallCharacter, 0, 9}});
    const int bob = user_.AddName("Bob", {{kHallCharacter, 0, 9}});
    module_.AddCharacter(7, anna);
    module_.AddInteraction(7, bob);
    module_.RemoveCharacter(7, bob);        // attached, but as another type
    module_.RemoveCharacter(8, anna);       // another dream
    module_.RemoveCharacter(7, 0);          // no name
    module_.RemoveInteraction(7, 999);      // no such name
    EXPECT_EQ(user_.DreamCodings().size(), 2u);
    // Dream, type and name all match this time, so Bob's row goes and Anna's stays.
    module_.RemoveInteraction(7, bob);
    EXPECT_EQ(user_.DreamCodings(), std::vector<std::string>{"7/1/" + std::to_string(anna)});
}

TEST_F(TypeModuleTest, FiveChaptersInOrderNamesSortedDanglingSkipped) {
    // Attached out of order, letter case and an accent mixed: the list ignores case and places
    // "é" among the e's.
    const char* names[] = {"Zoe", "\xE9mile", "anna", "Fred", "Bob"};
    for (const char* name : names) module_.AddCharacter(7, user_.AddName(name, {{kHallCharacter, 0, 9}}));
    module_.AddCharacter(7, 999);  // a name deleted from the register since
    module_.AddObject(7, user_.AddName("Beach", {{kHallLocation, 50}}));
    // Coded in dream 8, so it must stay out of dream 7's list.
    module_.AddCharacter(8, user_.AddName("Other dream", {{kHallCharacter, 0, 9}}));
    module_.ShowAllValues(7, true);
    // Chapters without names still show their title, and CommaText quotes entries that contain a
    // space. The hex escape ends at the "m" because that is no hex digit; a following a to f would
    // be read into it.
    EXPECT_EQ(Lines(),
              "Characters:,anna,Bob,\xE9mile,Fred,Zoe,\"Own emotions:\",\"Witnessed emotions:\","
              "\"Objects (locations):\",Beach,\"Social interactions:\"");
}

TEST_F(TypeModuleTest, ShowRewritesTheChapterAndRebuildsOnlyWhenAsked) {
    const int anna = user_.AddName("Anna", {{kHallCharacter, 0, 9}});
    module_.AddCharacter(7, anna);
    module_.ShowAllValues(7, true);
    module_.RemoveCharacter(7, anna);
    // With false the chapter loses Anna but the visible items keep the lines of the earlier
    // rebuild.
    module_.ShowAllValues(7, false);
    EXPECT_EQ(list_.Items().CommaText().find("Anna") != std::string::npos, true);  // not rebuilt yet
    EXPECT_EQ(Lines(), "Characters:,\"Own emotions:\",\"Witnessed emotions:\",\"Objects (locations):\","
                       "\"Social interactions:\"");
    module_.ShowValues(7, 6);  // no chapter for other types
    EXPECT_EQ(list_.Chapters().Count(), 5);
}

TEST_F(TypeModuleTest, TheJournalRefreshReachesTheModuleOnceBound) {
    module_.AddCharacter(3, user_.AddName("Anna", {{kHallCharacter, 0, 9}}));
    BindTypeModule(module_);
    ASSERT_TRUE(Services().ShowAllValues);
    Services().ShowAllValues(3, false);
    // "Characters:,Anna," is exactly 17 characters, so the check covers the first chapter and
    // ignores the rest.
    EXPECT_EQ(Lines().substr(0, 17), "Characters:,Anna,");
    UnbindTypeModule();
    EXPECT_FALSE(Services().ShowAllValues);
}

TEST(HallTypes, TablesAsTheRegisterStoresThem) {
    platform::TStringList list;
    // A line already in the list must be gone after filling: the count of 15 leaves no room for
    // it. The later calls reuse the same list and rely on this too.
    list.Add("left over");
    FillRelationTypes(list);
    ASSERT_EQ(list.Count(), 15);
    EXPECT_EQ(list.Strings(3), "Sister");
    EXPECT_EQ(list.Strings(9), "Known");
    EXPECT_EQ(list.Strings(14), "Mythical");
    FillEmotionTypes(list);
    EXPECT_EQ(list.CommaText(), "Anger,Apprehension,Sadness,Confusion,Happiness");
    FillLocationTypes(list);
    EXPECT_EQ(list.CommaText(), "Residential,Vocational,Entertainment,Institutional,Miscellaneous");
    FillAggressionTypes(list);
    ASSERT_EQ(list.Count(), 8);
    EXPECT_EQ(list.Strings(2), "3. One character attemting to reject, exploit, control, or verbally coerce another character");
    FillFriendlinessTypes(list);
    ASSERT_EQ(list.Count(), 7);
    EXPECT_EQ(list.Strings(1), "Friendliness exrpressed through either verbal or gestural means.");
    EXPECT_EQ(list.Strings(3), "Friendliness expressed through extending assistance to a  character or offering to do so.");
    FillSexTypes(list);
    ASSERT_EQ(list.Count(), 5);
    EXPECT_EQ(list.Strings(2), "Necking and \"nonplatonic\" kissing.");
    EXPECT_STREQ(GenderNames[3], "joint");
}

}  // namespace
