#pragma once
// TAbstractDictionary: the base of the word-index components (the full build, the incremental
// update and the search). It binds a dictionary to the indexed data set (through a data source
// and TDictDataLink) and to the words table, holds the settings that decide what is indexed and
// how records are numbered, turns a record's fields into words, looks words up in the word cache
// and the words table, keeps the cache within its memory limit, and exposes the status and the
// statistics the progress window shows.
//
// Numbering: bit N of every list stands for ordinal Low + N. Low and High are determined once
// (OrdinalRange) and kept until a setting or the data source changes, the data set opens, or the
// Properties record is read; the update may raise High.
//
// Settings follow the component rule: a setter ignores a value outside its accepted range. The
// exceptions are IndexMode (raises its validation error) and OmitList (30479 above 500 words).
//
// Words reach AddWord already cut into words; the dictionary cuts them to the Word field's size
// and folds them (AnsiUpperCase unless another folding is set). A word holding a NUL byte or
// starting with the Properties key is never indexed.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/dataset/IndexAnswer.h"
#include "platform/db/base/Component.h"
#include "platform/db/base/DBTypes.h"
#include "platform/db/DataLink.h"
#include "search/words/CacheBits.h"
#include "search/words/StBits.h"
#include "search/words/WiBits.h"
#include "search/words/WordRules.h"
#include "search/words/WordsTable.h"

namespace engine {
class TDataFile;
struct TBlobPiece;
class TRecordReader;
class TStrataTable;
}
namespace platform {
class TDataSet;
class TDataSource;
class TField;
}  // namespace platform

namespace search {

class TAbstractDictionary;

// The texts of a table's indexed fields read by ordinal straight from the table, without moving
// the data set (engine::TRecordReader): a dictionary that reads many records one after another
// reads them so where it can (TAbstractDictionary::DirectTextReader). Holds the table's read
// locks while it lives.
class TTextReader {
public:
    // fieldNumbers: by field position of the data set, the data file's field number of each
    // field the dictionary reads (0 for the others).
    TTextReader(engine::TDataFile& file, std::vector<int> fieldNumbers);
    ~TTextReader();
    TTextReader(const TTextReader&) = delete;
    TTextReader& operator=(const TTextReader&) = delete;
    // Whether records can be found by ordinal (the table's current index is its ordinal field's
    // alone, holding each ordinal once).
    bool Usable() const;
    // Finds the record of ordinal; false when there is none. next: the ordinal asked for after
    // this one (below 0: none known); where it follows close behind, a record the cache lacks is
    // read in one read with the records stored after it, which the next Finds then mostly meet.
    bool Find(std::int32_t ordinal, std::int32_t next = -1);
    // A hint, after the reads of the record found last: the record of ordinal is the one Find
    // asks for next, and its text the one read (its first bytes are brought into the
    // processor's cache meanwhile).
    void Prefetch(std::int32_t ordinal);
    // A hint: the record of ordinal is asked for after the next one (its record is brought into
    // the processor's cache meanwhile).
    void PrefetchRecord(std::int32_t ordinal);
    // A hint: the record of ordinal is asked for a step after that (the place where the record
    // cache finds it is brought into the processor's cache meanwhile).
    void PrefetchSlot(std::int32_t ordinal);
    // The text of the field at data-set position of the record found last (empty when null).
    void Read(std::int32_t position, std::string& text);
    // The text Read would give, as pieces of the table's blob file appended to pieces, where it
    // can be had so (engine::TRecordReader::ViewBlob); false otherwise (Read then reads it). The
    // pieces stay valid while this lives, for any thread to read.
    bool View(std::int32_t position, std::vector<engine::TBlobPiece>& pieces);
    // Where View's pieces lie (engine::TRecordReader::BlobMapping): null, or length bytes.
    const std::uint8_t* Mapping(std::size_t& length);

private:
    std::unique_ptr<engine::TRecordReader> reader_;
    std::vector<int> fieldNumbers_;
};

// Status flags (bits of a 16-bit set).
using TDictStatus = std::uint16_t;
inline constexpr TDictStatus stReading = 1u << 0;
inline constexpr TDictStatus stWriting = 1u << 1;
inline constexpr TDictStatus stUpdating = 1u << 2;
inline constexpr TDictStatus stSearching = 1u << 3;
inline constexpr TDictStatus stMatchTable = 1u << 4;
inline constexpr TDictStatus stVerifying = 1u << 5;
inline constexpr TDictStatus stMemory = 1u << 6;
inline constexpr TDictStatus stPhaseStart = 1u << 7;
inline constexpr TDictStatus stPhaseEnd = 1u << 8;
inline constexpr TDictStatus stAbort = 1u << 9;
inline constexpr TDictStatus stStaleProperties = 1u << 11;

inline constexpr int kMaxOmitWords = 500;

using TDictNotifyEvent = std::function<void(TAbstractDictionary* sender)>;
// Called for every indexed field of a record instead of the default processing; location is the
// record's ordinal.
using TProcessFieldEvent = std::function<void(TAbstractDictionary* sender, platform::TField* field, std::int32_t location)>;
// Called with the text of every indexed field of a record (its value as text; empty when null)
// instead of the default processing, when no OnProcessField is assigned; location is the
// record's ordinal. The dictionary reads the text itself: from the data set's current record, or
// straight from the table where it reads many records one after another (a search verifying
// its candidates), without moving the data set.
using TProcessTextEvent = std::function<void(TAbstractDictionary* sender, const std::string& text, std::int32_t location)>;

// The link through which a dictionary follows its data source.
class TDictDataLink : public platform::TDataLink {
public:
    explicit TDictDataLink(TAbstractDictionary* dictionary) : dictionary_(dictionary) {}
    TAbstractDictionary* Dictionary() const noexcept { return dictionary_; }

protected:
    void ActiveChanged() override;

private:
    TAbstractDictionary* dictionary_;
};

class TAbstractDictionary : public platform::TComponent {
public:
    explicit TAbstractDictionary(platform::TComponent* owner);
    ~TAbstractDictionary() override;

    // ---- bindings ----
    platform::TDataSource* DataSource() const;
    virtual void SetDataSource(platform::TDataSource* source);
    // The indexed data set (null without source).
    platform::TDataSet* DataSet() const;
    bool DataSetActive() const;
    engine::TStrataTable* WordsTable() const noexcept { return wordsTable_; }
    // A different table makes the Properties stale.
    void SetWordsTable(engine::TStrataTable* table);
    TProcessFieldEvent OnProcessField;
    TProcessTextEvent OnProcessText;

    // ---- settings ----
    const std::vector<std::string>& FieldNames() const noexcept { return fieldNames_; }
    void SetFieldNames(const std::vector<std::string>& names);
    const std::vector<std::string>& SubFieldNames() const noexcept { return subFieldNames_; }
    void SetSubFieldNames(const std::vector<std::string>& names) { subFieldNames_ = names; }
    const std::string& IndexFieldName() const noexcept { return indexFieldName_; }
    void SetIndexFieldName(const std::string& name);
    TIndexMode IndexMode() const noexcept { return indexMode_; }
    // Validates first and raises the validation's error (30472, 30474, 30477), keeping the mode.
    void SetIndexMode(TIndexMode mode);
    std::int32_t MinOrdIndex() const noexcept { return minOrdIndex_; }
    void SetMinOrdIndex(std::int32_t value);
    std::int32_t MinWordLen() const noexcept { return minWordLen_; }
    void SetMinWordLen(std::int32_t value);  // 1 to 10
    std::string WordDelims() const { return wordDelims_.Get(); }
    void SetWordDelims(std::string_view value) { wordDelims_.Set(value); }
    const TCharSet& Delimiters() const noexcept { return wordDelims_.Delimiters(); }
    const std::vector<std::string>& OmitList() const noexcept { return omitList_; }
    // More than 500 words raise 30479 and leave the list unchanged.
    void SetOmitList(const std::vector<std::string>& words);
    bool FileCompression() const noexcept { return fileCompression_; }
    void SetFileCompression(bool value);
    bool StrictChecking() const noexcept { return strictChecking_; }
    void SetStrictChecking(bool value);
    std::int32_t BytesFieldSize() const noexcept { return bytesFieldSize_; }
    void SetBytesFieldSize(std::int32_t value);  // 0 or 32 to 1024, with FileCompression
    std::int32_t BlobFieldSize() const noexcept { return blobFieldSize_; }
    void SetBlobFieldSize(std::int32_t value);   // 0 or 32 to 1024
    std::int32_t LikeFieldSize() const noexcept { return likeFieldSize_; }
    void SetLikeFieldSize(std::int32_t value);   // 0 to 40
    std::int32_t MemoryLimit() const noexcept { return memoryLimit_; }
    virtual void SetMemoryLimit(std::int32_t value);
    std::int32_t RecordLimit() const noexcept { return recordLimit_; }
    void SetRecordLimit(std::int32_t value);
    std::int32_t Transactions() const noexcept { return transactions_; }
    void SetTransactions(std::int32_t value);
    std::int32_t BitLimit() const noexcept { return bitLimit_; }
    void SetBitLimit(std::int32_t value);        // 2 or more
    // The size of the Word field words are cut to.
    std::int32_t WordFieldSize() const noexcept { return wordFieldSize_; }
    // Folding of words (default AnsiUpperCase, DefaultFold) and their likeness code (default
    // LikenessCode).
    std::function<std::string(std::string_view)> Fold;
    static std::string DefaultFold(std::string_view word);
    std::function<std::string(std::string_view)> Likeness;

    // The settings as the Properties record keeps them, and applied from it.
    TDictionarySettings Settings() const;

    // ---- status and statistics ----
    TDictStatus Status() const noexcept { return status_; }
    void SetStatus(TDictStatus status) noexcept { status_ = status; }
    void AddStatus(TDictStatus flags) noexcept { status_ = static_cast<TDictStatus>(status_ | flags); }
    void RemoveStatus(TDictStatus flags) noexcept { status_ = static_cast<TDictStatus>(status_ & ~flags); }
    bool HasStatus(TDictStatus flags) const noexcept { return (status_ & flags) != 0; }

    std::int32_t BytesWritten() const noexcept { return bytesWritten_; }
    // Test hook: the inserts not yet written.
    std::int32_t PendingInserts() const noexcept { return pendingInserts_; }
    std::int32_t DiskDeletes() const noexcept { return diskDeletes_; }
    std::int32_t DiskEdits() const noexcept { return diskEdits_; }
    std::int32_t DiskInserts() const noexcept { return diskInserts_; }
    // The cache's node count (0 without cache).
    std::int32_t WordCount() const;
    std::int64_t MemoryUsage() const;
    std::int64_t MaxMemory() const;
    std::int32_t RecordsRead() const noexcept { return recordsRead_; }

    // ---- numbering ----
    // The data set's current record's ordinal. 30483 inactive, 30476 imNone.
    std::int32_t CurrentOrdinal();
    // High - Low, computed once (see the header comment). 30473, 30476 as the rules say.
    std::int32_t OrdinalRange();
    std::int32_t Low() const noexcept { return low_; }
    std::int32_t High() const noexcept { return high_; }
    // Moves the data set to the record of that ordinal; whether found. A walk in ascending
    // order that knows the ordinals it asks for next names three of them (each above the one
    // before; 0: none): where soon lies beyond the few ordinals a step reaches, soon's record,
    // the cache place where later's record will be found and after's index entry are asked of
    // the memory ahead (a hint that takes consecutive ordinals
    // to stand in consecutive index entries: where rows were deleted it asks for other records).
    // A walk that stood on the record of ordinal from (0: none) last names it too: where the
    // table's cursor still stands there, a record a few ordinals on is reached by stepping.
    bool GotoOrdinal(std::int32_t ordinal, std::int32_t soon = 0, std::int32_t later = 0, std::int32_t after = 0,
                     std::int32_t from = 0);

    // ---- words ----
    // The lines as words: each line one word, or, with splitLines, cut at the delimiters.
    void ProcessStrings(const std::vector<std::string>& lines, std::int32_t ordinal, bool splitLines);
    // Applies the memory limit (before a word's list grows).
    void CheckMemory();
    // Writes the working list as word's record: appends one (insert) or edits the current one.
    void WriteWord(const std::string& word, bool insert);
    // WriteWord (an edit of the current record) of the working list as ReadWordBits read it for
    // word with bit changed since: only the coding around the change is worked out again where
    // the list read was packed; the record written is the same.
    void WriteChangedWord(const std::string& word, std::int32_t bit);

    // ---- the words table ----
    // Opens the words table and checks its fields; 30475 for any fault.
    void CheckWordsTable();
    // Writes the Properties record (skipped when cancelled or without words table).
    void WriteProperties();

    // ---- virtual operations ----
    virtual bool LookupWord(const std::string& word);
    virtual void AfterMemoryReduction();
    virtual void BeforeMemoryReduction();
    virtual void DataSetActiveChanged(bool active);
    virtual void ReadWordBits();
    virtual void AssignFrom(TAbstractDictionary& source);
    virtual void Execute() = 0;
    virtual void ClearCache();
    virtual void ProcessField(platform::TField* field, std::int32_t ordinal);
    virtual void ProcessRecord(std::int32_t ordinal);
    virtual void AddWord(const std::string& word, std::int32_t ordinal) = 0;
    // A word of a text being processed (the HTML field parser's): AddWord, without a string made
    // for it where the dictionary needs none.
    virtual void AddWordOf(std::string_view word, std::int32_t ordinal) { AddWord(std::string(word), ordinal); }
    // Words of a text being processed, count of them in their order: AddWordOf for each, in that
    // order. A dictionary that looks words up in a large cache may look ahead over the run.
    virtual void AddWordsOf(const std::string_view* words, std::size_t count, std::int32_t ordinal) {
        for (std::size_t i = 0; i < count; ++i) AddWordOf(words[i], ordinal);
    }
    // Offered a text's HTML before its words (by the HTML field parser): true when the dictionary
    // has done with the text itself and wants none of its words. False here.
    virtual bool TakeText(std::string_view /*html*/, std::int32_t /*ordinal*/) { return false; }
    virtual void ReadProperties();
    // Whether a completed build on the same owner makes this dictionary's Properties stale.
    virtual bool FollowsBuilds() const { return false; }

    // Lookup results of the last LookupWord.
    bool InCache() const noexcept { return inCache_; }
    bool IsOmitted() const noexcept { return isOmitted_; }

    // The working list (a test hook) and the cache (null when none).
    TwiBits* WorkBits() const noexcept { return workBits_.get(); }
    TCacheBits* Cache() const noexcept { return cache_.get(); }

protected:
    void Notification(platform::TComponent* component, platform::TOperation operation) override;

    // The field set from SubFieldNames or FieldNames (positions of the data set's fields).
    void BuildFieldSet();
    // Whether the records from the data set's current one to its last can be read by ordinal
    // with DirectTextReader in the order a walk of the data set meets them: the data set is
    // unfiltered, its index is its ordinal field's alone in ascending order, the current record's
    // ordinal is not null, and the ordinals from first (the current record's) to last (the last
    // record's) are no more than about twice as many as the records. The data set is left on its
    // current record.
    bool DirectReadingSpan(platform::TField& ordinalField, std::int32_t& first, std::int32_t& last);
    // Removes names that are not fields of the active data set.
    void ResolveFieldNames();
    // 0 when the mode fits the data set, else the message number.
    int ValidateIndexMode(TIndexMode mode);
    void ForgetRange() noexcept { rangeKnown_ = false; }
    // While set, OrdinalRange leaves the data set where its search of the range took it: the
    // caller puts it back itself (a search keeps the data set's place for its whole run).
    void SetPlaceKept(bool kept) noexcept { placeKept_ = kept; }
    void ResetStatistics() noexcept;
    // Cuts a word to the Word field's size and folds it; empty for a word never indexed.
    std::string PrepareWord(std::string_view word) const;
    // The same into out, without allocating while Fold is the default (the word then lands in
    // buffer, else in folded); false for a word never indexed. out stays valid while buffer and
    // folded do.
    static constexpr std::size_t kWordBufferSize = 64;
    // Whether Fold is DefaultFold (the fixed upper-case table).
    bool DefaultFolding() const noexcept;
    // Whether Likeness is LikenessCode.
    bool DefaultLikeness() const noexcept;
    // DefaultFold's table: the upper case of every byte.
    static const unsigned char* FoldingTable() noexcept;
    bool PrepareWord(std::string_view word, char (&buffer)[kWordBufferSize], std::string& folded,
                     std::string_view& out) const;
    // Writes the packed list of size bytes at the start of the pack buffer, of count set bits, as
    // word's record: appends one (insert) or edits the current one. Requires FileCompression.
    void WritePacked(const std::string& word, std::int32_t size, std::int32_t count, bool insert);
    // Appends (insert) or edits the current record as word's: storeList stores its list, count
    // and size (BlobSize) go with it; a failed post is cancelled and raised.
    void PostWord(const std::string& word, bool insert, std::int32_t count, std::int32_t size,
                  const std::function<void()>& storeList);
    // (Re)allocates the pack buffer; 0 frees it.
    void AllocPackBuffer(std::size_t size);
    std::size_t RangePackBufferSize();
    // The value (ordinal or change stamp) kept in a cache entry, and changing it.
    static std::int32_t EntryValue(const TwiDictNode& node) noexcept;
    static void SetEntryValue(TwiDictNode& node, std::int32_t value) noexcept;
    // Writes an entry of the cache whose changes are not yet written (update, search).
    virtual void WriteCachedEntry(TwiDictNode& /*node*/) {}
    // The packing step of a memory reduction: every plain entry whose value is at most the pack
    // cut-off in absolute value is packed (the whole cache is visited).
    virtual void PackOldEntries();
    // Selects the index on IndexFieldName for the time of a search of the ordinal field.
    class TIndexState {
    public:
        explicit TIndexState(TAbstractDictionary& dictionary) : TIndexState(dictionary, dictionary.IndexedTable()) {}
        // table: the dictionary's indexed table, as IndexedTable answers it.
        TIndexState(TAbstractDictionary& dictionary, engine::TStrataTable* table);
        ~TIndexState();
        void Restore() noexcept;

    private:
        engine::TStrataTable* table_ = nullptr;
        std::string name_;
        bool byFields_ = false;
        bool switched_ = false;
    };
    // Whether the table's current index starts with IndexFieldName.
    bool IndexStartsWithOrdinalField(engine::TStrataTable& table) const;
    // The indexed data set as a table (null otherwise).
    engine::TStrataTable* IndexedTable() const;
    // A reader of the texts of the field set's fields, straight from the table, when they can be
    // read so: OnProcessText takes them (without OnProcessField), every field of the set is a
    // memo or binary data field, and the indexed table is active, in browse state and on an
    // index of its ordinal field alone (imOrdinalIndex). Null otherwise. Its read locks are held
    // until it goes.
    std::unique_ptr<TTextReader> DirectTextReader();
    // The words table's search on the word key (with WordSeg 0 when the table has it).
    bool FindWordKey(const std::string& word, bool withSegment);

    std::unique_ptr<TDictDataLink> dataLink_;
    engine::TStrataTable* wordsTable_ = nullptr;
    std::vector<std::string> fieldNames_;
    std::vector<std::string> subFieldNames_;
    std::string indexFieldName_;
    // IndexStartsWithOrdinalField's last answer; a new IndexFieldName forgets it.
    mutable engine::TIndexAnswer ordered_;
    TIndexMode indexMode_ = imOrdinalIndex;
    std::int32_t minOrdIndex_ = 0;
    std::int32_t minWordLen_ = 1;
    TWordDelims wordDelims_;
    std::vector<std::string> omitList_;
    bool fileCompression_ = true;
    bool strictChecking_ = true;
    std::int32_t bytesFieldSize_ = 0;
    std::int32_t blobFieldSize_ = 0;
    std::int32_t likeFieldSize_ = 0;
    std::int32_t memoryLimit_ = 0;
    std::int32_t recordLimit_ = 0;
    std::int32_t transactions_ = 0;
    std::int32_t bitLimit_ = 2147483647;
    std::int32_t wordFieldSize_ = 20;

    TStBits fieldSet_{7};                 // positions of the processed fields
    std::unique_ptr<TCacheBits> cache_;   // owned while it exists
    std::unique_ptr<TwiBits> workBits_;   // the working list the cache shares
    std::vector<std::uint8_t> packBuffer_;
    std::vector<std::uint8_t> listBytes_;  // the stored bytes of the list read last (kept for the next)
    std::int32_t listPacked_ = 0;          // their packed size when that list was packed, else 0

    bool rangeKnown_ = false;
    bool placeKept_ = false;
    std::int32_t low_ = 0;
    std::int32_t high_ = 0;
    std::int32_t lastOrdinal_ = 0;        // last ordinal seen, or last change stamp
    std::int32_t packCutOff_ = 0;
    std::int32_t flushCutOff_ = 0;

    // The words table's field positions (-1 when absent) and key.
    std::int32_t wordPos_ = 0, wordSegPos_ = -1, wordCountPos_ = 1, blobSizePos_ = 2, blobDataPos_ = 3;
    std::int32_t bytesDataPos_ = -1, likenessPos_ = -1;
    std::string wordKeyFields_ = "Word";
    std::string likenessFieldName_ = "Likeness";
    std::string likenessIndexName_ = "Likeness";
    // The words table and its layout stamp when its fields and indexes were last checked.
    const platform::TDataSet* checkedTable_ = nullptr;
    std::uint64_t checkedLayout_ = 0;

    bool inCache_ = false;
    bool isOmitted_ = false;
    TDictStatus status_ = 0;

    std::int32_t bytesRead_ = 0, bytesWritten_ = 0, pendingEdits_ = 0, pendingInserts_ = 0, cacheHits_ = 0;
    std::int32_t diskDeletes_ = 0, diskEdits_ = 0, diskInserts_ = 0, listsRead_ = 0;
    std::int32_t recordsRead_ = 0;
};

// Whether the words table opens, has the fields of a words table and holds a non-empty
// Properties record: a table a cancelled or failed build left behind does not. Never raises;
// the table is left open when it could be opened.
bool HasProperties(engine::TStrataTable& wordsTable);

}  // namespace search
