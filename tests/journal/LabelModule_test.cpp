// Labels attached to dreams and shown in the analysis list, on a datagen-made user's tables.
#include <gtest/gtest.h>

#include "journal/LabelModule.h"
#include "tests/journal/support/LabelFixture.h"

namespace {

using journal::TLabelModule;
using journal_test::LabelUserTest;

// Gives each test a module already opened on the fixture user's label tables. The list, the holder
// of category headings and the helpers that read the shown lines come from the base fixture.
class LabelModuleTest : public LabelUserTest {
protected:
    void SetUp() override {
        // The base part comes first, since opening fails where the tables are missing.
        LabelUserTest::SetUp();
        module_.OpenTables(user_.Labels);
    }
    // Counts the stored rows across every dream and kind, through a table opened apart from
    // module_, so a test sees what reached the file and not what the module believes.
    int Attachments() {
        auto table = OpenTable(user_.Labels, "Dream2Label.DAT");
        return table->RecordCount();
    }
    TLabelModule module_;
};

TEST_F(LabelModuleTest, AttachingTwiceStoresOneRowAndBothArgumentOrdersDetach) {
    AddLabel(3, "Lark");
    const std::int32_t owl = AddLabel(3, "Owl");  // OwnID 2, unlike either kind
    // The swapped calls below prove something only while the label's number differs from kinds 3
    // and 1; were it 3, the swapped pair would match by chance.
    ASSERT_EQ(owl, 2);
    module_.AttachLabel(10, owl, 3);
    module_.AttachLabel(10, owl, 3);
    EXPECT_EQ(Attachments(), 1);
    module_.AttachLabel(10, owl, 1);  // another kind is another attachment
    EXPECT_EQ(Attachments(), 2);
    // DetachLabel takes (dream, label, kind): the kind 3 / label owl pair swapped finds nothing.
    module_.DetachLabel(10, 3, owl);
    // Both rows are still there: the call asked for label 3 of kind 2, and the rows hold label 2
    // under kinds 3 and 1.
    EXPECT_EQ(Attachments(), 2);
    module_.DetachLabel(10, owl, 3);
    EXPECT_EQ(Attachments(), 1);
    // RemoveDreamLabel takes (dream, kind, label).
    module_.RemoveDreamLabel(10, owl, 1);
    // Read as kind 2 and label 1, the call matches nothing; the remaining row is kind 1, label 2,
    // which the next call names in the right order.
    EXPECT_EQ(Attachments(), 1);
    module_.RemoveDreamLabel(10, 1, owl);
    EXPECT_EQ(Attachments(), 0);
}

TEST_F(LabelModuleTest, UsedAnchorsAreSortedAndAMissingKindShowsNoChapter) {
    const std::int32_t b = AddLabel(TLabelModule::kUsedAnchor, "Blue hands");
    const std::int32_t a = AddLabel(TLabelModule::kUsedAnchor, "Alarm clock");
    module_.AddUsedAnchor(5, b);
    module_.AddUsedAnchor(5, a);
    module_.ShowDreamLabels(5, true);
    // Attached as Blue, then Alarm, yet shown by name. No missed anchor is attached, so that
    // heading is absent too.
    EXPECT_EQ(Lines(), "\"Used anchors:\",\"Alarm clock\",\"Blue hands\"");
    EXPECT_EQ(ChapterIDs(), "Used anchors:=0");
    module_.RemoveUsedAnchor(5, a);
    module_.RemoveUsedAnchor(5, b);
    module_.ShowDreamLabels(5, true);
    // With its last attachment gone a chapter loses its heading as well, which leaves the list
    // empty.
    EXPECT_EQ(Lines(), "");
}

TEST_F(LabelModuleTest, OneAnchorUsedAndMissedShowsInBothChaptersAndBothFindersAgree) {
    const std::int32_t anchor = AddLabel(TLabelModule::kUsedAnchor, "Mirror");
    AddLabel(TLabelModule::kMissedAnchor, "Mirror");  // a stray row of the attachment kind is no anchor
    EXPECT_EQ(module_.FindUsedAnchorID("Mirror"), anchor);
    // Both finders look among the labels of kind kUsedAnchor, so the answer is the first row's
    // number and not that of the stray one.
    EXPECT_EQ(module_.FindMissedAnchorID("Mirror"), anchor);
    EXPECT_EQ(module_.FindMissedAnchorID("Window"), 0);
    module_.AddUsedAnchor(8, anchor);
    module_.AddMissedAnchor(8, anchor);
    const std::int32_t theme = AddLabel(TLabelModule::kPersonalTheme, "Flying");
    module_.AttachLabel(8, theme, TLabelModule::kPersonalTheme);
    module_.ShowDreamLabels(8, true);
    EXPECT_EQ(Lines(), "\"Personal theme:\",Flying,\"Used anchors:\",Mirror,\"Missed anchors:\",Mirror");
    EXPECT_EQ(ChapterIDs(), "Personal theme:=-20,Used anchors:=0,Missed anchors:=0");
    // The used and the missed attachment of one label are separate, so taking away one leaves the
    // other on show.
    module_.RemoveMissedAnchor(8, anchor);
    module_.RemovePersonalTheme(8, theme);
    module_.ShowDreamLabels(8, true);
    EXPECT_EQ(Lines(), "\"Used anchors:\",Mirror");
}

TEST_F(LabelModuleTest, CategoriesFollowTheHolderOrderWithSortedMembersAndUnlistedOnesHidden) {
    const std::int32_t wind = AddLabel(3, "Wind");
    const std::int32_t calm = AddLabel(3, "Calm");
    const std::int32_t happy = AddLabel(1, "Happy");
    const std::int32_t angry = AddLabel(1, "angry");
    const std::int32_t hidden = AddLabel(7, "Unlisted");
    // Appended in an order unlike the key order.
    module_.AttachLabel(4, wind, 3);
    module_.AttachLabel(4, hidden, 7);
    module_.AttachLabel(4, happy, 1);
    module_.AttachLabel(4, calm, 3);
    module_.AttachLabel(4, angry, 1);
    // The holder pairs a heading with a category number. Category 7 is left out, which is what
    // hides its attached label below.
    holder_.AddObject("Mood", platform::ObjectFromId(1));
    holder_.AddObject("Weather", platform::ObjectFromId(3));
    module_.ShowDreamLabels(4, true);
    // Sorting ignores case: by byte value the capital H of Happy would come before the small a of
    // angry.
    EXPECT_EQ(Lines(), "Mood,angry,Happy,Weather,Calm,Wind");
    EXPECT_EQ(ChapterIDs(), "Mood=1,Weather=3");
    // Emptiness depends on the labels a category has, not on whether the holder lists it: 7 is
    // hidden but has one, 9 has none.
    EXPECT_FALSE(module_.CategoryIsEmpty(7));
    EXPECT_TRUE(module_.CategoryIsEmpty(9));
    EXPECT_EQ(module_.FindLabelID(3, "Calm"), calm);
    // Lookups need the right category as well as the right label; a mismatch gives 0 for a number
    // and an empty string for a name.
    EXPECT_EQ(module_.FindLabelID(1, "Calm"), 0);
    EXPECT_EQ(module_.GetLabelName(3, wind), "Wind");
    EXPECT_EQ(module_.GetLabelName(1, wind), "");
}

TEST_F(LabelModuleTest, AttachmentsAppendedOutOfOrderAreWalkedFromTheFirst) {
    // Many attachments of one dream and kind, appended from the highest label down, between
    // those of neighbouring dreams; every one must be shown.
    std::vector<std::int32_t> ids;
    for (int i = 0; i < 12; ++i) ids.push_back(AddLabel(TLabelModule::kPersonalTheme, "Theme " + std::string(1, char('a' + i))));
    module_.AttachLabel(6, ids[0], TLabelModule::kPersonalTheme);
    for (int i = 11; i >= 0; --i) {
        module_.AttachLabel(7, ids[static_cast<std::size_t>(i)], TLabelModule::kPersonalTheme);
        module_.AttachLabel(8, ids[static_cast<std::size_t>(i)], TLabelModule::kPersonalTheme);
    }
    module_.ShowLabelsOfType(7, TLabelModule::kPersonalTheme, "Personal theme:");
    list_.RebuildItems();
    // One heading at index 0 and twelve themes at 1 to 12. The assertion stops the test before the
    // reads below could run past a shorter list.
    ASSERT_EQ(list_.ItemCount(), 13);
    EXPECT_EQ(list_.Items().Strings(1), "Theme a");
    EXPECT_EQ(list_.Items().Strings(12), "Theme l");
}

TEST_F(LabelModuleTest, AVanishedLabelIsSkippedAndShowingAgainLeavesNoStaleChapter) {
    const std::int32_t gone = AddLabel(2, "Gone");
    const std::int32_t kept = AddLabel(2, "Kept");
    const std::int32_t other = AddLabel(5, "Other");
    holder_.AddObject("Things", platform::ObjectFromId(2));
    holder_.AddObject("Places", platform::ObjectFromId(5));
    module_.AttachLabel(1, gone, 2);
    module_.AttachLabel(1, kept, 2);
    module_.AttachLabel(2, other, 5);
    {
        // Deleting the label directly in its table leaves the attachment of dream 1 pointing at a
        // number that no longer exists.
        auto labels = OpenTable(user_.Labels, "Labels.DAT");
        ASSERT_TRUE(labels->Locate("OwnID", platform::Variant(gone), 0));
        labels->Delete();
    }
    module_.ShowDreamLabels(1, true);
    EXPECT_EQ(Lines(), "Things,Kept");
    module_.ShowDreamLabels(2, true);
    EXPECT_EQ(Lines(), "Places,Other");
    module_.ShowDreamLabels(3, true);
    EXPECT_EQ(Lines(), "");
}

TEST_F(LabelModuleTest, TheJournalModulesLabelHookShowsThroughTheModuleWhileItLives) {
    const std::int32_t theme = AddLabel(TLabelModule::kPersonalTheme, "Falling");
    module_.AttachLabel(3, theme, TLabelModule::kPersonalTheme);
    {
        TLabelModule module;
        module.OpenTables(user_.Labels);
        module.InstallLabelHook();
        ASSERT_TRUE(journal::Services().ShowDreamLabels);
        journal::Services().ShowDreamLabels(3, true);
        EXPECT_EQ(list_.Items().CommaText(), "\"Personal theme:\",Falling");
    }
    // The module's end must empty the hook, or a later call would reach a destroyed object.
    EXPECT_FALSE(journal::Services().ShowDreamLabels);
}

TEST_F(LabelModuleTest, MissingTablesFailOpenWithTheEnginesError) {
    TLabelModule module;
    EXPECT_THROW(module.OpenTables(folder_.path + "nowhere/"), std::exception);
}

}  // namespace
