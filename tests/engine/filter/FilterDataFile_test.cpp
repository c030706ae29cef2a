// Filters on a real data file: the buffer is compiled against the file's stored definitions and
// evaluated on records from its record cache through the data file's own field reads.

#include <gtest/gtest.h>

#include <cstring>

#include "engine/datafile/Record.h"
#include "engine/filter/CompiledTree.h"
#include "engine/filter/ExprParser.h"
#include "engine/filter/FilterEval.h"
#include "tests/engine/support/DataFileTestSupport.h"
#include "tests/engine/support/FilterTestSupport.h"

namespace datafile_test {
namespace {

class FilterDataFileTest : public DataFileTest {};

// Joins the pieces on a file on disk: create the table, open it, append four records, then parse,
// compile and evaluate each filter over all slots.
TEST_F(FilterDataFileTest, CompiledAgainstTheStoredDefinitionsAndEvaluatedOnCachedRecords) {
    TableUnderTest t = MakeTable(Path("dreams"));
    engine::TTableDefinition def = MakeDefinition({
        MakeField("Title", engine::FieldType::String, 30),
        MakeField("Lucidity", engine::FieldType::SmallInt),
        MakeField("ID", engine::FieldType::Integer, 0, engine::FieldSubType::AutoIncrement),
    });
    // 0x0409 is the Windows identifier for U.S. English, so texts here compare under a locale.
    def.LocaleLanguage = 0x0409;
    t.File->CreateTable(def);
    t.File->Open();

    struct TRow {
        const char* Title;
        std::int16_t Lucidity;
    };
    const TRow rows[] = {{"flying", 3}, {"Falling", 0}, {"", 5}, {"fleeing", 4}};
    // The records are appended in this order and are expected in slots 1 to 4; the results below
    // name them by those numbers.
    for (const TRow& row : rows) {
        AppendRecord(*t.File, [&](std::uint8_t* record) {
            // The buffer is zeroed first because the copy leaves out the terminating zero. For the
            // empty title it stays all zeros, which later reads as null.
            std::uint8_t text[engine::kMaxFieldValueSize] = {};
            std::memcpy(text, row.Title, std::strlen(row.Title));
            t.File->PutField(engine::kStoredFieldDefs, 1, record, text);
            t.File->PutField(engine::kStoredFieldDefs, 2, record, &row.Lucidity);
        });
    }

    filtertest::TFieldsDataSet dataSet({{"Title", platform::ftString, 30},
                                        {"Lucidity", platform::ftSmallint},
                                        {"ID", platform::ftAutoInc}});
    // Returns the numbers of the accepted records run together, which is unambiguous only below
    // ten records.
    const auto matches = [&](const char* text, platform::TFilterOptions options) {
        engine::TExprParser parser(dataSet, text, options);
        const engine::TCompiledTree tree = engine::CompileFilter(parser.Buffer(), *t.File);
        std::string numbers;
        for (std::uint32_t n = 1; n <= t.File->GetSlotCount(); ++n) {
            // Each record fetched is released in the same pass, whether the filter accepts it or
            // not.
            engine::TRecord* record = t.File->GetRecord(n);
            if (engine::FilterAccepts(*tree, record->GetBuffer(), t.File.get(),
                                      static_cast<std::uint8_t>(t.File->GetLocaleLanguage()),
                                      static_cast<std::uint8_t>(t.File->GetLocaleSort()),
                                      engine::FetchFieldValue))
                numbers += std::to_string(n);
            t.File->ReleaseRecord(record);
        }
        return numbers;
    };
    // Lucidity is 3, 0, 5 and 4, so only record 2 drops out.
    EXPECT_EQ(matches("Lucidity >= 3", 0), "134");
    EXPECT_EQ(matches("Title = 'f*'", 0), "14");
    // Ignoring case adds "Falling", record 2, to "flying" and "fleeing".
    EXPECT_EQ(matches("Title = 'f*'", platform::foCaseInsensitive), "124");
    // Record 3 comes in through its empty title, record 2 through its ID, which the file assigned
    // by itself.
    EXPECT_EQ(matches("Title = NULL OR ID = 2", 0), "23");
    // Every title is empty or begins with an f in either case, so all sort before 'g' and nothing
    // is left after NOT.
    EXPECT_EQ(matches("NOT (Title < 'g') AND Lucidity > 0", 0), "");
    EXPECT_EQ(matches("ID > 1 AND Title <> ''", 0), "24");

    filtertest::TFieldsDataSet other({{"Mood", platform::ftInteger}});
    // Parsing succeeds, because this data set does have the field; the error comes from compiling
    // against the file's definitions.
    engine::TExprParser parser(other, "Mood = 1", 0);
    EXPECT_EQ(EngineErrorOf([&] { engine::CompileFilter(parser.Buffer(), *t.File); }),
              engine::kErrInvalidField);
}

}  // namespace
}  // namespace datafile_test
