// Reads of a shared table that its caches answer whole run without the index read lock, as long
// as the change counters show no change since the caches were brought up to date; an operation
// that finds the caches lacking a record, an index page or a memo block starts again under the
// lock from where it started (the cursor and the current record put back). With a record cache
// far smaller than the table most operations find something lacking, part-way through: walks
// both ways over two indexes, ranges, key searches and memos must still meet every record once,
// in order, with its own values. (Another process's changes between two such reads are in
// StrataTableProcesses_test.cpp.)

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/datafile/DataFile.h"
#include "platform/db/Field.h"
#include "tests/engine/support/StrataTableTestSupport.h"

namespace {

using namespace datasettest;
namespace FT = engine::FieldType;
namespace ST = engine::FieldSubType;
using platform::Variant;

constexpr int kRecords = 3000;

// Names repeat (ties sort by insertion under the name index); every tenth record has a memo of
// two blocks.
std::string NameOf(int id) { return "Name" + std::to_string((id * 37) % 500); }
std::string NoteOf(int id) { return id % 10 == 0 ? std::string(600, static_cast<char>('a' + id % 26)) : std::string(); }

class StrataTableCachedReadsTest : public StrataTableTest {
protected:
    void SetUp() override {
        StrataTableTest::SetUp();
        CreateTable("many", {{"ID", FT::Integer}, {"Name", FT::String, 20}, {"Note", FT::Blob, 0, ST::Memo}}, {1},
                    {{"ByName", {2}}});
        auto table = OpenTable("many");
        for (int id = 1; id <= kRecords; ++id) {
            table->Append();
            table->FieldByName("ID")->SetAsInteger(id);
            table->FieldByName("Name")->SetAsString(NameOf(id));
            if (!NoteOf(id).empty()) table->FieldByName("Note")->SetAsString(NoteOf(id));
            table->Post();
        }
        table->Close();
        table_ = OpenTable("many");
        ASSERT_TRUE(table_->Handle()->TakesLocks());  // shared: reads take the lock unless cached
        table_->Handle()->SetCacheCapacityLimit(5);
    }

    int Id() const { return table_->FieldByName("ID")->AsInteger(); }
    // The IDs from First to the end, and from Last to the start.
    std::vector<int> Forward() {
        std::vector<int> ids;
        for (table_->First(); !table_->Eof(); table_->Next()) {
            EXPECT_EQ(table_->FieldByName("Name")->AsString(), NameOf(Id()));
            ids.push_back(Id());
        }
        return ids;
    }
    std::vector<int> Backward() {
        std::vector<int> ids;
        for (table_->Last(); !table_->Bof(); table_->Prior()) ids.push_back(Id());
        std::reverse(ids.begin(), ids.end());
        return ids;
    }

    std::unique_ptr<engine::TStrataTable> table_;
};

TEST_F(StrataTableCachedReadsTest, WalksBothWaysOverBothIndexesMeetEveryRecordOnceInOrder) {
    std::vector<int> byId(kRecords);
    for (int id = 1; id <= kRecords; ++id) byId[static_cast<std::size_t>(id - 1)] = id;
    std::vector<int> byName = byId;
    std::stable_sort(byName.begin(), byName.end(), [](int a, int b) { return NameOf(a) < NameOf(b); });
    // Twice each: the second walk finds more cached (index pages above all).
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE("pass " + std::to_string(pass));
        table_->SetIndexName("");
        EXPECT_EQ(Forward(), byId);
        EXPECT_EQ(Backward(), byId);
        table_->SetIndexName("ByName");
        EXPECT_EQ(Forward(), byName);
        EXPECT_EQ(Backward(), byName);
    }
}

TEST_F(StrataTableCachedReadsTest, RangesHoldExactlyTheirRecordsInOrder) {
    table_->SetIndexName("ByName");
    // "Name10" to "Name11": the names 10, 100 to 109 and 11 (in text order), ties by insertion.
    const std::vector<std::pair<std::string, std::string>> ranges = {
        {"Name10", "Name11"}, {"Name499", "Name499"}, {"Name0", "Name0"}, {"Name5", "Name6"}, {"Name99", "Name999"}};
    for (int pass = 0; pass < 2; ++pass) {
        for (const auto& [from, to] : ranges) {
            SCOPED_TRACE(from + ".." + to + ", pass " + std::to_string(pass));
            std::vector<int> expected;
            for (int id = 1; id <= kRecords; ++id)
                if (NameOf(id) >= from && NameOf(id) <= to) expected.push_back(id);
            std::stable_sort(expected.begin(), expected.end(), [](int a, int b) { return NameOf(a) < NameOf(b); });
            table_->SetRange({Variant(from)}, {Variant(to)});
            EXPECT_EQ(Forward(), expected);
            EXPECT_EQ(Backward(), expected);
            table_->CancelRange();
        }
    }
}

TEST_F(StrataTableCachedReadsTest, KeySearchesInRandomOrderFindTheirRecordsAndMemos) {
    std::vector<int> keys;
    for (int id = -1; id <= kRecords + 2; ++id) keys.push_back(id);
    for (int pass = 0; pass < 2; ++pass) {
        std::shuffle(keys.begin(), keys.end(), std::mt19937(static_cast<unsigned>(20261215 + pass)));
        for (int id : keys) {
            const bool exists = id >= 1 && id <= kRecords;
            ASSERT_EQ(table_->FindKey({Variant(id)}), exists) << "ID " << id;
            if (!exists) continue;
            ASSERT_EQ(Id(), id);
            ASSERT_EQ(table_->FieldByName("Name")->AsString(), NameOf(id)) << "ID " << id;
            ASSERT_EQ(table_->FieldByName("Note")->AsString(), NoteOf(id)) << "ID " << id;
            // A refresh and a step each way from a found record.
            table_->Refresh();
            ASSERT_EQ(Id(), id);
            table_->Next();
            ASSERT_EQ(table_->Eof() ? kRecords + 1 : Id(), id + 1);
            if (!table_->Eof()) table_->Prior();
            table_->Prior();
            ASSERT_EQ(table_->Bof() ? 0 : Id(), id == 1 ? 0 : id - 1) << "ID " << id;
        }
    }
}

// A read tried from the caches alone keeps the record it started on for its undo: whether it
// ends found or starts again under the lock, the current record is held once and the one before
// it no longer.
TEST_F(StrataTableCachedReadsTest, OnlyTheCurrentRecordStaysPinnedAfterEachRead) {
    engine::TDataFile& file = *table_->Handle();
    std::uint32_t before = 0;
    auto check = [&](const std::string& what) {
        const engine::TRecord* current = file.CurrentRecord();
        ASSERT_NE(current, nullptr) << what;
        EXPECT_EQ(current->PinCount(), 1) << what;
        const engine::TRecord* previous = before != 0 ? file.Cache().Find(before) : nullptr;
        if (previous != nullptr && previous != current) {
            EXPECT_EQ(previous->PinCount(), 0) << what;
        }
        before = current->RecordNo();
    };
    std::vector<int> keys;
    for (int id = 1; id <= kRecords; id += 7) keys.push_back(id);
    std::shuffle(keys.begin(), keys.end(), std::mt19937(20261217u));
    // Walks (mostly answered from the caches) with a jump to a key now and then (mostly not).
    for (int pass = 0; pass < 2; ++pass) {
        for (table_->First(); !table_->Eof(); table_->Next()) check("row " + std::to_string(Id()));
        for (int id : keys) {
            ASSERT_TRUE(table_->FindKey({Variant(id)}));
            check("key " + std::to_string(id));
            for (int step = 0; step < 3 && !table_->Eof(); ++step) {
                table_->Next();
                if (!table_->Eof()) check("after key " + std::to_string(id));
            }
        }
    }
}

}  // namespace
