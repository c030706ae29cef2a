// Filter evaluation over synthetic records: filter texts are parsed, compiled against the
// table's field definitions and evaluated record by record, as the record-set layer does for
// conditions no index answers.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/base/Bcd.h"
#include "engine/filter/CompiledTree.h"
#include "engine/filter/ExprParser.h"
#include "engine/filter/FilterEval.h"
#include "platform/core/time/DateTime.h"
#include "platform/core/time/RegionalSettings.h"
#include "tests/engine/support/EngineTestSupport.h"
#include "tests/engine/support/FilterTestSupport.h"

namespace {

using filtertest::TColumn;
using Record = std::vector<std::uint8_t>;

constexpr platform::TFilterOptions kCase = platform::foCaseInsensitive;
// The Windows identifier for German as used in Germany; the tests without it run with language 0,
// which means no locale.
constexpr std::uint16_t kGerman = 0x0407;

// The position, counted from 1, is the field number, and the compile tests expect 1, 3 and 5 for
// Name, Count and WordField. The data set and the synthetic table are both made from this list, so
// the parser and the compiler see the same fields.
std::vector<TColumn> Columns() {
    return {
        {"Name", platform::ftString, 20},   // 1
        {"Other", platform::ftString, 20},  // 2
        {"Count", platform::ftInteger},     // 3
        {"Small", platform::ftSmallint},    // 4
        {"WordField", platform::ftWord},    // 5
        {"Amount", platform::ftFloat},      // 6
        {"Price", platform::ftBCD, 2},      // 7
        {"Born", platform::ftDate},         // 8
        {"Stamp", platform::ftDateTime},    // 9
        {"Active", platform::ftBoolean},    // 10
        {"At", platform::ftTime},           // 11
        {"Notes", platform::ftMemo},        // 12
        {"Id", platform::ftAutoInc},        // 13
    };
}

// Takes a filter text through all three stages: the parser writes a buffer from dataSet_,
// CompileFilter turns it into a tree against the fields of table_, and FilterAccepts runs the tree
// on one record's bytes.
class FilterEvalTest : public enginetest::EngineTest {
protected:
    explicit FilterEvalTest(std::uint16_t language = 0) : table_(Columns(), language) {}

    // The parser and its buffer are gone once this returns, so the tree must hold its own copies
    // of names and constants.
    engine::TCompiledTree Compile(const std::string& text, platform::TFilterOptions options = 0) {
        engine::TExprParser parser(dataSet_, text, options);
        return engine::CompileFilter(parser.Buffer(), table_.Fields, "synthetic.DAT");
    }
    // The evaluator doesn't know where values come from: it gets an untyped context and a fetch
    // routine, and the two have to match. FetchRecordFieldValue needs a TRecordFields, so another
    // routine would need another context here.
    bool Accepts(const engine::TCompiledNode& tree, const Record& record) {
        engine::TRecordFields source{table_.Fields, table_.Context};
        return engine::FilterAccepts(tree, record.data(), &source,
                                     static_cast<std::uint8_t>(table_.Context.LocaleLanguage),
                                     static_cast<std::uint8_t>(table_.Context.LocaleSort),
                                     engine::FetchRecordFieldValue);
    }
    // Compiles anew on each call, so the rows of a table can't influence each other through a
    // shared tree.
    bool Accepts(const std::string& text, const Record& record, platform::TFilterOptions options = 0) {
        return Accepts(*Compile(text, options), record);
    }
    // Only Name is filled in; the rest stays as NewRecord leaves it, null except for the record
    // ID.
    Record WithName(const std::string& name) {
        Record r = table_.NewRecord();
        table_.PutText(r, "Name", name);
        return r;
    }

    platform::TFormatSettingsScope settings_{platform::TFormatSettings{}};
    filtertest::TFieldsDataSet dataSet_{Columns()};
    filtertest::TSyntheticTable table_;
};

// Runs the same helpers on a table whose context carries the German locale. Comparing its cases
// with those of the base fixture shows what the locale changes.
class FilterEvalGermanTest : public FilterEvalTest {
protected:
    FilterEvalGermanTest() : FilterEvalTest(kGerman) {}
};

struct TTextCase {
    const char* Text;
    const char* Name;  // nullptr: Name is null
    bool Expected;
};

// The two spellings reach the evaluator by different ways, '' as a comparison with an empty
// constant and NULL as a null test, yet they must give the same answers.
TEST_F(FilterEvalTest, EmptyTextMeansNullAndNullsCompareByTheirStoredZeros) {
    const Record null = table_.NewRecord();
    const Record a = WithName("a");
    for (const char* text : {"Name = ''", "Name = NULL"}) {
        EXPECT_TRUE(Accepts(text, null)) << text;
        EXPECT_FALSE(Accepts(text, a)) << text;
    }
    for (const char* text : {"Name <> ''", "Name <> NULL"}) {
        EXPECT_FALSE(Accepts(text, null)) << text;
        EXPECT_TRUE(Accepts(text, a)) << text;
    }
    // Two null fields of one type are equal; a null and a zero are not.
    EXPECT_TRUE(Accepts("Name = Other", null));
    EXPECT_FALSE(Accepts("Name <> Other", null));
    EXPECT_TRUE(Accepts("Count = Small", null));
    // Small now holds a real zero while Count is still null. Both fields have zero bytes, so only
    // the null state can tell them apart.
    Record zero = table_.NewRecord();
    table_.PutNumber(zero, "Small", std::int16_t{0});
    EXPECT_FALSE(Accepts("Count = Small", zero));
    EXPECT_TRUE(Accepts("Count <> Small", zero));
    // Every field of a new record is null except the record ID.
    EXPECT_TRUE(Accepts("Notes = NULL AND Active = NULL AND Born = NULL", null));
    // The record ID is the exception among the fields of a new record, so a null test on it must
    // fail from the start.
    EXPECT_TRUE(Accepts("Id <> NULL", null));
}

// For such a pair both "=" and "<>" are false, so one can't be replaced by NOT around the other.
TEST_F(FilterEvalTest, FieldsOfTypesThatDoNotPairAreNeitherEqualNorUnequal) {
    Record r = WithName("5");
    table_.PutNumber(r, "Count", std::int32_t{5});
    table_.PutText(r, "Other", "5");
    // The values would agree as texts, '5' and 5, so a hidden conversion would show up here. A
    // memo doesn't even pair with itself, although it can be tested for null.
    for (const char* text : {"Name = Count", "Name <> Count", "Count = Name", "Name > Count",
                             "Born = Count", "Active = Count", "At = Stamp", "Notes = Notes"})
        EXPECT_FALSE(Accepts(text, r)) << text;
    EXPECT_TRUE(Accepts("Name = Other", r));
    // Both null: compared by value, and the pairing still does not exist.
    EXPECT_FALSE(Accepts("Name = Count", table_.NewRecord()));
    EXPECT_FALSE(Accepts("Name <> Count", table_.NewRecord()));
}

// Without a locale the order is that of the byte values: "AB" comes before "ab" because 0x41 is
// less than 0x61, and the accented letter 0xE9 counts as unsigned, or it would come before all
// letters.
TEST_F(FilterEvalTest, TextsWithoutLocaleCompareAsUnsignedBytes) {
    const std::vector<TTextCase> cases = {
        {"Name > 'ab'", "abc", true},
        {"Name > 'ab'", "b", true},
        {"Name > 'ab'", "ab", false},
        {"Name > 'ab'", "AB", false},  // upper case before lower case
        {"Name < 'ab'", "AB", true},
        {"Name >= 'ab'", "ab", true},
        {"Name <= 'a'", "ab", false},  // a text sorts before its own extensions
        {"Name < 'f'", "\xE9", false}, // "é" is byte 0xE9, after every ASCII letter
        {"Name > 'ab'", nullptr, false},
        {"Name < 'a'", nullptr, true},  // a null text takes part as the empty text
        {"Name = 'abc'", "ABC", false},
        {"Name = 'abc'", "abc", true},
        {"Name <> 'abc'", "abd", true},
        {"Name = 'O''Brien'", "O'Brien", true},
    };
    // A nullptr name stands for a record whose Name was never set, which is not passed through
    // WithName.
    for (const TTextCase& c : cases) {
        const Record r = c.Name ? WithName(c.Name) : table_.NewRecord();
        EXPECT_EQ(Accepts(c.Text, r), c.Expected) << c.Text << " with " << (c.Name ? c.Name : "null");
    }
}

// Both options change only "=" and "<>". An ordering operator neither cuts a star nor ignores
// case.
TEST_F(FilterEvalTest, PrefixAndCaseInsensitiveComparisons) {
    struct TCase {
        const char* Text;
        platform::TFilterOptions Options;
        const char* Name;
        bool Expected;
    };
    // With "Ab" against the prefix 'Abc' the third position compares the stored zero with 'c', so
    // the answer is false rather than a match on two characters. In the ">" row 'a' (0x61) is
    // greater than 'A' (0x41); if case were ignored the texts would be equal and the row false.
    const std::vector<TCase> cases = {
        {"Name = 'Abc*'", 0, "Ab", false},  // shorter than the prefix: its zero takes part
        {"Name = 'Abc*'", 0, "Abc", true},
        {"Name = 'Abc*'", 0, "Abcd", true},
        {"Name = 'Abc*'", 0, "abcd", false},
        {"Name = 'Abc*'", kCase, "abcd", true},
        {"Name <> 'Abc*'", 0, "Abx", true},
        {"Name = 'Abc*'", platform::foNoPartialCompare, "Abc*", true},
        {"Name = 'Abc*'", platform::foNoPartialCompare, "Abcd", false},
        {"Name = 'ABC'", kCase, "abc", true},
        {"Name = 'ABC'", kCase, "abcd", false},
        {"Name <> 'ABC'", kCase, "abc", false},
        {"Name = '\xC9T\xC9'", kCase, "\xE9t\xE9", false},  // only a-z change case without a locale
        {"Name > 'ABC'", kCase, "abc", true},  // ">" always compares with case
        {"Name = 'abc'", kCase, nullptr, false},
        {"Name <> 'abc'", kCase, nullptr, true},
    };
    for (const TCase& c : cases) {
        const Record r = c.Name ? WithName(c.Name) : table_.NewRecord();
        EXPECT_EQ(Accepts(c.Text, r, c.Options), c.Expected)
            << c.Text << " options " << c.Options << " with " << (c.Name ? c.Name : "null");
    }
}

// Several rows turn around what holds without a locale: the accented e now comes before 'f', and
// "AB" now comes after 'ab'.
TEST_F(FilterEvalGermanTest, TextsUnderTheTablesLocale) {
    struct TCase {
        const char* Text;
        platform::TFilterOptions Options;
        const char* Name;
        bool Expected;
    };
    // Ignoring case now reaches accented letters too, so the two spellings with the umlaut are
    // equal, also as a prefix. The accent itself still separates them from 'APFEL', which keeps
    // "=" false and "<>" true.
    const std::vector<TCase> cases = {
        {"Name < 'f'", 0, "\xE9", true},  // "é" sorts between "e" and "f"
        {"Name > 'z'", 0, "\xFF", false}, // so does "ÿ" before "z"
        {"Name < 'b'", 0, "\xC4pfel", true},
        {"Name = '\xC4PFEL'", kCase, "\xE4pfel", true},
        {"Name = '\xC4PFEL'", 0, "\xE4pfel", false},
        {"Name = 'APFEL'", kCase, "\xE4pfel", false},  // accents still count
        {"Name <> 'APFEL'", kCase, "\xE4pfel", true},
        {"Name = '\xE4p*'", kCase, "\xC4PFEL", true},
        {"Name = 'abc'", 0, "abc", true},
        {"Name = 'abc'", 0, "ABC", false},
        {"Name > 'ab'", 0, "AB", true},  // lower case first under the locale
        {"Name = ''", 0, nullptr, true},
        {"Name < 'a'", 0, nullptr, true},
    };
    for (const TCase& c : cases) {
        const Record r = c.Name ? WithName(c.Name) : table_.NewRecord();
        EXPECT_EQ(Accepts(c.Text, r, c.Options), c.Expected)
            << c.Text << " options " << c.Options << " with " << (c.Name ? c.Name : "null");
    }
}

// Ordering operators look at the stored value, equality looks at the null state first. For one and
// the same null Count, "Count <= 0" and "Count >= 0" are both true while "Count = 0" is false.
TEST_F(FilterEvalTest, NullNumbersTakePartWithTheirStoredZeroUnderOrderingOperators) {
    const Record null = table_.NewRecord();
    for (const char* text : {"Count < 5", "Count <= 0", "Count >= 0", "Count > -1", "Born < '1/1/2000'",
                             "Amount < 0.5", "Price < 1"})
        EXPECT_TRUE(Accepts(text, null)) << text;
    for (const char* text : {"Count = 0", "Count > 0", "Amount = 0"})
        EXPECT_FALSE(Accepts(text, null)) << text;
    EXPECT_TRUE(Accepts("Count <> 0", null));
}

// Checks mixed pairs in both directions, since the operand on the left may have either type.
TEST_F(FilterEvalTest, NumbersCompareAcrossIntegerFloatAndBcd) {
    Record r = table_.NewRecord();
    table_.PutNumber(r, "Amount", 2.5);
    // The raw amount 25000 counts ten-thousandths and so is 2.5, the same value as Amount, which
    // makes the two fields equal across their types.
    table_.PutNumber(r, "Price", engine::CurrencyToBCD(2, platform::Currency::FromRaw(25000)));
    table_.PutNumber(r, "Small", std::int16_t{-1});
    table_.PutNumber(r, "WordField", std::uint16_t{65535});
    table_.PutNumber(r, "Count", std::int32_t{2});
    // Small and WordField hold the same 16 bits, 0xFFFF, once as -1 and once as 65535; they have
    // to be widened by their own types before they are compared. "Price > Count" would fail if 2.5
    // were cut to an integer.
    for (const char* text : {"Amount = Price", "Price = Amount", "Price = 2.5", "Price = '2.50'",
                             "Amount = 2.5", "Price > Count", "Count < Price", "Count < Amount",
                             "Amount > Count", "Small < WordField", "WordField > Small",
                             "Small < Count", "WordField = 65535", "Small = -1", "Price >= 2.5",
                             "Price <> 2.49"})
        EXPECT_TRUE(Accepts(text, r)) << text;
    for (const char* text : {"Amount <> Price", "Small > WordField", "Price < 2.5", "Count > Price"})
        EXPECT_FALSE(Accepts(text, r)) << text;
}

TEST_F(FilterEvalTest, ADateEqualsATimeStampAtMidnightOnly) {
    // Counted in days by the platform's conversion, the unit the Born field stores.
    const std::int32_t day =
        platform::DateTimeToTimeStamp(platform::EncodeDate(2026, 12, 14)).Date;
    Record r = table_.NewRecord();
    table_.PutNumber(r, "Born", day);
    // A time stamp is a double in milliseconds, so the day number times 86400000 is midnight of
    // that day.
    table_.PutNumber(r, "Stamp", day * 86400000.0);
    EXPECT_TRUE(Accepts("Born = Stamp", r));
    EXPECT_TRUE(Accepts("Stamp = Born", r));
    EXPECT_TRUE(Accepts("Born = '12/14/2026'", r));
    EXPECT_TRUE(Accepts("Stamp = '12/14/2026'", r));
    // Adds twelve hours, 12 * 3600000 = 43200000. The date counts as midnight, so it is now less
    // than the time stamp.
    table_.PutNumber(r, "Stamp", day * 86400000.0 + 43200000.0);
    EXPECT_FALSE(Accepts("Born = Stamp", r));
    EXPECT_TRUE(Accepts("Born < Stamp", r));
    EXPECT_TRUE(Accepts("Stamp > Born", r));
    EXPECT_TRUE(Accepts("Stamp = '12/14/2026 12:00'", r));
    // The same number of milliseconds, here without a day: 12:00 is 43200000, and 11:59:59 is one
    // second less, 43199000.
    table_.PutNumber(r, "At", std::int32_t{43200000});
    EXPECT_TRUE(Accepts("At = '12:00'", r));
    EXPECT_TRUE(Accepts("At > '11:59:59'", r));
}

// A bare field is parsed as "field = True", which decides how null behaves: the comparison is
// false, so NOT makes it true. There is no third, unknown result.
TEST_F(FilterEvalTest, BooleansAndLogic) {
    Record on = table_.NewRecord();
    // The record stores 1, while the parser writes True as 0xFFFF. "Active = True" holds all the
    // same, so equality goes by truth and not by the bits.
    table_.PutNumber(on, "Active", std::uint16_t{1});
    table_.PutNumber(on, "Count", std::int32_t{7});
    const Record null = table_.NewRecord();
    EXPECT_TRUE(Accepts("Active", on));
    EXPECT_FALSE(Accepts("Active", null));
    EXPECT_TRUE(Accepts("NOT Active", null));
    EXPECT_TRUE(Accepts("Active = True", on));
    EXPECT_TRUE(Accepts("Active <> False", on));
    EXPECT_FALSE(Accepts("Active > False", on));  // Booleans know only "=" and "<>"
    EXPECT_TRUE(Accepts("Active AND Count = 7", on));
    EXPECT_FALSE(Accepts("Active AND Count = 8", on));
    EXPECT_TRUE(Accepts("Count = 8 OR Active", on));
    // Both operands of the OR are false, Count being 7 and Active being set, so the outer NOT
    // gives true.
    EXPECT_TRUE(Accepts("NOT (Count = 8 OR NOT Active)", on));
    EXPECT_TRUE(Accepts("Active = NULL", null));
}

// A fetch routine that counts its calls.
struct TCountingFetch {
    // Stands first so that the test can fill it by braces and leave Calls at its zero. Fetch
    // passes its address on as the context the real routine expects.
    engine::TRecordFields Source;
    int Calls = 0;
    // Static, because the evaluator takes a plain function pointer; the counter therefore travels
    // in the context. A call is counted before it is passed on, so failed reads count too.
    static bool Fetch(void* context, const std::uint8_t* record, engine::TFilterValue& result) {
        auto* self = static_cast<TCountingFetch*>(context);
        ++self->Calls;
        return engine::FetchRecordFieldValue(&self->Source, record, result);
    }
};

// In the first text the left operand is false and in the second it is true, so the left side alone
// would settle either result. Two calls mean that the field on the right was read as well.
TEST_F(FilterEvalTest, AndAndOrEvaluateBothOperands) {
    Record r = table_.NewRecord();
    table_.PutNumber(r, "Count", std::int32_t{1});
    table_.PutNumber(r, "Active", std::uint16_t{1});
    for (const char* text : {"Count > 5 AND Name = 'x'", "Active OR Name = 'x'"}) {
        // A fresh counter for each text, otherwise the second would start from 2.
        TCountingFetch fetch{{table_.Fields, table_.Context}};
        const engine::TCompiledTree tree = Compile(text);
        engine::FilterAccepts(*tree, r.data(), &fetch, 0, 0, &TCountingFetch::Fetch);
        EXPECT_EQ(fetch.Calls, 2) << text;
    }
}

// A copy must share no node with its source, as both trees free their own nodes.
TEST_F(FilterEvalTest, CopiesAreDeepAndEvaluateAlike) {
    const engine::TCompiledTree tree = Compile("Name = 'abc' AND NOT (Count > 5)");
    engine::TCompiledTree copy = engine::CopyCompiledTree(tree.get());
    Record r = WithName("abc");
    EXPECT_TRUE(Accepts(*copy, r));
    // Changing the copy's constant leaves the original alone.
    ASSERT_EQ(copy->Left->NodeClass, engine::ncBinary);
    ASSERT_EQ(copy->Left->Right->NodeClass, engine::ncConstant);
    // Turns the constant 'abc' into 'xbc' in place; the original must still accept the record
    // afterwards.
    copy->Left->Right->Value.Bytes[0] = 'x';
    EXPECT_FALSE(Accepts(*copy, r));
    EXPECT_TRUE(Accepts(*tree, r));
    // The path goes through NOT and ">" to the field: both the name and the resolved number have
    // to come along in the copy.
    EXPECT_EQ(copy->Right->Left->Left->FieldName, "Count");
    EXPECT_EQ(copy->Right->Left->Left->Value.FieldNo, 3);
    EXPECT_EQ(engine::CopyCompiledTree(nullptr), nullptr);
    // release() gives up ownership first, so the tree isn't freed a second time when the test
    // ends.
    engine::FreeCompiledTree(copy.release());
    engine::FreeCompiledTree(nullptr);
}

// The texts spell the names in lower case; the numbers, types and sizes must come from the table's
// definitions.
TEST_F(FilterEvalTest, CompilingResolvesFieldsByNameIgnoringCase) {
    const engine::TCompiledTree tree = Compile("[wordfield] = 3 AND name = 'x'");
    const engine::TCompiledNode& word = *tree->Left->Left;
    EXPECT_EQ(word.NodeClass, engine::ncField);
    EXPECT_EQ(word.Value.FieldNo, 5);
    EXPECT_EQ(word.Value.DataType, engine::FieldType::Word);
    EXPECT_EQ(word.Value.Size, 2);
    const engine::TCompiledNode& name = *tree->Right->Left;
    EXPECT_EQ(name.Value.FieldNo, 1);
    // The declared 20 characters and the terminating zero.
    EXPECT_EQ(name.Value.Size, 21);
    const engine::TCompiledNode& text = *tree->Right->Right;
    EXPECT_EQ(text.Value.DataType, engine::FieldType::String);
    // One character and its zero: the size of a constant follows its text, not the field it is
    // compared with.
    EXPECT_EQ(text.Value.Size, 2);
    EXPECT_FALSE(text.Value.IsNull);
    // An empty text constant is marked as null while compiling, which is how "Name = ''" comes to
    // match null fields.
    EXPECT_TRUE(Compile("Name = ''")->Right->Value.IsNull);
}

// The parser checks names against its data set and the compiler against the table. Here the data
// set knows one field more, so the buffer is well formed and the error can come only from
// compiling.
TEST_F(FilterEvalTest, AFieldTheTableLacksIsRefusedWhileCompiling) {
    filtertest::TFieldsDataSet wider({{"Name", platform::ftString, 20}, {"Ghost", platform::ftInteger}});
    engine::TExprParser parser(wider, "Name = 'x' OR Ghost = 1", 0);
    EXPECT_EQ(enginetest::ErrorCode([&] {
                  engine::CompileFilter(parser.Buffer(), table_.Fields, "synthetic.DAT");
              }),
              engine::kErrInvalidField);
    // The message has to name the missing field, as the code alone doesn't say which of the two
    // names failed.
    EXPECT_NE(enginetest::ErrorMessage([&] {
                  engine::CompileFilter(parser.Buffer(), table_.Fields, "synthetic.DAT");
              }).find("Ghost"),
              std::string::npos);
}

// Writes a 16-bit value into a copy of a buffer.
std::vector<std::uint8_t> Patched(std::vector<std::uint8_t> buffer, std::size_t at, std::uint16_t v) {
    // Low byte first, as in the buffer itself. Both at and at + 1 have to lie inside the buffer,
    // which is not checked.
    buffer[at] = static_cast<std::uint8_t>(v);
    buffer[at + 1] = static_cast<std::uint8_t>(v >> 8);
    return buffer;
}

// First come chosen changes, each of which breaks one rule of the layout and must give
// kErrInvalidFilter; then a sweep puts several values into each byte in turn.
TEST_F(FilterEvalTest, DamagedBuffersAreRefusedNeverFollowed) {
    engine::TExprParser parser(dataSet_, "Count > 5 AND Name = 'x*'", 0);
    const std::vector<std::uint8_t> good = parser.Buffer();
    // Returns the engine's error code, or 0 when the buffer compiles.
    auto code = [&](const std::vector<std::uint8_t>& buffer) {
        return enginetest::ErrorCode(
            [&] { engine::CompileFilter(buffer, table_.Fields, "synthetic.DAT"); });
    };
    // The unchanged buffer must compile, or the refusals below would prove nothing.
    ASSERT_EQ(code(good), 0);
    // The header is five 16-bit values, so the nodes begin at byte 10. The offsets in the table
    // build on this.
    const std::size_t nodes = 10;
    // Inside a node the operands start at byte 8. AND is the first node, so nodes + 8 is its left
    // operand and nodes + 10 its right one. After AND and ">", 12 bytes each, comes the field
    // Count, whose second operand is the offset of its name; 12 bytes later comes the constant 5,
    // whose second operand is its size. A change to the filter text or the layout moves these
    // places.
    const std::vector<std::vector<std::uint8_t>> damaged = {
        {},
        std::vector<std::uint8_t>(good.begin(), good.begin() + 9),
        std::vector<std::uint8_t>(good.begin(), good.end() - 1),  // total size beyond the end
        Patched(good, 0, 1),                                      // version
        Patched(good, 6, 12),                                     // node area start
        Patched(good, 8, 9),                                      // literal area before the nodes
        Patched(good, 8, static_cast<std::uint16_t>(good.size() + 1)),
        Patched(good, nodes + 8, 0),                              // AND's left operand is itself
        Patched(good, nodes + 10, 2),                             // an operand before its node
        Patched(good, nodes + 8, 4000),                           // an operand beyond the area
        Patched(good, nodes + 0, 9),                              // no node class
        Patched(good, nodes + 12 + 12 + 10, 500),                 // field name beyond the literals
        Patched(good, nodes + 12 + 12 + 12 + 10, 300),            // constant larger than a value
    };
    for (std::size_t i = 0; i < damaged.size(); ++i)
        EXPECT_EQ(code(damaged[i]), engine::kErrInvalidFilter) << "case " << i;

    // Every single-byte change compiles, or is refused with an engine error; what compiles
    // evaluates.
    const Record r = WithName("xyz");
    // The buffer has 10 + 92 + 17 = 119 bytes, so the seven values make 833 buffers. Where the
    // value equals the byte already there, the buffer is unchanged and simply compiles.
    for (std::size_t at = 0; at < good.size(); ++at) {
        for (const std::uint8_t value : {0x00, 0x01, 0x02, 0x05, 0x0B, 0x7F, 0xFF}) {
            std::vector<std::uint8_t> buffer = good;
            buffer[at] = value;
            try {
                const engine::TCompiledTree tree =
                    engine::CompileFilter(buffer, table_.Fields, "synthetic.DAT");
                // The answer doesn't matter here; the evaluation only has to come to an end or
                // raise an engine error.
                Accepts(*tree, r);
            } catch (const engine::EStrataEngineError& e) {
                // A changed letter in a field name leaves the layout intact but names a field the
                // table lacks, which is why kErrInvalidField is allowed too. An exception of
                // another type isn't caught and fails the test.
                EXPECT_TRUE(e.Code() == engine::kErrInvalidFilter || e.Code() == engine::kErrInvalidField)
                    << "byte " << at << " = " << int(value) << ": " << e.Message();
            }
        }
    }
}

}  // namespace
