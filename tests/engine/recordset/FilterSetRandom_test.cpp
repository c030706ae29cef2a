// Randomized differential test of the record sets: random tables (nulls, deleted slots,
// case-sensitive and -insensitive, ascending and descending indexes, with and without primary
// index), an optional range and random filter trees. The visible set must equal brute-force
// evaluation over live records inside the range, the cursor must reach exactly those, and a
// filter that indexes answer fully must read no record. Runs on a table without locale and on a
// German one whose texts hold "ÿ", "z", accents, empty and full-length values; repeats after
// inserts and deletes.
//
// The oracle evaluates a copy of the tree in which every "<", "<=", ">", ">=" that an index
// answers is joined with "field IS NOT NULL": an index keeps null keys apart, while evaluation
// compares a null field's stored zero.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <set>

#include "engine/files/DataFileFormat.h"
#include "engine/filter/FilterEval.h"
#include "engine/recordset/Filter.h"
#include "tests/engine/support/EngineTestSupport.h"
#include "tests/engine/support/MemoryTable.h"
#include "tests/platform/core/ScratchFolder.h"

using namespace engine;
using enginetest::TMemoryTable;
namespace tree = enginetest::tree;

namespace {

// Field numbers count from 1 and follow the order of the field list in Run and of the values in
// Record; a new field has to enter all three at the same place.
constexpr std::uint16_t kId = 1, kA = 2, kB = 3, kS = 4, kF = 5, kBo = 6;
constexpr std::uint16_t kTextSize = 9;  // 8 characters and the terminating zero

// Each text must fit into kTextSize less the terminating zero, so "abcdefgh" and "Zzzzzzzz" are as
// long as a value can get.
const std::vector<std::string> kBinaryTexts = {"a", "A", "ab", "Ab", "abc", "b", "B", "z", "zz", "", "abcdefgh", "\xFF",
                                                "Zzzzzzzz"};
// "ÿ", "z", accented letters in both cases, empty and full-length texts.
const std::vector<std::string> kGermanTexts = {"\xFF",     "z",        "\xE9", "e",  "E",   "\xC9", "a",
                                               "\xE4pfel", "Apfel",    "",     "ab", "Ab",  "zzzzzzzz",
                                               "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF", "\xD6l", "ol"};

// The random choices for one table. Run builds the table from it and TOracle predicts from the
// same data which conditions the indexes answer.
struct TSetup {
    bool German;
    bool PrimaryIndex;
    // The position is the index number that UseIndex and MakeKey take. Entry 0 is present even
    // without a primary index, then with an empty field list.
    std::vector<TMemoryTable::TIndex> Indexes;
};

// Every random choice comes from one generator, so adding, dropping or moving a draw changes all
// tables and filters that follow it under the same seed.
class TRandomTables {
public:
    explicit TRandomTables(unsigned seed) : random_(seed) {}

    // Yields 0 to n - 1; n must be positive, as zero would divide by zero.
    int Pick(int n) { return static_cast<int>(random_() % static_cast<unsigned>(n)); }
    bool Chance(int percent) { return Pick(100) < percent; }

    TSetup Setup(bool german) {
        TSetup s{german, Chance(75), {}};
        s.Indexes.push_back(s.PrimaryIndex ? TMemoryTable::TIndex{"", {kId}, true, false, Chance(30)}
                                           : TMemoryTable::TIndex{"", {}, true, false, false});
        // kS stands here twice so that a table can have two text indexes, for instance one
        // case-sensitive and one case-insensitive over the same values.
        const std::uint16_t candidates[] = {kA, kB, kS, kS, kF, kBo};
        int n = 0;
        for (std::uint16_t field : candidates) {
            if (!Chance(55)) continue;
            const bool ci = field == kS && Chance(50);
            s.Indexes.push_back({"Ix" + std::to_string(++n), {field}, false, ci, Chance(35)});
        }
        return s;
    }

    // Serves for stored values, filter constants and range bounds alike. An empty result means
    // null and comes up in 15 of 100 draws, except for kId. The narrow ranges make duplicates and
    // exact hits common: kA has 21 values for at least 60 records.
    TMemoryTable::TValue Value(std::uint16_t field, const std::vector<std::string>& texts) {
        if (field != kId && Chance(15)) return {};
        switch (field) {
            case kA: return std::to_string(Pick(21) - 10);
            case kB: return std::to_string(Pick(7) - 3);
            case kS: return texts[static_cast<std::size_t>(Pick(static_cast<int>(texts.size())))];
            // Pick gives 0 to 8, so the values run from -2 to 2 in steps of 0.5, which binary
            // floating point holds exactly.
            case kF: return std::to_string((Pick(9) - 4) * 0.5);
            case kBo: return std::to_string(Pick(2));
            // Reached for kId constants and bounds only, since Record writes its own id. Ids stay
            // below 400, so many of these values match no record.
            default: return std::to_string(Pick(1000));
        }
    }

    std::vector<TMemoryTable::TValue> Record(std::uint32_t id, const std::vector<std::string>& texts) {
        return {std::to_string(id), Value(kA, texts), Value(kB, texts), Value(kS, texts), Value(kF, texts),
                Value(kBo, texts)};
    }

    // Makes one condition: a null test, a text comparison with case flag and prefix length, or a
    // plain relation. Text fields reach the relation too, for kinds 4 to 9, so orderings of texts
    // are covered.
    TCompiledTree Leaf(const TMemoryTable& t, const std::vector<std::string>& texts) {
        // Texts carry the locale's pitfalls: they come up most.
        const std::uint16_t fields[] = {kA, kB, kS, kS, kS, kF, kBo, kId};
        const std::uint16_t field = fields[Pick(8)];
        const int kind = Pick(10);
        if (kind == 0) return tree::Unary(Chance(50) ? opIsNull : opNotNull, tree::Field(t, field));
        if (field == kS && kind < 4) {
            std::string text = texts[static_cast<std::size_t>(Pick(static_cast<int>(texts.size())))];
            return tree::Compare(t, kS, Chance(50) ? opEqual : opNotEqual, text, Chance(50),
                                 static_cast<std::uint8_t>(Chance(40) ? Pick(4) : 0));
        }
        // Relies on the six relation operators having consecutive values that start at opEqual.
        const std::uint32_t op = static_cast<std::uint32_t>(opEqual + Pick(6));
        TMemoryTable::TValue constant = Value(field, texts);
        if (field == kBo && Chance(30) && constant) constant = "65535";  // the language's "true"
        // A null constant stays only with "=" and "<>"; an ordering gets "0" instead, for text
        // fields as well.
        if (!constant && op != opEqual && op != opNotEqual) constant = "0";
        return tree::Relation(t, field, op, constant);
    }

    // Half the draws end in a leaf, the others split evenly between NOT, AND and OR. From depth 3
    // on only leaves come, so a tree has at most 8 conditions.
    TCompiledTree Tree(const TMemoryTable& t, const std::vector<std::string>& texts, int depth) {
        const int kind = depth >= 3 ? 0 : Pick(6);
        if (kind <= 2) return Leaf(t, texts);
        if (kind == 3) return tree::Unary(opNot, Tree(t, texts, depth + 1));
        return tree::Binary(kind == 4 ? opAnd : opOr, Tree(t, texts, depth + 1), Tree(t, texts, depth + 1));
    }

private:
    std::mt19937 random_;
};

// The oracle's view of which conditions an index answers.
class TOracle {
public:
    TOracle(TMemoryTable& table, const TSetup& setup) : t_(table), setup_(setup) {}

    // Only the first field of an index counts. Case sensitivity must match for text comparisons
    // alone; a null test can use an index of either kind. The entry without fields, which stands
    // for a missing primary index, never answers.
    bool HasIndex(std::uint16_t field, bool caseInsensitive, bool nullTest) const {
        for (const auto& ix : setup_.Indexes) {
            if (ix.Fields.empty() || ix.Fields[0] != field) continue;
            if (nullTest || ix.CaseInsensitive == caseInsensitive || t_.GetFieldType(field) != FieldType::String) return true;
        }
        return false;
    }

    // Expects a leaf with its field on the left. A null test has no right side, so it must return
    // before the constant is read.
    bool Answerable(const TCompiledNode& n) const {
        const std::uint16_t field = n.Left->Value.FieldNo;
        const std::uint8_t type = t_.GetFieldType(field);
        if (n.NodeClass == ncUnary) return HasIndex(field, false, true);
        const bool nullConstant = n.Right->Value.IsNull;
        const bool equality = n.Operator == opEqual || n.Operator == opNotEqual;
        // Comparing with null by "=" or "<>" skips the limits on type and locale below. Otherwise
        // a boolean is answered for equality only, and a German text only for equality without a
        // prefix: "S < 'z'" needs the records there, but can use a case-sensitive index on a
        // binary table.
        if (!(nullConstant && equality)) {
            if (type == FieldType::Boolean && !equality) return false;
            if (type == FieldType::String && setup_.German && (!equality || n.PrefixLength > 0)) return false;
        }
        if (n.NodeClass == ncCompare) return HasIndex(field, n.CaseInsensitive, false);
        return HasIndex(field, false, false);
    }

    // 0 fully, 1 partly, 2 not at all.
    int Class(const TCompiledNode& n) const {
        if (n.NodeClass == ncUnary && n.Operator == opNot) return Class(*n.Left);
        if (n.NodeClass == ncBinary && (n.Operator == opAnd || n.Operator == opOr)) {
            // For AND one usable side already narrows the records, while OR needs something from
            // both sides. With an indexed A (0) and an unindexed B (2), "A AND B" gives 1 and "A
            // OR B" gives 2.
            const int l = Class(*n.Left), r = Class(*n.Right);
            if (l == 0 && r == 0) return 0;
            if (n.Operator == opAnd) return l == 2 && r == 2 ? 2 : 1;
            return l == 2 || r == 2 ? 2 : 1;
        }
        return Answerable(n) ? 0 : 2;
    }

    // The tree the index layer effectively decides: index-answered orderings exclude nulls.
    TCompiledTree Effective(const TCompiledNode& n) const {
        TCompiledTree copy = CopyCompiledTree(&n);
        // Such a node is evaluated record by record as a whole, so even an ordering on an indexed
        // field inside it keeps comparing the stored zero of a null.
        if (Class(n) == 2) return copy;
        if (n.NodeClass == ncUnary && n.Operator == opNot) {
            copy->Left = Effective(*n.Left);
        } else if (n.NodeClass == ncBinary && (n.Operator == opAnd || n.Operator == opOr)) {
            copy->Left = Effective(*n.Left);
            copy->Right = Effective(*n.Right);
        } else if (n.NodeClass == ncBinary && n.Operator >= opGreater && n.Operator <= opLessOrEqual) {
            // For a null field stored as zero, "A < 5" alone would hold; joined with the null test
            // it fails, and a NOT around it then accepts the record. The field number comes from
            // n, not from the copy that is moved away here.
            return tree::Binary(opAnd, tree::Unary(opNotNull, tree::Field(t_, n.Left->Value.FieldNo)), std::move(copy));
        }
        return copy;
    }

private:
    TMemoryTable& t_;
    // Held by reference, so the setup must outlive the oracle.
    const TSetup& setup_;
};

// The context is the pointer Check hands to FilterAccepts; it must point to a TMemoryTable, as the
// cast can't verify it.
bool FetchFromTable(void* context, const std::uint8_t* record, TFilterValue& result) {
    return static_cast<TMemoryTable*>(context)->FetchField(record, result);
}

// Writes a tree as nested text for failure messages, node class and operator as numbers.
std::string Describe(const TCompiledNode& n) {
    if (n.NodeClass == ncField) return "F" + std::to_string(n.Value.FieldNo);
    if (n.NodeClass == ncConstant) {
        if (n.Value.IsNull) return "NULL";
        if (n.Value.DataType == FieldType::String) return "'" + std::string(reinterpret_cast<const char*>(n.Value.Bytes)) + "'";
        std::int64_t v = 0;
        // Copies the raw bytes into a zeroed integer without extending the sign: a 2-byte -1
        // prints as 65535, and a float prints as its bit pattern.
        std::memcpy(&v, n.Value.Bytes, std::min<std::size_t>(n.Value.Size, 8));
        return "#" + std::to_string(v);
    }
    std::string s = "(" + std::to_string(n.NodeClass) + ":" + std::to_string(n.Operator);
    if (n.NodeClass == ncCompare) s += std::string(n.CaseInsensitive ? "ci" : "") + "p" + std::to_string(n.PrefixLength);
    if (n.Left) s += " " + Describe(*n.Left);
    if (n.Right) s += " " + Describe(*n.Right);
    return s + ")";
}

class FilterSetRandomTest : public enginetest::EngineTest {
protected:
    void Run(bool german, unsigned seed, int tables) {
        std::printf("record-set differential test (%s): seed %u\n", german ? "German" : "binary", seed);
        SCOPED_TRACE("seed " + std::to_string(seed));
        TRandomTables gen(seed);
        const auto& texts = german ? kGermanTexts : kBinaryTexts;
        for (int round = 0; round < tables; ++round) {
            SCOPED_TRACE("table " + std::to_string(round));
            platform::testing::TScratchFolder folder;
            const TSetup setup = gen.Setup(german);
            TMemoryTable t(folder / "R.DAT",
                           {{FieldType::Integer, 4}, {FieldType::Integer, 4}, {FieldType::SmallInt, 2},
                            {FieldType::String, kTextSize}, {FieldType::Float, 8}, {FieldType::Boolean, 2}},
                           setup.Indexes, german ? 0x0407 : 0, 0);
            const std::uint32_t count = 60 + static_cast<std::uint32_t>(gen.Pick(300));
            for (std::uint32_t i = 1; i <= count; ++i) t.Insert(gen.Record(i, texts));
            // Deleting before any filter exists makes the first build meet empty slots.
            for (std::uint32_t r = 1; r <= count; ++r)
                if (gen.Chance(20)) t.Delete(r);

            // Current index and range.
            const int indexNo = gen.Pick(static_cast<int>(setup.Indexes.size()));
            t.UseIndex(indexNo);
            const bool physical = t.Index().PhysicalOrder();
            bool range = false;
            std::vector<std::uint8_t> start, end;
            // Physical order has no key field, and the Fields[0] read below would not exist for
            // the entry without fields.
            if (!physical && gen.Chance(60)) {
                range = true;
                const std::uint16_t field = setup.Indexes[static_cast<std::size_t>(indexNo)].Fields[0];
                auto a = gen.Value(field, texts), b = gen.Value(field, texts);
                start = t.MakeKey(indexNo, {a});
                end = t.MakeKey(indexNo, {b});
                // One in five reversed pairs stays reversed, so ranges whose end lies before their
                // start are tested too.
                if (t.Index().CompareKeys(start.data(), end.data(), t.Index().KeySize()) > 0 && gen.Chance(80)) std::swap(start, end);
                // The end takes every key that starts with its field value.
                const std::size_t first = 1u + t.GetFieldSize(field);
                // A key has one byte ahead of the field value. For a 4-byte integer bytes 0 to 4
                // stay and the fill starts at 5. A descending index sorts the other way round,
                // hence 0x00 as its last tail.
                std::fill(end.begin() + static_cast<std::ptrdiff_t>(first), end.end(),
                          setup.Indexes[static_cast<std::size_t>(indexNo)].Descending ? 0x00 : 0xFF);
                t.Index().SetRangeStartKey(start.data());
                t.Index().SetRangeEndKey(end.data());
                t.Index().ActivateRange();
            }

            const int filters = 1 + gen.Pick(2);
            std::vector<TCompiledTree> trees;
            for (int f = 0; f < filters; ++f) {
                TCompiledTree condition = gen.Tree(t, texts, 0);
                // The copy must be taken before release() empties the pointer; Check and the
                // failure messages work on it.
                trees.push_back(CopyCompiledTree(condition.get()));
                const TFilterHandle h = t.Sets().AddFilter(nullptr, {}, condition.release(), true, {});
                t.Sets().ActivateFilter(h);
            }
            t.Sets().ReapplyFilters();
            for (int pass = 0; pass < 2; ++pass) {
                SCOPED_TRACE(pass == 0 ? "first build" : "after inserts and deletes");
                if (pass == 1) {
                    const std::uint32_t more = static_cast<std::uint32_t>(gen.Pick(40));
                    // Ids go on after count, so no primary key repeats. The deletes that follow
                    // can also hit these new records.
                    for (std::uint32_t i = 0; i < more; ++i) t.Insert(gen.Record(count + i + 1, texts));
                    for (std::uint32_t r = 1; r <= t.Slots(); ++r)
                        if (t.Live(r) && gen.Chance(10)) t.Delete(r);
                    t.Sets().ReapplyFilters();
                }
                Check(t, setup, trees, range, start, end);
                // Stops at the first failing table, while the trees that led to it can still be
                // printed.
                if (HasFailure()) {
                    for (const auto& tr : trees) ADD_FAILURE() << "filter " << Describe(*tr);
                    return;
                }
            }
        }
    }

    void Check(TMemoryTable& t, const TSetup& setup, const std::vector<TCompiledTree>& trees, bool range,
               const std::vector<std::uint8_t>& start, const std::vector<std::uint8_t>& end) {
        TOracle oracle(t, setup);
        TIndexFile& index = t.Index();
        const std::uint16_t keySize = index.KeySize();
        std::vector<std::uint32_t> expected;
        for (std::uint32_t r = 1; r <= t.Slots(); ++r) {
            if (!t.Live(r)) continue;
            if (range) {
                const auto key = t.KeyOf(r, index.CurrentIndex());
                // Both bounds belong to the range: only keys strictly before the start or strictly
                // after the end drop out.
                if (index.CompareKeys(key.data(), start.data(), keySize) < 0 ||
                    index.CompareKeys(key.data(), end.data(), keySize) > 0)
                    continue;
            }
            bool pass = true;
            for (const auto& tr : trees) {
                const TCompiledTree effective = oracle.Effective(*tr);
                // All active filters must accept the record; after the first refusal the others
                // are not evaluated.
                pass = pass && FilterAccepts(*effective, t.Image(r), &t, static_cast<std::uint8_t>(t.GetLocaleLanguage()),
                                             static_cast<std::uint8_t>(t.GetLocaleSort()), &FetchFromTable);
            }
            if (pass) expected.push_back(r);
        }
        std::vector<std::uint32_t> visible;
        // Slots come in ascending order, as in expected, so the lists compare without sorting.
        for (std::uint32_t r = 0; NextSetRecord(t.Sets().VisibleSet(), r, t.Slots());) visible.push_back(r);
        EXPECT_EQ(visible, expected);
        EXPECT_EQ(index.GetRecordCount(), expected.size());

        // The cursor reaches exactly the visible records.
        std::vector<std::uint32_t> walked;
        index.First();
        // The guard ends the walk after one step more than there are slots, so a cursor going in
        // circles fails the comparison and does not hang the test.
        for (std::size_t guard = 0; !index.AtEOF() && index.GetRecordNumber() != 0 && guard <= t.Slots(); ++guard) {
            walked.push_back(index.GetRecordNumber());
            index.MoveBy(1);
        }
        // The walk follows the index order, so it is sorted first. A record reached twice stays in
        // the list twice and fails.
        std::sort(walked.begin(), walked.end());
        EXPECT_EQ(walked, expected);

        // Fully answered filters read no record when built again.
        bool allAnswered = true;
        for (const auto& tr : trees) allAnswered = allAnswered && oracle.Class(*tr) == 0;
        if (allAnswered && !t.Index().GetNoPrimaryIndex()) {
            // Taken right before the rebuild, so that the reads of the comparisons above don't
            // count.
            const std::uint64_t visits = t.RecordVisits;
            t.Sets().RebuildFilterSets();
            EXPECT_EQ(t.RecordVisits, visits) << "a condition answered by indexes read records";
            t.Sets().CombineFilterSets();
        }
    }
};

// The fixed seed repeats the same tables in each run, so the table number in a failure's trace
// leads back to the same case.
TEST_F(FilterSetRandomTest, BinaryTableMatchesEvaluation) { Run(false, 20261214u, 80); }

// Here text orderings and prefixes are left to evaluation, so more trees mix index answers with
// record reads than on the binary table.
TEST_F(FilterSetRandomTest, GermanTableMatchesEvaluation) { Run(true, 1407u, 80); }

}  // namespace
