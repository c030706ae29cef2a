// Document styles in DocStyles.ini: the list the styles dialog edits and the values the preview
// applies.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "mainapp/export/DocStyles.h"
#include "mainapp/export/PreviewLogic.h"
#include "platform/core/Exceptions.h"
#include "platform/core/settings/IniFile.h"
#include "tests/support/TempFolder.h"

namespace {

using mainapp::exporting::TDocStyleList;
using mainapp::exporting::TExtDocColors;
using Names = std::vector<std::string>;

// Test data goes through a real file in a folder that belongs to the one test. Both file helpers
// work in binary mode, so the \r\n a test writes or looks for is compared exactly as stored.
class DocStylesTest : public ::testing::Test {
protected:
    std::string File() const { return folder_.path + "DocStyles.ini"; }
    // The stream is a temporary: it is flushed and closed at the end of the statement, before a
    // test opens the same file as an ini. Opening it also empties the file, so a second call
    // replaces the text instead of adding to it.
    void WriteFile(const std::string& text) { std::ofstream(File(), std::ios::binary) << text; }
    std::string ReadFile() const {
        std::ifstream in(File(), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static Names NamesOf(const TDocStyleList& list) {
        Names names;
        for (const auto& style : list.Styles()) names.push_back(style.Name);
        return names;
    }
    testsupport::TTempFolder folder_{"docstyles"};
};

TEST_F(DocStylesTest, ANewStyleSavedUnchangedWritesTheDefaults) {
    TDocStyleList list;
    list.Add("Plain");
    {
        // The writing object goes out of scope before the next one is opened, so the values
        // checked below come from a fresh reader.
        platform::TIniFile ini(File());
        list.SaveStyles(ini);
    }
    platform::TIniFile ini(File());
    EXPECT_EQ(ini.ReadString("Plain", "ColorStyle", "?"), "BGCOLOR=\"#FFFFFF\" ");
    // The default "?" tells a key that was written empty from a key that is missing.
    EXPECT_EQ(ini.ReadString("Plain", "ImageStyle", "?"), "");
    EXPECT_EQ(ini.ReadString("Plain", "FontName", "?"), "MS Sans Serif");
    EXPECT_EQ(ini.ReadString("Plain", "FontSize", "?"), "10");
    EXPECT_EQ(ini.ReadSection("Available styles"), (Names{"Plain"}));
    // The ini file keeps a value's outer blank by quoting the value whole.
    EXPECT_NE(ReadFile().find("ColorStyle=\"BGCOLOR=\"#FFFFFF\" \"\r\n"), std::string::npos) << ReadFile();
}

TEST_F(DocStylesTest, AvailableStylesAreSortedAfterSaveAndSelectionIsExact) {
    WriteFile("[Available styles]\r\nzeta=\r\nAlpha=\r\nbeta=\r\n[beta]\r\nFontSize=14\r\n");
    TDocStyleList list;
    {
        platform::TIniFile ini(File());
        list.LoadStyles(ini, "beta");
    }
    // The list is already sorted after loading, although the file names zeta first. The selection
    // therefore counts in sorted order: beta is 1.
    EXPECT_EQ(NamesOf(list), (Names{"Alpha", "beta", "zeta"}));
    EXPECT_EQ(list.Selected(), 1);
    EXPECT_EQ(list.At(1).Colors.FontSize, 14);
    // Alpha is listed but has no section of its own, so its values are the defaults.
    EXPECT_EQ(list.At(0).Colors.FontName, "MS Sans Serif");
    {
        platform::TIniFile ini(File());
        list.SaveStyles(ini);
    }
    platform::TIniFile ini(File());
    EXPECT_EQ(ini.ReadSection("Available styles"), (Names{"Alpha", "beta", "zeta"}));
    TDocStyleList other;
    other.LoadStyles(ini, "BETA");  // letter case counts
    // A name that matches no style selects nothing, which is -1 and not the first style.
    EXPECT_EQ(other.Selected(), -1);
}

TEST_F(DocStylesTest, RenameCountsCaseOnlyChangesAndKeepsTheOldSection) {
    TDocStyleList list;
    list.Add("night");
    list.Add("Day");
    // The index is looked up for each call because adding and renaming sort the list again: Day,
    // added second, comes before night. The same name or an empty one is refused with false.
    EXPECT_FALSE(list.Rename(list.IndexOf("night"), "night"));
    EXPECT_FALSE(list.Rename(list.IndexOf("night"), ""));
    EXPECT_TRUE(list.Rename(list.IndexOf("night"), "Night"));
    EXPECT_EQ(NamesOf(list), (Names{"Day", "Night"}));
    EXPECT_EQ(list.Selected(), 1);
    EXPECT_TRUE(list.Rename(0, "Zulu"));
    EXPECT_EQ(NamesOf(list), (Names{"Night", "Zulu"}));
    // Day was at 0 and moves behind Night when it becomes Zulu. The selection follows the renamed
    // style to 1; had it stayed with Night it would be 0.
    EXPECT_EQ(list.Selected(), 1);
}

TEST_F(DocStylesTest, TheLastStyleStaysAndDeleteSelectsTheOneBefore) {
    TDocStyleList list;
    list.Add("A");
    list.Add("B");
    list.Add("C");
    EXPECT_TRUE(list.Delete(2));
    EXPECT_EQ(list.Selected(), 1);
    EXPECT_TRUE(list.Delete(0));
    // No style stands before the first one, so deleting index 0 leaves 0 selected, which is now B.
    EXPECT_EQ(list.Selected(), 0);
    EXPECT_FALSE(list.Delete(0));
    EXPECT_EQ(NamesOf(list), (Names{"B"}));
}

TEST_F(DocStylesTest, ImageStyleNoneOrFourCharactersIsEmpty) {
    EXPECT_EQ(mainapp::exporting::EffectiveImageStyle("None"), "");
    // Length decides here, not the word: "a.gi" has four characters and counts as no image,
    // "a.gif" has five and is kept.
    EXPECT_EQ(mainapp::exporting::EffectiveImageStyle("a.gi"), "");
    EXPECT_EQ(mainapp::exporting::EffectiveImageStyle("a.gif"), "a.gif");
    EXPECT_EQ(mainapp::exporting::EffectiveImageStyle(""), "");
}

TEST_F(DocStylesTest, StyleValuesTakeBackgroundTextAndLinkAndDefaultElsewhere) {
    TExtDocColors colors;
    // ALINK ends in LINK and carries another colour, so Link has to come out green, not blue.
    colors.ColorStyle = "BGCOLOR=\"#102030\" TEXT=\"#FF0000\" LINK=\"#00FF00\" ALINK=\"#0000FF\" ";
    colors.FontName = "Serif";
    colors.FontSize = 14;
    mainapp::exporting::TStyleValues values = mainapp::exporting::StyleValuesOf(colors);
    EXPECT_EQ(values.Background, platform::RGBColor(0x10, 0x20, 0x30));
    EXPECT_EQ(values.Text, platform::RGBColor(255, 0, 0));
    EXPECT_EQ(values.Link, platform::RGBColor(0, 255, 0));
    EXPECT_EQ(values.FontName, "Serif");
    EXPECT_EQ(values.FontSize, 14);
    // A style without BGCOLOR (after one with) is white again; names in any letter case apply.
    colors.ColorStyle = "text=\"#000080\" ";
    values = mainapp::exporting::StyleValuesOf(colors);
    EXPECT_EQ(values.Background, platform::RGBColor(255, 255, 255));
    EXPECT_EQ(values.Text, platform::RGBColor(0, 0, 0x80));
    // Without LINK the link colour falls back to blue, and nothing is left of the green from the
    // call before.
    EXPECT_EQ(values.Link, platform::RGBColor(0, 0, 255));
    // G is not a hexadecimal digit. A malformed colour throws instead of falling back to the
    // default as a missing one does.
    colors.ColorStyle = "BGCOLOR=\"#12345G\" ";
    EXPECT_THROW(mainapp::exporting::StyleValuesOf(colors), platform::EConvertError);
}

TEST_F(DocStylesTest, TheActiveStyleOutOfRangeSelectsTheFirst) {
    // No is kept as text so that an empty value can be written too. With a count of 3 the valid
    // numbers are 0 to 2, so "3" and "-1" both give 0; with a count of 0 there is nothing to
    // select and the result is -1.
    struct TCase {
        const char* No;
        int Count;
        int Expected;
    } cases[] = {{"1", 3, 1}, {"2", 3, 2}, {"3", 3, 0}, {"-1", 3, 0}, {"0", 0, -1}, {"", 2, 0}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.No);
        WriteFile(std::string("[Active styles]\r\nNo=") + c.No + "\r\n");
        platform::TIniFile ini(File());
        EXPECT_EQ(mainapp::exporting::ActiveStyleIndex(ini, c.Count), c.Expected);
    }
}

}  // namespace
