// Record sets on real tables: records inserted and deleted through the data file, keys built by
// its key builder, the filter set reached through the table's own index file connector.

#include <gtest/gtest.h>

#include "engine/filter/FilterEval.h"
#include "engine/recordset/Filter.h"
#include "engine/recordset/FilterSet.h"
#include "tests/engine/support/RecordChangesTestSupport.h"

using namespace records_test;

namespace {

// The reference form of dynamic_cast throws std::bad_cast for another connector type, so a table
// of the wrong kind fails the test at once.
engine::TFilterSet& SetsOf(engine::TDataFile& file) {
    return dynamic_cast<engine::TIndexFileConnector&>(*file.IndexFile()).Filters();
}

// Takes type and physical size from the stored field definition, so that the node agrees with the
// bytes the table holds for the field.
engine::TCompiledTree FieldNode(engine::TDataFile& file, std::uint16_t fieldNo) {
    auto node = std::make_unique<engine::TCompiledNode>();
    node->NodeClass = engine::ncField;
    node->Operator = engine::opField;
    const engine::TFieldDef& def = file.FieldDef(engine::kStoredFieldDefs, fieldNo);
    node->Value.FieldNo = fieldNo;
    node->Value.DataType = def.FieldType();
    node->Value.Size = def.PhysicalSize();
    return node;
}

// Builds "field op constant" with the field on the left. The value is copied byte for byte and
// labelled with the field's type, so it must come in the field's stored form and size: an int32
// with size 4 for Amount, an int16 with size 2 for Rank.
engine::TCompiledTree Relation(engine::TDataFile& file, std::uint16_t fieldNo, std::uint32_t op, const void* value,
                               std::uint16_t size) {
    auto constant = std::make_unique<engine::TCompiledNode>();
    constant->NodeClass = engine::ncConstant;
    constant->Operator = engine::opConstant;
    constant->Value.DataType = file.FieldDef(engine::kStoredFieldDefs, fieldNo).FieldType();
    constant->Value.Size = size;
    std::memcpy(constant->Value.Bytes, value, size);
    auto node = std::make_unique<engine::TCompiledNode>();
    node->NodeClass = engine::ncBinary;
    node->Operator = op;
    node->Left = FieldNode(file, fieldNo);
    node->Right = std::move(constant);
    return node;
}

std::vector<std::uint32_t> Visible(engine::TDataFile& file) {
    std::vector<std::uint32_t> out;
    const engine::TFilterSet& sets = SetsOf(file);
    // NextSetRecord moves r on by itself, so the loop has no step; r starts at 0, one below the
    // first record number.
    for (std::uint32_t r = 0; engine::NextSetRecord(sets.VisibleSet(), r, sets.SetSlots());) out.push_back(r);
    return out;
}

std::vector<std::uint32_t> Walk(engine::TDataFile& file) {
    std::vector<std::uint32_t> out;
    engine::TIndexFile& index = IndexOf(file);
    index.First();
    // The guard ends the loop after 1000 steps, so a cursor that never reports its end gives a
    // wrong list and not a hang.
    for (std::size_t guard = 0; !index.AtEOF() && index.GetRecordNumber() != 0 && guard < 1000; ++guard) {
        out.push_back(index.GetRecordNumber());
        index.MoveBy(1);
    }
    return out;
}

class FilterSetTableTest : public RecordTableTest {
protected:
    // Records "r1".."rN": Amount i mod 10 (null every seventh), Rank i mod 5.
    std::vector<std::uint32_t> Fill(engine::TDataFile& file, int n) {
        std::vector<std::uint32_t> slots;
        for (int i = 1; i <= n; ++i) {
            std::optional<std::int32_t> amount;
            // For example, i = 16 gives Amount 6 and Rank 1, while i = 14 gives a null Amount and
            // Rank 4.
            if (i % 7 != 0) amount = i % 10;
            slots.push_back(Insert(file, {"r" + std::to_string(i), amount, "", static_cast<std::int16_t>(i % 5)}));
        }
        return slots;
    }
    void Delete(engine::TDataFile& file, std::uint32_t recordNo) {
        // DeleteRecord takes no record number and works on the current record, so the record has
        // to be made current first.
        MakeCurrent(file, recordNo);
        file.DeleteRecord();
    }
    // The live records for which pred holds on their stored image.
    std::vector<std::uint32_t> Where(engine::TDataFile& file,
                                     const std::function<bool(const std::vector<std::uint8_t>&)>& pred) {
        std::vector<std::uint32_t> out;
        for (std::uint32_t r = 1; r <= file.GetSlotCount(); ++r) {
            const auto record = Fetch(file, r);
            // A first byte of 0 marks a live record. The slots are scanned upwards, so the result
            // is ascending and can be compared directly with that of Visible.
            if (record[0] == 0 && pred(record)) out.push_back(r);
        }
        return out;
    }
    static std::optional<std::int32_t> Amount(engine::TDataFile& file, const std::vector<std::uint8_t>& record) {
        std::int32_t v = 0;
        // GetField returns true for a null field; nullopt keeps such a record apart from one that
        // holds 0.
        if (file.GetField(engine::kStoredFieldDefs, kAmount, record.data(), &v)) return std::nullopt;
        return v;
    }
};

TEST_F(FilterSetTableTest, TableWithoutPrimaryIndexShowsItsLiveRecordsInPhysicalOrder) {
    Create(JournalDefinition(false));
    engine::TDataFile& file = Open();
    const auto slots = Fill(file, 25);
    // The first slot, one in the middle and the last slot go, so gaps at both ends are covered; 22
    // of 25 records remain.
    for (std::uint32_t r : {1u, 9u, 25u}) Delete(file, r);
    engine::TIndexFile& index = IndexOf(file);
    index.SetCurrentIndex(0);
    ASSERT_TRUE(index.PhysicalOrder());
    // Rebuilds the sets after the deletions. No filter has been added, so the live records alone
    // decide what is visible.
    SetsOf(file).ReapplyFilters();
    const auto live = Where(file, [](const auto&) { return true; });
    EXPECT_EQ(live.size(), 22u);
    EXPECT_TRUE(SetsOf(file).SetMode());
    EXPECT_EQ(Visible(file), live);
    EXPECT_EQ(Walk(file), live);
    EXPECT_EQ(index.GetRecordCount(), live.size());
}

TEST_F(FilterSetTableTest, ConditionsThroughTheTablesIndexesEqualTheRecords) {
    Create();
    engine::TDataFile& file = Open();
    Fill(file, 60);
    for (std::uint32_t r : {2u, 16u, 33u, 34u}) Delete(file, r);
    engine::TFilterSet& sets = SetsOf(file);
    const std::int32_t five = 5;
    const std::int16_t three = 3;
    struct TCase {
        const char* Name;
        engine::TCompiledTree Tree;
        std::function<bool(const std::vector<std::uint8_t>&)> Expected;
        bool Indexed;
    };
    std::vector<TCase> cases;
    cases.push_back({"Amount > 5 through ByAmount", Relation(file, kAmount, engine::opGreater, &five, 4),
                     [&](const auto& r) { return Amount(file, r) && *Amount(file, r) > 5; }, true});
    cases.push_back({"Amount <> 5 keeps the nulls", Relation(file, kAmount, engine::opNotEqual, &five, 4),
                     [&](const auto& r) { return !Amount(file, r) || *Amount(file, r) != 5; }, true});
    // ByRankDown sorts its first field descending on its own: its keys are inverted, so the
    // condition is evaluated.
    cases.push_back({"Rank < 3 by evaluation", Relation(file, kRank, engine::opLess, &three, 2),
                     [&](const auto& r) {
                         std::int16_t v = 0;
                         file.GetField(engine::kStoredFieldDefs, kRank, r.data(), &v);
                         return v < 3;
                     },
                     false});
    for (TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // release() gives the tree away for good, so each case can run only once.
        const engine::TFilterHandle h = sets.AddFilter(nullptr, {}, c.Tree.release(), true, {});
        sets.ActivateFilter(h);
        // Read before the build, because only the difference tells whether this case evaluated any
        // records.
        const std::uint64_t evaluated = sets.EvaluatedRecords();
        sets.BuildFilterSet(h);
        sets.CombineFilterSets();
        EXPECT_EQ(sets.EvaluatedRecords() == evaluated, c.Indexed);
        const auto expected = Where(file, c.Expected);
        EXPECT_EQ(Visible(file), expected);
        auto walked = Walk(file);
        // The cursor follows the current index, while expected is ascending by record number.
        std::sort(walked.begin(), walked.end());
        EXPECT_EQ(walked, expected);
        // A filter left in place would be combined with the next case's filter and narrow its
        // result.
        sets.RemoveFilter(h);
    }
    ExpectSound();
}

TEST_F(FilterSetTableTest, ADamagedBufferAddsNoFilterAndAnUnknownHandleChangesNothing) {
    Create();
    engine::TDataFile& file = Open();
    Fill(file, 5);
    const std::uint8_t shortBuffer[1] = {0};
    engine::TFilterSource source;
    source.Buffer = shortBuffer;
    source.BufferSize = sizeof shortBuffer;
    EXPECT_EQ(datafile_test::EngineErrorOf([&] { file.AddFilter(source); }), engine::kErrInvalidFilter);
    EXPECT_EQ(SetsOf(file).GetFilterCount(), 0);
    engine::TFilterSource callback;
    callback.Routine = [](void*, const std::uint8_t*, std::uint32_t r) { return r != 2; };
    // Callback handles are negative. Below, handle - 5 has the right sign but was never given out,
    // and -handle is positive, as only expression filter handles are.
    const std::int32_t handle = file.AddFilter(callback);
    EXPECT_EQ(file.ActivateFilter(handle), 0);
    EXPECT_EQ(file.ActivateFilter(handle - 5), engine::kErrInvalidFilterHandle);
    EXPECT_EQ(file.RemoveFilter(-handle), engine::kErrInvalidFilterHandle);
    EXPECT_TRUE(SetsOf(file).GetCallbackFilter(0).Active());
    EXPECT_EQ(file.GetRecordCount(), 5u);  // the count is the index's; the walk asks the routine
    EXPECT_EQ(Walk(file).size(), 4u);
}

}  // namespace
