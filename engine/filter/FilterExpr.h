#pragma once
// TFilterExpr: the parse nodes of one filter condition and the writer of its expression buffer
// (FilterBuffer.h). It checks every comparison against the data set's fields and converts each
// constant to the type of the field it is compared with, so the buffer holds values in the
// table's own encodings and evaluation never converts text.
//
// The parser (ExprParser.h) builds the nodes from a filter text; the data set's lookup filter
// builds them directly with AddComparison and AddNode. BuildBuffer either returns a complete
// buffer or raises; nothing half-written is ever handed out.
//
// Failures raise EDatabaseError with the filter texts of DBConsts.h (SExprNotBoolean,
// SExprBadField, SExprBadNullTest, SExprRangeError, SExprIncorrect) or the two below, the
// framework's field-not-found error for an unknown field, and the run time's conversion error
// (EConvertError, EVariantError) for a constant that does not read as a value of its field.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/db/base/DBTypes.h"
#include "platform/db/base/Variant.h"

namespace platform {
class TDataSet;
class TField;
}  // namespace platform

namespace engine {

// A condition whose buffer would pass 65,535 bytes (its offsets would no longer fit).
extern const char* const SExprTooLarge;
// A condition nested deeper than kMaxFilterDepth levels.
extern const char* const SExprTooComplex;

enum class TExprNodeKind : std::uint8_t { Field = 0, Constant = 1, Operator = 2 };

// One parse node. Field nodes hold the field name in Data, constant nodes their value (a text,
// an integer, any value of the lookup filter, or null), operator nodes an operator code and
// their operands (Right is absent for opNot).
struct TExprNode {
    TExprNodeKind Kind = TExprNodeKind::Constant;
    // Set by the lookup filter on a comparison: compare the field's first characters with the
    // whole constant.
    bool Partial = false;
    std::uint32_t Operator = 0;
    platform::Variant Data;
    TExprNode* Left = nullptr;
    TExprNode* Right = nullptr;
};

class TFilterExpr {
public:
    // options: foCaseInsensitive applies to "=" and "<>" on string fields; foNoPartialCompare
    // keeps a trailing "*" as part of the constant. The data set must outlive the object.
    TFilterExpr(platform::TDataSet& dataSet, platform::TFilterOptions options);
    ~TFilterExpr();
    TFilterExpr(const TFilterExpr&) = delete;
    TFilterExpr& operator=(const TFilterExpr&) = delete;

    // A new node owned by this object (partial flag clear).
    TExprNode* AddNode(TExprNodeKind kind, std::uint32_t op, const platform::Variant& data,
                       TExprNode* left, TExprNode* right);
    // A field node for field, a constant node holding value and an operator node op over the
    // two; returns the operator node.
    TExprNode* AddComparison(const platform::TField& field, std::uint32_t op,
                             const platform::Variant& value);

    // Writes the buffer of the condition under root and returns it; it stays owned by this
    // object until the next BuildBuffer or the destructor. Raises as described above, leaving
    // no buffer behind.
    const std::vector<std::uint8_t>& BuildBuffer(const TExprNode* root);
    const std::vector<std::uint8_t>& Buffer() const noexcept { return buffer_; }

private:
    struct TConstant;

    // Each writer reserves its node at the end of the node area before writing its operands
    // and returns the node offset.
    std::uint16_t WriteNode(const TExprNode& node, int depth);
    std::uint16_t WriteComparison(const TExprNode& node);
    std::uint16_t WriteFieldRef(const platform::TField& field);
    std::uint16_t WriteConstant(std::uint8_t dataType, const void* data, std::size_t size);
    std::uint16_t WriteLiteral(const void* data, std::size_t size);
    std::uint16_t ReserveNode(std::uint32_t nodeClass, std::uint32_t op);
    void SetOperand(std::uint16_t nodeOffset, std::size_t index, std::uint16_t value);
    void CheckSize(std::size_t growth) const;
    // The data set's field of a field node; SExprBadField for fields that hold no value of the
    // record (calculated and lookup fields).
    const platform::TField& FieldOfNode(const TExprNode& node) const;
    // value converted to field's type (SExprBadField for a type without a constant form).
    TConstant ConvertConstant(const platform::TField& field, const platform::Variant& value) const;

    platform::TDataSet& dataSet_;
    platform::TFilterOptions options_;
    std::vector<std::unique_ptr<TExprNode>> nodes_;  // every parse node, freed together
    std::vector<std::uint8_t> nodeArea_;             // while writing
    std::vector<std::uint8_t> literalArea_;          // while writing
    std::vector<std::uint8_t> buffer_;               // the finished buffer
};

}  // namespace engine
