#pragma once
// TFilter: an expression filter of a cursor. It holds a compiled tree and builds its record set:
// through indexes wherever an index whose first key field is the condition's field can answer,
// by evaluating records wherever none can.
//
// Guarantees:
// - A condition an index answers reads no record. In an AND, the operand indexes answer best is
//   worked out first (Classify exchanges the operands for good) and the other one only on its
//   result, so records are evaluated only where they still can pass.
// - Index answers and evaluation differ in one documented case: a null field under "<", "<=",
//   ">" or ">=" never passes through an index (its key has the null flag), while evaluation
//   compares its stored zero value.
// - On a table with a locale the key bytes of texts follow the collation, not the byte order:
//   text conditions other than "=", "<>" and the null tests are then always evaluated, and no
//   text bound is made by stepping bytes.
// - Every index made current while classifying or selecting is put back, cursor included, also
//   when a step fails.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "engine/filter/CompiledTree.h"
#include "engine/recordset/FilterSet.h"
#include "engine/recordset/RecordSet.h"

namespace engine {

// How far indexes answer a condition.
inline constexpr int kAnsweredByIndex = 0;
inline constexpr int kAnsweredPartly = 1;
inline constexpr int kNotAnswered = 2;

class TFilter {
public:
    // With a buffer the filter compiles and owns its tree; otherwise it holds tree, and frees it
    // when ownsTree (it owns it from this call on, also when the constructor fails). The tree is
    // classified once, which may exchange the operands of AND nodes.
    TFilter(TFilterSet& owner, std::span<const std::uint8_t> buffer, TCompiledNode* tree, bool ownsTree);
    ~TFilter();
    TFilter(const TFilter&) = delete;
    TFilter& operator=(const TFilter&) = delete;

    void Activate() noexcept { active_ = true; }
    void Deactivate() noexcept { active_ = false; }
    bool Active() const noexcept { return active_; }
    TCompiledNode* Tree() const noexcept { return tree_; }
    bool OwnsTree() const noexcept { return owned_ != nullptr; }
    // The set of the last build (kept while inactive until rebuilt or freed).
    const TRecordSet& Set() const noexcept { return set_; }

    // The set becomes a copy of start, then only the records of it that satisfy the tree.
    void BuildSet(const TRecordSet& start);
    // 0 (kAnsweredByIndex), 1 or 2 (kNotAnswered); exchanges AND operands so that the
    // better-answered one comes first.
    int Classify(TCompiledNode& node);
    // On entry set holds candidates, on exit the records that satisfy node (mode: the
    // operator whose operand node is, opAnd at the top).
    void SelectRecords(TRecordSet& set, TCompiledNode& node, std::uint32_t mode);
    // With the chosen index current: set := the records whose first key field satisfies
    // op against constant (null: none or a null constant) over prefixLength characters (0 =
    // whole values).
    void SelectByIndex(TRecordSet& set, std::uint32_t op, const TCompiledNode& field,
                       const TCompiledNode* constant, std::uint8_t prefixLength);
    // The same result for bounds low .. high (key-size bytes) by marking the keys outside them
    // and taking the complement. m: bytes that take part in stepping a bound, l: the first byte
    // after the condition's part of the key.
    void SelectOutside(TRecordSet& set, const std::uint8_t* low, const std::uint8_t* high,
                       std::size_t m, std::size_t l);

    // ---- one record ----

    // Whether record (an in-memory image of a live record) belongs to the set, as a build would
    // decide it for a record of the start set: conditions an index answers by the record's key
    // in that index against the bounds the build marks between, the others by evaluation.
    // Nothing when the host builds no keys (the set must be built instead).
    std::optional<bool> TestRecord(const std::uint8_t* record);
    // The set grows to size bytes (new bits clear) / takes recordNo in or out.
    void ResizeSet(std::size_t size);
    void SetRecordBit(std::uint32_t recordNo, bool member) noexcept;

private:
    // The keys SelectByIndex selects, with the chosen index current: those from Low to High
    // (key-size bytes; none when Low lies above High), or with Complement every record but
    // those. Empty: no key of the index can hold the field, nothing is selected. M and L as for
    // SelectOutside; Locale: a text key under a locale, never bounded by stepping bytes.
    struct TIndexBounds {
        bool Empty = false;
        bool Complement = false;
        bool Locale = false;
        std::size_t M = 0;
        std::size_t L = 0;
        std::vector<std::uint8_t> Low;
        std::vector<std::uint8_t> High;
    };
    TIndexBounds Bounds(std::uint32_t op, const TCompiledNode& field, const TCompiledNode* constant,
                        std::uint8_t prefixLength);
    // SelectRecords for one record: node's answer for record.
    bool RecordPasses(TCompiledNode& node, const std::uint8_t* record);
    // SelectByIndex for one record, with the chosen index current.
    bool KeyPasses(const std::uint8_t* record, std::uint32_t op, const TCompiledNode& field,
                   const TCompiledNode* constant, std::uint8_t prefixLength);
    // Whether field can be answered by an index at all (known type, same type as constant,
    // orderable under the table's locale for op and prefixLength).
    bool IndexMayAnswer(const TCompiledNode& field, const TCompiledNode* constant, std::uint32_t op,
                        std::uint8_t prefixLength) const;
    int ClassifyLeaf(bool found) const noexcept { return found ? kAnsweredByIndex : kNotAnswered; }

    TFilterSet& owner_;
    TCompiledTree owned_;          // the tree when the filter owns it
    TCompiledNode* tree_ = nullptr;
    TRecordSet set_;
    bool active_ = false;
    bool keyMissing_ = false;  // a record test met a key the host could not build
};

}  // namespace engine
