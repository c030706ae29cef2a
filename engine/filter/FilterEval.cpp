/*
 * Computes the value of a compiled filter tree for one record by walking it depth first.
 * EvaluateNode evaluates the operands of a node into local values, then hands them to
 * EvaluateUnary, EvaluateBinary or EvaluateCompare, which write a Boolean result; leaves come from
 * the fetch routine or from the constant in the node. CompareValues brings two values to a common
 * scale and yields a sign, or nothing when they do not compare, and OperatorHolds turns the sign
 * into a truth value. The two fetch routines at the end read fields through an open data file or
 * through a bare list of definitions.
 */
#include "engine/filter/FilterEval.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <string_view>

#include "engine/base/Bcd.h"
#include "engine/base/LittleEndian.h"
#include "engine/datafile/DataFile.h"
#include "engine/datafile/values/FilterText.h"
#include "engine/files/DataFileFormat.h"

namespace engine {
namespace {

// Brings a date, counted in days, to the milliseconds of a time stamp: day 2 becomes 172800000.
constexpr double kMSecsPerDay = 86400000.0;
// Beyond this a BCD amount has no currency value (only a damaged file holds one).
constexpr double kCurrencyLimit = 922337203685477.0;

// Bytes every evaluated value has set, so that reading any number from it is defined.
constexpr std::size_t kMinValueBytes = 8;

// Writes eight bytes though Size is 2, to keep the promise of kMinValueBytes. True sets the two
// low bytes, which are the ones IsTrue reads.
void SetTruth(TFilterValue& result, bool value) noexcept {
    result.IsNull = false;
    result.DataType = FieldType::Boolean;
    result.Size = 2;
    WriteU64(result.Bytes, value ? 0xFFFF : 0);
}

// The number of bytes to clear or copy, held between 8 and kFilterValueSize: a Size of 2 gives 8,
// 100 gives 100 and 300 gives 256.
std::size_t ValueBytes(const TFilterValue& value) noexcept {
    return std::min<std::size_t>(std::max<std::size_t>(value.Size, kMinValueBytes), kFilterValueSize);
}

// A text is read up to its zero or to the end of its value.
std::string_view TextOf(const TFilterValue& value) noexcept {
    return {reinterpret_cast<const char*>(value.Bytes),
            std::min<std::size_t>(value.Size, kFilterValueSize)};
}

// The header of a value and the bytes that carry it.
void CopyValue(const TFilterValue& source, TFilterValue& dest) noexcept {
    // Bytes of dest beyond ValueBytes keep their old content, so a small constant costs a copy of
    // 8 bytes, not of the whole array.
    dest.FieldNo = source.FieldNo;
    dest.DataType = source.DataType;
    dest.Size = source.Size;
    dest.IsNull = source.IsNull;
    std::memcpy(dest.Bytes, source.Bytes, ValueBytes(source));
}

// NaN would come out as 0, that is equal, so callers must sort it out first, as the doubles helper
// in CompareValues does.
int Sign(double a, double b) noexcept { return a < b ? -1 : (a > b ? 1 : 0); }

// Compares instead of subtracting, because the difference of two large integers of opposite sign
// can overflow.
template <typename T>
int Sign(T a, T b) noexcept {
    return a < b ? -1 : (a > b ? 1 : 0);
}

// Widening to 64 bits lets signed and unsigned fields meet by value: the bytes FF FF are -1 as
// SmallInt but 65535 as Word, and -1 sorts below 65535. Other types are read as 32-bit, so callers
// check for an integer type first.
std::int64_t IntegerOf(const TFilterValue& v) noexcept {
    switch (v.DataType) {
        case FieldType::SmallInt: return ReadI16(v.Bytes);
        case FieldType::Word: return ReadU16(v.Bytes);
        default: return ReadI32(v.Bytes);
    }
}

// The currency amount of a stored BCD value in ten-thousandths, as a double; none for a number
// outside the currency range.
std::optional<double> CurrencyRawOf(const TFilterValue& v) noexcept {
    const std::int64_t stored = ReadI64(v.Bytes);
    // Tested before the conversion to currency. Written as a negated "less than" so that NaN, for
    // which any such comparison is false, is refused too.
    if (!(std::fabs(BCDToFloat(stored)) < kCurrencyLimit)) return std::nullopt;
    return static_cast<double>(BCDToCurrency(stored).Raw());
}

// left compared with right: -1, 0, 1, or none when the pairing does not compare (unordered
// floating-point values included).
std::optional<int> CompareValues(const TFilterValue& left, const TFilterValue& right,
                                 std::uint8_t language, std::uint8_t sort) {
    const std::uint8_t lt = left.DataType;
    const std::uint8_t rt = right.DataType;
    // The test for NaN must give no result instead of a sign, so that even "<>" turns out false
    // for it.
    auto doubles = [](double a, double b) -> std::optional<int> {
        if (std::isnan(a) || std::isnan(b)) return std::nullopt;
        return Sign(a, b);
    };
    switch (lt) {
        case FieldType::String:
            if (rt != FieldType::String) return std::nullopt;
            return CompareFilterText(language, sort, TextOf(left), TextOf(right), false, 0);
        case FieldType::Date:
            if (rt == FieldType::Date) return Sign(ReadI32(left.Bytes), ReadI32(right.Bytes));
            // The multiplication runs in double, as kMSecsPerDay is one, so a large day number
            // cannot overflow 32 bits.
            if (rt == FieldType::TimeStamp)
                return doubles(ReadI32(left.Bytes) * kMSecsPerDay, ReadF64(right.Bytes));
            return std::nullopt;
        case FieldType::Time:
            if (rt == FieldType::Time) return Sign(ReadI32(left.Bytes), ReadI32(right.Bytes));
            return std::nullopt;
        case FieldType::TimeStamp:
            if (rt == FieldType::TimeStamp) return doubles(ReadF64(left.Bytes), ReadF64(right.Bytes));
            if (rt == FieldType::Date)
                return doubles(ReadF64(left.Bytes), ReadI32(right.Bytes) * kMSecsPerDay);
            return std::nullopt;
        case FieldType::Boolean:
            // Only equality is defined; the caller refuses the other operators.
            if (rt != FieldType::Boolean) return std::nullopt;
            // Both sides are reduced to zero or nonzero first, so 1 and 0xFFFF are equal. The 1
            // means only "different", not "greater".
            return ((ReadU16(left.Bytes) != 0) == (ReadU16(right.Bytes) != 0)) ? 0 : 1;
        case FieldType::SmallInt:
        case FieldType::Word:
        case FieldType::Integer:
            // Two integers are compared exactly; only a mixed pairing goes through double.
            if (IsIntegerType(rt)) return Sign(IntegerOf(left), IntegerOf(right));
            if (rt == FieldType::Float)
                return doubles(static_cast<double>(IntegerOf(left)), ReadF64(right.Bytes));
            if (rt == FieldType::BCD) {
                const auto r = CurrencyRawOf(right);
                if (!r) return std::nullopt;
                // CurrencyRawOf counts ten-thousandths, so the other side is scaled up to match:
                // the integer 3 becomes 30000, the raw amount of a BCD 3. The Float and BCD cases
                // below scale the same way, and leaving out the factor on one side would skew the
                // result.
                return doubles(static_cast<double>(IntegerOf(left)) * 10000.0, *r);
            }
            return std::nullopt;
        case FieldType::Float:
            if (IsIntegerType(rt))
                return doubles(ReadF64(left.Bytes), static_cast<double>(IntegerOf(right)));
            if (rt == FieldType::Float) return doubles(ReadF64(left.Bytes), ReadF64(right.Bytes));
            if (rt == FieldType::BCD) {
                const auto r = CurrencyRawOf(right);
                if (!r) return std::nullopt;
                return doubles(ReadF64(left.Bytes) * 10000.0, *r);
            }
            return std::nullopt;
        case FieldType::BCD: {
            const auto l = CurrencyRawOf(left);
            if (!l) return std::nullopt;
            if (IsIntegerType(rt))
                return doubles(*l, static_cast<double>(IntegerOf(right)) * 10000.0);
            if (rt == FieldType::Float) return doubles(*l, ReadF64(right.Bytes) * 10000.0);
            if (rt == FieldType::BCD) {
                const auto r = CurrencyRawOf(right);
                if (!r) return std::nullopt;
                return doubles(*l, *r);
            }
            return std::nullopt;
        }
        default:
            // Blob, bytes, 32-bit unsigned, extended and variable bytes compare with nothing.
            return std::nullopt;
    }
}

bool OperatorHolds(std::uint32_t op, int r) noexcept {
    switch (op) {
        case opEqual: return r == 0;
        case opNotEqual: return r != 0;
        case opGreater: return r > 0;
        case opLess: return r < 0;
        case opGreaterOrEqual: return r >= 0;
        case opLessOrEqual: return r <= 0;
        default: return false;
    }
}

}  // namespace

// IS NULL and NOT NULL read only the null flag, NOT only the bytes. A null operand whose bytes are
// zero therefore counts as false, and NOT makes it true.
void EvaluateUnary(std::uint32_t op, const TFilterValue& operand, TFilterValue& result) noexcept {
    switch (op) {
        case opIsNull: SetTruth(result, operand.IsNull); break;
        case opNotNull: SetTruth(result, !operand.IsNull); break;
        case opNot: SetTruth(result, !IsTrue(operand)); break;
        default: SetTruth(result, false); break;
    }
}

void EvaluateBinary(std::uint32_t op, const TFilterValue& left, const TFilterValue& right,
                    std::uint8_t sort, std::uint8_t language, TFilterValue& result) {
    switch (op) {
        case opAnd: SetTruth(result, IsTrue(left) && IsTrue(right)); return;
        case opOr: SetTruth(result, IsTrue(left) || IsTrue(right)); return;
        case opEqual:
        case opNotEqual:
            // Decided before the types are looked at, so a null on one side answers "<>" with true
            // even when the two types would not compare. Two nulls go on to CompareValues.
            if (left.IsNull != right.IsNull) {
                SetTruth(result, op == opNotEqual);
                return;
            }
            break;
        case opGreater:
        case opLess:
        case opGreaterOrEqual:
        case opLessOrEqual:
            // CompareValues returns 0 or 1 for Booleans, which is no order: without this exit
            // false > true would hold. Testing the left side is enough, as a Boolean on the right
            // compares only with a Boolean on the left.
            if (left.DataType == FieldType::Boolean) {
                SetTruth(result, false);
                return;
            }
            break;
        default:
            SetTruth(result, false);
            return;
    }
    const std::optional<int> r = CompareValues(left, right, language, sort);
    // A pairing without a result is false for each operator. Passing some nonzero sign instead
    // would make "<>" true for values that cannot be compared.
    SetTruth(result, r.has_value() && OperatorHolds(op, *r));
}

// right comes before left here, and sort before language, while EvaluateNode takes language before
// sort. The types are the same, so a swapped argument compiles without complaint.
void EvaluateCompare(std::uint32_t op, std::uint8_t prefixLength, bool caseInsensitive,
                     std::uint8_t sort, std::uint8_t language, TFilterValue& result,
                     const TFilterValue& right, const TFilterValue& left) {
    if (op != opEqual && op != opNotEqual) {
        SetTruth(result, false);
        return;
    }
    if (left.IsNull != right.IsNull) {
        SetTruth(result, op == opNotEqual);
        return;
    }
    // Both sides must be texts before TextOf reads their bytes as characters. This comes after the
    // null test, so a one-sided null is already answered.
    if (left.DataType != FieldType::String || right.DataType != FieldType::String) {
        SetTruth(result, false);
        return;
    }
    const int r = CompareFilterText(language, sort, TextOf(left), TextOf(right), caseInsensitive,
                                    prefixLength);
    SetTruth(result, op == opEqual ? r == 0 : r != 0);
}

// Recurses once per tree level and keeps the operands of that level in its own frame, so stack use
// grows with the depth of the tree.
void EvaluateNode(const TCompiledNode& node, const std::uint8_t* record, void* context,
                  TFilterValue& result, std::uint8_t language, std::uint8_t sort,
                  TFetchFieldRoutine fetch) {
    // The compiled tree guarantees the operands each class needs (CompiledTree.h).
    switch (node.NodeClass) {
        case ncUnary: {
            TFilterValue operand;
            EvaluateNode(*node.Left, record, context, operand, language, sort, fetch);
            EvaluateUnary(node.Operator, operand, result);
            break;
        }
        case ncBinary: {
            TFilterValue left;
            TFilterValue right;
            EvaluateNode(*node.Left, record, context, left, language, sort, fetch);
            EvaluateNode(*node.Right, record, context, right, language, sort, fetch);
            EvaluateBinary(node.Operator, left, right, sort, language, result);
            break;
        }
        case ncCompare: {
            TFilterValue left;
            TFilterValue right;
            EvaluateNode(*node.Left, record, context, left, language, sort, fetch);
            EvaluateNode(*node.Right, record, context, right, language, sort, fetch);
            EvaluateCompare(node.Operator, node.PrefixLength, node.CaseInsensitive, sort, language,
                            result, right, left);
            break;
        }
        case ncField:
            // The fetch routine reads its orders from result: FieldNo selects the field and Size
            // sets how many bytes are cleared, so both must be filled in before the call. Its
            // return value is not used.
            result.FieldNo = node.Value.FieldNo;
            result.DataType = node.Value.DataType;
            result.Size = node.Value.Size;
            result.IsNull = false;
            fetch(context, record, result);
            break;
        case ncConstant:
            CopyValue(node.Value, result);
            break;
        default:
            SetTruth(result, false);
            break;
    }
}

bool FilterAccepts(const TCompiledNode& tree, const std::uint8_t* record, void* context,
                   std::uint8_t language, std::uint8_t sort, TFetchFieldRoutine fetch) {
    TFilterValue result;
    EvaluateNode(tree, record, context, result, language, sort, fetch);
    // The root need not be a comparison: a lone Boolean field holding 0xFFFF accepts the record,
    // and one with zero bytes rejects it.
    return IsTrue(result);
}

bool FetchFieldValue(void* context, const std::uint8_t* record, TFilterValue& result) {
    const auto* dataFile = static_cast<const TDataFile*>(context);
    // Clearing first gives short values zero bytes up to the minimum of 8, so a 2-byte field
    // leaves nothing of an earlier value behind. ValueBytes relies on the Size set by the caller.
    std::memset(result.Bytes, 0, ValueBytes(result));
    result.IsNull = dataFile->GetField(kStoredFieldDefs, result.FieldNo, record, result.Bytes);
    return true;
}

bool FetchRecordFieldValue(void* context, const std::uint8_t* record, TFilterValue& result) {
    const auto* source = static_cast<const TRecordFields*>(context);
    std::memset(result.Bytes, 0, ValueBytes(result));
    // Field numbers start at 1, so field 1 is at index 0. For field 0 the unsigned subtraction
    // wraps to a huge index, and the test below names that case explicitly.
    const std::size_t index = result.FieldNo - 1u;
    if (result.FieldNo == 0 || index >= source->Fields.size()) {
        // A number outside the definitions reads as a null field with zero bytes, not as an error;
        // the bytes were cleared above.
        result.IsNull = true;
        return true;
    }
    result.IsNull = GetFieldValue(source->Fields[index], record, result.Bytes, source->ValueContext);
    return true;
}

}  // namespace engine
