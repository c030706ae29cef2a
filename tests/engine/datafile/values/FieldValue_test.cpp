// Field values in record buffers: writing and reading each type, defaults, and the required,
// minimum and maximum checks, under decimal-point and decimal-comma settings.

#include <gtest/gtest.h>

#include <cstring>

#include "engine/base/LittleEndian.h"
#include "engine/datafile/values/FieldValue.h"
#include "platform/core/text/SysUtils.h"
#include "tests/engine/support/DataFileTestSupport.h"

namespace datafile_test {
namespace {

namespace FT = engine::FieldType;

// Fields laid out as a create lays them out, and a record buffer for them.
struct Layout {
    // Fields is copied from the definition only after ValidateTableDef has worked on it, so the
    // tests see the offsets laid out there and the record size is computed from them.
    explicit Layout(std::vector<engine::TFieldDef> fields) {
        engine::TTableDefinition def = MakeDefinition(std::move(fields));
        engine::ValidateTableDef(def, true, "/tmp/values.DAT");
        Fields = def.Fields;
        // In a fresh record the 0xEE filling makes unwritten bytes stand out: a zero found there
        // later was put there by the engine.
        Record.assign(engine::CalcRecordSizes(Fields).Stored, 0xEE);
    }
    // Field numbers count from 1, so Field(1) is Fields[0]. There is no range check, and 0 would
    // wrap round to a huge index.
    const engine::TFieldDef& Field(std::size_t number) const { return Fields[number - 1]; }
    std::vector<engine::TFieldDef> Fields;
    std::vector<std::uint8_t> Record;
    engine::TFieldValueContext Context{"/tmp/values.DAT"};
};

// The parameter picks the format settings, true for decimal comma and false for decimal point, and
// every test body runs once under each.
class FieldValueTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        engine::StartEngineSession();  // the last-error record names the field
        // With the clock held at one moment, defaults such as "NOW" and "TIME" can be compared
        // with exact numbers.
        platform::SetClock([] { return FixedMoment(); });
        settings_ = std::make_unique<platform::TFormatSettingsScope>(GetParam() ? DecimalComma() : DecimalPoint());
    }
    void TearDown() override {
        settings_.reset();
        platform::ResetClock();
    }
    // Held by pointer so that the scope can begin in SetUp, where the parameter is known, and end
    // in TearDown.
    std::unique_ptr<platform::TFormatSettingsScope> settings_;
};

// Returns the value as raw bytes, as many as the field's physical size, so a string field of 10
// gives 11 bytes with its ending zero. The null state goes out through isNull when the caller
// passes it.
std::string Value(const Layout& layout, std::size_t field, bool* isNull = nullptr) {
    // The buffer starts uninitialised, so the zeros expected for a null field must be written by
    // GetFieldValue itself.
    std::uint8_t value[engine::kMaxFieldValueSize];
    const bool null = engine::GetFieldValue(layout.Field(field), layout.Record.data(), value,
                                            layout.Context);
    if (isNull) *isNull = null;
    return std::string(reinterpret_cast<const char*>(value), layout.Field(field).PhysicalSize());
}

// PutFieldValue takes a bare pointer and no length, so the text is widened with zeros to the
// largest value size. A short literal passed directly could be read past its end.
std::string Padded(const std::string& text, std::size_t size = engine::kMaxFieldValueSize) {
    std::string out = text;
    out.resize(size, '\0');
    return out;
}

TEST_P(FieldValueTest, StringsLoseTrailingBlanksAndEmptyIsNull) {
    Layout layout({MakeField("Text", FT::String, 10)});
    const engine::TFieldDef& def = layout.Field(1);
    std::uint8_t* rec = layout.Record.data();
    engine::PutFieldValue(def, rec, Padded("word   ").data(), layout.Context);
    // Byte 9 is the flag byte of the first field, 1 for a value and 0 for null; the value itself
    // starts at byte 10.
    EXPECT_EQ(rec[9], 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(rec + 10), 5), std::string("word\0", 5));

    // Fourteen letters go into a field of ten: the first ten are kept and the eleventh byte is the
    // ending zero.
    engine::PutFieldValue(def, rec, Padded("abcdefghijklmn").data(), layout.Context);
    // Starts as true so that the check below passes only if the read really reported a value.
    bool isNull = true;
    EXPECT_EQ(Value(layout, 1, &isNull), std::string("abcdefghij\0", 11));
    EXPECT_FALSE(isNull);

    // Once the trailing blanks are dropped nothing is left, so blank text is stored as null. The
    // 'b' expected below is left from "abcdefghij", which makes the order of these writes matter.
    engine::PutFieldValue(def, rec, Padded("   ").data(), layout.Context);
    EXPECT_EQ(rec[9], 0);
    EXPECT_EQ(rec[10], 0);
    EXPECT_EQ(rec[11], 'b');  // later bytes keep what was there; readers stop at the zero
    Value(layout, 1, &isNull);
    EXPECT_TRUE(isNull);
}

TEST_P(FieldValueTest, BooleanAutoIncrementBlobAndNull) {
    Layout layout({MakeField("Flag", FT::Boolean), MakeField("Ident", FT::Integer, 0, 29),
                   MakeField("Memo", FT::Blob, 0, 22), MakeField("Whole", FT::Integer)});
    std::uint8_t* rec = layout.Record.data();
    // Five shows that a boolean is normalised: a nonzero word is stored as 1, not copied as it is.
    const std::uint16_t five = 5;
    engine::PutFieldValue(layout.Field(1), rec, &five, layout.Context);
    EXPECT_EQ(engine::ReadU16(rec + 10), 1);

    const std::int32_t id = 77;
    engine::PutFieldValue(layout.Field(2), rec, &id, layout.Context);
    // The auto-increment number is found in bytes 5 to 8, ahead of the first flag byte at 9.
    EXPECT_EQ(engine::ReadI32(rec + 5), 77);
    engine::PutFieldValue(layout.Field(2), rec, nullptr, layout.Context);  // cannot be null
    bool isNull = true;
    // The string returned by Value lives until the end of this statement, so its bytes can be read
    // here but the pointer must not be kept.
    EXPECT_EQ(engine::ReadI32(reinterpret_cast<const std::uint8_t*>(Value(layout, 2, &isNull).data())), 77);
    EXPECT_FALSE(isNull);

    // A blob field holding an open buffer's handle is null while that buffer is empty.
    StandInBlobFile blobs;
    layout.Context.Blobs = &blobs;
    const std::int32_t handle = -3;
    // Offset() gives the position of the flag byte, and the field's value follows it.
    const std::size_t memoFlag = layout.Field(3).Offset();
    engine::PutFieldValue(layout.Field(3), rec, &handle, layout.Context);
    EXPECT_EQ(rec[memoFlag], 0);
    Value(layout, 3, &isNull);
    EXPECT_TRUE(isNull);
    // Only the buffer's size changes here and the record is not written again. The next read still
    // reports a value, so the null state of an open buffer comes from its size and not from the
    // stored flag, which stays 0 until the next put.
    blobs.BufferSize = 10;
    Value(layout, 3, &isNull);
    EXPECT_FALSE(isNull);
    engine::PutFieldValue(layout.Field(3), rec, &handle, layout.Context);
    EXPECT_EQ(rec[memoFlag], 1);

    // Storing -9 first gives the null something to replace: reading must then give four zero
    // bytes, not the old number.
    const std::int32_t whole = -9;
    engine::PutFieldValue(layout.Field(4), rec, &whole, layout.Context);
    engine::PutFieldValue(layout.Field(4), rec, nullptr, layout.Context);
    EXPECT_EQ(Value(layout, 4, &isNull), std::string(4, '\0'));
    EXPECT_TRUE(isNull);
}

TEST_P(FieldValueTest, DefaultsUnderAFixedClock) {
    using platform::DateTimeToTimeStamp;
    const auto today = DateTimeToTimeStamp(FixedMoment());  // 14 December 2026, 10:30
    // Milliseconds in a day, 24 * 60 * 60 * 1000. A TimeStamp value is the day number times this
    // plus the milliseconds since midnight, held as a double.
    const double dayMs = 86400000.0;
    struct Case {
        engine::TFieldDef field;
        std::string text;
        std::string stored;  // flag byte, then the value bytes
    };
    // Builds the expected bytes: a flag of 1, then the first n bytes of v as they lie in memory.
    // The n passed must not exceed the size of v, or memcpy reads beyond it.
    auto le = [](auto v, std::size_t n) {
        std::string s(n, '\0');
        std::memcpy(s.data(), &v, n);
        return std::string("\x01", 1) + s;
    };
    // 10:30 is 37800000 ms. A TimeStamp given only a time falls on day 693594, 30 December 1899.
    // The amount 1.5 with two decimals is stored as 1502, which is 150 hundredths followed by the
    // 2. Bytes and Cardinal defaults set the flag but leave the value zero, and a Blob stays null.
    // "\x01" stands apart from "Dream" because D would be read as another hex digit.
    const std::vector<Case> cases = {
        {MakeField("S", FT::String, 5), "Dream", std::string("\x01" "Dream\0", 7)},
        {MakeField("D", FT::Date), "date", le(today.Date, 4)},
        {MakeField("D", FT::Date), platform::DateToStr(platform::EncodeDate(2000, 1, 1)),
         le(std::int32_t{730120}, 4)},
        {MakeField("T", FT::Time), "TIME", le(std::int32_t{37800000}, 4)},
        {MakeField("M", FT::TimeStamp), "NOW", le(today.Date * dayMs + 37800000, 8)},
        {MakeField("M", FT::TimeStamp), "DATE", le(today.Date * dayMs, 8)},
        {MakeField("M", FT::TimeStamp), "TIME", le(693594 * dayMs + 37800000, 8)},
        {MakeField("B", FT::Boolean), "true", le(std::uint16_t{1}, 2)},
        {MakeField("B", FT::Boolean), "FALSE", le(std::uint16_t{0}, 2)},
        {MakeField("I", FT::SmallInt), "-5", le(std::int16_t{-5}, 2)},
        {MakeField("W", FT::Word), "65535", le(std::uint16_t{65535}, 2)},
        {MakeField("L", FT::Integer), "-100000", le(std::int32_t{-100000}, 4)},
        {MakeField("F", FT::Float), platform::FloatToStr(1.5), le(1.5, 8)},
        {MakeField("C", FT::BCD, 0, 0, 2), platform::FloatToStr(1.5), le(std::int64_t{1502}, 8)},
        {MakeField("C", FT::BCD, 0, 0, 2), platform::FloatToStr(-1.5), le(std::int64_t{-1502}, 8)},
        {MakeField("Y", FT::Bytes, 3), "x", std::string("\x01\0\0\0", 4)},
        {MakeField("U", FT::Cardinal), "12", std::string("\x01\0\0\0\0", 5)},
        {MakeField("O", FT::Blob), "x", std::string("\0\0\0\0\0", 5)},
    };
    for (const Case& c : cases) {
        engine::TFieldDef def = c.field;
        // The default is set before the layout is built, so ValidateTableDef sees it as it would
        // in a create.
        def.SetDefaultValue(c.text);
        Layout layout({def});
        engine::InitRecordValues(layout.Fields, layout.Record.data(), layout.Record.size(),
                                 layout.Context);
        // The layout has one field, so everything from its flag byte to the end of the record
        // belongs to it, and a wrong stored size shows up as well.
        const std::string stored(reinterpret_cast<const char*>(layout.Record.data() + 9),
                                 layout.Record.size() - 9);
        EXPECT_EQ(stored, c.stored) << int{def.FieldType()} << " " << c.text;
        EXPECT_EQ(layout.Record[0], 0);  // the rest of the record is zero
    }
}

// Each limit is given as text and, where it holds a decimal or a date, written by the platform's
// own formatting so that it reads back under either setting.
TEST_P(FieldValueTest, RequiredMinimumAndMaximum) {
    engine::TFieldDef count = MakeField("Count", FT::Integer);
    count.SetMinValue("10");
    count.SetMaxValue("20");
    engine::TFieldDef name = MakeField("Name", FT::String, 10);
    name.SetMinValue("b");
    name.SetMaxValue("m");
    engine::TFieldDef amount = MakeField("Amount", FT::BCD, 0, 0, 2);
    amount.SetMaxValue(platform::FloatToStr(2.5));
    engine::TFieldDef day = MakeField("Day", FT::Date);
    day.SetMinValue(platform::DateToStr(platform::EncodeDate(2000, 1, 1)));
    engine::TFieldDef must = MakeField("Must", FT::Boolean);
    must.SetRequired(true);
    Layout layout({count, name, amount, day, must});
    const std::uint16_t yes = 1;

    struct Case {
        const char* what;
        std::function<void(Layout&)> fill;
        // Zero means that the record must pass without an error.
        std::uint16_t code;
        const char* field;
    };
    auto put = [](Layout& l, std::size_t f, const void* v) {
        engine::PutFieldValue(l.Field(f), l.Record.data(), v, l.Context);
    };
    // Fills every field within its limits. The amount 2502 (2.50) equals its maximum and day
    // 730120 (1 January 2000) equals its minimum, so both limits are inclusive. Failing cases
    // start from this and spoil one field, which leaves only that field to blame.
    auto valid = [&](Layout& l) {
        const std::int32_t n = 15;
        const std::int64_t bcd = 2502;
        const std::int32_t d = 730120;
        put(l, 1, &n);
        put(l, 2, Padded("dream").data());
        put(l, 3, &bcd);
        put(l, 4, &d);
        put(l, 5, &yes);
    };
    // A null Count is still checked and fails the minimum of 10. The near misses are one step out:
    // 21 against 20, 2512 (2.51) against 2.50, and 730119, the last day of 1999.
    const std::vector<Case> cases = {
        {"all valid", valid, 0, ""},
        {"null number below minimum 10", [&](Layout& l) { valid(l); put(l, 1, nullptr); },
         engine::kErrMinimumValue, "Count"},
        {"above maximum", [&](Layout& l) { valid(l); const std::int32_t n = 21; put(l, 1, &n); },
         engine::kErrMaximumValue, "Count"},
        {"text below minimum", [&](Layout& l) { valid(l); put(l, 2, Padded("a").data()); },
         engine::kErrMinimumValue, "Name"},
        {"text above maximum", [&](Layout& l) { valid(l); put(l, 2, Padded("night").data()); },
         engine::kErrMaximumValue, "Name"},
        {"amount above 2.50", [&](Layout& l) { valid(l); const std::int64_t b = 2512; put(l, 3, &b); },
         engine::kErrMaximumValue, "Amount"},
        {"day before 2000", [&](Layout& l) { valid(l); const std::int32_t d = 730119; put(l, 4, &d); },
         engine::kErrMinimumValue, "Day"},
        {"required null", [&](Layout& l) { valid(l); put(l, 5, nullptr); },
         engine::kErrRequiredValue, "Must"},
    };
    for (const Case& c : cases) {
        // The cases share one record, so it is cleared to keep the values of the case before out
        // of this one.
        std::fill(layout.Record.begin(), layout.Record.end(), 0);
        c.fill(layout);
        try {
            engine::ValidateRecordValues(layout.Fields, layout.Record.data(), layout.Context);
            // Reached only when nothing was thrown, so a case that expects an error fails here.
            EXPECT_EQ(c.code, 0) << c.what;
        } catch (const engine::EStrataEngineError& e) {
            EXPECT_EQ(e.Code(), c.code) << c.what;
            EXPECT_NE(std::string(e.Message()).find(c.field), std::string::npos) << c.what;
        }
    }
}

TEST_P(FieldValueTest, ADefaultOrLimitThatNoLongerReadsIsRefusedNamingTheField) {
    // Written under the other settings: the date separator and order no longer match.
    const bool comma = GetParam();
    const std::string otherDate = comma ? "12/14/2026" : "14.12.2026";
    Layout layout({MakeField("Visited", FT::Date)});
    // Set after the constructor has run, so ValidateTableDef never meets this text and the first
    // to read it is InitRecordValues.
    layout.Fields[0].SetDefaultValue(otherDate);  // as a file made elsewhere holds it
    const auto code = EngineErrorOf([&] {
        engine::InitRecordValues(layout.Fields, layout.Record.data(), layout.Record.size(),
                                 layout.Context);
    });
    EXPECT_EQ(code, engine::kErrInvalidValidityCheck);

    Layout checked({MakeField("Visited", FT::Date)});
    checked.Fields[0].SetMaxValue(otherDate);
    // The zeroed record leaves Visited null, yet its maximum is still read and refused.
    std::fill(checked.Record.begin(), checked.Record.end(), 0);
    try {
        engine::ValidateRecordValues(checked.Fields, checked.Record.data(), checked.Context);
        // Without this, a validation that raises nothing would let the test pass.
        ADD_FAILURE() << "no error";
    } catch (const engine::EStrataEngineError& e) {
        EXPECT_EQ(e.Code(), engine::kErrInvalidValidityCheck);
        EXPECT_NE(std::string(e.Message()).find("Visited"), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(Settings, FieldValueTest,
                         ::testing::Bool(), [](const auto& info) {
                             // The names become part of the test names, so they may hold only
                             // letters, digits and underscores.
                             return info.param ? "DecimalComma" : "DecimalPoint";
                         });

}  // namespace
}  // namespace datafile_test
