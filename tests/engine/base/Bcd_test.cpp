#include "engine/base/Bcd.h"

#include "platform/core/Exceptions.h"
#include "platform/core/time/RegionalSettings.h"

#include <gtest/gtest.h>

#include <limits>

using namespace engine;
using platform::Currency;

namespace {

// An amount in ten-thousandths: Raw(15000) is 1.5.
Currency Raw(std::int64_t tenThousandths) { return Currency::FromRaw(tenThousandths); }

}  // namespace

TEST(Bcd, RoundCurrency) {
    struct Case {
        int decimals;
        std::int64_t value;
        std::int64_t rounded;
    };
    const Case cases[] = {
        {1, 22500, 23000},    {1, -22500, -23000},  // half away from zero
        {1, 22499, 22000},    {0, 25000, 30000},     {0, -25000, -30000},
        {2, 10050, 10100},    {3, 5, 10},            {3, -4, 0},
        {4, 12345, 12345},    {6, 12345, 12345},    // above 4 counts as 4
        {0, 0, 0},            {2, 0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RoundCurrency(static_cast<std::uint8_t>(c.decimals), Raw(c.value)).Raw(), c.rounded)
            << c.value << " to " << c.decimals << " decimals";
}

TEST(Bcd, StoredForms) {
    struct Case {
        int decimals;
        std::int64_t value;
        std::int64_t stored;
    };
    const Case cases[] = {
        {2, 15000, 1502},      {2, -15000, -1502},    {0, 70000, 70},
        {2, 0, 2},             {0, 0, 0},             {6, 15000, 15000006},  // 1.500000
        {4, -1, -14},          {2, 10050, 1012},      {1, 22500, 231},
        {12, 10000, 100000000000012},                  // a scale of two digits
    };
    for (const auto& c : cases)
        EXPECT_EQ(CurrencyToBCD(static_cast<std::uint8_t>(c.decimals), Raw(c.value)), c.stored)
            << c.value << " with " << c.decimals << " decimals";
}

TEST(Bcd, StoredFormsBackToAmounts) {
    struct Case {
        std::int64_t stored;
        double asFloat;
        std::int64_t asCurrency;
    };
    const Case cases[] = {
        {1502, 1.5, 15000},         {-1502, -1.5, -15000},     {2, 0.0, 0},
        {70, 7.0, 70000},           {0, 0.0, 0},               {-14, -0.0001, -1},
        {123456785, 123.45678, 1234568},                        // five decimals round to four
        {-123456755, -123.45675, -1234568},                     // half away from zero
        {9223372036854775804, 92233720368547.758, 922337203685477580},
        {std::numeric_limits<std::int64_t>::min(), -9223372036.8547758, -92233720368548},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(BCDToFloat(c.stored), c.asFloat) << c.stored;
        EXPECT_EQ(BCDToCurrency(c.stored).Raw(), c.asCurrency) << c.stored;
    }
    // Every 64-bit number has a float amount; the largest is no exception.
    EXPECT_DOUBLE_EQ(BCDToFloat(std::numeric_limits<std::int64_t>::max()), 92233720368.547758);  // scale 7
}

// At each scale the largest amount whose stored form fits comes back exactly; one step of the
// scale beyond raises instead of wrapping, wherever the currency range reaches that far (from
// scale 4 on, one ten-thousandth). Below scale 4 the currency range ends first.
TEST(Bcd, LargestAmountPerScale) {
    struct Case {
        int scale;
        std::int64_t largest;  // ten-thousandths
        std::int64_t stored;
    };
    const Case cases[] = {
        {0, 9223372036854770000, 9223372036854770},
        {1, 9223372036854775000, 92233720368547751},
        {2, 9223372036854775800, 922337203685477582},
        {3, 9223372036854775800, 9223372036854775803},
        {4, 922337203685477580, 9223372036854775804},
        {5, 92233720368547758, 9223372036854775805},
        {6, 9223372036854775, 9223372036854775006},
        {7, 922337203685477, 9223372036854770007},
        {8, 92233720368547, 9223372036854700008},
        {9, 9223372036854, 9223372036854000009},
    };
    const std::int64_t maxCurrency = std::numeric_limits<std::int64_t>::max();
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "scale " << c.scale);
        const auto scale = static_cast<std::uint8_t>(c.scale);
        for (const int sign : {1, -1}) {
            const Currency value = Raw(sign * c.largest);
            const std::int64_t stored = CurrencyToBCD(scale, value);
            EXPECT_EQ(stored, sign * c.stored);
            EXPECT_EQ(BCDToCurrency(stored), value);
            if (c.scale >= 4) {
                EXPECT_THROW(CurrencyToBCD(scale, Raw(sign * (c.largest + 1))), platform::EConvertError);
            }
        }
        // The largest currency amount itself: at scale 2 it rounds down to the amount above;
        // everywhere else it rounds beyond the currency range or does not fit.
        if (c.scale == 2) {
            EXPECT_EQ(CurrencyToBCD(scale, Raw(maxCurrency)), c.stored);
        } else {
            EXPECT_THROW(CurrencyToBCD(scale, Raw(maxCurrency)), platform::EConvertError);
        }
    }
}

TEST(Bcd, AmountBeyondTheCurrencyRangeRaises) {
    EXPECT_THROW(BCDToCurrency(9223372036854775800), platform::EConvertError);  // scale 0
    EXPECT_THROW(BCDToCurrency(-9223372036854775801), platform::EConvertError);
    EXPECT_THROW(RoundCurrency(0, Raw(std::numeric_limits<std::int64_t>::max())), platform::EConvertError);
}

TEST(Bcd, RegionalSettingsDoNotMatter) {
    platform::TFormatSettings comma;
    comma.DecimalSeparator = ',';
    comma.ThousandSeparator = '.';
    platform::TFormatSettings point;
    const std::int64_t values[] = {15000, -15000, 70000, 123456789, -1, 0};
    for (const std::int64_t v : values) {
        std::int64_t underComma[10], underPoint[10];
        {
            platform::TFormatSettingsScope scope(comma);
            for (int s = 0; s < 10; ++s) underComma[s] = CurrencyToBCD(static_cast<std::uint8_t>(s), Raw(v));
            EXPECT_EQ(BCDToFloat(underComma[2]), BCDToFloat(CurrencyToBCD(2, Raw(v))));
        }
        {
            platform::TFormatSettingsScope scope(point);
            for (int s = 0; s < 10; ++s) underPoint[s] = CurrencyToBCD(static_cast<std::uint8_t>(s), Raw(v));
        }
        for (int s = 0; s < 10; ++s) EXPECT_EQ(underComma[s], underPoint[s]) << v << " scale " << s;
    }
}
