#pragma once
// The check that the filter parser's fuzz target and its replay test run over one input. The
// first byte chooses the options (bit 0 case-insensitive, bit 1 no partial compare), the
// table's locale (bit 2: German, else none) and what the rest is (bit 3: an expression buffer,
// else a filter text). A text is parsed against a fixed list of fields: whatever the bytes, the
// parser either raises a database or conversion error, or hands out a buffer that is laid out
// correctly, compiles against the same fields, and evaluates on a few records to the same
// results as its copy. A buffer either compiles and evaluates, or is refused with engine error
// 0x2743 (damaged) or 0x2701 (unknown field). Returns an empty text when all held, else what
// went wrong.

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "engine/base/EngineError.h"
#include "engine/filter/CompiledTree.h"
#include "engine/filter/ExprParser.h"
#include "engine/filter/FilterEval.h"
#include "platform/core/Exceptions.h"
#include "platform/db/base/DatabaseError.h"
#include "platform/db/base/Variant.h"
#include "tests/engine/support/FilterTestSupport.h"

namespace engine::fuzz {

inline const std::vector<filtertest::TColumn>& FuzzColumns() {
    static const std::vector<filtertest::TColumn> columns = {
        {"Name", platform::ftString, 20},  {"Count", platform::ftInteger},
        {"Active", platform::ftBoolean},   {"Small", platform::ftSmallint},
        {"WordField", platform::ftWord},   {"Amount", platform::ftFloat},
        {"Price", platform::ftBCD, 2},     {"Born", platform::ftDate},
        {"At", platform::ftTime},          {"Stamp", platform::ftDateTime},
        {"First Name", platform::ftString, 5}, {"Notes", platform::ftMemo},
        {"Id", platform::ftAutoInc},       {"Pay", platform::ftCurrency},
    };
    return columns;
}

// The records every accepted filter is evaluated on: all null, one with ordinary values, one
// with extreme values.
inline std::vector<std::vector<std::uint8_t>> FuzzRecords(const filtertest::TSyntheticTable& table) {
    std::vector<std::vector<std::uint8_t>> records(3, table.NewRecord());
    auto& plain = records[1];
    table.PutText(plain, "Name", "Abc");
    table.PutNumber(plain, "Count", std::int32_t{5});
    table.PutNumber(plain, "Active", std::uint16_t{1});
    table.PutNumber(plain, "Small", std::int16_t{-1});
    table.PutNumber(plain, "WordField", std::uint16_t{65535});
    table.PutNumber(plain, "Amount", 2.5);
    table.PutNumber(plain, "Price", std::int64_t{2502});
    table.PutNumber(plain, "Born", std::int32_t{739599});
    table.PutNumber(plain, "At", std::int32_t{43200000});
    table.PutNumber(plain, "Stamp", 739599 * 86400000.0);
    table.PutText(plain, "First Name", "\xC4rger");
    auto& extreme = records[2];
    table.PutText(extreme, "Name", std::string(20, '\xFF'));
    table.PutNumber(extreme, "Count", std::int32_t{-2147483647 - 1});
    table.PutNumber(extreme, "Amount", -1e308);
    table.PutNumber(extreme, "Price", std::int64_t{-9223372036854775807LL});  // beyond currency
    table.PutNumber(extreme, "Stamp", 1e300);
    return records;
}

// Compiles buffer and evaluates the tree and its copy on the fuzz records. requireValid: the
// buffer came from the parser and must compile.
inline std::string CheckFilterBuffer(const std::vector<std::uint8_t>& buffer,
                                     const filtertest::TSyntheticTable& table, bool requireValid) {
    engine::TCompiledTree tree;
    try {
        tree = engine::CompileFilter(buffer, table.Fields, "fuzz.DAT");
    } catch (const engine::EStrataEngineError& e) {
        if (requireValid) return "a written buffer does not compile: " + e.Message();
        if (e.Code() != engine::kErrInvalidFilter && e.Code() != engine::kErrInvalidField)
            return "unexpected engine error " + std::to_string(e.Code());
        return {};
    } catch (const std::exception& e) {
        return std::string("unexpected exception while compiling: ") + e.what();
    }
    const engine::TCompiledTree copy = engine::CopyCompiledTree(tree.get());
    engine::TRecordFields source{table.Fields, table.Context};
    const auto language = static_cast<std::uint8_t>(table.Context.LocaleLanguage);
    for (const auto& record : FuzzRecords(table)) {
        const bool a = engine::FilterAccepts(*tree, record.data(), &source, language, 0,
                                             engine::FetchRecordFieldValue);
        const bool b = engine::FilterAccepts(*copy, record.data(), &source, language, 0,
                                             engine::FetchRecordFieldValue);
        if (a != b) return "the copy of a tree evaluates differently";
    }
    return {};
}

inline std::string CheckFilterParserInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return {};
    static filtertest::TFieldsDataSet dataSet(FuzzColumns());
    static const filtertest::TSyntheticTable plainTable(FuzzColumns());
    static const filtertest::TSyntheticTable germanTable(FuzzColumns(), 0x0407);
    const platform::TFilterOptions options = data[0] & 3u;
    const filtertest::TSyntheticTable& table = (data[0] & 4u) != 0 ? germanTable : plainTable;
    if ((data[0] & 8u) != 0)
        return CheckFilterBuffer(std::vector<std::uint8_t>(data + 1, data + size), table, false);
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

    std::vector<std::uint8_t> buffer;
    try {
        engine::TExprParser parser(dataSet, text, options);
        buffer = parser.Buffer();
    } catch (const engine::EStrataEngineError& e) {
        return "engine error from the parser: " + e.Message();
    } catch (const platform::EDatabaseError&) {
        return {};
    } catch (const platform::EConvertError&) {
        return {};
    } catch (const platform::EVariantError&) {
        return {};
    } catch (const std::exception& e) {
        return std::string("unexpected exception: ") + e.what();
    }
    if (buffer.size() > FilterBufferLayout::kMaxSize) return "buffer over 65,535 bytes";
    const std::string dump = filtertest::DumpFilterBuffer(buffer);
    if (dump.rfind("BAD", 0) == 0) return dump;

    return CheckFilterBuffer(buffer, table, true);
}

}  // namespace engine::fuzz
