#pragma once
// Test support for everything built on the index file: a configurable stand-in for the owning
// data file, and the invariant checker of an index's B+-tree, which later engine tests (data
// file, restructure, repair) run after their own changes.

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/files/IndexFile.h"

namespace enginetest {

// The owner of an index file in tests: every answer is a field to set.
class TTestIndexOwner : public engine::TIndexOwner {
public:
    bool Encrypted = false;
    bool TransactionLocks = false;
    bool Repairing = false;
    std::uint32_t SlotCount = 0;  // 0: record numbers not bounded
    std::uint32_t Locale = 0;
    struct TField {
        std::uint8_t Type = 6;
        std::uint16_t Size = 4;
    };
    std::vector<TField> Fields;                     // field number n is Fields[n - 1]
    std::function<bool(std::uint32_t)> Accept;      // empty: every record accepted
    std::function<bool(std::uint32_t)> Live;        // empty: every slot live
    int Reapplied = 0;
    int Repositioned = 0;

    bool IsEncrypted() const override { return Encrypted; }
    bool TransactionLocksHeld() const override { return TransactionLocks; }
    bool RepairMode() const override { return Repairing; }
    std::uint32_t GetSlotCount() const override { return SlotCount; }
    std::uint16_t GetFieldCount() const override { return static_cast<std::uint16_t>(Fields.size()); }
    std::uint8_t GetFieldType(std::uint16_t n) const override {
        return n >= 1 && n <= Fields.size() ? Fields[n - 1u].Type : 0;
    }
    std::uint16_t GetFieldSize(std::uint16_t n) const override {
        return n >= 1 && n <= Fields.size() ? Fields[n - 1u].Size : 0;
    }
    std::uint32_t GetLocale() const override { return Locale; }
    void ReapplyFilters() override { ++Reapplied; }
    void PositionOnCurrent() override { ++Repositioned; }
    bool AcceptRecord(std::uint32_t r) override { return !Accept || Accept(r); }
    bool IsLiveRecord(std::uint32_t r) override { return !Live || Live(r); }
};

// What the checker found in one index.
struct TIndexCheck {
    std::vector<std::string> Problems;              // empty when every invariant holds
    std::vector<std::vector<std::uint8_t>> Keys;    // the keys in leaf order
    std::vector<std::uint32_t> Records;             // their record numbers
    std::set<std::uint32_t> Pages;                  // offsets of the tree's pages
    int Depth = 0;                                  // levels (0 for an empty index)
    bool Ok() const { return Problems.empty(); }
    std::string Report() const;
};

// Checks index indexNo of file (through its page cache; the current index is restored, the
// cursor may lose its page): root and page types, keys in order within and across pages,
// prev/next links matching on every level, inner counts equal to the keys below, inner keys
// equal to their child's first key, one leaf level, bytes used within a page, depth bounded.
TIndexCheck CheckIndex(engine::TIndexFile& file, int indexNo);

// The pages of index indexNo's free chain (a problem when it runs in a circle or off the file).
std::vector<std::uint32_t> FreeChain(engine::TIndexFile& file, int indexNo, std::vector<std::string>& problems);

// Checks every index in use and that each page of the file lies in exactly one tree or free
// chain. Empty when all is well; otherwise one line per problem.
std::vector<std::string> CheckIndexFile(engine::TIndexFile& file);

}  // namespace enginetest
