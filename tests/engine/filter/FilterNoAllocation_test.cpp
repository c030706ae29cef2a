// Evaluating a compiled filter allocates nothing on the heap: this file gives the engine test
// program the global operator new that counts the allocations made while a counting window is
// open on the calling thread (tests/support/CountingOperatorNew.h), and otherwise passes straight
// to malloc. The replacement changes nothing for any other test. (The collation library allocates
// with malloc of its own when it opens a collator, which happens once per locale before any
// window.)

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/filter/CompiledTree.h"
#include "engine/filter/ExprParser.h"
#include "engine/filter/FilterEval.h"
#include "platform/core/time/DateTime.h"
#include "platform/core/time/RegionalSettings.h"
#include "platform/core/text/SysUtils.h"
#include "tests/engine/support/FilterTestSupport.h"
#include "tests/support/AllocationWindow.h"
#include "tests/support/CountingOperatorNew.h"

namespace {

using filtertest::TColumn;
using testsupport::TAllocationWindow;

std::vector<TColumn> Columns() {
    return {
        {"Name", platform::ftString, 40}, {"Count", platform::ftInteger},
        {"Small", platform::ftSmallint},  {"Amount", platform::ftFloat},
        {"Price", platform::ftBCD, 2},    {"Born", platform::ftDate},
        {"Stamp", platform::ftDateTime},  {"Active", platform::ftBoolean},
    };
}

TEST(FilterNoAllocation, TheCountingWindowSeesAllocations) {
    const std::string text(100, 'x');
    long count = 0;
    {
        TAllocationWindow window;
        const std::string trimmed = platform::Trim(text);  // a new text of 100 characters
        count = window.Count();
        EXPECT_EQ(trimmed.size(), 100u);
    }
    EXPECT_GE(count, 1);
}

TEST(FilterNoAllocation, EvaluationAllocatesNothing) {
    platform::TFormatSettingsScope settings{platform::TFormatSettings{}};
    filtertest::TFieldsDataSet dataSet(Columns());
    const char* const text =
        "(Name = 'Ann*' OR Name > 'b' OR Name <> NULL) AND NOT (Count < 5 OR Small = Count) AND "
        "(Amount = Price OR Born < Stamp OR Price >= 1.25) AND (Active OR Name = 'abc')";
    for (const std::uint16_t language : {std::uint16_t{0}, std::uint16_t{0x0407}}) {
        for (const platform::TFilterOptions options : {0u, unsigned{platform::foCaseInsensitive}}) {
            const filtertest::TSyntheticTable table(Columns(), language);
            engine::TExprParser parser(dataSet, text, options);
            const engine::TCompiledTree tree =
                engine::CompileFilter(parser.Buffer(), table.Fields, "synthetic.DAT");
            std::vector<std::uint8_t> records[3] = {table.NewRecord(), table.NewRecord(),
                                                    table.NewRecord()};
            table.PutText(records[1], "Name", "Anna");
            table.PutNumber(records[1], "Count", std::int32_t{9});
            table.PutNumber(records[1], "Amount", 2.5);
            table.PutNumber(records[1], "Price", std::int64_t{2502});  // 2.50
            table.PutNumber(records[1], "Active", std::uint16_t{1});
            table.PutText(records[2], "Name", "\xC4rger");
            table.PutNumber(records[2], "Active", std::uint16_t{1});
            engine::TRecordFields source{table.Fields, table.Context};
            const auto lang = static_cast<std::uint8_t>(language);
            // The first comparison under a locale opens its collators once for the process.
            for (const auto& record : records)
                engine::FilterAccepts(*tree, record.data(), &source, lang, 0,
                                      engine::FetchRecordFieldValue);

            int accepted = 0;
            long count = 0;
            {
                TAllocationWindow window;
                for (int round = 0; round < 10; ++round)
                    for (const auto& record : records)
                        accepted += engine::FilterAccepts(*tree, record.data(), &source, lang, 0,
                                                          engine::FetchRecordFieldValue);
                count = window.Count();
            }
            EXPECT_EQ(count, 0) << "language " << language << " options " << options;
            EXPECT_GT(accepted, 0);
        }
    }
}

}  // namespace
