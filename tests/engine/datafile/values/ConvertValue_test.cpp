// Conversion of stored values between field types: every pair of the conversion table with the
// value it gives, or "none", and whether the owner hears of a loss.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/base/LittleEndian.h"
#include "engine/datafile/values/ConvertValue.h"
#include "engine/datafile/values/FieldValue.h"
#include "platform/core/time/RegionalSettings.h"

namespace {

using engine::TConversion;
using engine::TFieldDef;
namespace FT = engine::FieldType;

// Builds a field definition for one row of the table. Only strings and the two byte kinds pass a
// size here; the other types leave it 0 and rely on CalcFieldSize for the rest.
TFieldDef Field(std::uint8_t type, std::uint8_t size = 0, std::uint8_t scale = 0,
                std::uint8_t subType = 0) {
    TFieldDef def;
    def.SetName("F");
    def.SetFieldType(type);
    def.SetSize(size);
    def.SetScale(scale);
    def.SetSubType(subType);
    // The two calculations come after the setters because they work from the type, size and scale
    // set above.
    def.CalcFieldSize();
    def.CalcFieldScale();
    return def;
}

// A value given either as text in the field's own form (encoded as defaults are) or, with the
// prefix "hex:", as raw bytes.
std::vector<std::uint8_t> Encode(const TFieldDef& def, const std::string& text) {
    // The buffer has the full length of the largest field value and starts as zeros, so bytes the
    // input doesn't reach are known and whole buffers can be compared later.
    std::vector<std::uint8_t> value(engine::kMaxFieldValueSize, 0);
    if (text.rfind("hex:", 0) == 0) {
        // Starts behind the four characters of the prefix and takes two digits per byte: in
        // "hex:0201" i = 4 gives value[0] = 0x02 and i = 6 gives value[1] = 0x01. A last digit
        // without a partner is ignored.
        for (std::size_t i = 4; i + 1 < text.size(); i += 2)
            value[(i - 4) / 2] = static_cast<std::uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16));
        return value;
    }
    // EXPECT rather than ASSERT, since a fatal assertion can't be used in a function that returns
    // a value. The text is streamed out so that a failure names the input that could not be
    // encoded.
    EXPECT_TRUE(engine::EncodeValueText(def, text, value.data())) << text;
    return value;
}

// One row of the table, filled by position, so the order of the fields matters. In is encoded with
// From and Out with To, both by Encode.
struct ConversionCase {
    const char* Name;
    TFieldDef From;
    std::string In;
    TFieldDef To;
    std::string Out;  // what is stored, in the new field's form; "none": no conversion
    // Checked apart from the stored value: "70000" to 16-bit must both store 4464 and report a
    // loss.
    TConversion Kind;
};

// Also covers a fraction that is dropped or rounded: -2.9 to 32-bit gives -2 and 2.555 to a BCD of
// scale 2 gives 2.56, both without a reported loss.
const TConversion Exact = TConversion::Exact;
// A value was stored, but it was cut, wrapped, or replaced by zero because the source could not be
// read or did not fit.
const TConversion Lossy = TConversion::Lossy;
// The pair of types has no conversion at all, whatever the value; the buffer is then expected to
// be all zeros.
const TConversion None = TConversion::None;

// Rows are grouped by source type. Integers, and text read as one, keep their low 16 bits when the
// target is too small: 70000 - 65536 = 4464, -1 becomes 65535, and 40000 read as signed is 40000 -
// 65536 = -25536. A float out of range gives 0 instead, while a BCD of 70000 wraps to 4464 like an
// integer.
std::vector<ConversionCase> Cases() {
    const TFieldDef str10 = Field(FT::String, 10);
    const TFieldDef str3 = Field(FT::String, 3);
    const TFieldDef i16 = Field(FT::SmallInt);
    const TFieldDef u16 = Field(FT::Word);
    // Stored with the low byte first: 258 is 0x0102, so its bytes begin 02 01. Two bytes hold it
    // exactly because the upper two are zero.
    const TFieldDef i32 = Field(FT::Integer);
    const TFieldDef f64 = Field(FT::Float);
    const TFieldDef bcd2 = Field(FT::BCD, 0, 2);
    const TFieldDef bcd0 = Field(FT::BCD, 0, 0);
    const TFieldDef date = Field(FT::Date);
    const TFieldDef time = Field(FT::Time);
    // A time alone has no day, so as a time stamp it lands on 12/30/1899.
    const TFieldDef stamp = Field(FT::TimeStamp);
    // Text is accepted as true or false in either case; "yes" stores FALSE with a loss. The 16-bit
    // types convert to Boolean, the 32-bit integer does not.
    const TFieldDef boolean = Field(FT::Boolean);
    // Shortening bytes loses something only if a dropped byte is not zero: 01020000 to two bytes
    // is exact, 01020304 is not.
    const TFieldDef bytes4 = Field(FT::Bytes, 4);
    const TFieldDef bytes2 = Field(FT::Bytes, 2);
    const TFieldDef varBytes4 = Field(FT::VarBytes, 4);
    const TFieldDef cardinal = Field(FT::Cardinal);
    const TFieldDef extended = Field(FT::Extended);
    const TFieldDef memo = Field(FT::Blob, 0, 0, engine::FieldSubType::Memo);
    return {
        // a type to itself
        {"string cut to the new size", str10, "abcdef", str3, "abc", Lossy},
        {"string that fits", str3, "abc", str10, "abc", Exact},
        {"bytes shortened, zero tail", bytes4, "hex:01020000", bytes2, "hex:0102", Exact},
        {"bytes shortened, data tail", bytes4, "hex:01020304", bytes2, "hex:0102", Lossy},
        {"BCD to a new scale", bcd2, "12.34", bcd0, "12", Exact},
        {"integer unchanged", i32, "-7", i32, "-7", Exact},
        // from string
        {"\"12\" to 32-bit", str10, "12", i32, "12", Exact},
        {"\"abc\" to 32-bit", str10, "abc", i32, "0", Lossy},
        {"\"70000\" to 16-bit", str10, "70000", i16, "4464", Lossy},
        {"\"70000\" to 16-bit unsigned", str10, "70000", u16, "4464", Lossy},
        {"\"-1\" to 16-bit unsigned", str10, "-1", u16, "65535", Lossy},
        {"\"-12\" to 16-bit", str10, "-12", i16, "-12", Exact},
        {"\"true\" to Boolean", str10, "true", boolean, "TRUE", Exact},
        {"\"FALSE\" to Boolean", str10, "FALSE", boolean, "FALSE", Exact},
        {"\"yes\" to Boolean", str10, "yes", boolean, "FALSE", Lossy},
        {"text to float", str10, "1.5", f64, "1.5", Exact},
        {"no number to float", str10, "1.5x", f64, "0", Lossy},
        {"text to BCD", str10, "3.14159", bcd2, "3.14", Exact},
        {"text to date", str10, "12/14/2026", date, "12/14/2026", Exact},
        {"no date to date", str10, "31/31/2026", date, "hex:00000000", Lossy},
        {"text to time", str10, "10:30:15", time, "10:30:15", Exact},
        {"text to time stamp", str10, "12/14/2026", stamp, "12/14/2026", Exact},
        {"text to bytes", str3, "abc", bytes4, "hex:61626300", Exact},
        {"long text to bytes", str10, "abcdef", bytes2, "hex:6162", Lossy},
        {"string to 32-bit unsigned", str10, "5", cardinal, "none", None},
        {"string to variable bytes", str10, "5", varBytes4, "none", None},
        {"string to memo", str10, "5", memo, "none", None},
        // from 32-bit integer
        {"32-bit to string", i32, "-1234", str10, "-1234", Exact},
        {"32-bit to short string", i32, "123456", str3, "123", Lossy},
        {"32-bit to 16-bit", i32, "70000", i16, "4464", Lossy},
        {"32-bit to 16-bit unsigned", i32, "65535", u16, "65535", Exact},
        {"32-bit to float", i32, "-3", f64, "-3", Exact},
        {"32-bit to BCD", i32, "42", bcd2, "42", Exact},
        {"32-bit to bytes", i32, "258", bytes2, "hex:0201", Exact},
        {"32-bit to Boolean", i32, "1", boolean, "none", None},
        {"32-bit to date", i32, "1", date, "none", None},
        // from 16-bit integer
        {"16-bit to string", i16, "-5", str10, "-5", Exact},
        {"16-bit to Boolean", i16, "7", boolean, "TRUE", Exact},
        {"16-bit to 32-bit", i16, "-5", i32, "-5", Exact},
        {"16-bit to float", i16, "9", f64, "9", Exact},
        {"16-bit to BCD", i16, "-9", bcd2, "-9", Exact},
        {"16-bit to 16-bit unsigned", i16, "-1", u16, "65535", Lossy},
        {"16-bit to 16-bit unsigned, fits", i16, "5", u16, "5", Exact},
        {"16-bit to bytes", i16, "-1", bytes4, "hex:ffff0000", Exact},
        {"16-bit to time", i16, "1", time, "none", None},
        // from 16-bit unsigned
        {"16-bit unsigned to string", u16, "65535", str10, "65535", Exact},
        {"16-bit unsigned to Boolean", u16, "0", boolean, "FALSE", Exact},
        {"16-bit unsigned to 16-bit", u16, "40000", i16, "-25536", Lossy},
        {"16-bit unsigned to 32-bit", u16, "40000", i32, "40000", Exact},
        {"16-bit unsigned to float", u16, "3", f64, "3", Exact},
        {"16-bit unsigned to BCD", u16, "3", bcd0, "3", Exact},
        {"16-bit unsigned to date", u16, "3", date, "none", None},
        // from date
        {"date to string", date, "12/14/2026", str10, "12/14/2026", Exact},
        {"date to short string", date, "12/14/2026", str3, "12/", Lossy},
        {"date to time stamp", date, "12/14/2026", stamp, "12/14/2026", Exact},
        {"date to Boolean", date, "12/14/2026", boolean, "none", None},
        {"date to 32-bit", date, "12/14/2026", i32, "none", None},
        {"date to bytes", date, "hex:01000000", bytes4, "hex:01000000", Exact},
        // from time
        {"time to string", time, "10:30:15", str10, "10:30:15", Exact},
        {"time to time stamp", time, "10:30:15", stamp, "12/30/1899 10:30:15", Exact},
        {"time to date", time, "10:30:15", date, "none", None},
        // from time stamp
        {"time stamp to string", stamp, "12/14/2026 10:30:15", Field(FT::String, 30),
         "12/14/2026 10:30:15", Exact},
        {"time stamp to date", stamp, "12/14/2026 10:30:15", date, "12/14/2026", Exact},
        {"time stamp to time", stamp, "12/14/2026 10:30:15", time, "10:30:15", Exact},
        {"time stamp to float", stamp, "12/14/2026", f64, "none", None},
        // from Boolean
        {"Boolean to string", boolean, "TRUE", str10, "True", Exact},
        {"Boolean to 16-bit", boolean, "TRUE", i16, "1", Exact},
        {"Boolean to 32-bit", boolean, "FALSE", i32, "0", Exact},
        {"Boolean to 16-bit unsigned", boolean, "TRUE", u16, "1", Exact},
        {"Boolean to BCD", boolean, "TRUE", bcd2, "1", Exact},
        {"Boolean to float", boolean, "TRUE", f64, "none", None},
        // from float
        {"float to string", f64, "0.1", str10, "0.1", Exact},
        {"float to 32-bit truncates", f64, "-2.9", i32, "-2", Exact},
        {"float out of 16-bit range", f64, "70000", i16, "0", Lossy},
        {"float out of 32-bit range", f64, "1E20", i32, "0", Lossy},
        {"float to 16-bit unsigned", f64, "65535.5", u16, "65535", Exact},
        {"float to BCD", f64, "2.555", bcd2, "2.56", Exact},
        {"float beyond currency to BCD", f64, "1E300", bcd2, "hex:0000000000000000", Lossy},
        {"float to Boolean", f64, "1", boolean, "none", None},
        // from BCD
        {"BCD to string", bcd2, "-1.5", str10, "-1.5", Exact},
        {"BCD to float", bcd2, "1.25", f64, "1.25", Exact},
        {"BCD to 32-bit truncates", bcd2, "-7.99", i32, "-7", Exact},
        {"BCD out of 16-bit range", bcd2, "70000", i16, "4464", Lossy},
        {"BCD to date", bcd2, "1", date, "none", None},
        // raw kinds go over byte for byte
        {"bytes to 32-bit", bytes4, "hex:2a000000", i32, "42", Exact},
        {"bytes to 16-bit, data tail", bytes4, "hex:2a000100", i16, "42", Lossy},
        {"32-bit unsigned to 32-bit", cardinal, "hex:07000000", i32, "7", Exact},
        {"extended to bytes", extended, "hex:0102030405060708090a", bytes4, "hex:01020304", Lossy},
        {"variable bytes to string", varBytes4, "hex:41420000", str10, "AB", Exact},
        {"bytes to memo", bytes4, "hex:01000000", memo, "none", None},
    };
}

// Turns the first n bytes into hex text so that a mismatch prints as readable bytes; n must not
// exceed the size of v.
std::string Describe(const std::vector<std::uint8_t>& v, std::size_t n) {
    std::string s;
    // Two digits and the terminating zero fit, as an unsigned byte never prints more than two.
    char buf[4];
    for (std::size_t i = 0; i < n; ++i) {
        std::snprintf(buf, sizeof buf, "%02x", v[i]);
        s += buf;
    }
    return s;
}

TEST(ConvertValue, EveryPairOfTheTable) {
    platform::TFormatSettings settings;  // "." decimals, M/d/yyyy
    settings.LongTimeFormat = "HH:mm:ss";
    settings.ShortTimeFormat = "HH:mm";
    // Must be in force before the first Encode and stay so to the end of the loop, because dates,
    // times and decimals are read and written as text by these settings.
    platform::TFormatSettingsScope scope(settings);

    for (const ConversionCase& c : Cases()) {
        SCOPED_TRACE(c.Name);
        std::vector<std::uint8_t> value = Encode(c.From, c.In);
        // Converts in place: the result replaces the source value in the same buffer.
        const TConversion kind = engine::ConvertFieldValue(c.From, c.To, value.data());
        EXPECT_EQ(kind, c.Kind);
        const std::vector<std::uint8_t> expected =
            c.Out == "none" ? std::vector<std::uint8_t>(engine::kMaxFieldValueSize, 0)
                            : Encode(c.To, c.Out);
        // Compares the whole buffer, not just the new field's size, so source bytes left behind
        // the converted value fail the row too.
        EXPECT_EQ(Describe(value, engine::kMaxFieldValueSize),
                  Describe(expected, engine::kMaxFieldValueSize));
    }
}

TEST(ConvertValue, DamagedValueCarriesNothing) {
    // A time stamp of 0 is no moment at all: nothing to carry, and the owner hears of it.
    TFieldDef stamp = Field(FT::TimeStamp);
    TFieldDef text = Field(FT::String, 20);
    std::uint8_t value[engine::kMaxFieldValueSize] = {};
    // Lossy and not None, since a time stamp does convert to a string; only this value can't be
    // carried over.
    EXPECT_EQ(engine::ConvertFieldValue(stamp, text, value), TConversion::Lossy);
    for (std::uint8_t b : value) ASSERT_EQ(b, 0);
}

}  // namespace
