// The text-field lists of Chapter.DAT: the serial controls, the add-field menus and the writes of
// the configuration dialog, on a datagen-made user's tables.
#include <gtest/gtest.h>

#include "journal/ChapterModule.h"
#include "journal/CustomSerialDBControl.h"
#include "tests/journal/support/LabelFixture.h"
#include "tests/journal/support/MenuTree.h"
#include "tests/support/ChildProcess.h"
#include "engine/base/EngineError.h"

namespace {

using journal::TChapterModule;
using journal::TCustomSerialDBControl;
using journal_test::TMenuNode;
using TLines = std::vector<std::string>;

// Runs the chapter module against a generated user's tables with fake menus and separators in
// place of the main window's. SetUp registers the menus by name before the tables open, since the
// module reaches them only through the shared services. Tests fill a serial control from the
// table, build menus from that control, or write through the module and refill to see what was
// stored. A control is a copy: it shows a write only after the next fill. The last tests lock the
// table from a second handle or another process to see how failed writes leave the module.
class ChapterModuleTest : public journal_test::LabelUserTest {
protected:
    void SetUp() override {
        LabelUserTest::SetUp();
        for (TMenuNode* menu : {&analysisMain_, &analysisPopup_, &diaryMain_, &diaryPopup_, &dreamSep_, &diarySep_})
            journal::Services().Menus[menu->Name()] = menu;
        module_.OpenTables(user_.Journal);
    }
    // caption:ID:order:shown per item.
    static TLines Items(const TCustomSerialDBControl& serial) {
        // "Today:0:1" means order 0 and always shown. The part ":full" is added only for a field
        // that is not empty, so a line without it also states that the field holds no text.
        TLines lines;
        for (const auto& item : serial.ItemList())
            lines.push_back(item.Caption + ":" + std::to_string(item.Data.Order) + ":" + (item.Data.AlwaysShow ? "1" : "0") +
                            (item.Data.Empty ? "" : ":full"));
        return lines;
    }
    // IDs come from the generated data, so tests look them up by caption instead of fixing
    // numbers. A missing caption gives -1; of two equal captions the first wins.
    std::int32_t MemberID(const TCustomSerialDBControl& serial, const std::string& caption) {
        for (const auto& item : serial.ItemList())
            if (item.Caption == caption) return item.Data.ID;
        return -1;
    }

    TChapterModule module_;
    TMenuNode analysisMain_{"AnalysisField1"}, analysisPopup_{"AddAnalysisField1"};
    TMenuNode diaryMain_{"DiaryField1"}, diaryPopup_{"AddDiaryField1"};
    TMenuNode dreamSep_{"DreamTocPopupN1", "-", true}, diarySep_{"DiaryTocPopUpN1", "-", true};
};

TEST_F(ChapterModuleTest, EachControlGetsOnlyItsOwnListInIndexOrder) {
    // A row of the diary list appended last, and one of an unknown list, still go elsewhere.
    module_.AddMember("Evening", false, 1, 1, 3);
    // The third and fourth arguments choose the list and the last is the order. The pair (2, 3) is
    // a list none of the fills below asks for, so "Stray" must show up nowhere.
    module_.AddMember("Stray", true, 2, 3, 0);
    module_.AddMember("Symbols", false, 2, 2, 4);
    TCustomSerialDBControl dream, analysis, diary;
    // The two numbers are the section and the list within it: (2, 1) and (2, 2) share section 2,
    // so a filter on only one of them would mix the dream and analysis fields.
    module_.FillSerialControl(dream, 2, 1);
    module_.FillSerialControl(analysis, 2, 2);
    module_.FillSerialControl(diary, 1, 1);
    EXPECT_EQ(Items(dream), (TLines{"Description:0:1"}));
    // "Symbols" was added after the rows of other lists but comes at its place by order, 4.
    EXPECT_EQ(Items(analysis), (TLines{"Interpretation:0:1", "Associations:1:0", "Feelings:2:0", "Waking life:3:0",
                                      "Symbols:4:0"}));
    EXPECT_EQ(Items(diary), (TLines{"Today:0:1", "Gratitude:1:0", "Plans:2:0", "Evening:3:0"}));
    module_.FillSerialControl(diary, 1, 1);  // refilling replaces
    EXPECT_EQ(diary.Count(), 4);
}

TEST_F(ChapterModuleTest, AddFieldMenusOfferTheOptionalFieldsOnceHoweverOftenBuilt) {
    TCustomSerialDBControl analysis;
    module_.FillSerialControl(analysis, 2, 2);
    module_.BuildAddChapterMenus(analysis, 2);
    module_.BuildAddChapterMenus(analysis, 2);
    // A menu item reads caption, dots, ID and then the kind of item. Interpretation is missing
    // from the expected lines because it is always shown and need not be offered.
    const std::string associations = "Associations...=" + std::to_string(MemberID(analysis, "Associations"));
    const TLines expected{associations + " AnalysisField",
                         "Feelings...=" + std::to_string(MemberID(analysis, "Feelings")) + " AnalysisField",
                         "Waking life...=" + std::to_string(MemberID(analysis, "Waking life")) + " AnalysisField"};
    EXPECT_EQ(analysisMain_.Dump(), expected);
    EXPECT_EQ(analysisPopup_.Dump(), expected);
    EXPECT_TRUE(analysisMain_.Visible());
    EXPECT_TRUE(dreamSep_.Visible());
    EXPECT_EQ(diaryMain_.Count(), 0);  // the other section's menus are left alone
    // A section without menus of its own must not clear or extend the analysis menus, which keep
    // their three items.
    module_.BuildAddChapterMenus(analysis, 3);
    EXPECT_EQ(analysisMain_.Count(), 3);
}

TEST_F(ChapterModuleTest, AllFieldsAlwaysShownHideBothMenusAndTheSeparator) {
    TCustomSerialDBControl diary;
    module_.FillSerialControl(diary, 1, 1);
    // The updates go to the table only, so the list being walked here does not change under the
    // loop.
    for (const auto& item : diary.ItemList())
        module_.UpdateMember(item.Data.ID, item.Caption, true, item.Data.Order);
    module_.FillSerialControl(diary, 1, 1);
    // The menus are built from the control, not from the table. Without the refill just before, it
    // would still hold the old flags and offer Gratitude and Plans.
    module_.BuildAddChapterMenus(diary, 1);
    EXPECT_EQ(diaryMain_.Count(), 0);
    EXPECT_FALSE(diaryMain_.Visible());
    EXPECT_FALSE(diaryPopup_.Visible());
    EXPECT_FALSE(diarySep_.Visible());
    // The dream separator belongs to the other section, so hiding the diary's must leave it
    // visible.
    EXPECT_TRUE(dreamSep_.Visible());
}

TEST_F(ChapterModuleTest, UpdateAndDeleteByMemberIDAndUnknownIDsChangeNothing) {
    TCustomSerialDBControl diary;
    module_.FillSerialControl(diary, 1, 1);
    const std::int32_t plans = MemberID(diary, "Plans");
    // Plans moves to position 0 and Today to 2. With Gratitude deleted, position 1 stays free: the
    // module stores the positions it is given and does not close gaps.
    module_.UpdateMember(plans, "Tomorrow", true, 0);
    module_.UpdateMember(MemberID(diary, "Today"), "Today", true, 2);
    module_.UpdateMember(9999, "Nothing", true, 0);
    module_.DeleteMember(MemberID(diary, "Gratitude"));
    module_.DeleteMember(9999);
    EXPECT_EQ(module_.ChapterTable().IndexName(), "");
    module_.FillSerialControl(diary, 1, 1);
    EXPECT_EQ(Items(diary), (TLines{"Tomorrow:0:1", "Today:2:1"}));
    // Renaming keeps the ID. Entry texts refer to a field by that number, so a new one would cut
    // them off from it.
    EXPECT_EQ(MemberID(diary, "Tomorrow"), plans);
}

TEST_F(ChapterModuleTest, MemberInUseAndMemberZero) {
    TCustomSerialDBControl analysis;
    module_.FillSerialControl(analysis, 2, 2);
    const std::int32_t feelings = MemberID(analysis, "Feelings");
    EXPECT_TRUE(module_.IsMemberUnused(feelings));
    // Member 0 follows the same rule as the others: it is unused until a text row names it.
    EXPECT_TRUE(module_.IsMemberUnused(0));
    {
        // The braces end this handle's life before the checks, so the lock probe further down
        // meets only handles the module may have left open.
        auto text = OpenTable(user_.Journal, "TextField.DAT");
        text->AppendRecord({platform::Variant(1), platform::Variant(feelings), platform::Variant("<P>sad</P>")});
        text->AppendRecord({platform::Variant(2), platform::Variant(0), platform::Variant("")});
    }
    EXPECT_FALSE(module_.IsMemberUnused(feelings));
    EXPECT_FALSE(module_.IsMemberUnused(0));
    // The entry-text table is closed again: another handle can take the whole table.
    auto probe = OpenTable(user_.Journal, "TextField.DAT");
    // Without retries, a handle left open elsewhere shows up at once as an exception.
    probe->SetLockRetryCount(0);
    EXPECT_NO_THROW(probe->LockTable());
    probe->UnlockTable();
}

TEST_F(ChapterModuleTest, AnEngineErrorLeavesThePrimaryIndexSelected) {
    TCustomSerialDBControl diary;
    module_.FillSerialControl(diary, 1, 1);
    const std::int32_t today = MemberID(diary, "Today");
    // A second handle holds the whole table, as another program would.
    auto holder = OpenTable(user_.Journal, "Chapter.DAT");
    holder->LockTable();
    // No retries, so each write below fails at once instead of waiting for a lock that this same
    // test holds.
    module_.ChapterTable().SetLockRetryCount(0);
    EXPECT_THROW(module_.UpdateMember(today, "Morning", true, 0), std::exception);
    EXPECT_EQ(module_.ChapterTable().IndexName(), "");
    // A failed write has to leave edit mode as well. A record still being edited would otherwise
    // be carried into the next call.
    EXPECT_EQ(module_.ChapterTable().State(), platform::dsBrowse);
    EXPECT_THROW(module_.DeleteMember(today), std::exception);
    EXPECT_EQ(module_.ChapterTable().IndexName(), "");
    EXPECT_THROW(module_.AddMember("Night", true, 1, 1, 3), std::exception);
    EXPECT_EQ(module_.ChapterTable().State(), platform::dsBrowse);
    holder->UnlockTable();
    module_.FillSerialControl(diary, 1, 1);
    // All three failed writes left no trace: no new caption, no deleted row and no added one.
    EXPECT_EQ(Items(diary), (TLines{"Today:0:1", "Gratitude:1:0", "Plans:2:0"}));
}

TEST_F(ChapterModuleTest, ATableLockedByAnotherProgramFailsWithTheEnginesErrorAndKeepsThePrimaryIndex) {
    TCustomSerialDBControl diary;
    module_.FillSerialControl(diary, 1, 1);
    const std::int32_t today = MemberID(diary, "Today");
    testsupport::TChildProcess peer(std::string(DRAVONA_TEST_PROGRAMS_DIR) + "/table_lock_peer",
                                    {user_.Journal, "Chapter.DAT", "table"});
    // The peer reports "locked" once it holds the table. Starting the writes earlier would race
    // with it and could let one through.
    ASSERT_EQ(peer.ReadLine(20000), "locked");
    module_.ChapterTable().SetLockRetryCount(1);
    // Each round tries another write: update, delete, then add. The name of the failing round
    // comes from the trace.
    for (int attempt = 0; attempt < 3; ++attempt) {
        SCOPED_TRACE(attempt);
        try {
            if (attempt == 0) module_.UpdateMember(today, "Morning", true, 0);
            else if (attempt == 1) module_.DeleteMember(today);
            else module_.AddMember("Night", true, 1, 1, 3);
            // This records a failure without leaving the test, so the index and state checks still
            // run for this round.
            ADD_FAILURE() << "the write went through a table locked elsewhere";
        } catch (const engine::EStrataEngineError& e) {
            // Each write needs its row, which the whole table's lock elsewhere keeps in use.
            EXPECT_EQ(e.Code(), engine::kErrRecordLocked) << e.what();
        }
        EXPECT_EQ(module_.ChapterTable().IndexName(), "");
        EXPECT_EQ(module_.ChapterTable().State(), platform::dsBrowse);
    }
    // The peer must confirm the release before the table is read again; its exit code then shows
    // that it ended normally.
    peer.WriteLine("release");
    ASSERT_EQ(peer.ReadLine(20000), "released");
    EXPECT_EQ(peer.Wait(), 0);
    module_.FillSerialControl(diary, 1, 1);
    EXPECT_EQ(Items(diary), (TLines{"Today:0:1", "Gratitude:1:0", "Plans:2:0"}));
}

TEST_F(ChapterModuleTest, AMissingTableFailsOpen) {
    TChapterModule module;
    EXPECT_THROW(module.OpenTables(folder_.path + "nowhere/"), std::exception);
}

}  // namespace
