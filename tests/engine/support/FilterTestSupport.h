/*
 * Turns a list of TColumn into the two things a filter is built and run against: TFieldsDataSet
 * makes open data-set fields from it, and TSyntheticTable makes engine field definitions and
 * records. Both number fields by position in the list, so the same list in the same order must go
 * to both for a field number to mean the same column. On the output side, DumpFilterBuffer runs a
 * TBufferDumper over a finished expression buffer, so that a test can compare one string instead
 * of bytes.
 */
#pragma once
// Pieces of the filter tests (and of the filter parser's fuzz target, so no test framework
// here): a data set that only carries fields, the same fields as a table's definitions with
// synthetic records, and a reader that prints an expression buffer as text while checking its
// layout byte by byte.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "engine/base/LittleEndian.h"
#include "engine/datafile/values/FieldValue.h"
#include "engine/datafile/TableDefinition.h"
#include "engine/files/DataFileFormat.h"
#include "engine/filter/FilterBuffer.h"
#include "platform/db/DataSet.h"
#include "platform/db/StdFields.h"

namespace filtertest {

struct TColumn {
    std::string Name;
    platform::TFieldType Type;
    int Size = 0;  // characters of a string, decimals of a BCD field, bytes of a bytes field
};

// A data set with the given fields and no records, open from construction on, so that its
// fields carry their field numbers (position from 1) as a table's would.
class TFieldsDataSet : public platform::TDataSet {
public:
    explicit TFieldsDataSet(std::vector<TColumn> columns)
        : platform::TDataSet(nullptr), columns_(std::move(columns)) {
        // Open has to wait for the constructor body: InternalOpen reads columns_, which is
        // initialised only after the base class, and virtual calls from the base constructor would
        // not reach this class's overrides.
        Open();
    }
    ~TFieldsDataSet() override {
        // Closing belongs here and not in the base destructor, where virtual calls no longer reach
        // this class's overrides and columns_ is gone.
        Destroying();
        CloseOnDestroy();
    }

protected:
    platform::TRecordBuffer AllocRecordBuffer() override { return new std::uint8_t[16](); }
    void FreeRecordBuffer(platform::TRecordBuffer& buffer) override {
        delete[] buffer;
        buffer = nullptr;
    }
    platform::TGetResult GetRecord(platform::TRecordBuffer, platform::TGetMode mode, bool) override {
        // There is never a record: going back meets the beginning, and each other mode meets the
        // end.
        return mode == platform::gmPrior ? platform::grBOF : platform::grEOF;
    }
    int GetRecordSize() override { return 16; }
    void GetBookmarkData(platform::TRecordBuffer, void*) override {}
    void SetBookmarkData(platform::TRecordBuffer, const void*) override {}
    platform::TBookmarkFlag GetBookmarkFlag(platform::TRecordBuffer) override {
        return platform::bfCurrent;
    }
    void SetBookmarkFlag(platform::TRecordBuffer, platform::TBookmarkFlag) override {}
    void InternalGotoBookmark(const void*) override {}
    void InternalSetToRecord(platform::TRecordBuffer) override {}
    void InternalFirst() override {}
    void InternalLast() override {}
    void InternalOpen() override {
        // The definitions must exist before fields are created from them, and the fields before
        // they are bound. InternalClose undoes the last two steps in reverse.
        InternalInitFieldDefs();
        CreateFields();
        BindFields(true);
        open_ = true;
    }
    void InternalClose() override {
        BindFields(false);
        DestroyFields();
        open_ = false;
    }
    bool IsCursorOpen() const override { return open_; }
    void InternalInitFieldDefs() override {
        FieldDefs().Clear();
        for (const TColumn& c : columns_) FieldDefs().Add(c.Name, c.Type, c.Size);
    }
    void InternalInitRecord(platform::TRecordBuffer) override {}
    void InternalPost() override {}
    void InternalDelete() override {}
    void InternalAddRecord(platform::TRecordBuffer, bool) override {}

private:
    std::vector<TColumn> columns_;
    bool open_ = false;
};

// The engine's field definition of a column, laid out by ValidateTableDef.
inline engine::TFieldDef EngineFieldOf(const TColumn& column) {
    namespace FT = engine::FieldType;
    namespace ST = engine::FieldSubType;
    engine::TFieldDef def;
    def.SetName(column.Name);
    // TColumn's Size goes to the size of a string or bytes field but to the scale of a BCD field,
    // so BCD with 2 gives scale 2 and size 0; the other types ignore it. A type without a case
    // below stays a string of size 0.
    std::uint8_t type = FT::String;
    std::uint8_t subType = 0;
    std::uint8_t size = 0;
    std::uint8_t scale = 0;
    switch (column.Type) {
        case platform::ftString: type = FT::String; size = static_cast<std::uint8_t>(column.Size); break;
        case platform::ftSmallint: type = FT::SmallInt; break;
        case platform::ftInteger: type = FT::Integer; break;
        case platform::ftAutoInc: type = FT::Integer; subType = ST::AutoIncrement; break;
        case platform::ftWord: type = FT::Word; break;
        case platform::ftBoolean: type = FT::Boolean; break;
        case platform::ftFloat: type = FT::Float; break;
        case platform::ftCurrency: type = FT::Float; subType = ST::Currency; break;
        case platform::ftBCD: type = FT::BCD; scale = static_cast<std::uint8_t>(column.Size); break;
        case platform::ftDate: type = FT::Date; break;
        case platform::ftTime: type = FT::Time; break;
        case platform::ftDateTime: type = FT::TimeStamp; break;
        case platform::ftMemo: type = FT::Blob; subType = ST::Memo; break;
        case platform::ftBytes: type = FT::Bytes; size = static_cast<std::uint8_t>(column.Size); break;
        default: break;
    }
    def.SetFieldType(type);
    def.SetSubType(subType);
    def.SetSize(size);
    def.SetScale(scale);
    return def;
}

// The columns as a table's stored field definitions, with records in their layout.
class TSyntheticTable {
public:
    explicit TSyntheticTable(const std::vector<TColumn>& columns, std::uint16_t language = 0,
                             std::uint16_t sort = 0) {
        engine::TTableDefinition definition;
        for (std::size_t i = 0; i < columns.size(); ++i) {
            definition.Fields.push_back(EngineFieldOf(columns[i]));
            definition.Fields.back().SetFieldNo(static_cast<std::uint16_t>(i + 1));
        }
        // The first entry stands for the primary index; left without key fields, it means there is
        // none.
        definition.Indexes.resize(1);
        definition.LocaleLanguage = language;
        definition.LocaleSort = sort;
        engine::ValidateTableDef(definition, true, "synthetic.DAT");
        // Copied only after validation, which lays the fields out; the record size and Put work
        // from this copy.
        Fields = definition.Fields;
        RecordSize = engine::CalcRecordSizes(Fields).Stored;
        Context.FileName = "synthetic.DAT";
        Context.LocaleLanguage = language;
        Context.LocaleSort = sort;
    }

    // A record with every field null.
    std::vector<std::uint8_t> NewRecord() const { return std::vector<std::uint8_t>(RecordSize, 0); }

    // Gives the field number from 1, or 0 for an unknown name. Put subtracts 1, so an unknown name
    // wraps to the largest size_t and at() throws std::out_of_range.
    std::size_t Number(const std::string& name) const {
        for (std::size_t i = 0; i < Fields.size(); ++i)
            if (Fields[i].Name() == name) return i + 1;
        return 0;
    }
    // Stores the bytes of a value in its record encoding (null: set null).
    void Put(std::vector<std::uint8_t>& record, const std::string& field, const void* value) const {
        std::uint8_t work[engine::kMaxFieldValueSize] = {};
        const engine::TFieldDef& def = Fields.at(Number(field) - 1);
        // Reads PhysicalSize bytes whatever value points to, so the caller's memory must be at
        // least that long. PutText and PutNumber pass a full zeroed work buffer for this reason.
        if (value != nullptr) std::memcpy(work, value, def.PhysicalSize());
        engine::PutFieldValue(def, record.data(), value != nullptr ? work : nullptr, Context);
    }
    void PutText(std::vector<std::uint8_t>& record, const std::string& field,
                 const std::string& text) const {
        std::uint8_t work[engine::kMaxFieldValueSize] = {};
        // Cutting one byte below the buffer's size leaves a closing zero in work even for
        // over-long text.
        std::memcpy(work, text.data(), std::min(text.size(), engine::kMaxFieldValueSize - 1));
        Put(record, field, work);
    }
    // T must have the width and kind of the field's value, as the bytes are copied unconverted. An
    // int16_t of -1 put in a 4-byte integer field fills only FF FF, the rest stays 0, and the
    // field reads 65535.
    template <typename T>
    void PutNumber(std::vector<std::uint8_t>& record, const std::string& field, T value) const {
        std::uint8_t work[engine::kMaxFieldValueSize] = {};
        std::memcpy(work, &value, sizeof value);  // the engine's files are little-endian, as is x86
        Put(record, field, work);
    }

    std::vector<engine::TFieldDef> Fields;
    std::size_t RecordSize = 0;
    engine::TFieldValueContext Context;
};

// ---- reading a buffer back as text ----

// The buffer as text, e.g. "(F3:Count > i32:5)", "IsNull(F1:Name)",
// "cmp[ci=1,prefix=2](F1:Name = 'Ab')", "(F4:Active = b:FFFF)". Checks the header, that every
// operand lies after its node, and that every byte of both areas belongs to exactly one node
// or literal; any fault gives a text starting with "BAD".
class TBufferDumper {
public:
    // Holds a view and not a copy, so the bytes must outlive the dumper.
    explicit TBufferDumper(std::span<const std::uint8_t> buffer) : buffer_(buffer) {}

    // Walks the tree from the node at offset 0 and looks at the coverage counts only afterwards,
    // since a fault on the way leaves them incomplete. Use a dumper for one call: fault_ is not
    // cleared at the start.
    std::string Dump() {
        namespace L = engine::FilterBufferLayout;
        if (buffer_.size() < L::HeaderSize) return "BAD short";
        const std::uint8_t* h = buffer_.data();
        if (engine::ReadU16(h + L::Version) != 0) return "BAD version";
        if (engine::ReadU16(h + L::TotalSize) != buffer_.size()) return "BAD total size";
        if (engine::ReadU16(h + L::NodeCount) != 0xFFFF) return "BAD node count";
        if (engine::ReadU16(h + L::NodeStart) != L::HeaderSize) return "BAD node start";
        const std::size_t literalStart = engine::ReadU16(h + L::LiteralStart);
        // subspan needs a start within the buffer, and the lower bound keeps the length of the
        // node area from wrapping below zero.
        if (literalStart < L::HeaderSize || literalStart > buffer_.size()) return "BAD literal start";
        nodes_ = buffer_.subspan(L::HeaderSize, literalStart - L::HeaderSize);
        literals_ = buffer_.subspan(literalStart);
        nodeUsed_.assign(nodes_.size(), 0);
        literalUsed_.assign(literals_.size(), 0);
        std::string text = Node(0);
        if (!fault_.empty()) return "BAD " + fault_;
        // A count of 0 is a byte that no node uses; 2 or more is a byte that several nodes share.
        for (auto used : nodeUsed_)
            if (used != 1) return "BAD node area not covered exactly once";
        for (auto used : literalUsed_)
            if (used != 1) return "BAD literal area not covered exactly once";
        return text;
    }

private:
    // An operator not listed gives "?" without setting a fault, so it shows in the text and not as
    // BAD. "Unary?" in Node works the same way.
    static const char* OperatorText(std::uint32_t op) {
        switch (op) {
            case engine::opEqual: return "=";
            case engine::opNotEqual: return "<>";
            case engine::opGreater: return ">";
            case engine::opLess: return "<";
            case engine::opGreaterOrEqual: return ">=";
            case engine::opLessOrEqual: return "<=";
            case engine::opAnd: return "AND";
            case engine::opOr: return "OR";
            default: return "?";
        }
    }

    void Mark(std::vector<int>& used, std::size_t at, std::size_t size) {
        if (at + size > used.size()) {
            fault_ = "outside its area";
            return;
        }
        for (std::size_t i = 0; i < size; ++i) ++used[at + i];
    }

    std::string Operand(std::size_t parent, std::uint16_t offset) {
        // Operands must lie further on than their node. Offsets therefore grow with every step
        // down, and the recursion ends even in a buffer whose nodes point in a circle.
        if (offset <= parent) {
            fault_ = "operand before its node";
            return "?";
        }
        return Node(offset);
    }

    std::string Node(std::size_t at) {
        namespace L = engine::FilterBufferLayout;
        if (!fault_.empty()) return "?";
        // Only the part before the operands is known to fit here. The class read from it gives the
        // full size, which Mark checks before an operand is read.
        if (at + L::Operands > nodes_.size()) {
            fault_ = "node outside the node area";
            return "?";
        }
        const std::uint8_t* p = nodes_.data() + at;
        const std::uint32_t nodeClass = engine::ReadU32(p);
        const std::uint32_t op = engine::ReadU32(p + 4);
        const std::size_t size = engine::NodeSizeOf(nodeClass);
        if (engine::OperandCountOf(nodeClass) == 0) {
            fault_ = "node class " + std::to_string(nodeClass);
            return "?";
        }
        Mark(nodeUsed_, at, size);
        if (!fault_.empty()) return "?";
        // Operands are 16-bit and follow the two 32-bit values, so operand(2) is at byte 12 of the
        // node.
        auto operand = [p](int i) { return engine::ReadU16(p + 8 + 2 * i); };
        switch (nodeClass) {
            case engine::ncUnary: {
                const char* name = op == engine::opIsNull ? "IsNull"
                                   : op == engine::opNotNull ? "NotNull"
                                   : op == engine::opNot     ? "Not"
                                                             : "Unary?";
                return std::string(name) + "(" + Operand(at, operand(0)) + ")";
            }
            case engine::ncBinary: {
                std::string left = Operand(at, operand(0));
                std::string right = Operand(at, operand(1));
                return "(" + left + " " + OperatorText(op) + " " + right + ")";
            }
            case engine::ncCompare: {
                // The first two operands are plain values and print in the head; only operands 2
                // and 3 are offsets of nodes.
                std::string head = "cmp[ci=" + std::to_string(operand(0)) +
                                   ",prefix=" + std::to_string(operand(1)) + "](";
                std::string left = Operand(at, operand(2));
                std::string right = Operand(at, operand(3));
                return head + left + " " + OperatorText(op) + " " + right + ")";
            }
            case engine::ncField: {
                if (op != engine::opField) fault_ = "field node operator";
                const std::size_t literal = operand(1);
                std::string name;
                // Stops at the zero or at the end of the area. The zero is marked with the name,
                // so "Count" takes 6 bytes; without a zero the range is one byte too long and Mark
                // sets a fault.
                while (literal + name.size() < literals_.size() && literals_[literal + name.size()] != 0)
                    name.push_back(static_cast<char>(literals_[literal + name.size()]));
                Mark(literalUsed_, literal, name.size() + 1);
                return "F" + std::to_string(operand(0)) + ":" + name;
            }
            // Takes each class that has operands but no case above; the operator test then tells
            // whether it is a constant.
            default: {
                if (op != engine::opConstant) fault_ = "constant node operator";
                const std::uint16_t type = operand(0);
                const std::size_t length = operand(1);
                const std::size_t literal = operand(2);
                Mark(literalUsed_, literal, length);
                // The literal is passed on only once Mark has found it inside its area.
                if (!fault_.empty()) return "?";
                return Constant(type, literals_.data() + literal, length);
            }
        }
    }

    std::string Constant(std::uint16_t type, const std::uint8_t* v, std::size_t length) {
        namespace FT = engine::FieldType;
        auto sized = [&](std::size_t want) {
            if (length != want) fault_ = "constant of type " + std::to_string(type) + " has size " +
                                         std::to_string(length);
        };
        switch (type) {
            case FT::String:
                // length counts the closing zero: 'Ab' has length 3 and prints 2 characters. The
                // test for 0 comes first so that v[length - 1] is not read for an empty literal.
                if (length == 0 || v[length - 1] != 0) fault_ = "text without its zero";
                return "'" + std::string(reinterpret_cast<const char*>(v), length ? length - 1 : 0) + "'";
            case FT::Boolean: {
                sized(2);
                char hex[8];
                // Printed as raw bits, so that FFFF and 0001 give different texts.
                std::snprintf(hex, sizeof hex, "%04X", engine::ReadU16(v));
                return std::string("b:") + hex;
            }
            // The prefix tells types of equal width apart: the bytes FF FF are i16:-1 or
            // u16:65535.
            case FT::SmallInt: sized(2); return "i16:" + std::to_string(engine::ReadI16(v));
            case FT::Word: sized(2); return "u16:" + std::to_string(engine::ReadU16(v));
            case FT::Integer: sized(4); return "i32:" + std::to_string(engine::ReadI32(v));
            case FT::Date: sized(4); return "date:" + std::to_string(engine::ReadI32(v));
            case FT::Time: sized(4); return "time:" + std::to_string(engine::ReadI32(v));
            case FT::BCD: sized(8); return "bcd:" + std::to_string(engine::ReadI64(v));
            case FT::Float:
            case FT::TimeStamp: {
                sized(8);
                char text[40];
                // 17 significant digits let a double be read back exactly, so 0.1 appears as
                // 0.10000000000000001.
                std::snprintf(text, sizeof text, "%.17g", engine::ReadF64(v));
                return std::string(type == FT::Float ? "f64:" : "ts:") + text;
            }
            default:
                fault_ = "constant type " + std::to_string(type);
                return "?";
        }
    }

    std::span<const std::uint8_t> buffer_;
    std::span<const std::uint8_t> nodes_;
    std::span<const std::uint8_t> literals_;
    std::vector<int> nodeUsed_;
    std::vector<int> literalUsed_;
    // Empty means no fault so far. Once it is set, Node stops descending and Dump drops the text
    // built.
    std::string fault_;
};

inline std::string DumpFilterBuffer(std::span<const std::uint8_t> buffer) {
    return TBufferDumper(buffer).Dump();
}

}  // namespace filtertest
