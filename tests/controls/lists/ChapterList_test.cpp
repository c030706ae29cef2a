// The chapter model headless: what the journal domain fills and the lists show.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/lists/ChapterList.h"

using controls::TChapter;
using controls::TChapterList;

namespace {

// "A" open with a1, a2; "B" closed with b1; "C" open without members; "D" open with d1.
class ChapterListTest : public ::testing::Test {
protected:
    // The last call turns the chapters into lines. B gives its title alone because it is closed,
    // so there are seven: A, a1, a2, B, C, D, d1. The row numbers in the tests below count along
    // this list.
    void SetUp() override {
        Add("A", true, {"a1", "a2"});
        Add("B", false, {"b1"});
        Add("C", true, {});
        Add("D", true, {"d1"});
        list.RebuildItems();
    }
    TChapter* Add(const std::string& title, bool open, std::vector<std::string> members) {
        TChapter* c = list.Chapters().Add();
        c->Title = title;
        // Collapsed is true for a chapter whose members are shown, the reverse of what the word
        // suggests. Tests that check the flag after a toggle rely on this.
        c->Collapsed = open;
        for (const auto& m : members) c->Members.Add(m);
        return c;
    }
    std::vector<std::string> Lines() const {
        std::vector<std::string> out;
        for (int i = 0; i < list.ItemCount(); ++i) out.push_back(list.Items().Strings(i));
        return out;
    }
    TChapterList list;
};

// Records what the list box would be told.
struct TRecorder : controls::TChapterRowObserver {
    // Keeps the notifications in the order they came, with the first row and the number of rows,
    // so "remove 1+2" means two rows from row 1 on.
    std::vector<std::string> calls;
    void RowsAboutToBeInserted(int f, int n) override { calls.push_back("insert " + std::to_string(f) + "+" + std::to_string(n)); }
    void RowsInserted() override { calls.push_back("inserted"); }
    void RowsAboutToBeRemoved(int f, int n) override { calls.push_back("remove " + std::to_string(f) + "+" + std::to_string(n)); }
    void RowsRemoved() override { calls.push_back("removed"); }
    void AboutToReset() override { calls.push_back("reset"); }
    void ResetDone() override { calls.push_back("reset done"); }
};

// Adding a chapter or a member leaves the lines untouched until RebuildItems. The two lines of the
// fresh list also show that AddChapter makes an open chapter, since x1 would be hidden otherwise.
TEST_F(ChapterListTest, LinesFollowTheChaptersOnlyAtRebuild) {
    TChapterList fresh;
    fresh.AddChapter("X")->Members.Add("x1");
    EXPECT_EQ(fresh.ItemCount(), 0);
    fresh.RebuildItems();
    EXPECT_EQ(fresh.ItemCount(), 2);

    EXPECT_EQ(Lines(), (std::vector<std::string>{"A", "a1", "a2", "B", "C", "D", "d1"}));
    list.Chapters().GetItem(0)->Members.Add("a3");
    EXPECT_EQ(list.ItemCount(), 7);
    list.RebuildItems();
    EXPECT_EQ(list.ItemCount(), 8);
}

TEST_F(ChapterListTest, TitleLinesCarryTheChapterDataAndMembersTheirObjects) {
    list.Chapters().GetItem(1)->Data = 42;
    list.Chapters().GetItem(0)->Members.SetObject(1, platform::ObjectFromId(7));
    list.RebuildItems();
    // Row 3 is the title of B and carries its Data; row 2 is a2, the member at index 1 of A, and
    // carries that member's object.
    EXPECT_EQ(platform::IdFromObject(list.Items().Objects(3)), 42);
    EXPECT_EQ(platform::IdFromObject(list.Items().Objects(2)), 7);
}

// The result says whether the row is a title, and a title has line -1. Row 6 is reached by passing
// three rows of A and one each of B and C: row 5 is then D's title and row 6 its member 0.
TEST_F(ChapterListTest, LocateItem) {
    struct Case { int index; bool title; int chapter; int line; };
    const Case cases[] = {
        {0, true, 0, -1}, {1, false, 0, 0}, {2, false, 0, 1}, {3, true, 1, -1},
        {4, true, 2, -1}, {5, true, 3, -1}, {6, false, 3, 0},
        {7, false, 3, 1},  // one below the last line: the last chapter, one line past its members
    };
    for (const Case& c : cases) {
        // Neither start value is a possible answer, so an output left unset would show up.
        int chapter = -9, line = -9;
        EXPECT_EQ(list.LocateItem(c.index, chapter, line), c.title) << c.index;
        EXPECT_EQ(chapter, c.chapter) << c.index;
        EXPECT_EQ(line, c.line) << c.index;
    }
    TChapterList empty;
    int chapter = 0, line = 0;
    EXPECT_FALSE(empty.LocateItem(0, chapter, line));
    EXPECT_EQ(chapter, -1);
}

// A row equal to the row count still belongs to the last chapter; one further, or a negative row,
// belongs to none.
TEST_F(ChapterListTest, ChapterOfItem) {
    struct Case { int index; const char* title; };  // nullptr: none
    const Case cases[] = {{0, "A"}, {2, "A"}, {3, "B"}, {4, "C"}, {5, "D"}, {6, "D"},
                          {7, "D"},  // the row count: a point below the last line
                          {8, nullptr}, {-1, nullptr}};
    for (const Case& c : cases) {
        // A non-null start value proves that a failed search sets the pointer to null.
        TChapter* chapter = reinterpret_cast<TChapter*>(1);
        const bool found = list.ChapterOfItem(c.index, chapter);
        EXPECT_EQ(found, c.title != nullptr) << c.index;
        if (c.title) EXPECT_EQ(chapter->Title, c.title) << c.index;
        else EXPECT_EQ(chapter, nullptr) << c.index;
    }
    TChapterList empty;
    TChapter* chapter = nullptr;
    // Row 0 equals the row count of an empty list, but there is no last chapter to give it to.
    EXPECT_FALSE(empty.ChapterOfItem(0, chapter));
    EXPECT_EQ(list.TitleRowOf(list.Chapters().GetItem(3)), 5);
}

// The arguments are the title's row and the chapter's index. They drift apart as rows come and go:
// with A closed and B open, C has index 2 but stands in row 3. C has no members, so its toggle
// sends no notification.
TEST_F(ChapterListTest, ToggleMovesOnlyThatChaptersRows) {
    TRecorder recorder;
    list.SetRowObserver(&recorder);
    list.ToggleChapter(0, 0);  // close A
    EXPECT_FALSE(list.Chapters().GetItem(0)->Collapsed);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"A", "B", "C", "D", "d1"}));
    list.ToggleChapter(1, 1);  // open B
    EXPECT_TRUE(list.Chapters().GetItem(1)->Collapsed);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"A", "B", "b1", "C", "D", "d1"}));
    list.ToggleChapter(3, 2);  // C has no members: only its flag changes
    EXPECT_FALSE(list.Chapters().GetItem(2)->Collapsed);
    EXPECT_EQ(list.ItemCount(), 6);
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"remove 1+2", "removed", "insert 2+1", "inserted"}));
    list.RebuildItems();
    EXPECT_EQ(recorder.calls.back(), "reset done");
    // The recorder is a local and is gone before the fixture's list, so the list must let go of it
    // here.
    list.SetRowObserver(nullptr);
}

TEST_F(ChapterListTest, FindChapterIgnoresLetterCase) {
    TChapter* chapter = nullptr;
    ASSERT_TRUE(list.FindChapter("d", chapter));
    EXPECT_EQ(chapter, list.Chapters().GetItem(3));
    EXPECT_FALSE(list.FindChapter("Z", chapter));
    // A failed search clears the pointer that the search before it had filled.
    EXPECT_EQ(chapter, nullptr);
}

// The title is matched without regard to case, so "a" replaces the members of A: two remain, not
// four. A title that is not found adds a new open chapter at the end, with the given id.
TEST_F(ChapterListTest, SetChapterLinesReplacesOrAppendsWithObjects) {
    platform::TStringList lines;
    lines.AddObject("one", platform::ObjectFromId(1));
    lines.AddObject("two", platform::ObjectFromId(2));
    list.SetChapterLines("a", lines);
    const TChapter* a = list.Chapters().GetItem(0);
    ASSERT_EQ(a->Members.Count(), 2);
    EXPECT_EQ(a->Members.Strings(1), "two");
    EXPECT_EQ(platform::IdFromObject(a->Members.Objects(1)), 2);

    list.SetChapterLinesID("New", 9, lines);
    ASSERT_EQ(list.Chapters().Count(), 5);
    const TChapter* added = list.Chapters().GetItem(4);
    EXPECT_EQ(added->Title, "New");
    EXPECT_TRUE(added->Collapsed);
    EXPECT_EQ(added->ChapterID, 9);
    EXPECT_EQ(platform::IdFromObject(added->Members.Objects(0)), 1);
}

// Of the ids 0, 3, -1 and 5 only the positive ones are deleted. DeleteChapter then finds "id0" by
// "ID0" and does nothing for an unknown title.
TEST(ChapterListIds, DeleteIDChaptersKeepsZeroAndNegative) {
    TChapterList list;
    for (int id : {0, 3, -1, 5}) list.AddChapter("id" + std::to_string(id))->ChapterID = id;
    list.DeleteIDChapters();
    ASSERT_EQ(list.Chapters().Count(), 2);
    EXPECT_EQ(list.Chapters().GetItem(0)->Title, "id0");
    EXPECT_EQ(list.Chapters().GetItem(1)->Title, "id-1");
    list.DeleteChapter("ID0");
    list.DeleteChapter("missing");
    ASSERT_EQ(list.Chapters().Count(), 1);
    EXPECT_EQ(list.Chapters().GetItem(0)->DisplayName(), "id-1");
}

}  // namespace
