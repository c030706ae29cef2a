#pragma once
// Random tables and random filter trees for the differential tests of the record sets, with the
// oracle's view of a tree. The table: a text primary key (Name; or no primary index, the table
// then kept in physical order under index 0), an integer index ByAmount
// (ascending or descending), a text index ByWord (case-sensitive or -insensitive) and an
// unindexed small integer Rank; without locale or German.
//
// The oracle evaluates a tree record by record, except that an ordering an index answers
// (>, <, >=, <=) leaves out records whose field is null, as an index keeps null keys apart;
// Effective makes that explicit by adding "field is not null" to such comparisons.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "engine/datafile/DataFile.h"
#include "engine/datafile/TableDefinition.h"
#include "engine/filter/CompiledTree.h"
#include "engine/filter/FilterEval.h"
#include "tests/engine/support/DataFileTestSupport.h"
#include "tests/engine/support/RecordChangesTestSupport.h"

namespace filtertables {

inline constexpr std::uint16_t kName = 1, kAmount = 2, kRank = 3, kWord = 4;
inline constexpr std::uint8_t kNameSize = 12, kWordSize = 8;
inline constexpr int kByAmount = 1, kByWord = 2;

inline const std::vector<std::string>& BinaryWords() {
    static const std::vector<std::string> words = {"a", "A", "ab", "Ab", "b", "z", "", "abcdefgh", "\xFF", "Zz"};
    return words;
}
inline const std::vector<std::string>& GermanWords() {
    static const std::vector<std::string> words = {"\xFF", "z", "\xE9", "e", "E", "\xC9", "",
                                                   "zzzzzzzz", "\xE4pfel", "Apfel",
                                                   "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF"};
    return words;
}

struct TShape {
    bool German;
    bool AmountDescending;
    bool WordCaseInsensitive;
    bool Primary = true;
};

inline engine::TTableDefinition Definition(const TShape& s) {
    using datafile_test::MakeField;
    namespace FT = engine::FieldType;
    engine::TTableDefinition def = datafile_test::MakeDefinition(
        {MakeField("Name", FT::String, kNameSize), MakeField("Amount", FT::Integer),
         MakeField("Rank", FT::SmallInt), MakeField("Word", FT::String, kWordSize)});
    if (s.German) def.LocaleLanguage = 0x0407;
    def.Indexes.clear();
    def.Indexes.push_back(s.Primary ? records_test::Index("", {kName}, true) : engine::TIndexDef());
    engine::TIndexDef byAmount = records_test::Index("ByAmount", {kAmount});
    byAmount.Descending = s.AmountDescending;
    engine::TIndexDef byWord = records_test::Index("ByWord", {kWord});
    byWord.CaseInsensitive = s.WordCaseInsensitive;
    def.Indexes.push_back(byAmount);
    def.Indexes.push_back(byWord);
    def.LastIndexNumber = 2;
    return def;
}

// The values of one record; an absent value or an empty word is null.
struct TRow {
    std::string Name;
    std::optional<std::int32_t> Amount;
    std::optional<std::int16_t> Rank;
    std::string Word;
};

// The record image of row in file's layout.
inline std::vector<std::uint8_t> RecordOf(engine::TDataFile& file, const TRow& row) {
    std::vector<std::uint8_t> record(file.GetRecordSize());
    file.InitRecord(record.data());
    char name[kNameSize + 1] = {};
    std::memcpy(name, row.Name.data(), std::min<std::size_t>(row.Name.size(), kNameSize));
    file.PutField(engine::kWorkingFieldDefs, kName, record.data(), name);
    file.PutField(engine::kWorkingFieldDefs, kAmount, record.data(), row.Amount ? &*row.Amount : nullptr);
    file.PutField(engine::kWorkingFieldDefs, kRank, record.data(), row.Rank ? &*row.Rank : nullptr);
    char word[kWordSize + 1] = {};
    std::memcpy(word, row.Word.data(), std::min<std::size_t>(row.Word.size(), kWordSize));
    file.PutField(engine::kWorkingFieldDefs, kWord, record.data(), row.Word.empty() ? nullptr : word);
    return record;
}

// The values a record image holds.
inline TRow RowOf(engine::TDataFile& file, const std::uint8_t* record) {
    TRow row;
    char name[kNameSize + 2] = {};
    if (!file.GetField(engine::kStoredFieldDefs, kName, record, name)) row.Name = name;
    std::int32_t amount = 0;
    if (!file.GetField(engine::kStoredFieldDefs, kAmount, record, &amount)) row.Amount = amount;
    std::int16_t rank = 0;
    if (!file.GetField(engine::kStoredFieldDefs, kRank, record, &rank)) row.Rank = rank;
    char word[kWordSize + 2] = {};
    if (!file.GetField(engine::kStoredFieldDefs, kWord, record, word)) row.Word = word;
    return row;
}

inline bool operator==(const TRow& a, const TRow& b) {
    return a.Name == b.Name && a.Amount == b.Amount && a.Rank == b.Rank && a.Word == b.Word;
}

inline std::string Describe(const TRow& row) {
    std::string text = row.Name + " " + (row.Amount ? std::to_string(*row.Amount) : "null") + " " +
                       (row.Rank ? std::to_string(*row.Rank) : "null") + " '";
    for (unsigned char c : row.Word) {
        char hex[4];
        std::snprintf(hex, sizeof hex, c < 0x20 || c > 0x7E ? "\\%02X" : "%c", c);
        text += hex;
    }
    return text + "'";
}

// Random rows and trees from one seeded generator.
class TRandomFilters {
public:
    TRandomFilters(std::mt19937& random, const TShape& shape)
        : random_(random), shape_(shape), words_(shape.German ? GermanWords() : BinaryWords()) {}

    int Pick(int n) { return static_cast<int>(random_() % static_cast<unsigned>(n)); }
    bool Chance(int percent) { return Pick(100) < percent; }

    static std::string NameOf(int id) {
        char name[kNameSize + 1] = {};
        std::snprintf(name, sizeof name, "n%05d", id);
        return name;
    }

    TRow Row(int id) {
        TRow row;
        row.Name = NameOf(id);
        if (!Chance(15)) row.Amount = Pick(21) - 10;
        if (!Chance(15)) row.Rank = static_cast<std::int16_t>(Pick(7) - 3);
        const std::string& w = words_[static_cast<std::size_t>(Pick(static_cast<int>(words_.size())))];
        if (!Chance(10)) row.Word = w.substr(0, kWordSize);
        return row;
    }

    // A tree of comparisons, null tests, NOT, AND and OR, at most three levels deep.
    engine::TCompiledTree Tree(engine::TDataFile& file, int depth = 0) {
        using namespace engine;
        const int kind = depth >= 3 ? 0 : Pick(6);
        if (kind <= 2) return Leaf(file);
        if (kind == 3) {
            TCompiledTree n = Node(ncUnary, opNot);
            n->Left = Tree(file, depth + 1);
            return n;
        }
        TCompiledTree n = Node(ncBinary, kind == 4 ? opAnd : opOr);
        n->Left = Tree(file, depth + 1);
        n->Right = Tree(file, depth + 1);
        return n;
    }

    // The tree as the oracle evaluates it (see the header comment).
    engine::TCompiledTree Effective(engine::TDataFile& file, const engine::TCompiledNode& n) const {
        using namespace engine;
        TCompiledTree copy = CopyCompiledTree(&n);
        if (Class(n) == 2) return copy;
        if (n.NodeClass == ncUnary && n.Operator == opNot) {
            copy->Left = Effective(file, *n.Left);
        } else if (n.NodeClass == ncBinary && (n.Operator == opAnd || n.Operator == opOr)) {
            copy->Left = Effective(file, *n.Left);
            copy->Right = Effective(file, *n.Right);
        } else if (n.NodeClass == ncBinary && n.Operator >= opGreater && n.Operator <= opLessOrEqual) {
            TCompiledTree notNull = Node(ncUnary, opNotNull);
            notNull->Left = Field(file, n.Left->Value.FieldNo);
            TCompiledTree both = Node(ncBinary, opAnd);
            both->Left = std::move(notNull);
            both->Right = std::move(copy);
            return both;
        }
        return copy;
    }

    // A node of that class and operator, without operands.
    static engine::TCompiledTree Node(std::uint32_t nodeClass, std::uint32_t op) {
        auto node = std::make_unique<engine::TCompiledNode>();
        node->NodeClass = nodeClass;
        node->Operator = op;
        return node;
    }

    // The field fieldNo of file as an operand.
    static engine::TCompiledTree Field(engine::TDataFile& file, std::uint16_t fieldNo) {
        engine::TCompiledTree node = Node(engine::ncField, engine::opField);
        const engine::TFieldDef& def = file.FieldDef(engine::kStoredFieldDefs, fieldNo);
        node->Value.FieldNo = fieldNo;
        node->Value.DataType = def.FieldType();
        node->Value.Size = def.PhysicalSize();
        return node;
    }

private:
    engine::TCompiledTree Constant(engine::TDataFile& file, std::uint16_t fieldNo) {
        using namespace engine;
        TCompiledTree node = Node(ncConstant, opConstant);
        const std::uint8_t type = file.FieldDef(kStoredFieldDefs, fieldNo).FieldType();
        node->Value.DataType = type;
        if (type == FieldType::String) {
            const std::string text = fieldNo == kName
                                         ? NameOf(Pick(200))
                                         : words_[static_cast<std::size_t>(Pick(static_cast<int>(words_.size())))];
            if (text.empty()) {
                node->Value.IsNull = true;
                node->Value.Size = 1;
            } else {
                std::memcpy(node->Value.Bytes, text.data(), text.size());
                node->Value.Size = static_cast<std::uint16_t>(text.size() + 1);
            }
        } else if (type == FieldType::Integer) {
            const std::int32_t v = Pick(21) - 10;
            std::memcpy(node->Value.Bytes, &v, 4);
            node->Value.Size = 4;
        } else {
            const std::int16_t v = static_cast<std::int16_t>(Pick(7) - 3);
            std::memcpy(node->Value.Bytes, &v, 2);
            node->Value.Size = 2;
        }
        return node;
    }

    engine::TCompiledTree Leaf(engine::TDataFile& file) {
        using namespace engine;
        const std::uint16_t fields[] = {kName, kAmount, kRank, kWord, kWord};
        const std::uint16_t field = fields[Pick(5)];
        if (Chance(10)) {
            TCompiledTree n = Node(ncUnary, Chance(50) ? opIsNull : opNotNull);
            n->Left = Field(file, field);
            return n;
        }
        const bool text = field == kName || field == kWord;
        const bool compare = text && Chance(50);
        TCompiledTree n = Node(compare ? ncCompare : ncBinary,
                               compare ? (Chance(50) ? opEqual : opNotEqual)
                                       : static_cast<std::uint32_t>(opEqual + Pick(6)));
        if (compare) {
            n->CaseInsensitive = Chance(50);
            n->PrefixLength = static_cast<std::uint8_t>(Chance(40) ? Pick(4) : 0);
        }
        n->Left = Field(file, field);
        n->Right = Constant(file, field);
        if (compare && n->Right->Value.IsNull) {
            // The filter language writes a compare node only for a text that is not empty: "="
            // or "<>" with the empty text is a relation, which an index answers as a null test.
            n->NodeClass = ncBinary;
            n->CaseInsensitive = false;
            n->PrefixLength = 0;
        }
        return n;
    }

    // Whether an index answers a leaf: Name by the case-sensitive primary index (when there is
    // one), Amount by ByAmount, Word by ByWord of its case; never Rank; on the German table no
    // text ordering nor prefix.
    bool Answerable(const engine::TCompiledNode& n) const {
        using namespace engine;
        const std::uint16_t field = n.Left->Value.FieldNo;
        if (field == kRank) return false;
        if (n.NodeClass == ncUnary) return true;
        const bool equality = n.Operator == opEqual || n.Operator == opNotEqual;
        const bool text = field != kAmount;
        if (text && shape_.German && !(n.Right->Value.IsNull && equality) && (!equality || n.PrefixLength > 0))
            return false;
        const bool ci = n.NodeClass == ncCompare && n.CaseInsensitive;
        if (field == kName) return shape_.Primary && !ci;
        if (field == kWord) return ci == shape_.WordCaseInsensitive;
        return true;
    }
    int Class(const engine::TCompiledNode& n) const {
        using namespace engine;
        if (n.NodeClass == ncUnary && n.Operator == opNot) return Class(*n.Left);
        if (n.NodeClass == ncBinary && (n.Operator == opAnd || n.Operator == opOr)) {
            const int l = Class(*n.Left), r = Class(*n.Right);
            if (l == 0 && r == 0) return 0;
            if (n.Operator == opAnd) return l == 2 && r == 2 ? 2 : 1;
            return l == 2 || r == 2 ? 2 : 1;
        }
        return Answerable(n) ? 0 : 2;
    }

    std::mt19937& random_;
    TShape shape_;
    const std::vector<std::string>& words_;
};

}  // namespace filtertables
