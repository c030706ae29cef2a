#pragma once
// A table for record-set tests: records held in memory, their keys in a real index file (primary,
// secondary and record-ID indexes, B-trees on disk), and the filter set of that index file. It
// answers the index file's questions (TIndexOwner, navigation included) and the record sets'
// (TFilterHost) as a data file would, and counts the field values evaluation reads.
//
// Record image: byte 0 the status (0 live, 1 deleted), then per field a null flag byte (1 =
// null) and the value in its record encoding.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/files/IndexFile.h"
#include "engine/recordset/FilterSet.h"

namespace enginetest {

class TMemoryTable : public engine::TIndexOwner, public engine::TFilterHost {
public:
    struct TField {
        std::uint8_t Type = 6;  // FieldType code
        std::uint16_t Size = 4; // physical size
    };
    struct TIndex {
        std::string Name;                  // empty: primary index
        std::vector<std::uint16_t> Fields; // key fields
        bool Unique = true;
        bool CaseInsensitive = false;
        bool Descending = false;
    };
    // A field value: no value = null; texts as given, numbers by the field's type.
    using TValue = std::optional<std::string>;

    // Creates the index file at fileName (ending ".DAT") with the indexes (the first one is the
    // primary index; one without fields makes a table without primary index).
    TMemoryTable(std::string fileName, std::vector<TField> fields, std::vector<TIndex> indexes,
                 std::uint16_t language = 0, std::uint16_t sort = 0);
    ~TMemoryTable() override;

    engine::TIndexFile& Index() { return *index_; }
    engine::TFilterSet& Sets() { return *sets_; }

    // Appends a record (values by field, text encoded by type: integers and floats in decimal,
    // Booleans "0"/"1") and inserts its keys; returns its record number.
    std::uint32_t Insert(const std::vector<TValue>& values);
    // Marks the record deleted and takes its keys out (its record-ID key moves to status 1).
    void Delete(std::uint32_t recordNo);
    bool Live(std::uint32_t recordNo) const;
    const std::uint8_t* Image(std::uint32_t recordNo) const { return records_.at(recordNo - 1).data(); }
    bool IsNull(std::uint32_t recordNo, std::uint16_t fieldNo) const;
    const std::uint8_t* Value(std::uint32_t recordNo, std::uint16_t fieldNo) const;
    std::uint32_t Slots() const { return static_cast<std::uint32_t>(records_.size()); }
    // Makes index number indexNo current (255 physical order) and re-applies the filters.
    void UseIndex(int indexNo);
    // Field reads by evaluation, by field number; records visited.
    std::map<std::uint16_t, std::uint64_t> FieldReads;
    std::uint64_t RecordVisits = 0;
    // Called before each record visit (a test makes a fetch fail this way).
    std::function<void(std::uint32_t)> BeforeVisit;
    // The key of record recordNo in index indexNo.
    std::vector<std::uint8_t> KeyOf(std::uint32_t recordNo, int indexNo) const;
    // A key of index indexNo from values of its key fields (missing trailing fields: zero bytes).
    std::vector<std::uint8_t> MakeKey(int indexNo, const std::vector<TValue>& values) const;

    // ---- TIndexOwner ----
    bool IsEncrypted() const override { return false; }
    bool TransactionLocksHeld() const override { return false; }
    bool RepairMode() const override { return false; }
    std::uint32_t GetSlotCount() const override { return Slots(); }
    std::uint16_t GetFieldCount() const override { return static_cast<std::uint16_t>(fields_.size()); }
    std::uint8_t GetFieldType(std::uint16_t fieldNo) const override;
    std::uint16_t GetFieldSize(std::uint16_t fieldNo) const override;
    std::uint32_t GetLocale() const override;
    void ReapplyFilters() override { sets_->ReapplyFilters(); }
    void PositionOnCurrent() override {}
    bool AcceptRecord(std::uint32_t recordNumber) override { return sets_->AcceptRecord(recordNumber); }
    bool IsLiveRecord(std::uint32_t recordNumber) override { return sets_->IsLiveRecord(recordNumber); }
    bool InSetMode() override { return sets_->InSetMode(); }
    std::uint32_t VisibleCount() override { return sets_->CursorRecordCount(); }
    bool NextVisibleRecord(std::uint32_t& pos) override { return sets_->NextVisibleRecord(pos); }
    bool PriorVisibleRecord(std::uint32_t& pos) override { return sets_->PriorVisibleRecord(pos); }
    std::uint32_t VisiblePosition(std::uint32_t recordNumber) override { return sets_->VisiblePosition(recordNumber); }

    // ---- TFilterHost ----
    std::size_t GetRecordSize() const override { return recordSize_; }
    std::uint16_t GetLocaleLanguage() const override { return language_; }
    std::uint16_t GetLocaleSort() const override { return sort_; }
    void VisitRecord(std::uint32_t recordNo, const TRecordVisitor& visit) override;
    void EncodeKeyValue(std::uint16_t fieldNo, const std::uint8_t* value, bool caseInsensitive,
                        std::uint8_t* dest) override;
    bool FetchField(const std::uint8_t* record, engine::TFilterValue& result) override;
    engine::TCompiledTree Compile(std::span<const std::uint8_t> buffer) override;

private:
    std::size_t Offset(std::uint16_t fieldNo) const { return offsets_.at(fieldNo - 1u); }
    void PutKeys(std::uint32_t recordNo, bool insert);

    std::vector<TField> fields_;
    std::vector<TIndex> indexes_;
    std::vector<std::size_t> offsets_;  // of each field's null flag
    std::size_t recordSize_ = 1;
    std::uint16_t language_;
    std::uint16_t sort_;
    std::vector<std::vector<std::uint8_t>> records_;
    std::unique_ptr<engine::TIndexFile> index_;
    std::unique_ptr<engine::TFilterSet> sets_;
};

// Compiled-tree builders for tests.
namespace tree {
engine::TCompiledTree Field(const TMemoryTable& table, std::uint16_t fieldNo);
// A constant of the field's type from text (as TMemoryTable::Insert reads it); no value = null.
engine::TCompiledTree Constant(const TMemoryTable& table, std::uint16_t fieldNo, const TMemoryTable::TValue& value);
engine::TCompiledTree Binary(std::uint32_t op, engine::TCompiledTree left, engine::TCompiledTree right);
engine::TCompiledTree Unary(std::uint32_t op, engine::TCompiledTree operand);
// field op constant.
engine::TCompiledTree Relation(const TMemoryTable& table, std::uint16_t fieldNo, std::uint32_t op,
                               const TMemoryTable::TValue& value);
// A text comparison node ("=" or "<>") with case flag and prefix length.
engine::TCompiledTree Compare(const TMemoryTable& table, std::uint16_t fieldNo, std::uint32_t op,
                              const std::string& text, bool caseInsensitive, std::uint8_t prefix);
}  // namespace tree

}  // namespace enginetest
