// The ring of record buffers as links see it: after every kind of move, a link's window holds
// the rows around the current one, in the data set's order.

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/db/DataSource.h"
#include "tests/platform/db/TestDataSet.h"
#include "tests/platform/db/TestLinks.h"

using namespace platform;
using namespace dbtest;

namespace {

class DataSetRing : public ::testing::Test {
protected:
    void SetUp() override {
        // Names run against the IDs so that the two orders differ.
        for (int i = 1; i <= 100; ++i) {
            TRow row;
            row.ID = i;
            row.Name = "N" + std::to_string(1000 - i * 7 % 100 * 10 - i % 10);
            ds.AddRow(row);
        }
        source.SetDataSet(&ds);
        wide.SetBufferCount(10);
        narrow.SetBufferCount(3);
        wide.SetDataSource(&source);
        narrow.SetDataSource(&source);
        ds.Open();
    }

    // The link's window equals the rows around the current one in the data set's order, the
    // current one at the link's active position; reading the window leaves the current row.
    void ExpectWindow(TDataLink& link, const char* step) {
        SCOPED_TRACE(step);
        TField* id = ds.FieldByName("ID");
        const std::vector<int> order = ds.IdsInOrder();
        const int current = id->AsInteger();
        const auto pos = std::find(order.begin(), order.end(), current) - order.begin();
        ASSERT_LT(pos, static_cast<long>(order.size()));
        const int active = link.ActiveRecord();
        const std::vector<int> seen = WindowIds(link, id);
        EXPECT_EQ(id->AsInteger(), current);
        EXPECT_EQ(static_cast<int>(seen.size()), std::min<int>(link.BufferCount(), static_cast<int>(order.size())));
        ASSERT_GE(pos - active, 0);
        const std::vector<int> expected(order.begin() + (pos - active),
                                        order.begin() + std::min<long>(pos - active + static_cast<long>(seen.size()),
                                                                       static_cast<long>(order.size())));
        EXPECT_EQ(seen, expected);
    }

    void ExpectBoth(const char* step) {
        ExpectWindow(wide, step);
        ExpectWindow(narrow, step);
    }

    TTestDataSet ds;
    TDataSource source{nullptr};
    TRecordingLink wide, narrow;
};

TEST_F(DataSetRing, WindowsFollowEveryKindOfMove) {
    EXPECT_EQ(ds.BufferCount(), 10);
    ExpectBoth("open");
    ds.First();
    ExpectBoth("first");
    ds.MoveBy(15);
    EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 16);
    ExpectBoth("forward 15");
    ds.MoveBy(-15);
    EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 1);
    EXPECT_FALSE(ds.Bof());
    ExpectBoth("back 15");
    ds.MoveBy(40);
    ds.Insert();
    ds.FieldByName("Name")->SetAsString("Inserted");
    ds.Post();
    EXPECT_EQ(ds.RecordCount(), 101);
    ExpectBoth("insert in the middle");
    ds.Last();
    EXPECT_TRUE(ds.Eof());
    ExpectBoth("last");
    ds.Delete();
    EXPECT_EQ(ds.RecordCount(), 100);
    ExpectBoth("delete at the end");
    ds.MoveBy(-30);
    ds.SetOrder(orderByName);
    ExpectBoth("order switch");
    ds.MoveBy(25);
    ExpectBoth("forward in name order");
    ds.MoveBy(-7);
    ExpectBoth("back in name order");
}

TEST_F(DataSetRing, ScrollDistanceIsHowFarTheWindowMoved) {
    ds.First();
    narrow.Distances.clear();
    wide.Distances.clear();
    ds.Next();  // inside both windows
    ds.Next();
    ds.Next();  // narrow's window must move one row
    EXPECT_EQ(narrow.Distances, (std::vector<int>{0, 0, 1}));
    EXPECT_EQ(wide.Distances, (std::vector<int>{0, 0, 0}));
    ds.MoveBy(20);
    EXPECT_EQ(wide.Distances.back(), 14);
    EXPECT_EQ(narrow.Distances.back(), 20);
    ds.MoveBy(-2);  // inside the wide window, the narrow one moves back
    EXPECT_EQ(wide.Distances.back(), 0);
    EXPECT_EQ(narrow.Distances.back(), 0);
    ds.MoveBy(-2);
    EXPECT_EQ(narrow.Distances.back(), -2);
}

TEST_F(DataSetRing, RingSizeFollowsTheLargestLinkAndZeroCountsAsOne) {
    wide.SetBufferCount(30);
    EXPECT_EQ(ds.BufferCount(), 30);
    ExpectBoth("grown");
    ds.MoveBy(50);
    wide.SetBufferCount(0);
    EXPECT_EQ(wide.BufferCount(), 1);
    EXPECT_EQ(ds.BufferCount(), 3);
    ExpectBoth("shrunk");
    wide.SetDataSource(nullptr);
    narrow.SetDataSource(nullptr);
    EXPECT_EQ(ds.BufferCount(), 1);
    ds.Next();
    EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 52);
}

TEST_F(DataSetRing, AFewRowsFillPartOfTheWindow) {
    TTestDataSet small;
    for (int i = 0; i < 4; ++i) small.AddRow(TRow{});
    TDataSource s(nullptr);
    s.SetDataSet(&small);
    TRecordingLink link;
    link.SetBufferCount(10);
    link.SetDataSource(&s);
    small.Open();
    EXPECT_EQ(link.RecordCount(), 4);
    small.Last();
    EXPECT_EQ(link.ActiveRecord(), 3);
    EXPECT_EQ(WindowIds(link, small.FieldByName("ID")), (std::vector<int>{1, 2, 3, 4}));
    small.Close();
    EXPECT_EQ(link.RecordCount(), 0);
    EXPECT_FALSE(link.Active());
}

}  // namespace

namespace {

TEST_F(DataSetRing, GrowingWhileInsertingKeepsTheNewRecordAndFillsAfterThePost) {
    ds.MoveBy(9);  // the last buffer of the wide window
    ds.Insert();
    ds.FieldByName("Name")->SetAsString("New");
    wide.SetBufferCount(20);
    EXPECT_EQ(ds.State(), dsInsert);
    EXPECT_EQ(ds.FieldByName("Name")->AsString(), "New");
    // Whatever the window shows behind the new record follows on from the row it was inserted
    // before: no row is skipped.
    const std::vector<int> ids = WindowIds(wide, ds.FieldByName("ID"));
    const auto fresh = std::find(ids.begin(), ids.end(), 0);
    ASSERT_NE(fresh, ids.end());
    if (fresh + 1 != ids.end()) {
        EXPECT_EQ(*(fresh + 1), 10);
    }
    ds.Post();
    ExpectBoth("after the post");
    EXPECT_EQ(wide.RecordCount(), 20);
}

}  // namespace
