#pragma once
// The compiled tree of a filter: an expression buffer (FilterBuffer.h) resolved against a
// table's field definitions, ready to be evaluated against records (FilterEval.h) and to be
// classified by the record-set layer, which walks the nodes through NodeClass, Operator, Left,
// Right, the field number of field nodes and the value of constant nodes.
//
// Compilation checks the whole buffer before anything is used: every node and literal lies
// inside its area, every operand lies after its node, and the tree is at most kMaxFilterDepth
// levels deep. A buffer that fails a check raises engine error 0x2743; a field name that is no
// field of the table raises 0x2701 naming it. A compiled tree therefore always has the operands
// its node classes need: a unary node a Left, binary and compare nodes a Left and a Right, a
// compare node a field node on the left.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "engine/filter/FilterBuffer.h"

namespace engine {

class TDataFile;
class TFieldDef;

// A value during evaluation and the value part of a compiled node: for a field node the field
// it reads, for a constant node and every result the value itself.
//
// Bytes is left uninitialised by default construction, so that evaluation does not clear 256
// bytes per temporary; every value evaluation produces has at least max(Size, 8) bytes set, and
// a compiled node's value (TCompiledNode::Value) is zero-filled throughout.
struct TFilterValue {
    std::uint16_t FieldNo = 0;   // field nodes: the table's field number (from 1)
    std::uint8_t DataType = 0;   // field type code of DataFileFormat.h
    std::uint16_t Size = 0;      // bytes of the value (a field's physical size)
    bool IsNull = false;
    // The value in its record encoding (a text zero-terminated); a truth value produced by an
    // operator is 0 (false) or 0xFFFF (true) in the first two bytes.
    alignas(8) std::uint8_t Bytes[kFilterValueSize];
};

struct TCompiledNode {
    std::uint32_t NodeClass = 0;  // ncUnary .. ncConstant
    std::uint32_t Operator = 0;   // TFilterOperator
    std::string FieldName;        // field nodes, as written in the buffer
    std::uint8_t PrefixLength = 0;   // compare nodes: characters compared, 0 = whole values
    bool CaseInsensitive = false;    // compare nodes
    TFilterValue Value{};         // field nodes: FieldNo, DataType, Size; constants: the value
    std::unique_ptr<TCompiledNode> Left;
    std::unique_ptr<TCompiledNode> Right;
};

using TCompiledTree = std::unique_ptr<TCompiledNode>;

// The tree of the buffer, its field names looked up ignoring case among fields (field n at
// position n - 1). fileName names the table in engine errors.
TCompiledTree CompileFilter(std::span<const std::uint8_t> buffer,
                            std::span<const TFieldDef> fields, std::string_view fileName);
// The same against the stored field definitions of an open data file.
TCompiledTree CompileFilter(std::span<const std::uint8_t> buffer, const TDataFile& dataFile);

// A deep copy; null gives null.
TCompiledTree CopyCompiledTree(const TCompiledNode* tree);
// Frees every node of tree; null allowed. (A TCompiledTree frees itself; this is for trees
// released from one.)
void FreeCompiledTree(TCompiledNode* tree) noexcept;

}  // namespace engine
