// The user's label categories: the category list, the three category menus and the writes of the
// label configuration dialog, on a datagen-made user's Category.DAT.
#include <gtest/gtest.h>

#include "journal/CategoryModule.h"
#include "tests/journal/support/LabelFixture.h"
#include "tests/journal/support/MenuTree.h"

namespace {

using journal::TCategoryModule;
using journal_test::TMenuNode;
using TLines = std::vector<std::string>;

// Runs the category module against a real table and three fake menus. SetUp fills each menu with
// its fixed items, registers it by name in the shared services, where the module finds it, and
// then opens the table. A test loads the categories into a list, hands that list to the menu
// builder and compares the dumped menus, or writes through the module and loads again to see the
// stored result.
class CategoryModuleTest : public journal_test::LabelUserTest {
protected:
    void SetUp() override {
        LabelUserTest::SetUp();
        // The fixed items of the main window's form.
        label_.Fixed("PersonalTheme1", "&Personal Theme...");
        label_.Fixed("UsedAnchor1", "&Used Anchor...");
        label_.Fixed("MissedAnchor1", "&Missed Anchor...");
        label_.FixedSeparator("LabelsN1");
        values_.Fixed("PersonalTheme2", "Personal &Theme...");
        values_.Fixed("LucidityAnchor1", "Lucidity &Anchor...");
        values_.FixedSeparator("LabelValuesN1");
        popup_.Fixed("PersonalTheme3", "&Personal Theme...");
        popup_.Fixed("UsedAnchor2", "&Used Anchor...");
        popup_.Fixed("MissedAnchor2", "&Missed Anchor...");
        popup_.FixedSeparator("DreamListPopupN1");
        popup_.FixedSeparator("DreamListPopupN2");
        popup_.Fixed("Properties1", "&Properties...");
        for (TMenuNode* menu : {&label_, &values_, &popup_}) journal::Services().Menus[menu->Name()] = menu;
        module_.OpenTables(user_.Labels);
    }
    // A category's ID travels in the list's object slot beside its name, so an entry reads
    // "Mood=2". Comparing the joined text checks names, IDs and order at once.
    static std::string Listed(const platform::TStrings& list) {
        std::string text;
        for (int i = 0; i < list.Count(); ++i)
            text += (i ? "," : "") + list.Strings(i) + "=" + std::to_string(platform::IdFromObject(list.Objects(i)));
        return text;
    }

    TCategoryModule module_;
    // These names are the keys SetUp registers the menus under, so they must match the names the
    // module looks up.
    TMenuNode label_{"Label1"}, values_{"LabelValues1"}, popup_{"AdvancedDreamListPopup"};
};

TEST_F(CategoryModuleTest, ThreeCategoriesBuiltTwiceGiveOneSetOfItems) {
    module_.LoadCategories(holder_);
    EXPECT_EQ(Listed(holder_), "Dream signs=1,Mood=2,Setting=3");
    module_.BuildCategoryMenus(holder_);
    // The second build must first take out the items of the first, or each category would appear
    // twice.
    module_.BuildCategoryMenus(holder_);
    EXPECT_EQ(label_.Dump(), (TLines{"PersonalTheme1", "UsedAnchor1", "MissedAnchor1", "LabelsN1",
                                     "Dream signs...=1 CustomLabel", "Mood...=2 CustomLabel", "Setting...=3 CustomLabel"}));
    EXPECT_EQ(values_.Dump(), (TLines{"PersonalTheme2", "LucidityAnchor1", "LabelValuesN1", "Dream signs...=1 LabelValues",
                                      "Mood...=2 LabelValues", "Setting...=3 LabelValues"}));
    // In the popup the categories belong between its two separators, not at the end: the second
    // separator and Properties1 have to stay behind them.
    EXPECT_EQ(popup_.Dump(), (TLines{"PersonalTheme3", "UsedAnchor2", "MissedAnchor2", "DreamListPopupN1",
                                     "Dream signs...=1 CustomLabel", "Mood...=2 CustomLabel", "Setting...=3 CustomLabel",
                                     "DreamListPopupN2", "Properties1"}));
}

TEST_F(CategoryModuleTest, NoCategoriesHideTheSeparatorsAndKeepTheFixedItems) {
    module_.LoadCategories(holder_);
    // Building with three categories first makes the later empty build remove real items, not just
    // find none.
    module_.BuildCategoryMenus(holder_);
    holder_.Clear();
    module_.BuildCategoryMenus(holder_);
    module_.BuildCategoryMenus(holder_);
    EXPECT_EQ(label_.Dump(), (TLines{"PersonalTheme1", "UsedAnchor1", "MissedAnchor1", "[LabelsN1]"}));
    EXPECT_EQ(values_.Dump(), (TLines{"PersonalTheme2", "LucidityAnchor1", "[LabelValuesN1]"}));
    // Brackets in a dump mark a hidden item. Only the separator in front of the categories is
    // hidden; DreamListPopupN2 still divides the fixed items from Properties1.
    EXPECT_EQ(popup_.Dump(), (TLines{"PersonalTheme3", "UsedAnchor2", "MissedAnchor2", "[DreamListPopupN1]",
                                     "DreamListPopupN2", "Properties1"}));
}

TEST_F(CategoryModuleTest, AddUpdateDeleteAndExists) {
    // The module chooses the ID itself: the new row gets 4, after the existing 1 to 3.
    module_.AddCategory("People", 3);
    module_.LoadCategories(holder_);
    EXPECT_EQ(Listed(holder_), "Dream signs=1,Mood=2,Setting=3,People=4");
    // The positions the dialog writes become the list's order.
    module_.UpdateCategory(4, "People", 0);
    module_.UpdateCategory(1, "Signs", 1);
    // ID 99 matches no row. Neither this update nor the later delete may throw, add a row or touch
    // another one.
    module_.UpdateCategory(99, "Nobody", 0);
    module_.DeleteCategory(3);
    module_.DeleteCategory(99);
    EXPECT_TRUE(module_.CategoryExists(2));
    EXPECT_FALSE(module_.CategoryExists(3));
    // The calls above find rows by ID and the list is read by position, so a call that switches
    // the index has to put it back.
    EXPECT_EQ(module_.CatTable().IndexName(), "");
    module_.LoadCategories(holder_);
    EXPECT_EQ(Listed(holder_), "People=4,Signs=1,Mood=2");
}

TEST_F(CategoryModuleTest, AMissingTableFailsOpen) {
    // Uses a module of its own because SetUp has already opened the fixture's.
    TCategoryModule module;
    EXPECT_THROW(module.OpenTables(folder_.path + "nowhere/"), std::exception);
}

}  // namespace
