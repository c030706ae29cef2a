#pragma once
// The expression buffer: the flat, self-contained image of a filter condition that the filter
// language writes (TFilterExpr) and the data file compiles (CompiledTree.h).
//
// Layout (little-endian, no padding):
//   0   u16  version, 0
//   2   u16  total size of the buffer in bytes (at most 65,535)
//   4   u16  node count: always 0xFFFF (not counted)
//   6   u16  start of the node area: 10
//   8   u16  start of the literal area: 10 + size of the node area
//   10  ...  node area, then literal area
//
// A node is u32 node class, u32 operator code, then its 16-bit operands (8 + 2n bytes). Node
// offsets count from the start of the node area, literal offsets from the start of the literal
// area. The root is at node offset 0 and every node's operands lie after it, so offset 0 never
// names an operand and a walk from the root always ends.
//
//   class         operator                      operands
//   ncUnary       opIsNull, opNotNull, opNot    operand node
//   ncBinary      opEqual..opLessOrEqual,       left node, right node
//                 opAnd, opOr
//   ncCompare     opEqual, opNotEqual           case-insensitive flag (0/1), prefix length in
//                                               characters (0 = whole values), field node,
//                                               constant node
//   ncField       opField                       the data set's field number, literal offset of
//                                               the zero-terminated field name
//   ncConstant    opConstant                    data type (FieldType), size in bytes, literal
//                                               offset of the value
//
// Constant values use the record encodings of DataFileFormat.h: a string is the text (at most
// 255 characters) and its terminating zero, so an empty text is one zero byte; a Boolean is
// 2 bytes, 0 false and any other value true (the language writes 0xFFFF).

#include <cstddef>
#include <cstdint>

namespace engine {

// Node classes.
enum TNodeClass : std::uint32_t {
    ncUnary = 1,
    ncBinary = 2,
    ncCompare = 3,
    ncField = 4,
    ncConstant = 5,
};

// Operator codes, in parse nodes, in the buffer and in compiled nodes.
enum TFilterOperator : std::uint32_t {
    opNone = 0,
    opIsNull = 1,
    opNotNull = 2,
    opEqual = 3,
    opNotEqual = 4,
    opGreater = 5,
    opLess = 6,
    opGreaterOrEqual = 7,
    opLessOrEqual = 8,
    opNot = 9,
    opAnd = 10,
    opOr = 11,
    opField = 13,
    opConstant = 14,
};

// True for opEqual .. opLessOrEqual.
constexpr bool IsRelationalOperator(std::uint32_t op) noexcept {
    return op >= opEqual && op <= opLessOrEqual;
}

namespace FilterBufferLayout {
inline constexpr std::size_t Version = 0;       // u16, 0
inline constexpr std::size_t TotalSize = 2;     // u16
inline constexpr std::size_t NodeCount = 4;     // u16, 0xFFFF
inline constexpr std::size_t NodeStart = 6;     // u16, 10
inline constexpr std::size_t LiteralStart = 8;  // u16
inline constexpr std::size_t HeaderSize = 10;

inline constexpr std::uint16_t kVersion = 0;
inline constexpr std::uint16_t kUncountedNodes = 0xFFFF;
inline constexpr std::size_t kMaxSize = 65535;

// Inside a node.
inline constexpr std::size_t NodeClass = 0;  // u32
inline constexpr std::size_t Operator = 4;   // u32
inline constexpr std::size_t Operands = 8;   // u16 each
}  // namespace FilterBufferLayout

// Operands of each node class; 0 for a value that is no class.
constexpr std::size_t OperandCountOf(std::uint32_t nodeClass) noexcept {
    switch (nodeClass) {
        case ncUnary: return 1;
        case ncBinary: return 2;
        case ncCompare: return 4;
        case ncField: return 2;
        case ncConstant: return 3;
        default: return 0;
    }
}

// Bytes of a node of the class in the node area.
constexpr std::size_t NodeSizeOf(std::uint32_t nodeClass) noexcept {
    return FilterBufferLayout::Operands + 2 * OperandCountOf(nodeClass);
}

// The longest text a string constant keeps, and the largest constant value (a string of that
// length and its terminating zero).
inline constexpr std::size_t kMaxFilterStringLength = 255;
inline constexpr std::size_t kFilterValueSize = kMaxFilterStringLength + 1;

// How deeply conditions may nest (parentheses while parsing, levels of the written and of the
// compiled tree). Evaluation recurses once per level with two values on the stack, so the limit
// keeps the stack far below its size; no condition a person writes comes near it.
inline constexpr int kMaxFilterDepth = 1024;

}  // namespace engine
