#pragma once
// Evaluation of a compiled filter tree (CompiledTree.h) against one record image.
//
// Usage: compile a buffer once (CompileFilter), then for each record call FilterAccepts (or
// EvaluateNode for the value of any subtree) with the table's locale bytes and a fetch routine
// that reads field values from the record. Evaluation allocates nothing on the heap: every
// operand is evaluated into a fixed-size TFilterValue on the stack.
//
// A family of routines rather than a class: the evaluation (EvaluateNode, FilterAccepts and
// their steps) and the field-value routines it is handed (TFetchFieldRoutine, FetchFieldValue,
// and FetchRecordFieldValue over a TRecordFields), which exist only to be given to it.
//
// Rules, for the record-set layer and anyone who must predict a result:
// - AND and OR evaluate both operands (no short-circuit); NOT, IS NULL and NOT NULL as usual.
// - "=": false when exactly one side is null; "<>": true when exactly one side is null; two
//   nulls compare by their stored (zero) values, so they are equal. ">", "<", ">=", "<=" do not
//   look at null flags: a null field takes part with its stored value, all zero bytes (0, the
//   empty text, day 0), so a null Count satisfies "Count < 5".
// - Values compare only in these pairings (anything else is false, "<>" included): string with
//   string; date, time, time stamp with themselves, date with time stamp (the date at
//   midnight); Boolean with Boolean ("=" and "<>" only); the integers (16-bit, 16-bit unsigned,
//   32-bit), float and BCD among each other, BCD by its currency amount.
// - Texts compare with CompareFilterText under the table's locale (language byte 0 = none:
//   unsigned byte order, a text before its own extensions).
// - Compare nodes (a string field against a text, "=" and "<>" only) add the case-insensitive
//   flag and the prefix length of the node.

#include <cstdint>
#include <span>

#include "engine/datafile/values/FieldValue.h"
#include "engine/filter/CompiledTree.h"

namespace engine {

class TDataFile;

// The field-value routine: result holds a copy of a field node (FieldNo, DataType, Size); the
// routine fills result.IsNull and at least max(Size, 8) bytes of result.Bytes (the value,
// zero-filled beyond it) from record and returns true. context is the value handed to
// EvaluateNode. It must not allocate when evaluation is to stay off the heap.
using TFetchFieldRoutine = bool (*)(void* context, const std::uint8_t* record,
                                    TFilterValue& result);

// Evaluates the subtree under node for record into result (always a value, never a field).
// language and sort are the low bytes of the table's locale words. Failures of fetch
// propagate; nothing else raises.
void EvaluateNode(const TCompiledNode& node, const std::uint8_t* record, void* context,
                  TFilterValue& result, std::uint8_t language, std::uint8_t sort,
                  TFetchFieldRoutine fetch);

// The truth value of the whole tree for record.
bool FilterAccepts(const TCompiledNode& tree, const std::uint8_t* record, void* context,
                   std::uint8_t language, std::uint8_t sort, TFetchFieldRoutine fetch);

// The steps of EvaluateNode, on values already evaluated; each writes a truth value into
// result.
void EvaluateUnary(std::uint32_t op, const TFilterValue& operand, TFilterValue& result) noexcept;
void EvaluateBinary(std::uint32_t op, const TFilterValue& left, const TFilterValue& right,
                    std::uint8_t sort, std::uint8_t language, TFilterValue& result);
void EvaluateCompare(std::uint32_t op, std::uint8_t prefixLength, bool caseInsensitive,
                     std::uint8_t sort, std::uint8_t language, TFilterValue& result,
                     const TFilterValue& right, const TFilterValue& left);

// The truth value a result holds.
inline bool IsTrue(const TFilterValue& value) noexcept {
    return value.Bytes[0] != 0 || value.Bytes[1] != 0;
}

// Field values of an open data file: context is the const TDataFile*; reads the stored
// definition set (TDataFile::GetField).
bool FetchFieldValue(void* context, const std::uint8_t* record, TFilterValue& result);

// Field values of a record laid out by a set of definitions, without a data file (field n at
// position n - 1): context is a const TRecordFields*.
struct TRecordFields {
    std::span<const TFieldDef> Fields;
    TFieldValueContext ValueContext;
};
bool FetchRecordFieldValue(void* context, const std::uint8_t* record, TFilterValue& result);

}  // namespace engine
