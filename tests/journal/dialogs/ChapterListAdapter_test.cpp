// The journal's chaptered-list operations over a bare chapter list, as the analysis list's own
// model carries them in the program.
#include <gtest/gtest.h>

#include "journal/dialogs/ChapterListAdapter.h"

namespace {

TEST(ChapterListAdapter, ChaptersByTitleAndTheirLines) {
    controls::TChapterList list;
    journal::TChapterListAdapter adapter(list);
    journal::IChapterList& chapters = adapter;
    platform::TStringList values;
    values.AddObject("Owl", platform::ObjectFromId(7));
    values.AddObject("Lake", platform::ObjectFromId(9));
    chapters.SetChapterLines("Characters:", values);
    chapters.SetChapterLinesID("Mood", 4, values);
    chapters.AddChapter("Personal theme:");
    EXPECT_TRUE(chapters.FindChapter("CHARACTERS:"));
    EXPECT_FALSE(chapters.FindChapter("Objects (locations):"));
    EXPECT_EQ(list.ItemCount(), 0);  // the lines wait for RebuildItems
    chapters.RebuildItems();
    EXPECT_EQ(list.Items().CommaText(), "Characters:,Owl,Lake,Mood,Owl,Lake,\"Personal theme:\"");
    EXPECT_EQ(platform::IdFromObject(list.Items().Objects(2)), 9);
    chapters.DeleteIDChapters();
    chapters.DeleteChapter("personal theme:");
    chapters.RebuildItems();
    EXPECT_EQ(list.Items().CommaText(), "Characters:,Owl,Lake");
}

}  // namespace
