// Filters and record sets over a real index file: the handle registry, set mode and navigation
// over the visible set, live and range sets (direct and by complement), callback filters, and
// expression filters answered by indexes or by evaluation.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/base/EngineError.h"
#include "engine/files/DataFileFormat.h"
#include "engine/recordset/Filter.h"
#include "tests/engine/support/EngineTestSupport.h"
#include "tests/engine/support/MemoryTable.h"
#include "tests/platform/core/ScratchFolder.h"

using namespace engine;
using enginetest::ErrorCode;
using enginetest::TMemoryTable;
namespace tree = enginetest::tree;

namespace {

// Field numbers count from 1 in the order of DefaultFields, so a field inserted there shifts these
// constants too.
constexpr std::uint16_t kId = 1, kCount = 2, kName = 3, kFlag = 4;

std::vector<TMemoryTable::TField> DefaultFields() {
    return {{FieldType::Integer, 4}, {FieldType::Integer, 4}, {FieldType::String, 11}, {FieldType::Boolean, 2}};
}

TMemoryTable::TIndex Primary(bool descending = false) { return {"", {kId}, true, false, descending}; }
// An entry without key fields takes the place of the primary index, so index 0 still exists and a
// following ByCount is index 1.
TMemoryTable::TIndex NoPrimary() { return {"", {}, true, false, false}; }
TMemoryTable::TIndex ByCount() { return {"ByCount", {kCount}, false, false, false}; }
TMemoryTable::TIndex ByName(bool caseInsensitive) {
    return {caseInsensitive ? "ByNameCI" : "ByName", {kName}, false, caseInsensitive, false};
}

class FilterSetTest : public enginetest::EngineTest {
protected:
    // Each table uses the same file name in the scratch folder, so a test must let go of one table
    // before it makes the next; the loops below do this by keeping the pointer local to one pass.
    std::unique_ptr<TMemoryTable> Make(std::vector<TMemoryTable::TIndex> indexes,
                                       std::vector<TMemoryTable::TField> fields = DefaultFields()) {
        return std::make_unique<TMemoryTable>(folder_ / "T.DAT", std::move(fields), std::move(indexes));
    }
    // Records 1..n: Id i, Count i mod 10 (null every seventh), Name from names, Flag i mod 2.
    static void Fill(TMemoryTable& t, std::uint32_t n, const std::vector<std::string>& names = {"x", "y", "Ab", "abc", "b"}) {
        for (std::uint32_t i = 1; i <= n; ++i) {
            // With the default names, record 7 gets a null Count, Name "Ab" and Flag 1, and record
            // 16 gets Count 6, Name "y" and Flag 0. Since names are picked by i mod 5, record 1
            // starts with the second name.
            TMemoryTable::TValue count = i % 7 == 0 ? TMemoryTable::TValue() : std::to_string(i % 10);
            t.Insert({std::to_string(i), count, names[i % names.size()], std::to_string(i % 2)});
        }
    }
    static std::vector<std::uint32_t> Members(const TRecordSet& set, std::uint32_t slots) {
        std::vector<std::uint32_t> out;
        // NextSetRecord advances r and returns false when no member is left up to slots, so the
        // members come out in ascending record order whatever index is current.
        for (std::uint32_t r = 0; NextSetRecord(set, r, slots);) out.push_back(r);
        return out;
    }
    static std::vector<std::uint32_t> Visible(TMemoryTable& t) { return Members(t.Sets().VisibleSet(), t.Slots()); }
    // The records the cursor reaches from First to the end.
    static std::vector<std::uint32_t> Walk(TMemoryTable& t) {
        std::vector<std::uint32_t> out;
        TIndexFile& index = t.Index();
        index.First();
        // The limit on steps turns a cursor that never reaches its end into a failed comparison;
        // record number 0 means the cursor stands on no record, as in an empty result.
        for (int guard = 0; !index.AtEOF() && guard < 100000; ++guard) {
            const std::uint32_t r = index.GetRecordNumber();
            if (r == 0) break;
            out.push_back(r);
            index.MoveBy(1);
        }
        return out;
    }
    // The live records for which pred holds, in record order.
    static std::vector<std::uint32_t> Where(TMemoryTable& t, const std::function<bool(std::uint32_t)>& pred) {
        std::vector<std::uint32_t> out;
        for (std::uint32_t r = 1; r <= t.Slots(); ++r)
            if (t.Live(r) && pred(r)) out.push_back(r);
        return out;
    }
    // Copies the stored bytes without looking at the null state, so callers that must tell null
    // from 0 ask IsNull first.
    static std::int32_t CountOf(TMemoryTable& t, std::uint32_t r) {
        std::int32_t v;
        std::memcpy(&v, t.Value(r, kCount), 4);
        return v;
    }
    static std::string NameOf(TMemoryTable& t, std::uint32_t r) {
        return reinterpret_cast<const char*>(t.Value(r, kName));
    }
    // Adds, activates and builds an expression filter over tree.
    static TFilterHandle Apply(TMemoryTable& t, TCompiledTree tree) {
        // The order matters: the filter must be registered to have a handle, active to count,
        // built to have a set of its own, and combined before VisibleSet shows its effect. The
        // filter stays registered, so a second Apply on the same table narrows the result unless
        // the first filter is removed.
        TFilterSet& sets = t.Sets();
        const TFilterHandle h = sets.AddFilter(nullptr, {}, tree.release(), true, {});
        sets.ActivateFilter(h);
        sets.BuildFilterSet(h);
        sets.CombineFilterSets();
        return h;
    }

    platform::testing::TScratchFolder folder_;
};

// ---- the registry ----

TEST_F(FilterSetTest, HandlesComeFromTheRegistryAndUnknownOnesChangeNothing) {
    auto t = Make({Primary()});
    Fill(*t, 10);
    TFilterSet& sets = t->Sets();
    // With no source buffer, no tree and no routine there is nothing to filter by, so the call is
    // refused and neither list grows.
    EXPECT_EQ(ErrorCode([&] { sets.AddFilter(nullptr, {}, nullptr, false, {}); }), kErrInvalidFilter);

    const TFilterHandle e = sets.AddFilter(nullptr, {}, tree::Relation(*t, kCount, opGreater, "5").release(), true, {});
    const TFilterHandle c = sets.AddFilter(nullptr, {}, nullptr, false, [](void*, const std::uint8_t*, std::uint32_t) { return true; });
    EXPECT_GT(e, 0);
    EXPECT_LT(c, 0);
    EXPECT_EQ(sets.FindFilter(e), &sets.GetFilter(0));
    EXPECT_EQ(sets.FindCallbackFilter(c), &sets.GetCallbackFilter(0));
    sets.ActivateFilter(c);

    // The first two values have a valid sign but were not given out; the last two have the sign of
    // the other list. Both lists must therefore not reuse the same magnitude: with handles 1 and
    // -1, -e would name the callback filter and the calls would succeed.
    for (TFilterHandle unknown : {e + 1000, c - 1000, -e, -c}) {
        SCOPED_TRACE(unknown);
        EXPECT_EQ(ErrorCode([&] { sets.RemoveFilter(unknown); }), kErrInvalidFilterHandle);
        EXPECT_EQ(ErrorCode([&] { sets.ActivateFilter(unknown); }), kErrInvalidFilterHandle);
        EXPECT_EQ(ErrorCode([&] { sets.DeactivateFilter(unknown); }), kErrInvalidFilterHandle);
        EXPECT_EQ(sets.GetFilterCount(), 1);
        EXPECT_EQ(sets.GetCallbackFilterCount(), 1);
        EXPECT_FALSE(sets.GetFilter(0).Active());
        EXPECT_TRUE(sets.GetCallbackFilter(0).Active());
        EXPECT_TRUE(sets.CallbackActive());
        // An active callback filter alone does not switch on set mode, because the routine is
        // asked during navigation and needs no record set.
        EXPECT_FALSE(sets.SetMode());
    }

    // Handle 0 stands for every filter of both lists.
    sets.ActivateFilter(0);
    EXPECT_TRUE(sets.GetFilter(0).Active());
    // Set mode comes from the expression filter, which handle 0 has activated along with the
    // callback.
    EXPECT_TRUE(sets.SetMode());
    sets.DeactivateFilter(0);
    EXPECT_FALSE(sets.GetCallbackFilter(0).Active());
    EXPECT_FALSE(sets.SetMode());

    // A removed filter's handle names nothing afterwards, also not a filter added later.
    sets.RemoveFilter(e);
    // Added right after the removal, when a registry that reused free handles would be most likely
    // to give out e again.
    const TFilterHandle e2 = sets.AddFilter(nullptr, {}, tree::Relation(*t, kCount, opLess, "5").release(), true, {});
    EXPECT_NE(e2, e);
    EXPECT_EQ(ErrorCode([&] { sets.ActivateFilter(e); }), kErrInvalidFilterHandle);
    sets.RemoveFilter(0);
    EXPECT_EQ(sets.GetFilterCount() + sets.GetCallbackFilterCount(), 0);
}

TEST_F(FilterSetTest, The129thExpressionFilterAndAnyFurtherCallbackAreRefused) {
    auto t = Make({Primary()});
    Fill(*t, 3);
    TFilterSet& sets = t->Sets();
    for (int i = 0; i < kMaxExpressionFilters; ++i)
        sets.AddFilter(nullptr, {}, tree::Relation(*t, kCount, opEqual, std::to_string(i)).release(), true, {});
    EXPECT_EQ(ErrorCode([&] {
                  sets.AddFilter(nullptr, {}, tree::Relation(*t, kCount, opEqual, "1").release(), true, {});
              }),
              kErrTooManyFilters);
    // The limit holds for both lists together: no callback filter exists yet, but the expression
    // filters have used up all places.
    EXPECT_EQ(ErrorCode([&] {
                  sets.AddFilter(nullptr, {}, nullptr, false, [](void*, const std::uint8_t*, std::uint32_t) { return true; });
              }),
              kErrTooManyFilters);
    EXPECT_EQ(sets.GetFilterCount(), kMaxExpressionFilters);
    EXPECT_EQ(sets.GetCallbackFilterCount(), 0);
    // Removing one expression filter frees a place that a callback filter can take, which shows
    // again that the places are shared.
    sets.RemoveFilter(sets.GetFilterHandle(0));
    EXPECT_LT(sets.AddFilter(nullptr, {}, nullptr, false, [](void*, const std::uint8_t*, std::uint32_t) { return true; }), 0);
}

// ---- set mode and navigation ----

TEST_F(FilterSetTest, TableWithoutPrimaryIndexNavigatesItsLiveRecordsInSetMode) {
    auto t = Make({NoPrimary(), ByCount()});
    Fill(*t, 40);
    for (std::uint32_t r : {1u, 2u, 17u, 40u}) t->Delete(r);
    t->UseIndex(0);
    // No filter has been added. Without a primary index there are no keys to walk in record order,
    // so set mode has to be on by itself.
    ASSERT_TRUE(t->Sets().SetMode());
    const auto live = Where(*t, [](std::uint32_t) { return true; });
    EXPECT_EQ(Visible(*t), live);
    EXPECT_EQ(Walk(*t), live);
    TIndexFile& index = t->Index();
    EXPECT_EQ(index.GetRecordCount(), live.size());
    index.Last();
    // Record 40 is deleted, so the last visible one is 39. Positions count visible records from 1,
    // which makes its position equal to the record count, 40 - 4 = 36.
    EXPECT_EQ(index.GetRecordNumber(), 39u);
    EXPECT_EQ(index.GetPosition(), live.size());
    // Steps over visible records only: from 39 to 38 and then 37.
    index.MoveBy(-2);
    EXPECT_EQ(index.GetRecordNumber(), 37u);
    index.SetRecordNumber(17);  // deleted: the next visible record
    EXPECT_EQ(index.GetRecordNumber(), 18u);
    // Of the 18 records up to this one, 1, 2 and 17 are deleted, which leaves position 15.
    EXPECT_EQ(index.GetPosition(), 15u);
    index.SetRecordNumber(40);  // nothing visible above: the last one below
    EXPECT_EQ(index.GetRecordNumber(), 39u);
}

TEST_F(FilterSetTest, CallbackFiltersSeeACopyOfTheRecordAndRejectInListOrder) {
    auto t = Make({NoPrimary()});
    Fill(*t, 12);
    t->UseIndex(0);
    TFilterSet& sets = t->Sets();
    std::vector<std::uint32_t> asked;
    // The first argument of AddFilter comes back as the routine's context, here the list that
    // records which records were asked about.
    const TFilterHandle even = sets.AddFilter(&asked, {}, nullptr, false, [&](void* context, const std::uint8_t* record, std::uint32_t r) {
        static_cast<std::vector<std::uint32_t>*>(context)->push_back(r);
        std::int32_t id;
        // In this table the Id value starts two bytes into the record image. Fill gives record r
        // the Id r, so a wrong image would show up as a mismatch.
        std::memcpy(&id, record + 2, 4);  // the image handed over is the record's own
        EXPECT_EQ(id, static_cast<std::int32_t>(r));
        return r % 2 == 0;
    });
    int thirdAsked = 0;
    const TFilterHandle third = sets.AddFilter(nullptr, {}, nullptr, false, [&](void*, const std::uint8_t*, std::uint32_t r) {
        ++thirdAsked;
        return r % 3 != 0;
    });
    EXPECT_EQ(Walk(*t).size(), 12u);  // inactive filters are not asked
    EXPECT_TRUE(asked.empty());
    sets.ActivateFilter(even);
    sets.ActivateFilter(third);
    // The first routine passes 2, 4, 6, 8, 10 and 12, and the second then drops 6 and 12.
    EXPECT_EQ(Walk(*t), (std::vector<std::uint32_t>{2, 4, 8, 10}));
    // The second routine is asked only for records the first one passed.
    EXPECT_EQ(thirdAsked, static_cast<int>(std::count_if(asked.begin(), asked.end(), [](std::uint32_t r) { return r % 2 == 0; })));
    sets.DeactivateFilter(even);
    EXPECT_EQ(Walk(*t), (std::vector<std::uint32_t>{1, 2, 4, 5, 7, 8, 10, 11}));
}

// ---- live and range sets ----

TEST_F(FilterSetTest, LiveSetFromTheRecordIdIndexByEitherMethod) {
    // From no deletions to an empty table, with few, many and all but one in between, so that the
    // live set is built at very different densities.
    for (std::uint32_t deleted : {0u, 3u, 40u, 59u, 60u}) {
        SCOPED_TRACE("deleted " + std::to_string(deleted));
        auto t = Make({Primary()});
        Fill(*t, 60);
        // 37 and 60 have no common factor, so each r hits a different record and the deletions are
        // scattered: r = 1, 2, 3 delete records 38, 15 and 52. With 59 deletions only record 1 is
        // left.
        for (std::uint32_t r = 1; r <= deleted; ++r) t->Delete((r * 37) % 60 + 1);
        t->Sets().ActivateFilter(Apply(*t, tree::Unary(opNotNull, tree::Field(*t, kId))));
        const auto live = Where(*t, [](std::uint32_t) { return true; });
        EXPECT_EQ(Members(t->Sets().LiveSet(), t->Slots()), live);
        EXPECT_EQ(Visible(*t), live);
        EXPECT_EQ(t->RecordVisits, 0u);  // the record-ID index answers, no record is read
    }
}

TEST_F(FilterSetTest, RecordDeletedAfterTheBuildLeavesAtTheNextRebuild) {
    auto t = Make({Primary(), ByCount()});
    Fill(*t, 30);
    Apply(*t, tree::Relation(*t, kCount, opGreater, "5"));
    const auto before = Visible(*t);
    // front() on an empty vector is undefined, so the test must stop here if nothing matched. With
    // this data, record 6 is the first match.
    ASSERT_FALSE(before.empty());
    t->Delete(before.front());
    EXPECT_EQ(Visible(*t), before);  // the sets stand until they are rebuilt
    t->Sets().ReapplyFilters();
    EXPECT_EQ(Visible(*t), std::vector<std::uint32_t>(before.begin() + 1, before.end()));
}

// A range over most of the table is built as the complement of the keys outside it; the result
// equals the direct build and the records whose key lies inside.
TEST_F(FilterSetTest, RangeByComplementEqualsTheDirectBuild) {
    struct TCase {
        bool Descending;
        int Low, High;  // Id bounds, inclusive
    };
    // The bounds cover ranges inside the table, ranges reaching past one or both ends, and 30..20,
    // whose low bound lies above the high one and which must select nothing.
    for (const TCase c : {TCase{false, 3, 45}, TCase{true, 3, 45}, TCase{false, -5, 50}, TCase{true, 0, 60},
                          TCase{false, 1, 24}, TCase{true, 20, 60}, TCase{false, 30, 20}}) {
        SCOPED_TRACE(std::to_string(c.Descending) + " " + std::to_string(c.Low) + ".." + std::to_string(c.High));
        auto t = Make({Primary(c.Descending)});
        Fill(*t, 50);
        for (std::uint32_t r : {5u, 6u, 33u}) t->Delete(r);
        TIndexFile& index = t->Index();
        const auto low = t->MakeKey(0, {std::to_string(c.Low)});
        const auto high = t->MakeKey(0, {std::to_string(c.High)});
        // A descending index runs from high to low values, so its range starts at the high bound;
        // unswapped bounds would describe an empty range.
        index.SetRangeStartKey(c.Descending ? high.data() : low.data());
        index.SetRangeEndKey(c.Descending ? low.data() : high.data());
        index.ActivateRange();
        // Every record has an Id, so this filter passes all of them. It is there to have the sets
        // built, and the visible set is then the range cut down to the live records.
        Apply(*t, tree::Unary(opNotNull, tree::Field(*t, kId)));
        const auto expected = Where(*t, [&](std::uint32_t r) {
            return static_cast<int>(r) >= c.Low && static_cast<int>(r) <= c.High;
        });
        EXPECT_EQ(Visible(*t), expected);
        TRecordSet direct(t->Sets().SetSize(), 0);
        index.MarkKeyRange(index.RangeStartKeyBytes(), index.RangeEndKeyBytes(), direct);
        // AndSet changes its second argument. Both sets are cut down to the live records before
        // they are compared, because a complement can also contain slots that have no key, such as
        // the deleted 5, 6 and 33.
        AndSet(t->Sets().LiveSet(), direct);
        TRecordSet built = t->Sets().RangeSet();
        AndSet(t->Sets().LiveSet(), built);
        EXPECT_EQ(Members(built, t->Slots()), Members(direct, t->Slots()));
        // The visible set is the same for both directions; only the cursor's order turns round
        // with the index.
        EXPECT_EQ(Walk(*t), c.Descending ? std::vector<std::uint32_t>(expected.rbegin(), expected.rend()) : expected);
    }
}

// ---- expression filters ----

TEST_F(FilterSetTest, IndexedConditionReadsNoRecordAndNavigatesInKeyOrder) {
    auto t = Make({Primary(), ByCount()});
    Fill(*t, 50);
    // Makes ByCount the current index, so the walk below must follow Count and not the record
    // number.
    t->UseIndex(1);
    Apply(*t, tree::Relation(*t, kCount, opGreater, "5"));
    EXPECT_EQ(t->RecordVisits, 0u);
    EXPECT_EQ(t->Sets().EvaluatedRecords(), 0u);
    const auto expected = Where(*t, [&](std::uint32_t r) { return !t->IsNull(r, kCount) && CountOf(*t, r) > 5; });
    EXPECT_EQ(Visible(*t), expected);
    EXPECT_EQ(t->Index().GetRecordCount(), expected.size());
    auto walked = Walk(*t);
    // Records with equal Count compare as equivalent, so their order among themselves is left
    // open. CountOf needs no null check here, since null counts do not pass the condition.
    EXPECT_TRUE(std::is_sorted(walked.begin(), walked.end(), [&](std::uint32_t a, std::uint32_t b) {
        return CountOf(*t, a) < CountOf(*t, b);
    }));
    std::sort(walked.begin(), walked.end());
    EXPECT_EQ(walked, expected);
}

TEST_F(FilterSetTest, AndEvaluatesTheUnindexedOperandOnlyWhereTheIndexedOnePassed) {
    for (bool countFirst : {true, false}) {
        SCOPED_TRACE(countFirst ? "Count > 5 AND Name = 'x'" : "Name = 'x' AND Count > 5");
        auto t = Make({Primary(), ByCount()});
        Fill(*t, 60);
        auto count = tree::Relation(*t, kCount, opGreater, "5");
        auto name = tree::Relation(*t, kName, opEqual, "x");
        auto both = countFirst ? tree::Binary(opAnd, std::move(count), std::move(name))
                               : tree::Binary(opAnd, std::move(name), std::move(count));
        const TFilterHandle h = Apply(*t, std::move(both));
        // Classification put the indexed operand first for good.
        EXPECT_EQ(t->Sets().FindFilter(h)->Tree()->Left->Left->Value.FieldNo, kCount);
        const auto passingCount = Where(*t, [&](std::uint32_t r) { return !t->IsNull(r, kCount) && CountOf(*t, r) > 5; });
        // Name is read once for each record that passed Count > 5. Of 60 records 24 have a Count
        // digit from 6 to 9, and four of these (7, 28, 49, 56) are null, so 20 reads take the
        // place of 60.
        EXPECT_EQ(t->FieldReads[kName], passingCount.size());
        EXPECT_EQ(t->FieldReads[kCount], 0u);
        EXPECT_EQ(Visible(*t), Where(*t, [&](std::uint32_t r) {
                      return !t->IsNull(r, kCount) && CountOf(*t, r) > 5 && NameOf(*t, r) == "x";
                  }));
    }
}

// Nulls under "<" and ">" differ between an index and evaluation: the index holds null keys apart
// (flag byte 0), evaluation compares the stored zero.
TEST_F(FilterSetTest, NullsThroughAnIndexAndByEvaluation) {
    struct TCase {
        std::uint32_t Op;
        const char* Value;
        bool NullPassesIndexed;
        bool NullPassesEvaluated;
    };
    // Evaluation sees the stored zero, so a null passes "< 5", "<= 0" and "> -1". "= 0" is the
    // exception: evaluation does not count a null as equal to 0, and both ways agree there, as
    // they do for "<> 5".
    for (const TCase c : {TCase{opNotEqual, "5", true, true}, TCase{opLess, "5", false, true},
                          TCase{opLessOrEqual, "0", false, true}, TCase{opEqual, "0", false, false},
                          TCase{opGreater, "-1", false, true}}) {
        for (bool indexed : {true, false}) {
            SCOPED_TRACE(std::to_string(c.Op) + " " + c.Value + (indexed ? " indexed" : " evaluated"));
            // Leaving out ByCount is what forces evaluation, because no other index here has Count
            // as its key.
            auto t = indexed ? Make({Primary(), ByCount()}) : Make({Primary()});
            Fill(*t, 50);
            Apply(*t, tree::Relation(*t, kCount, c.Op, std::string(c.Value)));
            const bool nullPasses = indexed ? c.NullPassesIndexed : c.NullPassesEvaluated;
            const std::int32_t k = std::stoi(c.Value);
            const auto expected = Where(*t, [&](std::uint32_t r) {
                if (t->IsNull(r, kCount)) return nullPasses;
                const std::int32_t v = CountOf(*t, r);
                switch (c.Op) {
                    case opNotEqual: return v != k;
                    case opLess: return v < k;
                    case opLessOrEqual: return v <= k;
                    case opEqual: return v == k;
                    // Stands for opGreater, the one operator of the table without its own label; a
                    // case with a further operator needs its own branch.
                    default: return v > k;
                }
            });
            EXPECT_EQ(Visible(*t), expected);
            // Confirms that the intended way was taken; otherwise both passes could use the same
            // one and the null differences would go untested.
            EXPECT_EQ(t->Sets().EvaluatedRecords() == 0, indexed);
        }
    }
}

TEST_F(FilterSetTest, NullTestsAndEmptyTextSelectTheNullKeys) {
    auto t = Make({Primary(), ByName(false)});
    // With three names, every record with i mod 3 = 1 gets the empty text, so 1, 4, 7 and so on up
    // to 19 are null.
    Fill(*t, 20, {"x", "", "abc"});  // an empty text is stored as null
    const auto nulls = Where(*t, [&](std::uint32_t r) { return t->IsNull(r, kName); });
    ASSERT_FALSE(nulls.empty());
    for (int variant = 0; variant < 3; ++variant) {
        SCOPED_TRACE(variant);
        // Handle 0 clears the filter of the variant before; in the first pass there is none, and
        // the call must accept that too.
        t->Sets().RemoveFilter(0);
        // A null constant, an empty text constant and a null test must all select the same null
        // keys from the index.
        TCompiledTree condition = variant == 0   ? tree::Relation(*t, kName, opEqual, TMemoryTable::TValue())
                                  : variant == 1 ? tree::Relation(*t, kName, opEqual, std::string())
                                                 : tree::Unary(opIsNull, tree::Field(*t, kName));
        Apply(*t, std::move(condition));
        EXPECT_EQ(Visible(*t), nulls);
        EXPECT_EQ(t->Sets().EvaluatedRecords(), 0u);
    }
}

TEST_F(FilterSetTest, TextConditionsUseOnlyAnIndexOfTheirCase) {
    struct TCase {
        bool CaseInsensitiveIndex;
        bool CaseInsensitiveFilter;
        bool Answered;
    };
    // Only matching case lets the index answer. Keys that ignore case cannot tell "ab" from "AB",
    // and in keys that respect case the spellings of one word do not form one range, so the mixed
    // pairs fall back to evaluation with the same correct result.
    for (const TCase c : {TCase{true, true, true}, TCase{true, false, false}, TCase{false, false, true}, TCase{false, true, false}}) {
        SCOPED_TRACE(std::to_string(c.CaseInsensitiveIndex) + std::to_string(c.CaseInsensitiveFilter));
        auto t = Make({Primary(), ByName(c.CaseInsensitiveIndex)});
        Fill(*t, 30, {"ab", "AB", "Ab", "abc", "b"});
        Apply(*t, tree::Compare(*t, kName, opEqual, "ab", c.CaseInsensitiveFilter, 0));
        EXPECT_EQ(t->Sets().EvaluatedRecords() == 0, c.Answered);
        EXPECT_EQ(Visible(*t), Where(*t, [&](std::uint32_t r) {
                      const std::string n = NameOf(*t, r);
                      // "abc" must stay out in both modes: a last argument of 0 to tree::Compare
                      // asks for the whole text, not a prefix.
                      return c.CaseInsensitiveFilter ? (n == "ab" || n == "AB" || n == "Ab") : n == "ab";
                  }));
    }
    // A null test uses an index of either case.
    auto t = Make({Primary(), ByName(true)});
    Fill(*t, 10);
    // Null keys are kept apart from text by their flag byte, so the case of the letters plays no
    // part in this test.
    Apply(*t, tree::Unary(opNotNull, tree::Field(*t, kName)));
    EXPECT_EQ(t->Sets().EvaluatedRecords(), 0u);
}

TEST_F(FilterSetTest, PrefixComparisonThroughAnIndex) {
    auto t = Make({Primary(), ByName(false)});
    Fill(*t, 40, {"Ab", "Abc", "Abcd", "abc", "Abd", "B"});
    // The last argument limits the comparison to three characters, so "Abc" and "Abcd" match,
    // while "Ab", "Abd" and "abc" do not.
    Apply(*t, tree::Compare(*t, kName, opEqual, "Abc", false, 3));
    EXPECT_EQ(t->Sets().EvaluatedRecords(), 0u);
    EXPECT_EQ(Visible(*t), Where(*t, [&](std::uint32_t r) { return NameOf(*t, r).rfind("Abc", 0) == 0; }));
    t->Sets().RemoveFilter(0);
    // The filled names contain no empty text and so no nulls, which makes this result the exact
    // complement of the one above.
    Apply(*t, tree::Compare(*t, kName, opNotEqual, "Abc", false, 3));
    EXPECT_EQ(Visible(*t), Where(*t, [&](std::uint32_t r) { return NameOf(*t, r).rfind("Abc", 0) != 0; }));
}

TEST_F(FilterSetTest, FailedBuildPutsTheIndexAndCursorBack) {
    auto t = Make({Primary(), ByCount()});
    Fill(*t, 30);
    t->UseIndex(0);
    t->Index().SetRecordNumber(7);
    ASSERT_EQ(t->Index().GetRecordNumber(), 7u);
    // Raises an error at the first record visit, in the middle of the build.
    t->BeforeVisit = [](std::uint32_t) { RaiseEngineError(kErrRecordBuffersCorrupt, "T.DAT"); };
    TFilterSet& sets = t->Sets();
    // The Name operand has no index, so the build has to read records and reaches the hook; a
    // condition on Count alone would be answered by ByCount and never fail.
    const TFilterHandle h = sets.AddFilter(nullptr, {}, tree::Binary(opAnd, tree::Relation(*t, kCount, opGreater, "2"),
                                                                     tree::Relation(*t, kName, opEqual, "x")).release(),
                                           true, {});
    sets.ActivateFilter(h);
    EXPECT_EQ(ErrorCode([&] { sets.BuildFilterSet(h); }), kErrRecordBuffersCorrupt);
    // The build works through ByCount, so index 0 and record 7 are found again only if the saved
    // state is restored on the error path as well.
    EXPECT_EQ(t->Index().CurrentIndex(), 0);
    EXPECT_EQ(t->Index().GetRecordNumber(), 7u);
    t->BeforeVisit = nullptr;
    // The filter is still registered and active after the failure, so with the hook gone a plain
    // rebuild gives the full result.
    sets.ReapplyFilters();
    EXPECT_EQ(Visible(*t), Where(*t, [&](std::uint32_t r) {
                  return !t->IsNull(r, kCount) && CountOf(*t, r) > 2 && NameOf(*t, r) == "x";
              }));
}

}  // namespace
