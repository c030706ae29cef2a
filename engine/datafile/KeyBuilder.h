#pragma once
// TKeyBuilder: the index keys of a table's records, and what building them needs to know of the
// indexes: their definitions as the index file gives them, and where each key field lies in a
// record.
//
// A key is the index's key size in bytes, zero-filled first; for each key field in order a flag
// byte (1 value, 0 null) and the value in sortable form (KeyEncoding.h) over the field's
// physical size (a null value encoded from zero bytes); a key field marked descending in an index
// that is not descending as a whole has its flag and value bytes inverted (255 - b). A secondary
// index that is not unique ends every key with the record ID (sortable form), so its keys are
// unique too. Values are read from the stored definitions. A string value stops at its
// terminator: bytes left behind by an earlier, longer value never enter a key. The record-ID
// index (31) keys a record by its status byte and record ID.
//
// Invariants (of the caches, which const operations fill):
// - the index definitions are those the index file gave at the definitions version they were
//   read at, and are read again whenever the index file's DefinitionsVersion differs (an index
//   file that answers version 0 is asked every time, and nothing is kept for it);
// - a key layout (where each key field of an index lies in a record and how it is encoded) holds
//   for the definitions it was worked out from: it is forgotten with the index definitions, and
//   whenever the field definitions change or the table starts or stops restructuring
//   (ForgetLayouts, which the data file calls at every such change);
// - a layout is kept only where every key field has a definition and none is a blob field (whose
//   emptiness an open value decides): other indexes build their keys from the definitions each
//   time, with the same bytes.
//
// The data file's handler (open or not, the name in errors), its index file, its field
// definitions and its header image (the locale of string keys) are the table's. Every failure
// raises EStrataEngineError naming the data file.

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "engine/datafile/TableDefinition.h"

namespace engine {

class TDataHeader;
class TFileHandler;
class TIndexFileLink;
class TTableFields;

// Where one field lies in the keys of an index that holds it (TDataFile::ModifyRecords): the
// parts of the key (offset, size) its flag byte and encoded value fill, and the key of the first
// record given the new value, from which every later record's new key takes those parts (the
// value and so its encoding are the same for all of them). Empty until that record.
struct TKeyPatch {
    int Index = 0;
    std::uint16_t KeySize = 0;
    bool Checked = false;  // the primary or a unique index: a new key is checked for a duplicate
    std::vector<std::pair<std::uint16_t, std::uint16_t>> Parts;
    std::vector<std::uint8_t> NewKey;
    // The records of a batch whose keys change here, and their old keys (KeySize apart).
    std::vector<std::uint32_t> Records;
    std::vector<std::uint8_t> OldKeys;
    // The parts of NewKey put into key.
    void Patch(std::uint8_t* key) const;
};

class TKeyBuilder {
public:
    // The keys of the table whose data file is file, with index file index (null: none), field
    // definitions fields and header image header; all four outlive this object.
    TKeyBuilder(const TFileHandler& file, TIndexFileLink* index, const TTableFields& fields,
                const TDataHeader& header) noexcept
        : file_(file), index_(index), fields_(fields), header_(header) {}
    TKeyBuilder(const TKeyBuilder&) = delete;
    TKeyBuilder& operator=(const TKeyBuilder&) = delete;

    // The key of record under index indexNo (0 primary, 1 to 30 secondary, 31 the record-ID
    // index) into key, which holds at least kMaxIndexKeySize (1,038) bytes. Answers the key size;
    // 0 (and key untouched) when the index is not in use (a table without primary index under
    // index 0, an undefined number), the table has no index file or the data file is closed.
    // A key size that does not hold its fields (a damaged index header) raises 0x2305.
    std::uint16_t BuildKey(const std::uint8_t* record, std::uint8_t* key, int indexNo) const;
    // Whether records a and b (storedSize bytes stored) hold the same bytes in every key field of
    // index indexNo (0 to 30; a blob key field counts as different), so that their keys under it
    // are the same when their record IDs are. False answers nothing: the keys may still be the same.
    bool KeyFieldsAlike(const std::uint8_t* a, const std::uint8_t* b, int indexNo, std::size_t storedSize) const;
    // The key under the selected index of a record whose first key field holds value (its stored
    // encoding, the field's physical size) and whose other key fields are null: what a key search
    // on the first key field alone compares. 0 (key untouched) where BuildKey builds none, in
    // physical order and under the record-ID index.
    std::uint16_t BuildLeadingKey(const std::uint8_t* value, std::uint8_t* key) const;
    // The 5-byte record-ID index key: the status byte (0 live, 1 deleted), then the record ID in
    // sortable form. Live records sort by ID before every deleted slot.
    static void BuildRecordIDKey(const std::uint8_t* record, std::uint8_t* key) noexcept;
    // Writes value (the stored encoding, at least the physical size) in sortable form behind the
    // flag byte at keyFlag; the caller has written the flag. With descending, inverts the flag and
    // the value bytes (of a string: its first declared-size bytes).
    void EncodeKeyValue(const TFieldDef& definition, const std::uint8_t* value, std::uint8_t* keyFlag,
                        bool caseInsensitive, bool descending) const;
    // The same for a value of type fieldType and physical size size whose descending form inverts
    // its first invertSize bytes.
    void EncodeKeyValue(std::uint8_t fieldType, std::size_t size, std::size_t invertSize, const std::uint8_t* value,
                        std::uint8_t* keyFlag, bool caseInsensitive, bool descending) const;

    // The indexes a change keeps in step: 0 with a primary index, then every secondary index in
    // use (the record-ID index is kept separately). Valid until the next call.
    const std::vector<int>& MaintainedIndexes() const;
    // The definition of index indexNo (0 to 30) as the index file gives it; null when the index
    // is not in use. Valid until the next call of this or MaintainedIndexes.
    const TIndexDef* IndexDefinition(int indexNo) const;
    // The indexes whose keys hold the record bytes [from, to), one patch each, into patches; false
    // when some key field covers only part of them, lies at the record ID or is a blob field (the
    // keys are then built whole).
    bool PlanKeyPatches(std::size_t from, std::size_t to, std::vector<TKeyPatch>& patches) const;

    // Forgets every key layout (the field definitions changed, or the way fields are found).
    void ForgetLayouts() const noexcept {
        layouts_.clear();
        leadingKey_.Index = -1;
    }

private:
    // Where a key field lies in a record and how it is encoded.
    struct TKeyPart {
        std::uint16_t Offset = 0;     // the field's flag byte; an auto-increment field's value
        std::uint8_t Type = 0;        // FieldType
        std::uint8_t Size = 0;        // physical size of the value
        std::uint8_t InvertSize = 0;  // the value bytes a descending field inverts
        bool AutoIncrement = false;   // always a value, at kAutoIncrementOffset
        bool Descending = false;      // flag and value inverted (the field descends, the index not)
    };
    // An index's key fields, worked out the first time a key of the index is built: a key is
    // built for every change and key search, and looking up each key field's 768-byte definition
    // costs more than the encoding.
    struct TKeyLayout {
        bool Known = false;   // worked out (else not yet, or the definitions did not allow it)
        bool Usable = false;  // no blob key field
        std::vector<TKeyPart> Parts;
    };
    // The index BuildLeadingKey built its last key for, at the definitions' version Version, with
    // what that key needs of its definition and layout: a walk builds one per row (Index -1: none).
    struct TLeadingKey {
        int Index = -1;
        std::uint64_t Version = 0;
        std::uint16_t KeySize = 0;
        bool CaseInsensitive = false;
        TKeyPart Part;
    };

    // IndexDefinition where the caller asked the index file's DefinitionsVersion already.
    const TIndexDef* IndexDefinition(int indexNo, std::uint64_t version) const;
    // Reads the definitions again unless the index file's DefinitionsVersion is the one they were
    // read at.
    void RefreshIndexDefinitions() const;
    // The key layout of index indexNo (defined by index), or null where keys are built from the
    // definitions each time (see above; definitions that do not fit together raise their error
    // there). Without version, the index file is asked for it.
    const TKeyLayout* KeyLayout(int indexNo, const TIndexDef& index) const;
    const TKeyLayout* KeyLayout(int indexNo, const TIndexDef& index, std::uint64_t version) const;
    [[noreturn]] void Fail(std::uint16_t code) const;

    const TFileHandler& file_;
    TIndexFileLink* index_;
    const TTableFields& fields_;
    const TDataHeader& header_;
    // The index definitions as read at definitionsVersion_.
    mutable std::uint64_t definitionsVersion_ = 0;
    mutable std::vector<int> maintainedIndexes_;
    mutable std::vector<TIndexDef> indexDefinitions_;  // by index number, 0 to 30
    mutable std::vector<bool> indexInUse_;
    mutable TIndexDef askedDefinition_;          // an answer read without the cache (version 0)
    mutable std::vector<TKeyLayout> layouts_;    // by index number, 0 to 30; empty = none known
    mutable TLeadingKey leadingKey_;
};

}  // namespace engine
