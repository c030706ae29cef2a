// The exercises the program folder ships for the Analysis page's "Exercises:" list.
#include <gtest/gtest.h>

#include "journal/MethodFolders.h"
#include "platform/core/files/FileSystem.h"
#include "platform/core/text/StringList.h"

// Lists the shipped exercise folders with journal::ListMethodFolders and checks names and order,
// then compares each entry with the files in its folder: a page with a title, and a framework
// except for Quiet Return.
TEST(ShippedExercises, EveryFolderHasATitledPageAndAllButOneAFramework) {
    const std::string folder = std::string(DRAVONA_DIST_DIR) + "/Exercises/Dream/";
    platform::TStringList list;
    journal::ListMethodFolders(list, folder);
    ASSERT_EQ(list.CommaText(),
              "\"Another Ending\",Associations,\"Dialogue with a Figure\",\"Map of Feelings\",\"Quiet Return\","
              "\"Title and Theme\"");
    for (int i = 0; i < list.Count(); ++i) {
        const std::string name = list.Strings(i);
        const bool framework = name != "Quiet Return";
        // A non-null object marks an entry that has a framework, so the mark and the file on disk
        // must agree.
        EXPECT_EQ(list.Objects(i) != nullptr, framework) << name;
        EXPECT_EQ(platform::FileExists(folder + name + "/Framework.txt"), framework) << name;
        std::string page;
        ASSERT_TRUE(platform::ReadRegularFile(folder + name + "/Index.html", page, 1 << 20).Ok()) << name;
        EXPECT_NE(page.find("<TITLE>"), std::string::npos) << name;
    }
}
