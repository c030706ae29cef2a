/*
 * Keeps a table's records in memory while its indexes live in a real index file, and acts as that
 * file's owner and as the record source for filters. The constructor fixes the record layout and
 * defines the indexes; Insert and Delete then change a record and its keys together, with KeyOf
 * building the key bytes for both. Records and keys mark nulls in opposite ways: in a record a
 * nonzero flag byte means null, in a key the flag is 1 for a value and 0 for null. The tree
 * functions build filter trees by hand, since Compile throws.
 */
#include "tests/engine/support/MemoryTable.h"

#include <cstring>
#include <stdexcept>

#include "engine/base/LittleEndian.h"
#include "engine/files/DataFileFormat.h"
#include "engine/files/KeyEncoding.h"

using namespace engine;

namespace enginetest {

namespace {

// The value of text in the record encoding of a field of type and size.
std::vector<std::uint8_t> EncodeValue(std::uint8_t type, std::uint16_t size, const std::string& text) {
    // Size counts the closing zero of a string, so "abcdef" in a field of size 5 becomes abcd and
    // a zero. The other types take their raw number as text, dates and booleans too: "1", not a
    // word. Text that doesn't start with a number makes the std::sto functions throw.
    std::vector<std::uint8_t> bytes(size, 0);
    switch (type) {
        case FieldType::String:
            std::memcpy(bytes.data(), text.data(), std::min<std::size_t>(text.size(), size - 1u));
            break;
        case FieldType::Integer:
        case FieldType::Date:
        case FieldType::Time:
            WriteI32(bytes.data(), static_cast<std::int32_t>(std::stol(text)));
            break;
        case FieldType::SmallInt:
            WriteI16(bytes.data(), static_cast<std::int16_t>(std::stol(text)));
            break;
        case FieldType::Word:
        case FieldType::Boolean:
            WriteU16(bytes.data(), static_cast<std::uint16_t>(std::stoul(text)));
            break;
        case FieldType::Float:
        case FieldType::TimeStamp:
            WriteF64(bytes.data(), std::stod(text));
            break;
        default:
            throw std::invalid_argument("field type not supported by the memory table");
    }
    return bytes;
}

// The key bytes of a field value, as the data file's key builder makes them.
void EncodeFieldKey(std::uint8_t type, std::size_t size, const std::uint8_t* value, bool caseInsensitive,
                    std::uint16_t language, std::uint16_t sort, std::uint8_t* dest) {
    auto put = [&](const auto& bytes) { std::memcpy(dest, bytes.data(), std::min(bytes.size(), size)); };
    switch (type) {
        case FieldType::String: {
            const auto* text = reinterpret_cast<const char*>(value);
            MapStringKey(std::string_view(text, strnlen(text, size)), dest, size, language, sort, caseInsensitive);
            break;
        }
        case FieldType::Date:
        case FieldType::Integer:
        case FieldType::Time:
            put(EncodeIntegerKey(ReadI32(value)));
            break;
        case FieldType::SmallInt:
            put(EncodeSmallIntKey(ReadI16(value)));
            break;
        case FieldType::Boolean:
        case FieldType::Word:
            put(EncodeWordKey(ReadU16(value)));
            break;
        case FieldType::Float:
        case FieldType::TimeStamp:
            put(EncodeDoubleKey(ReadF64(value)));
            break;
        case FieldType::BCD:
            put(EncodeInt64Key(ReadI64(value)));
            break;
        default:
            std::memcpy(dest, value, size);
            break;
    }
}

}  // namespace

TMemoryTable::TMemoryTable(std::string fileName, std::vector<TField> fields, std::vector<TIndex> indexes,
                           std::uint16_t language, std::uint16_t sort)
    : fields_(std::move(fields)), indexes_(std::move(indexes)), language_(language), sort_(sort) {
    for (const TField& f : fields_) {
        // The offset kept is that of the flag byte, with the value one byte on; an integer of size
        // 4 takes 5 bytes.
        offsets_.push_back(recordSize_);
        recordSize_ += 1u + f.Size;
    }
    index_ = std::make_unique<TIndexFile>(this);
    sets_ = std::make_unique<TFilterSet>(*index_, *this);
    index_->SetFileName(fileName);
    index_->SetExclusive(true);
    index_->CreateFile();
    for (std::size_t i = 0; i < indexes_.size(); ++i) {
        const TIndex& d = indexes_[i];
        // Each field brings a flag byte and its value, and a key that isn't unique ends in the
        // 4-byte record number: an index over one integer has keys of 5 bytes when unique, 9 when
        // not. These sizes must match what KeyOf and MakeKey build.
        std::uint16_t keySize = 0;
        for (std::uint16_t f : d.Fields) keySize = static_cast<std::uint16_t>(keySize + 1 + fields_.at(f - 1u).Size);
        if (!d.Unique) keySize = static_cast<std::uint16_t>(keySize + 4);
        const int count = static_cast<int>(d.Fields.size());
        // The position in indexes_ serves as the index number in PutKeys, KeyOf and MakeKey, so
        // the first entry has to be the primary index and the rest must be added in order.
        if (i == 0) index_->DefinePrimaryIndex(keySize, count, d.Fields.data(), nullptr, d.CaseInsensitive, d.Descending);
        else index_->AddSecondaryIndex(d.Name, keySize, count, d.Fields.data(), nullptr, d.Unique, d.CaseInsensitive,
                                       d.Descending);
    }
    UseIndex(0);
}

TMemoryTable::~TMemoryTable() {
    // The filter set works on the index file, so it is closed while the file is still open.
    sets_->Close();
    index_->Close();
}

std::uint8_t TMemoryTable::GetFieldType(std::uint16_t fieldNo) const {
    return fieldNo >= 1 && fieldNo <= fields_.size() ? fields_[fieldNo - 1u].Type : 0;
}

std::uint16_t TMemoryTable::GetFieldSize(std::uint16_t fieldNo) const {
    return fieldNo >= 1 && fieldNo <= fields_.size() ? fields_[fieldNo - 1u].Size : 0;
}

std::uint32_t TMemoryTable::GetLocale() const {
    // Sort order in the high half, language in the low: sort 1 with language 0x0407 gives
    // 0x00010407. Language 0 gives 0 whatever the sort order.
    return language_ == 0 ? 0 : (static_cast<std::uint32_t>(sort_) << 16) | language_;
}

void TMemoryTable::UseIndex(int indexNo) {
    // The switch comes first so that the filters are reapplied to the new index, and First comes
    // last so that the cursor starts with them in force.
    index_->SetCurrentIndex(indexNo);
    sets_->ReapplyFilters();
    index_->First();
}

// Record numbers start at 1. For 0 the subtraction wraps to a huge position, and at() throws as it
// does past the end.
bool TMemoryTable::Live(std::uint32_t recordNo) const { return records_.at(recordNo - 1)[0] == 0; }

bool TMemoryTable::IsNull(std::uint32_t recordNo, std::uint16_t fieldNo) const {
    return records_.at(recordNo - 1)[Offset(fieldNo)] != 0;
}

const std::uint8_t* TMemoryTable::Value(std::uint32_t recordNo, std::uint16_t fieldNo) const {
    return records_.at(recordNo - 1).data() + Offset(fieldNo) + 1;
}

// Builds a search key from texts. Missing values leave their part all zero, which is the key form
// of null; pass no value to find an empty text, because Insert stores that as null. The four
// record number bytes of a non-unique key are zero, the lowest bytes they can hold.
std::vector<std::uint8_t> TMemoryTable::MakeKey(int indexNo, const std::vector<TValue>& values) const {
    const TIndex& d = indexes_.at(static_cast<std::size_t>(indexNo));
    std::vector<std::uint8_t> key;
    for (std::size_t i = 0; i < d.Fields.size(); ++i) {
        const TField& f = fields_.at(d.Fields[i] - 1u);
        std::vector<std::uint8_t> part(1u + f.Size, 0);
        if (i < values.size() && values[i]) {
            part[0] = 1;
            const std::vector<std::uint8_t> value = EncodeValue(f.Type, f.Size, *values[i]);
            EncodeFieldKey(f.Type, f.Size, value.data(), d.CaseInsensitive, language_, sort_, part.data() + 1);
        }
        key.insert(key.end(), part.begin(), part.end());
    }
    if (!d.Unique) key.resize(key.size() + 4, 0);
    return key;
}

std::vector<std::uint8_t> TMemoryTable::KeyOf(std::uint32_t recordNo, int indexNo) const {
    // The record ID key is a state byte, 0 for live or 1 for deleted, followed by the encoded
    // record number, so a record's key changes when it is deleted.
    if (indexNo == kRecordIdIndex) {
        const auto id = EncodeIntegerKey(static_cast<std::int32_t>(recordNo));
        return {static_cast<std::uint8_t>(Live(recordNo) ? 0 : 1), id[0], id[1], id[2], id[3]};
    }
    const TIndex& d = indexes_.at(static_cast<std::size_t>(indexNo));
    std::vector<std::uint8_t> key;
    for (std::uint16_t fieldNo : d.Fields) {
        const TField& f = fields_.at(fieldNo - 1u);
        std::vector<std::uint8_t> part(1u + f.Size, 0);
        if (!IsNull(recordNo, fieldNo)) {
            part[0] = 1;
            EncodeFieldKey(f.Type, f.Size, Value(recordNo, fieldNo), d.CaseInsensitive, language_, sort_, part.data() + 1);
        }
        key.insert(key.end(), part.begin(), part.end());
    }
    // The record number makes keys of equal values distinct, so DeleteKey, which gets the key
    // alone, can tell the records apart.
    if (!d.Unique) {
        const auto id = EncodeIntegerKey(static_cast<std::int32_t>(recordNo));
        key.insert(key.end(), id.begin(), id.end());
    }
    return key;
}

// Needs the record in records_, since KeyOf reads its values there: Insert calls this after
// storing the record. The record ID index isn't among indexes_ and is left to the callers, and the
// index that was current is set again at the end.
void TMemoryTable::PutKeys(std::uint32_t recordNo, bool insert) {
    const int current = index_->CurrentIndex();
    for (std::size_t i = 0; i < indexes_.size(); ++i) {
        if (indexes_[i].Fields.empty()) continue;
        index_->SetCurrentIndex(static_cast<int>(i));
        const std::vector<std::uint8_t> key = KeyOf(recordNo, static_cast<int>(i));
        if (insert) index_->InsertKey(key.data(), recordNo);
        else index_->DeleteKey(key.data());
    }
    index_->SetCurrentIndex(current);
}

std::uint32_t TMemoryTable::Insert(const std::vector<TValue>& values) {
    // Zero bytes make the new record live and its fields present until a flag is set to 1. Fields
    // beyond the given values become null.
    std::vector<std::uint8_t> record(recordSize_, 0);
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        const std::size_t at = offsets_[i];
        // An empty text is stored as null, as the data file stores it.
        if (i < values.size() && values[i] && !(fields_[i].Type == FieldType::String && values[i]->empty())) {
            const std::vector<std::uint8_t> value = EncodeValue(fields_[i].Type, fields_[i].Size, *values[i]);
            std::memcpy(record.data() + at + 1, value.data(), value.size());
        } else {
            record[at] = 1;
        }
    }
    records_.push_back(std::move(record));
    const auto recordNo = static_cast<std::uint32_t>(records_.size());
    PutKeys(recordNo, true);
    const int current = index_->CurrentIndex();
    index_->SetCurrentIndex(kRecordIdIndex);
    index_->InsertKey(KeyOf(recordNo, kRecordIdIndex).data(), recordNo);
    index_->SetCurrentIndex(current);
    index_->IncRecordCount();
    return recordNo;
}

void TMemoryTable::Delete(std::uint32_t recordNo) {
    if (!Live(recordNo)) return;
    PutKeys(recordNo, false);
    const int current = index_->CurrentIndex();
    index_->SetCurrentIndex(kRecordIdIndex);
    // The live key has to be taken before the mark is set, because KeyOf reads the mark. The
    // deleted record keeps its entry in the record ID index under the new key, while PutKeys has
    // removed it from the others.
    const std::vector<std::uint8_t> liveKey = KeyOf(recordNo, kRecordIdIndex);
    records_[recordNo - 1][0] = kRecordDeleted;
    index_->ReplaceKey(liveKey.data(), KeyOf(recordNo, kRecordIdIndex).data(), recordNo);
    index_->SetCurrentIndex(current);
    index_->DecRecordCount();
}

void TMemoryTable::VisitRecord(std::uint32_t recordNo, const TRecordVisitor& visit) {
    if (BeforeVisit) BeforeVisit(recordNo);
    ++RecordVisits;
    // Fetched after the hook has run, so the hook may insert records without leaving this
    // reference dangling. Deleted records are passed on too, with false.
    const std::vector<std::uint8_t>& record = records_.at(recordNo - 1);
    visit(record.data(), record[0] == 0);
}

void TMemoryTable::EncodeKeyValue(std::uint16_t fieldNo, const std::uint8_t* value, bool caseInsensitive,
                                  std::uint8_t* dest) {
    const TField& f = fields_.at(fieldNo - 1u);
    // The flag byte at dest is the caller's to set; the encoded value follows it.
    EncodeFieldKey(f.Type, f.Size, value, caseInsensitive, language_, sort_, dest + 1);
}

bool TMemoryTable::FetchField(const std::uint8_t* record, TFilterValue& result) {
    ++FieldReads[result.FieldNo];
    const std::size_t at = Offset(result.FieldNo);
    result.IsNull = record[at] != 0;
    // Clears what a longer value may have left from an earlier call, as the copy covers no more
    // than the field's size.
    std::memset(result.Bytes, 0, sizeof result.Bytes);
    std::memcpy(result.Bytes, record + at + 1, std::min<std::size_t>(fields_.at(result.FieldNo - 1u).Size, sizeof result.Bytes));
    return true;
}

TCompiledTree TMemoryTable::Compile(std::span<const std::uint8_t>) {
    throw std::logic_error("the memory table takes compiled trees only");
}

namespace tree {

TCompiledTree Field(const TMemoryTable& table, std::uint16_t fieldNo) {
    auto node = std::make_unique<TCompiledNode>();
    node->NodeClass = ncField;
    node->Operator = opField;
    node->Value.FieldNo = fieldNo;
    node->Value.DataType = table.GetFieldType(fieldNo);
    node->Value.Size = table.GetFieldSize(fieldNo);
    return node;
}

TCompiledTree Constant(const TMemoryTable& table, std::uint16_t fieldNo, const TMemoryTable::TValue& value) {
    auto node = std::make_unique<TCompiledNode>();
    node->NodeClass = ncConstant;
    node->Operator = opConstant;
    const std::uint8_t type = table.GetFieldType(fieldNo);
    node->Value.DataType = type;
    // An empty text is a null constant, as the filter language writes it.
    if (!value || (type == FieldType::String && value->empty())) {
        node->Value.IsNull = true;
        node->Value.Size = 1;
        return node;
    }
    // A string constant is sized by its text, not by the field: "abc" gets 4 with the closing
    // zero, so text longer than the field isn't cut to it.
    const std::uint16_t size =
        type == FieldType::String ? static_cast<std::uint16_t>(value->size() + 1) : table.GetFieldSize(fieldNo);
    const std::vector<std::uint8_t> bytes = EncodeValue(type, size, *value);
    std::memcpy(node->Value.Bytes, bytes.data(), std::min<std::size_t>(bytes.size(), sizeof node->Value.Bytes));
    node->Value.Size = size;
    return node;
}

TCompiledTree Binary(std::uint32_t op, TCompiledTree left, TCompiledTree right) {
    auto node = std::make_unique<TCompiledNode>();
    node->NodeClass = ncBinary;
    node->Operator = op;
    node->Left = std::move(left);
    node->Right = std::move(right);
    return node;
}

TCompiledTree Unary(std::uint32_t op, TCompiledTree operand) {
    auto node = std::make_unique<TCompiledNode>();
    node->NodeClass = ncUnary;
    node->Operator = op;
    node->Left = std::move(operand);
    return node;
}

TCompiledTree Relation(const TMemoryTable& table, std::uint16_t fieldNo, std::uint32_t op,
                       const TMemoryTable::TValue& value) {
    return Binary(op, Field(table, fieldNo), Constant(table, fieldNo, value));
}

TCompiledTree Compare(const TMemoryTable& table, std::uint16_t fieldNo, std::uint32_t op, const std::string& text,
                      bool caseInsensitive, std::uint8_t prefix) {
    auto node = Binary(op, Field(table, fieldNo), Constant(table, fieldNo, text));
    // Binary sets ncBinary, which has to be replaced here for a node that carries its own compare
    // options. An empty text still becomes a null constant.
    node->NodeClass = ncCompare;
    node->CaseInsensitive = caseInsensitive;
    node->PrefixLength = prefix;
    return node;
}

}  // namespace tree

}  // namespace enginetest
