/*
 * Turns a flat filter buffer into a tree of nodes by recursive descent. Compile checks the header
 * and cuts the buffer into a node area and a literal area; both spans must be set before
 * CompileNode runs, because node and literal offsets count from their starts. CompileNode builds
 * one node and reaches its operands through Operand, which calls CompileNode again, while leaves
 * take names and values from the literal area. The finished tree holds copies, so it does not
 * depend on the buffer or the field definitions.
 */
#include "engine/filter/CompiledTree.h"

#include <cstring>
#include <vector>

#include "engine/base/EngineError.h"
#include "engine/base/LittleEndian.h"
#include "engine/datafile/DataFile.h"
#include "engine/files/DataFileFormat.h"
#include "platform/core/CodePage.h"

namespace engine {
namespace {

// Reads one buffer; every offset is checked before it is followed.
class TBufferCompiler {
public:
    // Keeps views only: the buffer, the definitions and the name must outlive the compiler object.
    TBufferCompiler(std::span<const std::uint8_t> buffer, std::span<const TFieldDef> fields,
                    std::string_view fileName)
        : buffer_(buffer), fields_(fields), fileName_(fileName) {}

    TCompiledTree Compile() {
        namespace L = FilterBufferLayout;
        // Comes before the header reads, which use fixed offsets and would run past a shorter
        // buffer.
        if (buffer_.size() < L::HeaderSize || buffer_.size() > L::kMaxSize) Damaged();
        const std::uint8_t* header = buffer_.data();
        const std::size_t total = ReadU16(header + L::TotalSize);
        const std::size_t nodeStart = ReadU16(header + L::NodeStart);
        const std::size_t literalStart = ReadU16(header + L::LiteralStart);
        // These bounds keep the two subtractions below from wrapping. With total 100 and
        // literalStart 40, the literal area is the 60 bytes from 40 on; bytes after total are
        // ignored.
        if (ReadU16(header + L::Version) != L::kVersion || total > buffer_.size() ||
            nodeStart != L::HeaderSize || literalStart < nodeStart || literalStart > total)
            Damaged();
        nodes_ = buffer_.subspan(nodeStart, literalStart - nodeStart);
        literals_ = buffer_.subspan(literalStart, total - literalStart);
        if (nodes_.empty()) Damaged();
        return CompileNode(0, 1);
    }

private:
    [[noreturn]] void Damaged() const {
        RaiseEngineError(kErrInvalidFilter, std::string(fileName_));
    }

    // The operand node at offset, which must lie after the node that names it.
    TCompiledTree Operand(std::size_t parent, std::uint16_t offset, int depth) {
        // Offsets must strictly grow from parent to operand, so a node can name neither itself nor
        // an ancestor and the recursion cannot circle.
        if (offset <= parent) Damaged();
        return CompileNode(offset, depth + 1);
    }

    TCompiledTree CompileNode(std::size_t offset, int depth) {
        namespace L = FilterBufferLayout;
        // Bounds the recursion, since a long chain of forward offsets would otherwise use stack
        // for every link.
        if (depth > kMaxFilterDepth) Damaged();
        // Checked in two steps: the part before the operands must fit before the class can be
        // read, and only the class tells the node's full size.
        if (offset + L::Operands > nodes_.size()) Damaged();
        const std::uint8_t* at = nodes_.data() + offset;
        const std::uint32_t nodeClass = ReadU32(at + L::NodeClass);
        const std::size_t operandCount = OperandCountOf(nodeClass);
        if (operandCount == 0 || offset + NodeSizeOf(nodeClass) > nodes_.size()) Damaged();
        auto operand = [at](std::size_t i) { return ReadU16(at + L::Operands + 2 * i); };

        auto node = std::make_unique<TCompiledNode>();
        node->NodeClass = nodeClass;
        node->Operator = ReadU32(at + L::Operator);
        switch (nodeClass) {
            case ncUnary:
                node->Left = Operand(offset, operand(0), depth);
                break;
            case ncBinary:
                node->Left = Operand(offset, operand(0), depth);
                node->Right = Operand(offset, operand(1), depth);
                break;
            case ncCompare:
                // The first two operands of a compare node are settings, not node offsets; the
                // sides follow as operands 2 and 3.
                node->CaseInsensitive = operand(0) != 0;
                node->PrefixLength = static_cast<std::uint8_t>(operand(1));
                node->Left = Operand(offset, operand(2), depth);
                node->Right = Operand(offset, operand(3), depth);
                // A text comparison of a field with a text.
                if (node->Left->NodeClass != ncField || node->Right->NodeClass != ncConstant)
                    Damaged();
                break;
            case ncField:
                // Operand 1 is the name's offset in the literal area; operand 0 is not read.
                ResolveField(*node, operand(1));
                break;
            case ncConstant:
                UnpackConstant(*node, operand(0), operand(1), operand(2));
                break;
            default:
                Damaged();
        }
        return node;
    }

    void ResolveField(TCompiledNode& node, std::size_t literal) {
        // At least one byte must remain, and the search for the zero stops at the end of the
        // literal area.
        if (literal >= literals_.size()) Damaged();
        const auto* name = reinterpret_cast<const char*>(literals_.data() + literal);
        const std::size_t room = literals_.size() - literal;
        const auto* zero = static_cast<const char*>(std::memchr(name, 0, room));
        if (zero == nullptr) Damaged();
        node.FieldName.assign(name, static_cast<std::size_t>(zero - name));
        // Cut before the look-up, so an overlong name is matched, and reported in the error, in
        // its shortened form.
        if (node.FieldName.size() > kMaxFilterStringLength)
            node.FieldName.resize(kMaxFilterStringLength);
        const std::string wanted = platform::AnsiUpperCase(node.FieldName);
        for (std::size_t i = 0; i < fields_.size(); ++i) {
            const TFieldDef& def = fields_[i];
            if (platform::AnsiUpperCase(def.Name()) == wanted) {
                // Field numbers start at 1: a match at position 0 gives 1. If two names are equal
                // ignoring case, the first wins.
                node.Value.FieldNo = static_cast<std::uint16_t>(i + 1);
                node.Value.DataType = def.FieldType();
                node.Value.Size = def.PhysicalSize();
                return;
            }
        }
        RaiseEngineError(kErrInvalidField, std::string(fileName_), node.FieldName);
    }

    void UnpackConstant(TCompiledNode& node, std::uint16_t dataType, std::size_t size,
                        std::size_t literal) {
        // Testing literal first keeps the subtraction from wrapping. With 60 literal bytes and
        // literal 50, size 10 passes and 11 fails.
        if (size > kFilterValueSize || literal > literals_.size() ||
            size > literals_.size() - literal)
            Damaged();
        node.Value.DataType = static_cast<std::uint8_t>(dataType);
        node.Value.Size = static_cast<std::uint16_t>(size);
        // An empty text (just its terminating zero) is the null text.
        if (node.Value.DataType == FieldType::String && size <= 1) {
            // Type and size stay set, while Bytes keeps the zeros the node was created with.
            node.Value.IsNull = true;
            return;
        }
        std::memcpy(node.Value.Bytes, literals_.data() + literal, size);
        // A text is read up to its zero: keep one inside the value area.
        if (node.Value.DataType == FieldType::String) node.Value.Bytes[kFilterValueSize - 1] = 0;
    }

    std::span<const std::uint8_t> buffer_;
    std::span<const TFieldDef> fields_;
    std::string_view fileName_;
    std::span<const std::uint8_t> nodes_;
    std::span<const std::uint8_t> literals_;
};

}  // namespace

TCompiledTree CompileFilter(std::span<const std::uint8_t> buffer,
                            std::span<const TFieldDef> fields, std::string_view fileName) {
    return TBufferCompiler(buffer, fields, fileName).Compile();
}

TCompiledTree CompileFilter(std::span<const std::uint8_t> buffer, const TDataFile& dataFile) {
    // The definitions need to last only for this call. Field i lands at position i - 1, which
    // ResolveField turns back into i.
    std::vector<TFieldDef> fields;
    fields.reserve(dataFile.GetFieldCount());
    for (int i = 1; i <= dataFile.GetFieldCount(); ++i)
        fields.push_back(dataFile.FieldDef(kStoredFieldDefs, i));
    return CompileFilter(buffer, fields, dataFile.FileName());
}

// Copies member by member, so a member added to TCompiledNode must be added here too, or copies
// lose it.
TCompiledTree CopyCompiledTree(const TCompiledNode* tree) {
    if (tree == nullptr) return nullptr;
    auto copy = std::make_unique<TCompiledNode>();
    copy->NodeClass = tree->NodeClass;
    copy->Operator = tree->Operator;
    copy->FieldName = tree->FieldName;
    copy->PrefixLength = tree->PrefixLength;
    copy->CaseInsensitive = tree->CaseInsensitive;
    copy->Value = tree->Value;
    copy->Left = CopyCompiledTree(tree->Left.get());
    copy->Right = CopyCompiledTree(tree->Right.get());
    return copy;
}

// Deleting the root frees the rest through Left and Right. The tree must no longer be owned by a
// TCompiledTree, or it would be deleted twice.
void FreeCompiledTree(TCompiledNode* tree) noexcept { delete tree; }

}  // namespace engine
