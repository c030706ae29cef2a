// Expression filters: classification of a compiled tree by the indexes that can answer it, and
// the selection of records through those indexes or by evaluation.

#include "engine/recordset/Filter.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/base/EngineError.h"
#include "engine/files/DataFileFormat.h"
#include "engine/files/IndexFile.h"
#include "engine/files/KeyEncoding.h"
#include "engine/filter/FilterBuffer.h"

namespace engine {

namespace {

// The largest key a bound can be (key buffers of the index cursor).
constexpr std::size_t kBoundSize = 1034;
// Room for a record's key in any index (key fields and the record ID behind them).
constexpr std::size_t kRecordKeyRoom = 1040;

const TCompiledNode* FieldOperand(const TCompiledNode& node) noexcept {
    return node.Left && node.Left->NodeClass == ncField ? node.Left.get() : nullptr;
}

const TCompiledNode* ConstantOperand(const TCompiledNode& node) noexcept {
    return node.Right && node.Right->NodeClass == ncConstant ? node.Right.get() : nullptr;
}

bool IsNullTest(const TCompiledNode& node) noexcept {
    return node.NodeClass == ncUnary && (node.Operator == opIsNull || node.Operator == opNotNull);
}

// A relational node over a field and a constant (a field compared with a field is evaluated).
bool IsFieldRelation(const TCompiledNode& node) noexcept {
    return node.NodeClass == ncBinary && IsRelationalOperator(node.Operator) && FieldOperand(node) &&
           ConstantOperand(node);
}

bool IsFieldCompare(const TCompiledNode& node) noexcept {
    return node.NodeClass == ncCompare && FieldOperand(node) && ConstantOperand(node) &&
           (node.Operator == opEqual || node.Operator == opNotEqual);
}

// Steps the first m bytes of key one key up (or down); false when the key was already the
// highest (lowest) such key, so that no key lies beyond it.
bool StepKey(std::uint8_t* key, std::size_t m, bool up) {
    // The copy shows whether the step moved the key at all: a key at the end of its range is
    // expected to come back unchanged.
    std::vector<std::uint8_t> before(key, key + m);
    if (up) IncrementKey(key, m);
    else DecrementKey(key, m);
    return std::memcmp(before.data(), key, m) != 0;
}

}  // namespace

// A non-empty buffer wins over a tree: it is compiled, and a tree handed over with ownsTree is
// freed when owned_ takes the new one. Without a buffer the passed tree is used, and the caller
// must keep it alive unless ownsTree is set.
TFilter::TFilter(TFilterSet& owner, std::span<const std::uint8_t> buffer, TCompiledNode* tree, bool ownsTree)
    : owner_(owner) {
    if (tree != nullptr && ownsTree) owned_.reset(tree);
    if (!buffer.empty()) {
        owned_ = owner_.Host().Compile(buffer);
        tree_ = owned_.get();
    } else {
        tree_ = tree;
    }
    if (tree_ == nullptr) owner_.IndexFile().Fail(kErrInvalidFilter);
    // The rating is dropped here; the call still puts the better indexed operand of each AND
    // first. Dereferencing tree_ relies on Fail not returning.
    Classify(*tree_);
}

TFilter::~TFilter() = default;

// Selecting in opAnd mode keeps the result within start.
void TFilter::BuildSet(const TRecordSet& start) {
    set_ = start;
    if (tree_) SelectRecords(set_, *tree_, opAnd);
}

// Tells whether key bytes would give the same answer as evaluation, judged by field type, constant
// and locale. Whether an index exists is asked later, by Classify.
bool TFilter::IndexMayAnswer(const TCompiledNode& field, const TCompiledNode* constant, std::uint32_t op,
                             std::uint8_t prefixLength) const {
    const TFilterHost& host = owner_.Host();
    const std::uint16_t fieldNo = field.Value.FieldNo;
    const std::uint8_t type = host.GetFieldType(fieldNo);
    if (type == 0 || type == FieldType::Blob) return false;
    // "=" and "<>" without a value count as null tests, as in Bounds, which turns them into
    // opIsNull and opNotNull. The type limits below concern values, so null tests skip them.
    const bool nullTest = op == opIsNull || op == opNotNull ||
                          ((op == opEqual || op == opNotEqual) && (!constant || constant->Value.IsNull));
    if (!nullTest) {
        // Evaluation compares these types with nothing, and Booleans only by "=" and "<>": an
        // index must not answer what evaluation calls false.
        switch (type) {
            case FieldType::Cardinal:
            case FieldType::Extended:
            case FieldType::Bytes:
            case FieldType::VarBytes:
                return false;
            case FieldType::Boolean:
                if (op != opEqual && op != opNotEqual) return false;
                break;
            default:
                break;
        }
    }
    // A constant of another type than the field compares by evaluation rules the key bytes
    // cannot follow.
    if (constant && !constant->Value.IsNull && constant->Value.DataType != type) return false;
    // A text longer than the field would be cut in the key and match the field's shorter texts.
    if (constant && !constant->Value.IsNull && type == FieldType::String &&
        strnlen(reinterpret_cast<const char*>(constant->Value.Bytes), sizeof constant->Value.Bytes) + 1 >
            host.GetFieldSize(fieldNo))
        return false;
    if (type == FieldType::String && host.GetLocaleLanguage() != 0) {
        // Collation orders texts, not bytes: only equality and the null tests are key answers.
        const bool equality = op == opEqual || op == opNotEqual || op == opIsNull || op == opNotNull;
        // A prefix is refused as well, since the leading bytes of a collation key need not stand
        // for the leading characters.
        if (!equality || prefixLength > 0) return false;
    }
    return true;
}

// Rates how far indexes can answer the node and reorders AND operands on the way. The tests rely
// on kNotAnswered being the highest rating. Nothing is stored: SelectRecords and RecordPasses ask
// again at each node they visit.
int TFilter::Classify(TCompiledNode& node) {
    TFilterSet& sets = owner_;
    if (IsNullTest(node)) {
        const TCompiledNode* field = FieldOperand(node);
        if (!field || !IndexMayAnswer(*field, nullptr, node.Operator, 0)) return kNotAnswered;
        TIndexSwitch keep(sets.IndexFile());
        return ClassifyLeaf(sets.FindIndexForField(field->Value.FieldNo, false, true));
    }
    if (node.NodeClass == ncUnary && node.Operator == opNot && node.Left) return Classify(*node.Left);
    if (IsFieldRelation(node)) {
        const TCompiledNode& field = *FieldOperand(node);
        if (!IndexMayAnswer(field, ConstantOperand(node), node.Operator, 0)) return kNotAnswered;
        TIndexSwitch keep(sets.IndexFile());
        return ClassifyLeaf(sets.FindIndexForField(field.Value.FieldNo, false, false));
    }
    if (node.NodeClass == ncBinary && node.Operator == opAnd && node.Left && node.Right) {
        const int l = Classify(*node.Left);
        const int r = Classify(*node.Right);
        // With A unindexed and B indexed, "A and B" gives l = kNotAnswered and r =
        // kAnsweredByIndex, so B moves to the left and narrows the set before A is evaluated. l
        // and r are not swapped along, which does not matter because the tests below treat them
        // alike.
        if ((l == kNotAnswered && r < kNotAnswered) || (l == kAnsweredPartly && r == kAnsweredByIndex))
            std::swap(node.Left, node.Right);
        if (l == kAnsweredByIndex && r == kAnsweredByIndex) return kAnsweredByIndex;
        if (l == kNotAnswered && r == kNotAnswered) return kNotAnswered;
        return kAnsweredPartly;
    }
    if (node.NodeClass == ncBinary && node.Operator == opOr && node.Left && node.Right) {
        const int l = Classify(*node.Left);
        const int r = Classify(*node.Right);
        if (l == kAnsweredByIndex && r == kAnsweredByIndex) return kAnsweredByIndex;
        // One operand that needs evaluation already costs a scan, so the whole OR is evaluated in
        // that scan.
        if (l == kNotAnswered || r == kNotAnswered) return kNotAnswered;
        return kAnsweredPartly;
    }
    if (IsFieldCompare(node)) {
        const TCompiledNode& field = *FieldOperand(node);
        if (!IndexMayAnswer(field, ConstantOperand(node), node.Operator, node.PrefixLength)) return kNotAnswered;
        TIndexSwitch keep(sets.IndexFile());
        return ClassifyLeaf(sets.FindIndexForField(field.Value.FieldNo, node.CaseInsensitive, false));
    }
    return kNotAnswered;
}

// Replaces set with the records that pass the node; in opAnd mode set holds the candidates on
// entry. AndSet, OrSet and NotSet leave their result in the last argument.
void TFilter::SelectRecords(TRecordSet& set, TCompiledNode& node, std::uint32_t mode) {
    if (set.empty()) return;
    if (Classify(node) == kNotAnswered) {
        owner_.ScanRecords(set, node, mode);
        return;
    }
    TFilterSet& sets = owner_;
    // Copied now because the branches below overwrite set.
    const TRecordSet candidates = mode == opAnd ? set : TRecordSet();
    if (node.NodeClass == ncUnary && node.Operator == opNot) {
        // The operand works on its own copy in opNot mode, so its top node skips the closing AND.
        // The complement may hold records that were no candidates; the closing AND of this call
        // removes them in opAnd mode.
        TRecordSet operand = set;
        SelectRecords(operand, *node.Left, opNot);
        NotSet(operand, set);
    } else if (IsNullTest(node)) {
        const TCompiledNode& field = *FieldOperand(node);
        TIndexSwitch keep(sets.IndexFile());
        // Called for its effect on the index file: Bounds and SelectByIndex read key size and
        // direction from the current index. The arguments must match those in Classify, or another
        // index than the rated one could be used.
        sets.FindIndexForField(field.Value.FieldNo, false, true);
        SelectByIndex(set, node.Operator, field, nullptr, 0);
    } else if (IsFieldRelation(node)) {
        const TCompiledNode& field = *FieldOperand(node);
        const TCompiledNode* constant = ConstantOperand(node);
        TIndexSwitch keep(sets.IndexFile());
        sets.FindIndexForField(field.Value.FieldNo, false, false);
        SelectByIndex(set, node.Operator, field, constant, 0);
        // For "<>" with a value, Bounds gives the range of the equal keys, so the result is turned
        // round here. In "Count <> 5" a null Count lies outside that range and passes. With a null
        // constant Bounds has already switched to opNotNull, whose range is the answer itself.
        if (node.Operator == opNotEqual && !constant->Value.IsNull) NotSet(set, set);
    } else if (node.NodeClass == ncBinary && node.Operator == opAnd) {
        TRecordSet left = set;
        SelectRecords(left, *node.Left, opAnd);
        TRecordSet right = left;
        SelectRecords(right, *node.Right, opAnd);
        AndSet(left, right);
        set.swap(right);
    } else if (node.NodeClass == ncBinary && node.Operator == opOr) {
        TRecordSet left = set;
        SelectRecords(left, *node.Left, opOr);
        // Starts from a full set and not from left's result, because a record that left refuses
        // can still pass here.
        TRecordSet right(set.size(), 0xFF);
        SelectRecords(right, *node.Right, opOr);
        OrSet(left, right);
        set.swap(right);
    } else if (IsFieldCompare(node)) {
        const TCompiledNode& field = *FieldOperand(node);
        TIndexSwitch keep(sets.IndexFile());
        sets.FindIndexForField(field.Value.FieldNo, node.CaseInsensitive, false);
        SelectByIndex(set, node.Operator, field, ConstantOperand(node), node.PrefixLength);
        if (node.Operator == opNotEqual) NotSet(set, set);
    }
    // An index answers for every record of the table: within an AND only the candidates count,
    // so that the operand after it evaluates no record that cannot pass anyway.
    if (mode == opAnd) AndSet(candidates, set);
}

// Builds the first and last key of the range for the current index. A key begins with a flag byte,
// 0 for null and 1 for a value, followed by the field's bytes. L is the number of leading bytes
// that count in the comparison, M the number SelectOutside steps. For "<>" with a value the range
// is that of the equal keys, and the callers complement it.
TFilter::TIndexBounds TFilter::Bounds(std::uint32_t op, const TCompiledNode& field, const TCompiledNode* constant,
                                      std::uint8_t prefixLength) {
    TFilterSet& sets = owner_;
    TIndexFile& index = sets.IndexFile();
    const TFilterHost& host = sets.Host();
    TIndexBounds bounds;
    const std::uint16_t fieldNo = field.Value.FieldNo;
    const bool isString = host.GetFieldType(fieldNo) == FieldType::String;
    const std::size_t p = host.GetFieldSize(fieldNo);
    const std::size_t s = index.KeySize();
    // p + 1 is the field with its flag byte; the last test keeps the key within the fixed-size
    // buffers below.
    if (s == 0 || p + 1 > s || s > kBoundSize) {
        // No usable key for the field: nothing can be marked.
        bounds.Empty = true;
        return bounds;
    }

    std::vector<std::uint8_t> k(kBoundSize, 0);
    if (constant && !constant->Value.IsNull) {
        std::uint8_t value[sizeof(constant->Value.Bytes)];
        std::memcpy(value, constant->Value.Bytes, sizeof(value));
        if (host.GetFieldType(fieldNo) == FieldType::Boolean) {
            // A stored Boolean is 0 or 1; any other constant word means true.
            const bool truth = value[0] != 0 || value[1] != 0;
            // The word 0xFFFF for true becomes the bytes 1 and 0, the form a stored true has.
            value[0] = truth ? 1 : 0;
            value[1] = 0;
        }
        sets.Host().EncodeKeyValue(fieldNo, value, index.CaseInsensitive(), k.data());
    } else if (op == opEqual) {
        op = opIsNull;
    } else if (op == opNotEqual) {
        op = opNotNull;
    }
    const bool nullTest = op == opIsNull || op == opNotNull;
    // For a text field of size 21, terminator included, M is 21: the flag byte and 20 characters.
    // The terminator's byte is left out of the stepping.
    bounds.M = isString ? p : p + 1;
    // Prefix 2 gives L = 3, the flag byte and two characters. A null test with prefix 0 gives L =
    // 1, so the flag byte alone decides.
    bounds.L = (nullTest || prefixLength > 0) ? std::min<std::size_t>(prefixLength + 1u, p + 1) : p + 1;

    // A text key under a locale is no byte sequence to step: "not null" is then the complement
    // of the null keys, marked directly.
    bounds.Locale = isString && host.GetLocaleLanguage() != 0;
    if (bounds.Locale && op == opNotNull) {
        bounds = Bounds(opIsNull, field, nullptr, 0);
        bounds.Complement = true;
        return bounds;
    }

    // Strict comparisons become inclusive ones: ">" starts at the next key up, "<" ends at the
    // next key down.
    if (op == opGreater) IncrementKey(k.data(), bounds.M);
    if (op == opLess) DecrementKey(k.data(), bounds.M);
    std::vector<std::uint8_t> low(kBoundSize, 0), high(kBoundSize, 0);
    if (op == opLess || op == opLessOrEqual) {
        // low stays zero and gets flag 1 below, so "<" and "<=" start at the lowest non-null key
        // and leave nulls out.
        high = k;
    } else {
        low = k;
        high[0] = k[0];
        std::fill(high.begin() + 1, high.end(), 0xFF);
    }
    low[0] = high[0] = op == opIsNull ? 0 : 1;
    const bool descending = index.Descending();
    if (nullTest || op == opEqual || op == opNotEqual) {
        high = low;
    } else if (descending) {
        // A descending index runs from high keys to low ones, so the range starts at the high
        // bound.
        std::swap(low, high);
    }
    const std::size_t l = bounds.L;
    // Bytes from l on take no part in the comparison. Filling them with the extremes lets prefix
    // "Sm", with L = 3, take in the keys that continue it in any way. In a descending index the
    // first key is the highest, so the fills change places.
    if (l < s) {
        if (descending) {
            FillHigh(low.data(), l, s);
            FillLow(high.data(), l, s);
        } else {
            FillLow(low.data(), l, s);
            FillHigh(high.data(), l, s);
        }
    }
    bounds.Low = std::move(low);
    bounds.High = std::move(high);
    return bounds;
}

void TFilter::SelectByIndex(TRecordSet& set, std::uint32_t op, const TCompiledNode& field,
                            const TCompiledNode* constant, std::uint8_t prefixLength) {
    TIndexFile& index = owner_.IndexFile();
    const TIndexBounds bounds = Bounds(op, field, constant, prefixLength);
    if (bounds.Empty) {
        ClearSet(set);
        return;
    }
    if (bounds.Complement) {
        index.MarkKeyRange(bounds.Low.data(), bounds.High.data(), set);
        NotSet(set, set);
        return;
    }
    // The side with fewer keys is marked. With 1000 records and 700 keys in range, 700 > 300 leads
    // to SelectOutside; 500 against 500 is marked directly.
    const std::uint32_t c = index.CountKeysInRange(bounds.Low.data(), bounds.High.data());
    const std::uint32_t liveCount = index.GetHeaderRecordCount();
    // If c exceeds the header's count the unsigned subtraction would wrap, hence the 0. Locale
    // keys are marked directly because SelectOutside steps key bytes.
    if (c > (liveCount > c ? liveCount - c : 0) && !bounds.Locale)
        SelectOutside(set, bounds.Low.data(), bounds.High.data(), bounds.M, bounds.L);
    else
        index.MarkKeyRange(bounds.Low.data(), bounds.High.data(), set);
}

// Gives for one record what SelectByIndex gives for the table, by comparing the record's own key
// with the same bounds. The field's index must be current before the call.
bool TFilter::KeyPasses(const std::uint8_t* record, std::uint32_t op, const TCompiledNode& field,
                        const TCompiledNode* constant, std::uint8_t prefixLength) {
    TIndexFile& index = owner_.IndexFile();
    const TIndexBounds bounds = Bounds(op, field, constant, prefixLength);
    if (bounds.Empty) return false;
    const std::uint16_t s = index.KeySize();
    std::uint8_t key[kRecordKeyRoom] = {};
    if (owner_.Host().BuildRecordKey(record, index.CurrentIndex(), key) != s) {
        // The false returned here is no answer, and a caller may turn it into true for NOT or
        // "<>". The flag makes TestRecord discard the outcome.
        keyMissing_ = true;
        return false;
    }
    // What marking the keys from low to high gives, whether it marks them directly or the
    // keys outside them: the bounds in order and the key between them.
    const bool inside = index.CompareKeys(bounds.Low.data(), bounds.High.data(), s) <= 0 &&
                        index.CompareKeys(key, bounds.Low.data(), s) >= 0 &&
                        index.CompareKeys(key, bounds.High.data(), s) <= 0;
    // Complement is set for "not null" under a locale, where the range holds the null keys, so a
    // key outside it passes.
    return inside != bounds.Complement;
}

// Follows the branches of SelectRecords for a single record. A change to one must be made in the
// other, or the two would disagree about a record.
bool TFilter::RecordPasses(TCompiledNode& node, const std::uint8_t* record) {
    TFilterSet& sets = owner_;
    if (Classify(node) == kNotAnswered) return sets.EvaluateRecord(node, record);
    if (node.NodeClass == ncUnary && node.Operator == opNot) return !RecordPasses(*node.Left, record);
    if (IsNullTest(node)) {
        const TCompiledNode& field = *FieldOperand(node);
        TIndexSwitch keep(sets.IndexFile());
        sets.FindIndexForField(field.Value.FieldNo, false, true);
        return KeyPasses(record, node.Operator, field, nullptr, 0);
    }
    if (IsFieldRelation(node)) {
        const TCompiledNode& field = *FieldOperand(node);
        const TCompiledNode* constant = ConstantOperand(node);
        TIndexSwitch keep(sets.IndexFile());
        sets.FindIndexForField(field.Value.FieldNo, false, false);
        const bool inside = KeyPasses(record, node.Operator, field, constant, 0);
        return node.Operator == opNotEqual && !constant->Value.IsNull ? !inside : inside;
    }
    if (node.NodeClass == ncBinary && node.Operator == opAnd) {
        const bool left = RecordPasses(*node.Left, record);
        // The call stands before && so that it runs even when left is false; a missing key in the
        // right operand is then still noticed. OR below does the same.
        return RecordPasses(*node.Right, record) && left;
    }
    if (node.NodeClass == ncBinary && node.Operator == opOr) {
        const bool left = RecordPasses(*node.Left, record);
        return RecordPasses(*node.Right, record) || left;
    }
    if (IsFieldCompare(node)) {
        const TCompiledNode& field = *FieldOperand(node);
        TIndexSwitch keep(sets.IndexFile());
        sets.FindIndexForField(field.Value.FieldNo, node.CaseInsensitive, false);
        const bool inside = KeyPasses(record, node.Operator, field, ConstantOperand(node), node.PrefixLength);
        return node.Operator == opNotEqual ? !inside : inside;
    }
    return false;
}

std::optional<bool> TFilter::TestRecord(const std::uint8_t* record) {
    if (!tree_) return false;
    // Reset per record, so that a key missing for an earlier one does not spoil this answer.
    keyMissing_ = false;
    const bool passes = RecordPasses(*tree_, record);
    // Undecided is not the same as refused: the caller has to settle this record some other way.
    if (keyMissing_) return std::nullopt;
    return passes;
}

// Added bytes are zero, so new records are no members until SetRecordBit includes them.
void TFilter::ResizeSet(std::size_t size) { set_.resize(size, 0); }

void TFilter::SetRecordBit(std::uint32_t recordNo, bool member) noexcept {
    if (member) IncludeRecord(set_, recordNo);
    else ExcludeRecord(set_, recordNo);
}

// Marks the keys on both sides of the range and turns the set round. For "Count >= 10" on an
// ascending integer index, the keys up to that of 9 are marked and the complement is the answer. m
// and l are M and L of Bounds.
void TFilter::SelectOutside(TRecordSet& set, const std::uint8_t* low, const std::uint8_t* high, std::size_t m,
                            std::size_t l) {
    TIndexFile& index = owner_.IndexFile();
    const std::size_t s = index.KeySize();
    const bool descending = index.Descending();
    const std::vector<std::uint8_t> zeros(s, 0), ones(s, 0xFF);
    const std::uint8_t* firstKey = descending ? ones.data() : zeros.data();
    const std::uint8_t* lastKey = descending ? zeros.data() : ones.data();

    // Keys before low: up to the key next to low, completed to the last key with that part.
    std::vector<std::uint8_t> bound(low, low + s);
    // If low is already the first key, the marking below is skipped and the set must be empty.
    ClearSet(set);
    // The key before low is one step down in an ascending index and one step up in a descending
    // one.
    if (StepKey(bound.data(), m, descending)) {
        if (descending) FillLow(bound.data(), l, s);
        else FillHigh(bound.data(), l, s);
        index.MarkKeyRange(firstKey, bound.data(), set);
    }
    // Keys after high: from the key next to high, completed to the first key with that part.
    TRecordSet after(set.size(), 0);
    bound.assign(high, high + s);
    // The direction is reversed at this end. If high has no key behind it, after stays empty.
    if (StepKey(bound.data(), m, !descending)) {
        if (descending) FillHigh(bound.data(), l, s);
        else FillLow(bound.data(), l, s);
        index.MarkKeyRange(bound.data(), lastKey, after);
    }
    OrSet(after, set);
    NotSet(set, set);
}

}  // namespace engine
