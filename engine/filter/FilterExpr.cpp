/*
 * Turns a tree of parse nodes into one flat buffer: a header, a node area and a literal area for
 * names and constant bytes. Callers build the tree from the operands upwards with AddNode or
 * AddComparison, then pass its root to BuildBuffer. WriteNode walks the conditions,
 * WriteComparison picks a node form for each comparison, and ConvertConstant puts constants into
 * the field's own encoding. The writers share nodeArea_ and literalArea_ and refer to their
 * contents by 16-bit offsets, because both vectors can move while they grow.
 */
#include "engine/filter/FilterExpr.h"

#include <algorithm>
#include <cstring>

#include "engine/base/Bcd.h"
#include "engine/base/LittleEndian.h"
#include "engine/files/DataFileFormat.h"
#include "engine/filter/FilterBuffer.h"
#include "platform/core/time/DateTime.h"
#include "platform/core/time/RegionalSettings.h"
#include "platform/core/text/SysUtils.h"
#include "platform/db/base/DBConsts.h"
#include "platform/db/DataSet.h"
#include "platform/db/base/DatabaseError.h"
#include "platform/db/Field.h"

namespace engine {

const char* const SExprTooLarge = "Filter expression too large";
const char* const SExprTooComplex = "Filter expression nested too deeply";

namespace {

using platform::Variant;

// The operator that keeps a comparison's meaning when its two sides change places.
std::uint32_t MirrorOperator(std::uint32_t op) noexcept {
    switch (op) {
        case opGreater: return opLess;
        case opLess: return opGreater;
        case opGreaterOrEqual: return opLessOrEqual;
        case opLessOrEqual: return opGreaterOrEqual;
        default: return op;
    }
}

// Limits a text to kMaxFilterStringLength bytes, terminator not counted. ConvertConstant copies
// the text and its terminator into a fixed array, so kMaxFilterStringLength + 1 must not exceed
// kFilterValueSize.
std::string CutText(std::string text) {
    if (text.size() > kMaxFilterStringLength) text.resize(kMaxFilterStringLength);
    return text;
}

// An integer constant: a text through the run time's text-to-integer conversion, any other
// value as an integer.
std::int32_t IntegerOf(const Variant& value) {
    if (value.VarType() == platform::varString) return platform::StrToInt(value.AsString());
    return value.AsInteger();
}

double FloatOf(const Variant& value) {
    if (value.VarType() == platform::varString) return platform::StrToFloat(value.AsString());
    return value.AsFloat();
}

// A text goes straight to Currency instead of through the double that FloatOf would give.
platform::Currency CurrencyOf(const Variant& value) {
    if (value.VarType() == platform::varString) return platform::StrToCurr(value.AsString());
    return value.AsCurrency();
}

// Date, time and date-time constants read under the user's regional settings at the time the
// buffer is written.
platform::TTimeStamp StampOf(const Variant& value, platform::TFieldType type) {
    platform::TDateTime moment;
    if (value.VarType() == platform::varString) {
        const std::string text = value.AsString();
        const platform::TFormatSettings& settings = platform::FormatSettings();
        // The field's type picks the parser, so the same text may read well for one field and
        // raise for another.
        switch (type) {
            case platform::ftDate: moment = platform::StrToDate(text, settings); break;
            case platform::ftTime: moment = platform::StrToTime(text, settings); break;
            default: moment = platform::StrToDateTime(text, settings); break;
        }
    } else {
        moment = value.AsDateTime();
    }
    return platform::DateTimeToTimeStamp(moment);
}

}  // namespace

// A converted constant on its way from ConvertConstant to WriteConstant. The first Size bytes of
// Bytes count; for a text that includes the terminator.
struct TFilterExpr::TConstant {
    std::uint8_t DataType = 0;
    std::size_t Size = 0;
    std::uint8_t Bytes[kFilterValueSize] = {};
};

TFilterExpr::TFilterExpr(platform::TDataSet& dataSet, platform::TFilterOptions options)
    : dataSet_(dataSet), options_(options) {}

TFilterExpr::~TFilterExpr() = default;

// Nodes are held by unique_ptr, so a returned pointer stays valid while nodes_ grows. BuildBuffer
// frees no nodes, so the same tree can be written again.
TExprNode* TFilterExpr::AddNode(TExprNodeKind kind, std::uint32_t op, const Variant& data,
                                TExprNode* left, TExprNode* right) {
    auto node = std::make_unique<TExprNode>();
    node->Kind = kind;
    node->Operator = op;
    node->Data = data;
    node->Left = left;
    node->Right = right;
    nodes_.push_back(std::move(node));
    return nodes_.back().get();
}

// A null value is allowed: with = or <> WriteComparison later writes it as a null test.
TExprNode* TFilterExpr::AddComparison(const platform::TField& field, std::uint32_t op,
                                      const Variant& value) {
    TExprNode* fieldNode = AddNode(TExprNodeKind::Field, opNone, Variant(field.FieldName()),
                                   nullptr, nullptr);
    TExprNode* constant = AddNode(TExprNodeKind::Constant, opNone, value, nullptr, nullptr);
    return AddNode(TExprNodeKind::Operator, op, Variant(), fieldNode, constant);
}

// The old buffer is dropped before anything can raise, so after a failure Buffer() is empty rather
// than stale. The header is written last because TotalSize and LiteralStart depend on how far the
// areas grew.
const std::vector<std::uint8_t>& TFilterExpr::BuildBuffer(const TExprNode* root) {
    namespace L = FilterBufferLayout;
    buffer_.clear();
    nodeArea_.clear();
    literalArea_.clear();
    if (root == nullptr) platform::DatabaseError(platform::SExprIncorrect);
    try {
        // The root is level 1 and a comparison takes one level whatever its operands are, so "A =
        // 1 and B = 2" has depth 2.
        WriteNode(*root, 1);
    } catch (...) {
        nodeArea_.clear();
        literalArea_.clear();
        throw;
    }
    const std::size_t total = L::HeaderSize + nodeArea_.size() + literalArea_.size();
    buffer_.assign(L::HeaderSize, 0);
    WriteU16(buffer_.data() + L::Version, L::kVersion);
    // The total fits 16 bits because CheckSize ran before each growth of an area.
    WriteU16(buffer_.data() + L::TotalSize, static_cast<std::uint16_t>(total));
    WriteU16(buffer_.data() + L::NodeCount, L::kUncountedNodes);
    WriteU16(buffer_.data() + L::NodeStart, static_cast<std::uint16_t>(L::HeaderSize));
    WriteU16(buffer_.data() + L::LiteralStart,
             static_cast<std::uint16_t>(L::HeaderSize + nodeArea_.size()));
    buffer_.insert(buffer_.end(), nodeArea_.begin(), nodeArea_.end());
    buffer_.insert(buffer_.end(), literalArea_.begin(), literalArea_.end());
    nodeArea_.clear();
    literalArea_.clear();
    return buffer_;
}

// Writes a condition and returns its node's offset. A parent is reserved before its operands, so
// the root lies at offset 0 of the node area.
std::uint16_t TFilterExpr::WriteNode(const TExprNode& node, int depth) {
    if (depth > kMaxFilterDepth) platform::DatabaseError(SExprTooComplex);
    switch (node.Kind) {
        case TExprNodeKind::Field: {
            // A bare field as a condition means "field = true"; only a Boolean field can be one.
            const platform::TField& field = FieldOfNode(node);
            if (field.DataType() != platform::ftBoolean)
                platform::DatabaseErrorFmt(platform::SExprNotBoolean, {field.FieldName()});
            const std::uint16_t at = ReserveNode(ncBinary, opEqual);
            SetOperand(at, 0, WriteFieldRef(field));
            std::uint8_t trueValue[2];
            // The same word ConvertConstant writes for true, so a bare "Active" gives the same
            // nodes as "Active = true".
            WriteU16(trueValue, 0xFFFF);
            SetOperand(at, 1, WriteConstant(FieldType::Boolean, trueValue, sizeof trueValue));
            return at;
        }
        case TExprNodeKind::Operator:
            if (IsRelationalOperator(node.Operator)) return WriteComparison(node);
            if (node.Operator == opAnd || node.Operator == opOr) {
                if (node.Left == nullptr || node.Right == nullptr)
                    platform::DatabaseError(platform::SExprIncorrect);
                const std::uint16_t at = ReserveNode(ncBinary, node.Operator);
                // WriteNode runs before SetOperand is entered, so SetOperand takes the address of
                // nodeArea_ after the operand has grown it. A pointer kept across this call could
                // dangle; the offset at cannot.
                SetOperand(at, 0, WriteNode(*node.Left, depth + 1));
                SetOperand(at, 1, WriteNode(*node.Right, depth + 1));
                return at;
            } else {
                if (node.Left == nullptr) platform::DatabaseError(platform::SExprIncorrect);
                const std::uint16_t at = ReserveNode(ncUnary, opNot);
                SetOperand(at, 0, WriteNode(*node.Left, depth + 1));
                return at;
            }
        case TExprNodeKind::Constant:
        default:
            // A constant is no condition.
            platform::DatabaseError(platform::SExprIncorrect);
    }
}

// Picks one of four forms: field with field, null test, text compare, or plain binary node with a
// converted constant. The null test has to come before the last two, which turn the value into
// text or a typed constant.
std::uint16_t TFilterExpr::WriteComparison(const TExprNode& node) {
    const TExprNode* left = node.Left;
    const TExprNode* right = node.Right;
    std::uint32_t op = node.Operator;
    if (left == nullptr || right == nullptr) platform::DatabaseError(platform::SExprIncorrect);
    // The field goes to the left: "5 < Count" is written as "Count > 5".
    if (right->Kind == TExprNodeKind::Field && left->Kind != TExprNodeKind::Field) {
        // Only local copies change places; the parse tree keeps its order.
        std::swap(left, right);
        op = MirrorOperator(op);
    }
    // Every comparison tests a field: "1 = 2" and "(A = 1) = 2" are no conditions.
    if (left->Kind != TExprNodeKind::Field) platform::DatabaseError(platform::SExprIncorrect);
    const platform::TField& field = FieldOfNode(*left);

    if (right->Kind == TExprNodeKind::Field) {
        const std::uint16_t at = ReserveNode(ncBinary, op);
        SetOperand(at, 0, WriteFieldRef(field));
        SetOperand(at, 1, WriteFieldRef(FieldOfNode(*right)));
        return at;
    }
    if (right->Kind != TExprNodeKind::Constant) platform::DatabaseError(platform::SExprIncorrect);

    const Variant& value = right->Data;
    // "= null" becomes opIsNull and "<> null" becomes opNotNull, while an ordering such as "<
    // null" raises. After the swap above, "null = Name" arrives here too.
    if (value.IsClear()) {
        if (op == opEqual) {
            op = opIsNull;
        } else if (op == opNotEqual) {
            op = opNotNull;
        } else {
            platform::DatabaseError(platform::SExprBadNullTest);
        }
        const std::uint16_t at = ReserveNode(ncUnary, op);
        SetOperand(at, 0, WriteFieldRef(field));
        return at;
    }

    // An ncCompare node is needed when case is ignored or a prefix is compared. Other texts, and
    // the empty text in any case, fall through to the plain binary node.
    if ((op == opEqual || op == opNotEqual) && field.DataType() == platform::ftString) {
        std::string text = CutText(platform::VarToStr(value));
        if (!text.empty()) {
            const bool caseInsensitive = (options_ & platform::foCaseInsensitive) != 0;
            // "Sm*" loses its star and gives prefix 2, so two characters are compared. A lone "*"
            // stays an ordinary text because the size must exceed 1. With Partial set the whole
            // text is the prefix and a trailing star stays a character.
            std::size_t prefix = 0;
            if (node.Partial) {
                prefix = text.size();
            } else if ((options_ & platform::foNoPartialCompare) == 0 && text.size() > 1 &&
                       text.back() == '*') {
                text.pop_back();
                prefix = text.size();
            }
            if (caseInsensitive || prefix != 0) {
                const std::uint16_t at = ReserveNode(ncCompare, op);
                // The first two operands are plain values, a case flag and a prefix length with 0
                // for none; the last two are node offsets.
                SetOperand(at, 0, caseInsensitive ? 1 : 0);
                SetOperand(at, 1, static_cast<std::uint16_t>(prefix));
                SetOperand(at, 2, WriteFieldRef(field));
                SetOperand(at, 3, WriteConstant(FieldType::String, text.c_str(), text.size() + 1));
                return at;
            }
        }
    }

    const TConstant constant = ConvertConstant(field, value);
    const std::uint16_t at = ReserveNode(ncBinary, op);
    SetOperand(at, 0, WriteFieldRef(field));
    SetOperand(at, 1, WriteConstant(constant.DataType, constant.Bytes, constant.Size));
    return at;
}

// The field's type, not the constant's, picks the encoding: the text "5" becomes a four-byte
// integer for an ftInteger field and an eight-byte float for an ftFloat field.
TFilterExpr::TConstant TFilterExpr::ConvertConstant(const platform::TField& field,
                                                   const Variant& value) const {
    TConstant c;
    switch (field.DataType()) {
        case platform::ftString: {
            std::string text = CutText(platform::VarToStr(value));
            // Cut again because a translation may be longer than its source, and the copy below
            // must stay within Bytes.
            text = CutText(dataSet_.Translate(text, true));
            c.DataType = FieldType::String;
            c.Size = text.size() + 1;
            std::memcpy(c.Bytes, text.c_str(), c.Size);
            break;
        }
        case platform::ftSmallint: {
            const std::int32_t v = IntegerOf(value);
            // Checked before the narrowing cast: 40000 would otherwise wrap to -25536.
            if (v < -32768 || v > 32767) platform::DatabaseError(platform::SExprRangeError);
            c.DataType = FieldType::SmallInt;
            c.Size = 2;
            WriteI16(c.Bytes, static_cast<std::int16_t>(v));
            break;
        }
        case platform::ftInteger:
        case platform::ftAutoInc:
            c.DataType = FieldType::Integer;
            c.Size = 4;
            WriteI32(c.Bytes, IntegerOf(value));
            break;
        case platform::ftWord: {
            const std::int32_t v = IntegerOf(value);
            if (v < 0 || v > 65535) platform::DatabaseError(platform::SExprRangeError);
            c.DataType = FieldType::Word;
            c.Size = 2;
            WriteU16(c.Bytes, static_cast<std::uint16_t>(v));
            break;
        }
        case platform::ftBoolean:
            c.DataType = FieldType::Boolean;
            c.Size = 2;
            WriteU16(c.Bytes, value.AsBoolean() ? 0xFFFF : 0);
            break;
        case platform::ftFloat:
        case platform::ftCurrency:
            c.DataType = FieldType::Float;
            c.Size = 8;
            WriteF64(c.Bytes, FloatOf(value));
            break;
        case platform::ftBCD: {
            // CurrencyToBCD takes the decimals as one byte, so the field's size is held to that
            // range before the cast.
            const int decimals = std::clamp(field.Size(), 0, 255);
            c.DataType = FieldType::BCD;
            c.Size = 8;
            WriteI64(c.Bytes, CurrencyToBCD(static_cast<std::uint8_t>(decimals), CurrencyOf(value)));
            break;
        }
        case platform::ftDate:
            c.DataType = FieldType::Date;
            c.Size = 4;
            // Only the date half of the stamp is kept, so a date-time constant loses its time of
            // day here.
            WriteI32(c.Bytes, StampOf(value, platform::ftDate).Date);
            break;
        case platform::ftTime:
            c.DataType = FieldType::Time;
            c.Size = 4;
            WriteI32(c.Bytes, StampOf(value, platform::ftTime).Time);
            break;
        case platform::ftDateTime:
            c.DataType = FieldType::TimeStamp;
            c.Size = 8;
            WriteF64(c.Bytes, platform::TimeStampToMSecs(StampOf(value, platform::ftDateTime)));
            break;
        default:
            platform::DatabaseErrorFmt(platform::SExprBadField, {field.FieldName()});
    }
    return c;
}

const platform::TField& TFilterExpr::FieldOfNode(const TExprNode& node) const {
    const std::string name = platform::VarToStr(node.Data);
    // An unknown name raises inside FieldByName, so field is used without a null test.
    const platform::TField* field = dataSet_.FieldByName(name);
    if (field->FieldKind() != platform::fkData && field->FieldKind() != platform::fkInternalCalc)
        platform::DatabaseErrorFmt(platform::SExprBadField, {field->FieldName()});
    return *field;
}

// Writes the field both ways: its number as operand 0, and the literal offset of its translated,
// terminated name as operand 1.
std::uint16_t TFilterExpr::WriteFieldRef(const platform::TField& field) {
    std::string name = dataSet_.Translate(field.FieldName(), true);
    if (name.size() > kMaxFilterStringLength) name.resize(kMaxFilterStringLength);
    const std::uint16_t at = ReserveNode(ncField, opField);
    SetOperand(at, 0, static_cast<std::uint16_t>(field.FieldNo()));
    SetOperand(at, 1, WriteLiteral(name.c_str(), name.size() + 1));
    return at;
}

// Example: if "Count" translates to itself, "Count > 5" on an integer field puts the name and its
// terminator at literal offsets 0 to 5 and the value at 6. The constant node then holds the type,
// size 4 and offset 6.
std::uint16_t TFilterExpr::WriteConstant(std::uint8_t dataType, const void* data,
                                         std::size_t size) {
    const std::uint16_t at = ReserveNode(ncConstant, opConstant);
    SetOperand(at, 0, dataType);
    SetOperand(at, 1, static_cast<std::uint16_t>(size));
    SetOperand(at, 2, WriteLiteral(data, size));
    return at;
}

// The offset counts from the start of the literal area and is taken before the append. Equal
// literals are not shared: a field used twice stores its name twice.
std::uint16_t TFilterExpr::WriteLiteral(const void* data, std::size_t size) {
    CheckSize(size);
    const auto at = static_cast<std::uint16_t>(literalArea_.size());
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    literalArea_.insert(literalArea_.end(), bytes, bytes + size);
    return at;
}

// Appends a zeroed node and returns its offset in the node area. Operands read as 0 until the
// caller sets them.
std::uint16_t TFilterExpr::ReserveNode(std::uint32_t nodeClass, std::uint32_t op) {
    const std::size_t size = NodeSizeOf(nodeClass);
    CheckSize(size);
    const auto at = static_cast<std::uint16_t>(nodeArea_.size());
    nodeArea_.resize(nodeArea_.size() + size, 0);
    WriteU32(nodeArea_.data() + at + FilterBufferLayout::NodeClass, nodeClass);
    WriteU32(nodeArea_.data() + at + FilterBufferLayout::Operator, op);
    return at;
}

// Operands are 16-bit slots, so index 2 lies 4 bytes past Operands. The index must belong to the
// node's class, or the write lands beyond the node.
void TFilterExpr::SetOperand(std::uint16_t nodeOffset, std::size_t index, std::uint16_t value) {
    WriteU16(nodeArea_.data() + nodeOffset + FilterBufferLayout::Operands + 2 * index, value);
}

// Must run before an area grows, with the number of bytes about to be added. Header and both areas
// share one limit, and a total of exactly kMaxSize passes.
void TFilterExpr::CheckSize(std::size_t growth) const {
    const std::size_t total =
        FilterBufferLayout::HeaderSize + nodeArea_.size() + literalArea_.size() + growth;
    if (total > FilterBufferLayout::kMaxSize) platform::DatabaseError(SExprTooLarge);
}

}  // namespace engine
