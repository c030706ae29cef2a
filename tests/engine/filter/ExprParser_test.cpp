// The filter language: filter texts against a data set's fields become expression buffers,
// read back through a dumper that also checks the layout byte by byte; malformed texts raise
// their own messages and hand out no buffer.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/Bcd.h"
#include "engine/filter/ExprParser.h"
#include "engine/filter/FilterExpr.h"
#include "platform/core/time/DateTime.h"
#include "platform/core/Exceptions.h"
#include "platform/core/time/RegionalSettings.h"
#include "platform/db/base/DBConsts.h"
#include "platform/db/base/DatabaseError.h"
#include "tests/engine/support/FilterTestSupport.h"

namespace {

using filtertest::TColumn;
using platform::FormatDatabaseMessage;

// With neither option set, letter case counts and a trailing star after other characters asks for
// a prefix comparison, so 'Ab*' under "=" becomes the constant 'Ab' with prefix=2.
constexpr platform::TFilterOptions kNone = 0;
constexpr platform::TFilterOptions kCase = platform::foCaseInsensitive;
constexpr platform::TFilterOptions kNoPartial = platform::foNoPartialCompare;

// A column's place in this list is the field number the dumps show, counted from 1: "F7:Price" is
// the seventh entry. A column put in the middle would shift the expected texts, so new ones belong
// at the end. "First Name", "NOT" and the accented name are here because a filter can name them
// only in brackets.
std::vector<TColumn> Columns() {
    return {
        {"Name", platform::ftString, 20},        // 1
        {"Count", platform::ftInteger},          // 2
        {"Active", platform::ftBoolean},         // 3
        {"Small", platform::ftSmallint},         // 4
        {"WordField", platform::ftWord},         // 5
        {"Amount", platform::ftFloat},           // 6
        {"Price", platform::ftBCD, 2},           // 7
        {"Born", platform::ftDate},              // 8
        {"At", platform::ftTime},                // 9
        {"Stamp", platform::ftDateTime},         // 10
        {"First Name", platform::ftString, 20},  // 11
        {"NOT", platform::ftInteger},            // 12
        {"Notes", platform::ftMemo},             // 13
        {"Id", platform::ftAutoInc},             // 14
        {"caf\xE9", platform::ftString, 10},     // 15
        {"Pay", platform::ftCurrency},           // 16
    };
}

// Each test hands a filter text to Parse and compares one string, whether the text was accepted or
// refused. That lets a single table hold texts, options and results, with dumps and error messages
// in the same column.
class ExprParserTest : public ::testing::Test {
protected:
    // The dump of the buffer, or "ERR " and the message of the database error (or of the run
    // time's conversion error) the text raises.
    std::string Parse(const std::string& text, platform::TFilterOptions options = kNone) {
        // The parser does its work in the constructor, so that call has to stand inside the try
        // block. An exception of a type not caught here leaves Parse and fails the test, rather
        // than turning into an "ERR " text.
        try {
            engine::TExprParser parser(dataSet_, text, options);
            // The reported size is checked on each accepted text, before the dump is made, so the
            // tables test it as well.
            EXPECT_EQ(parser.BufferSize(), parser.Buffer().size());
            return filtertest::DumpFilterBuffer(parser.Buffer());
        } catch (const platform::EDatabaseError& e) {
            // The message alone is kept, not the exception's type: a database error and a
            // conversion error with equal wording would give the same result.
            return "ERR " + e.Message();
        } catch (const platform::EConvertError& e) {
            return "ERR " + e.Message();
        }
    }

    // Fixes the settings for the length of a test, so that '1/2/2000' means January 2 and "." is
    // the decimal separator whatever the machine's own settings are.
    platform::TFormatSettingsScope settings_{platform::TFormatSettings{}};  // M/d/yyyy, "."
    filtertest::TFieldsDataSet dataSet_{Columns()};
};

// Builds the expected text from the message constant and its arguments, with the same "ERR "
// prefix that Parse puts on. The tables therefore stay right when the wording of a message
// changes.
std::string Err(const char* message, std::initializer_list<std::string> args = {}) {
    return "ERR " + FormatDatabaseMessage(message, args);
}

// One row of a table: the filter text, the options to parse it with, and what Parse must return,
// either a dump or a text made by Err.
struct TCase {
    const char* Text;
    platform::TFilterOptions Options;
    std::string Expected;
};

// A constant on the left moves to the right and the operator is mirrored with it: "5 < Count"
// becomes Count > 5 and "5 >= Count" becomes Count <= 5, while "<>" stays as it is.
TEST_F(ExprParserTest, ComparisonsAreWrittenWithTheFieldOnTheLeftAndConstantsOfItsType) {
    // The day number comes from the platform's own conversion instead of a literal. Month 1 and
    // day 2 differ on purpose: a parser that swapped them would give another number.
    const std::string days2000 = std::to_string(
        platform::DateTimeToTimeStamp(platform::EncodeDate(2000, 1, 2)).Date);
    // The star asks for a prefix only under "=" and "<>", and only with a character before it, so
    // '*' alone stays a plain text. The type of the constant follows the field: 12 becomes a text
    // for Name, true becomes 1 for Count. Times are milliseconds: 12:30 is 12.5 * 3600000 =
    // 45000000, and a time stamp at noon adds 43200000 to its day times 86400000. AND binds
    // tighter than OR, and keywords and field names match in either case, while the dump shows the
    // names as the data set spells them.
    const std::vector<TCase> cases = {
        {"Name = 'O''Brien'", kNone, "(F1:Name = 'O'Brien')"},
        {"5 < Count", kNone, "(F2:Count > i32:5)"},
        {"5 >= Count", kNone, "(F2:Count <= i32:5)"},
        {"5 <> Count", kNone, "(F2:Count <> i32:5)"},
        {"Count = Small", kNone, "(F2:Count = F4:Small)"},
        {"Name = NULL", kNone, "IsNull(F1:Name)"},
        {"NULL = Name", kNone, "IsNull(F1:Name)"},
        {"null <> Count", kNone, "NotNull(F2:Count)"},
        {"Notes = NULL", kNone, "IsNull(F13:Notes)"},
        {"Name = ''", kNone, "(F1:Name = '')"},
        {"Name = ''", kCase, "(F1:Name = '')"},
        {"Name = 'Ab*'", kNone, "cmp[ci=0,prefix=2](F1:Name = 'Ab')"},
        {"Name <> 'Ab*'", kNone, "cmp[ci=0,prefix=2](F1:Name <> 'Ab')"},
        {"Name = 'Ab*'", kNoPartial, "(F1:Name = 'Ab*')"},
        {"Name = '*'", kNone, "(F1:Name = '*')"},
        {"Name > 'Ab*'", kNone, "(F1:Name > 'Ab*')"},
        {"Name = 'abc'", kCase, "cmp[ci=1,prefix=0](F1:Name = 'abc')"},
        {"Name = 'abc*'", kCase, "cmp[ci=1,prefix=3](F1:Name = 'abc')"},
        {"Name > 'abc'", kCase, "(F1:Name > 'abc')"},
        {"Name = 12", kNone, "(F1:Name = '12')"},
        {"Active", kNone, "(F3:Active = b:FFFF)"},
        {"NOT Active", kNone, "Not((F3:Active = b:FFFF))"},
        {"Active = True", kNone, "(F3:Active = b:FFFF)"},
        {"Active = FALSE", kNone, "(F3:Active = b:0000)"},
        {"Count = true", kNone, "(F2:Count = i32:1)"},
        {"[First Name] = 'Ann'", kNone, "(F11:First Name = 'Ann')"},
        {"[NOT] = 1", kNone, "(F12:NOT = i32:1)"},
        {"[caf\xE9] = 'x'", kNone, "(F15:caf\xE9 = 'x')"},
        {"Small = -32768", kNone, "(F4:Small = i16:-32768)"},
        {"WordField = 65535", kNone, "(F5:WordField = u16:65535)"},
        {"Id > 3", kNone, "(F14:Id > i32:3)"},
        {"Amount >= 2.5", kNone, "(F6:Amount >= f64:2.5)"},
        {"Amount = 1e5", kNone, "(F6:Amount = f64:100000)"},
        {"Pay < -0.25", kNone, "(F16:Pay < f64:-0.25)"},
        {"Price = 2.5", kNone, "(F7:Price = bcd:2502)"},
        {"Price = '-1.005'", kNone, "(F7:Price = bcd:-1012)"},
        {"Born = '1/2/2000'", kNone, "(F8:Born = date:" + days2000 + ")"},
        {"At = '12:30'", kNone, "(F9:At = time:45000000)"},
        {"Stamp = '1/2/2000 12:00'", kNone,
         "(F10:Stamp = ts:" + std::to_string(std::stoll(days2000) * 86400000LL + 43200000LL) + ")"},
        {"  Count=1  ", kNone, "(F2:Count = i32:1)"},
        {"count = 1 and NAME = 'x' or not active", kNone,
         "(((F2:Count = i32:1) AND (F1:Name = 'x')) OR Not((F3:Active = b:FFFF)))"},
        {"Count = 1 OR Count = 2 AND Count = 3", kNone,
         "((F2:Count = i32:1) OR ((F2:Count = i32:2) AND (F2:Count = i32:3)))"},
        {"(Count = 1 OR Count = 2) AND NOT (Active)", kNone,
         "(((F2:Count = i32:1) OR (F2:Count = i32:2)) AND Not((F3:Active = b:FFFF)))"},
    };
    // The failure message names the text but not the options; rows with the same text, such as
    // "Name = 'Ab*'", are told apart by their expected dump. The check after the loop passes a
    // length of 19, because a string made from the bare literal would end at the embedded zero and
    // never hold the garbage.
    for (const TCase& c : cases) EXPECT_EQ(Parse(c.Text, c.Options), c.Expected) << c.Text;
    // A zero byte ends the text.
    EXPECT_EQ(Parse(std::string("Count = 1\0 garbage", 19)), "(F2:Count = i32:1)");
}

// Where a message takes an argument, the rows pin it too: the token found, in quotes, or the word
// for nothing when the text has ended, or the name of the field at fault.
TEST_F(ExprParserTest, MalformedTextsRaiseTheirOwnMessages) {
    // A number token runs on over "-" and "e", so "1-2" reaches the conversion whole and fails
    // there, not as a leftover token. "1e5" is refused for an integer field although a float field
    // takes it. In 'it'' the doubled apostrophe stands for one character, which leaves the text
    // open. Range errors start one step outside the type: -32769 for Small, 65536 for WordField.
    // Spaces inside brackets belong to the name, so two of them name another field.
    const std::vector<TCase> cases = {
        {"", kNone, Err(platform::SExprExpected, {platform::SExprNothing})},
        {"   ", kNone, Err(platform::SExprExpected, {platform::SExprNothing})},
        {"Count =", kNone, Err(platform::SExprExpected, {platform::SExprNothing})},
        {"Count = )", kNone, Err(platform::SExprExpected, {"')'"})},
        {"Count = 1 AND", kNone, Err(platform::SExprExpected, {platform::SExprNothing})},
        {"(Count = 1", kNone, Err(platform::SExprNoRParen, {platform::SExprNothing})},
        {"(Count = 1 Name", kNone, Err(platform::SExprNoRParen, {"'Name'"})},
        {"NOT NOT Active", kNone, Err(platform::SExprTermination)},
        {"Count = 1 = 2", kNone, Err(platform::SExprTermination)},
        {"Name Count", kNone, Err(platform::SExprTermination)},
        {"Count = 1)", kNone, Err(platform::SExprTermination)},
        // A name continues with ASCII letters, digits and "_" only: the accent starts a second
        // name. Brackets name such a field.
        {"caf\xE9 = 1", kNone, Err(platform::SExprTermination)},
        {"Name = 'abc", kNone, Err(platform::SExprStringError)},
        {"Name = 'it''", kNone, Err(platform::SExprStringError)},
        {"[First Name = 1", kNone, Err(platform::SExprNameError)},
        {"Count # 1", kNone, Err(platform::SExprInvalidChar, {"#"})},
        {"Count = 1 ; x", kNone, Err(platform::SExprInvalidChar, {";"})},
        {"Count = \x80", kNone, Err(platform::SExprInvalidChar, {"\x80"})},
        {"Name > NULL", kNone, Err(platform::SExprBadNullTest)},
        {"NULL <= Count", kNone, Err(platform::SExprBadNullTest)},
        {"Count", kNone, Err(platform::SExprNotBoolean, {"Count"})},
        {"NOT Name", kNone, Err(platform::SExprNotBoolean, {"Name"})},
        {"1", kNone, Err(platform::SExprIncorrect)},
        {"True", kNone, Err(platform::SExprIncorrect)},
        {"Active AND 'x'", kNone, Err(platform::SExprIncorrect)},
        {"1 = 2", kNone, Err(platform::SExprIncorrect)},
        {"NULL = NULL", kNone, Err(platform::SExprIncorrect)},
        {"(Count = 1) = 2", kNone, Err(platform::SExprIncorrect)},
        {"Count = (Small = 1)", kNone, Err(platform::SExprIncorrect)},
        {"Notes = 'x'", kNone, Err(platform::SExprBadField, {"Notes"})},
        {"Small = 40000", kNone, Err(platform::SExprRangeError)},
        {"Small = -32769", kNone, Err(platform::SExprRangeError)},
        {"WordField = -1", kNone, Err(platform::SExprRangeError)},
        {"WordField = 65536", kNone, Err(platform::SExprRangeError)},
        {"Nobody = 1", kNone, Err(platform::SFieldNotFound, {"Nobody"})},
        {"[First  Name] = 1", kNone, Err(platform::SFieldNotFound, {"First  Name"})},
        {"Count = 1-2", kNone, "ERR '1-2' is not a valid integer value"},
        {"Count = 1e5", kNone, "ERR '1e5' is not a valid integer value"},
        {"Amount = 1-2", kNone, "ERR '1-2' is not a valid floating point value"},
        {"Born = 'soon'", kNone, "ERR 'soon' is not a valid date"},
    };
    // A text that is wrongly accepted fails here with its dump as the actual value, which shows
    // how the parser understood it.
    for (const TCase& c : cases) EXPECT_EQ(Parse(c.Text, c.Options), c.Expected) << c.Text;
}

// The limit applies to the constant between the apostrophes, and a longer one is cut without an
// error.
TEST_F(ExprParserTest, TextConstantsKeepAtMost255Characters) {
    const std::string c255(255, 'x');
    const std::string expected = "(F1:Name = '" + c255 + "')";
    // Lengths 255, 256 and 400 must all give the same dump: the first just fits, and the other two
    // lose what lies beyond the 255th character.
    EXPECT_EQ(Parse("Name = '" + c255 + "'"), expected);
    EXPECT_EQ(Parse("Name = '" + c255 + "y'"), expected);
    EXPECT_EQ(Parse("Name = '" + std::string(400, 'x') + "'"), expected);
    // The cut comes first: a star beyond the 255th character no longer asks for a prefix.
    EXPECT_EQ(Parse("Name = '" + c255 + "*'"), expected);
    // Here 254 characters and the star make exactly 255, so the star survives the cut and still
    // asks for a prefix, of 254 characters.
    EXPECT_EQ(Parse("Name = '" + std::string(254, 'x') + "*'"),
              "cmp[ci=0,prefix=254](F1:Name = '" + std::string(254, 'x') + "')");
    // Ignoring case changes nothing about the cut: 256 characters become 255, compared as a whole,
    // hence prefix=0.
    EXPECT_EQ(Parse("Name = '" + std::string(256, 'x') + "'", kCase),
              "cmp[ci=1,prefix=0](F1:Name = '" + c255 + "')");
}

// Two steps are kept apart here: splitting the text into tokens, which does not know the decimal
// comma, and converting a constant to the field's type, which goes by the settings in force.
TEST_F(ExprParserTest, NumbersAndDatesFollowTheRegionalSettings) {
    platform::TFormatSettings german;
    german.DecimalSeparator = ',';
    german.ThousandSeparator = '.';
    german.DateSeparator = '.';
    german.ShortDateFormat = "dd.MM.yyyy";
    // Replaces the fixture's settings while this object lives, so it has to be created before the
    // first Parse call and stay in scope until the last one.
    platform::TFormatSettingsScope scope(german);
    const std::string days2000 = std::to_string(
        platform::DateTimeToTimeStamp(platform::EncodeDate(2000, 1, 2)).Date);
    // In apostrophes the comma reaches the conversion as part of the text, and there it is the
    // decimal separator.
    EXPECT_EQ(Parse("Amount = '2,5'"), "(F6:Amount = f64:2.5)");
    EXPECT_EQ(Parse("Price = '2,5'"), "(F7:Price = bcd:2502)");
    // The day comes first in this format, so the text names January 2, the same day that
    // '1/2/2000' names under the default settings.
    EXPECT_EQ(Parse("Born = '02.01.2000'"), "(F8:Born = date:" + days2000 + ")");
    // Outside apostrophes the comma is no part of a number.
    EXPECT_EQ(Parse("Amount = 2,5"), Err(platform::SExprInvalidChar, {","}));
    // The point is accepted as part of the number token, but the conversion then expects a comma.
    // Under these settings a fraction has to stand in apostrophes.
    EXPECT_EQ(Parse("Amount = 2.5"), "ERR '2.5' is not a valid floating point value");
}

// Appends little-endian integers and raw texts to a byte image.
struct TBytes {
    // The image so far. The methods append at its end and return the object, so the order of the
    // chained calls is the order of the bytes.
    std::vector<std::uint8_t> Data;
    // Low byte first: 188 is written as BC 00, and 0xFFFF as FF FF.
    TBytes& U16(std::uint16_t v) {
        Data.push_back(static_cast<std::uint8_t>(v));
        Data.push_back(static_cast<std::uint8_t>(v >> 8));
        return *this;
    }
    // The low half goes first, so the four bytes are little-endian as a whole: 5 gives 05 00 00
    // 00.
    TBytes& U32(std::uint32_t v) { return U16(static_cast<std::uint16_t>(v)).U16(static_cast<std::uint16_t>(v >> 16)); }
    // A node is 8 bytes of class and operator and 2 bytes for each operand. That makes 10 bytes
    // for one operand, 12 for two, 14 for a constant's three and 16 for the four of a compare
    // node; the offsets in the test below are sums of these.
    TBytes& Node(std::uint32_t nodeClass, std::uint32_t op, std::initializer_list<std::uint16_t> operands) {
        U32(nodeClass).U32(op);
        for (auto o : operands) U16(o);
        return *this;
    }
    // The zero takes up room as well, so "Count" fills 6 bytes and the next literal starts at 6.
    TBytes& Text(const std::string& text) {  // with its terminating zero
        Data.insert(Data.end(), text.begin(), text.end());
        Data.push_back(0);
        return *this;
    }
};

// Pins the layout itself, which the dumps can't do: two buffers with their literals in another
// order could give the same dump.
TEST_F(ExprParserTest, OneCompoundBufferByteForByte) {
    engine::TExprParser parser(dataSet_, "(Count > 5 AND Name = 'x*') OR NOT Active", kNone);
    using namespace engine;
    // The offsets can be checked by adding up. The last node starts at 138 and takes 14 bytes, so
    // the node area is 152 long and the literals begin at 10 + 152 = 162. The literals take 6 + 4
    // + 5 + 2 + 7 + 2 = 26 bytes, which gives the total of 188. A change to the filter text means
    // working out all of these again.
    TBytes expected;
    // header: version 0, total 188, nodes not counted, node area at 10, literal area at 162
    expected.U16(0).U16(188).U16(0xFFFF).U16(10).U16(162);
    // node area, every node before its operands, offsets relative to the area
    expected.Node(ncBinary, opOr, {12, 104})                // 0
        .Node(ncBinary, opAnd, {24, 62})                    // 12
        .Node(ncBinary, opGreater, {36, 48})                // 24
        .Node(ncField, opField, {2, 0})                     // 36  Count at literal 0
        .Node(ncConstant, opConstant, {FieldType::Integer, 4, 6})  // 48  5 at literal 6
        .Node(ncCompare, opEqual, {0, 1, 78, 90})           // 62  prefix of 1 character
        .Node(ncField, opField, {1, 10})                    // 78  Name at literal 10
        .Node(ncConstant, opConstant, {FieldType::String, 2, 15})  // 90  'x' at literal 15
        .Node(ncUnary, opNot, {114})                        // 104
        .Node(ncBinary, opEqual, {126, 138})                // 114 the bare Boolean field
        .Node(ncField, opField, {3, 17})                    // 126 Active at literal 17
        .Node(ncConstant, opConstant, {FieldType::Boolean, 2, 24});  // 138 true at literal 24
    // literal area
    expected.Text("Count").U32(5).Text("Name").Text("x").Text("Active").U16(0xFFFF);
    EXPECT_EQ(parser.Buffer(), expected.Data);
    EXPECT_EQ(filtertest::DumpFilterBuffer(parser.Buffer()),
              "(((F2:Count > i32:5) AND cmp[ci=0,prefix=1](F1:Name = 'x')) OR Not((F3:Active = b:FFFF)))");
}

// Size and nesting are separate limits with separate messages. Each is exceeded by a wide margin,
// so the test doesn't pin the exact bound.
TEST_F(ExprParserTest, ConditionsBeyondTheBufferOrNestingLimitsAreRefused) {
    // The 301 constants alone need 301 * 251 = 75551 bytes with their zeros, more than the 16-bit
    // total size in the header can express. The limit is thus about the finished buffer, not about
    // one constant, since 250 characters are below the cut at 255.
    std::string wide = "Name = '" + std::string(250, 'x') + "'";
    std::string text = wide;
    for (int i = 0; i < 300; ++i) text += " OR " + wide;
    EXPECT_EQ(Parse(text), Err(engine::SExprTooLarge));

    // Parentheses leave no trace in the buffer, as the case with 100 of them shows, so this text
    // is refused for its depth and not for its size.
    const std::string deep = std::string(5000, '(') + "Active" + std::string(5000, ')');
    EXPECT_EQ(Parse(deep), Err(engine::SExprTooComplex));
    const std::string fine = std::string(100, '(') + "Active" + std::string(100, ')');
    EXPECT_EQ(Parse(fine), "(F3:Active = b:FFFF)");

    // A long chain stays within the nesting limit as long as its buffer fits.
    std::string chain = "Active";
    // Counting with the node and literal sizes of the byte-for-byte test, 501 bare fields and 500
    // ANDs come to 10 + 501 * 47 + 500 * 12 = 29557 bytes, which fits. The chain groups to the
    // left, hence the run of opening parentheses, and its 500 levels of AND must not count as
    // nesting that is too deep.
    for (int i = 0; i < 500; ++i) chain += " AND Active";
    EXPECT_EQ(Parse(chain).substr(0, 3), "(((");
}

// Builds the nodes directly, as a caller with fields and values in hand would, and turns them into
// buffers without a parser. The nodes stay usable after a build: one of them serves as part of a
// larger tree and later as a root of its own.
TEST_F(ExprParserTest, TheLookupFilterBuildsComparisonsWithoutText) {
    engine::TFilterExpr expr(dataSet_, kNone);
    engine::TExprNode* name =
        expr.AddComparison(*dataSet_.FieldByName("Name"), engine::opEqual, platform::Variant("Ann"));
    engine::TExprNode* count =
        expr.AddComparison(*dataSet_.FieldByName("Count"), engine::opEqual, platform::Variant(7));
    // A raw Currency counts ten-thousandths, so 12345 is 1.2345, which is then rounded to the two
    // decimals of the Price column.
    engine::TExprNode* price = expr.AddComparison(*dataSet_.FieldByName("Price"), engine::opEqual,
                                                  platform::Variant(platform::Currency::FromRaw(12345)));
    // The inner AND is made first and becomes the left operand of the outer one, the same grouping
    // a parsed "a AND b AND c" gets.
    engine::TExprNode* root = expr.AddNode(engine::TExprNodeKind::Operator, engine::opAnd, {},
                                           expr.AddNode(engine::TExprNodeKind::Operator,
                                                        engine::opAnd, {}, name, count),
                                           price);
    EXPECT_EQ(filtertest::DumpFilterBuffer(expr.BuildBuffer(root)),
              "(((F1:Name = 'Ann') AND (F2:Count = i32:7)) AND (F7:Price = bcd:1232))");

    // The flag is read when the buffer is built, so setting it on a node that was built before
    // takes effect in the next build. No star is involved: the prefix is the length of 'Ann', 3.
    name->Partial = true;  // a partial key: the field begins with the whole constant
    EXPECT_EQ(filtertest::DumpFilterBuffer(expr.BuildBuffer(name)),
              "cmp[ci=0,prefix=3](F1:Name = 'Ann')");

    // A null value under "=" turns into a null test, just as "Born = NULL" would in a text.
    engine::TExprNode* none = expr.AddComparison(*dataSet_.FieldByName("Born"), engine::opEqual,
                                                 platform::Variant::Null());
    EXPECT_EQ(filtertest::DumpFilterBuffer(expr.BuildBuffer(none)), "IsNull(F8:Born)");

    // A failed build leaves no buffer behind.
    engine::TExprNode* bad = expr.AddComparison(*dataSet_.FieldByName("Small"), engine::opEqual,
                                                platform::Variant(70000));
    // 70000 doesn't fit a 16-bit field. The node itself is made without complaint outside this
    // check; the range error comes from the build.
    EXPECT_THROW(expr.BuildBuffer(bad), platform::EDatabaseError);
    // The builds before this one succeeded and left their bytes in the same object. Without
    // clearing, a caller that ignored the error could go on with the previous condition.
    EXPECT_TRUE(expr.Buffer().empty());
}

}  // namespace
