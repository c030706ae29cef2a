// The values of one label category as the label values dialog changes them, on a datagen-made
// user's Labels.DAT: the range, the trimmed names, and a change the table refuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/EngineError.h"
#include "journal/LabelValues.h"
#include "tests/journal/support/LabelFixture.h"

namespace {

using journal::TLabelValues;
using journal_test::LabelUserTest;
using TNames = std::vector<std::string>;

class LabelValuesTest : public LabelUserTest {
protected:
    void SetUp() override {
        LabelUserTest::SetUp();
        AddLabel(7, "Flying");
        AddLabel(7, "Falling");
        AddLabel(8, "Other group");
    }
    // The names of a category as the file holds them, in key order.
    TNames Names(std::int32_t category) {
        auto table = OpenTable(user_.Labels, "Labels.DAT");
        TNames names;
        for (table->First(); !table->Eof(); table->Next())
            if (table->FieldByName("LabelID")->AsInteger() == category)
                names.push_back(table->FieldByName("Name")->AsString());
        return names;
    }
    TLabelValues values_;
};

TEST_F(LabelValuesTest, ARangeAddsRenamesAndDeletesOnlyItsOwnValues) {
    values_.Open(user_.Labels, 7, 7);
    EXPECT_EQ(values_.CurrentName(), "Flying");  // the last row by name
    EXPECT_NE(values_.CurrentID(), 0);
    EXPECT_FALSE(values_.AddValue("   "));
    EXPECT_TRUE(values_.AddValue("  Gliding  "));
    EXPECT_EQ(values_.CurrentName(), "Gliding");
    EXPECT_EQ(Names(7), (TNames{"Falling", "Flying", "Gliding"}));
    EXPECT_FALSE(values_.RenameValue(" "));
    EXPECT_TRUE(values_.RenameValue(" Soaring "));
    EXPECT_EQ(Names(7), (TNames{"Falling", "Flying", "Soaring"}));
    values_.DeleteValue();
    EXPECT_EQ(Names(7), (TNames{"Falling", "Flying"}));
    EXPECT_EQ(Names(8), TNames{"Other group"});
}

TEST_F(LabelValuesTest, WithoutARowNothingIsCurrentAndNothingChanges) {
    EXPECT_TRUE(values_.IsEmpty());  // before the open
    EXPECT_EQ(values_.CurrentID(), 0);
    values_.Open(user_.Labels, 500, 599);
    EXPECT_TRUE(values_.IsEmpty());
    EXPECT_EQ(values_.CurrentID(), 0);
    EXPECT_EQ(values_.CurrentName(), "");
    EXPECT_FALSE(values_.RenameValue("Anything"));
    values_.DeleteValue();
    EXPECT_EQ(Names(7), (TNames{"Falling", "Flying"}));
}

// A name the category holds already (the key ignores case) is refused with the engine's error;
// the change is cancelled, so the list stays as stored and the next change is made.
TEST_F(LabelValuesTest, ANameTheCategoryHoldsIsRefusedAndTheNextChangeWorks) {
    values_.Open(user_.Labels, 7, 7);
    struct TCase {
        const char* name;
        bool rename;  // of the current row, else a new value
        const char* text;
    };
    const TCase cases[] = {
        {"a rename to another value's name", true, "FALLING"},
        {"a new value spelled as one stored", false, "Falling"},
        {"a new value in other capitals", false, " flying "},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(values_.CurrentName(), "Flying");
        try {
            c.rename ? values_.RenameValue(c.text) : values_.AddValue(c.text);
            ADD_FAILURE() << "stored";
        } catch (const engine::EStrataEngineError& e) {
            EXPECT_EQ(e.Code(), engine::kErrDuplicateKey);
        }
        EXPECT_EQ(values_.Table().State(), platform::dsBrowse);
        EXPECT_EQ(Names(7), (TNames{"Falling", "Flying"}));
    }
    EXPECT_TRUE(values_.AddValue("Gliding"));
    EXPECT_EQ(Names(7), (TNames{"Falling", "Flying", "Gliding"}));
}

}  // namespace
