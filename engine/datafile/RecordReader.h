#pragma once
// TRecordReader: reads records of an open table by their key under its current index, with
// their memo and binary values, without moving the table's cursor or its current record. A word
// search reads the texts of its candidates so, one after another, where positioning the data set
// on each would cost several times the reading.
//
// The reads of one reader are one reading operation. Made, the reader takes the index read
// lock and, with blob fields, the blob read lock (none where the data file takes no locks or
// holds the table lock or a transaction's locks) and brings the three headers up to date; it
// keeps the locks until it goes. So:
// - a reader sees the table as it was when it was made, whatever another process changes;
// - writers of the table wait while it lives: keep one for a batch of reads only;
// - REQUIRES that nothing else reads or changes the same data file (its data set included)
//   while the reader lives: the locks it holds are the data file's own.
// Blob values are read past the blob cache (TBlobFile::ReadValue), through the blob file's
// mapping while the reader holds its read lock, and records through the record cache.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/files/BlobFile.h"

namespace engine {

class TDataFile;
class TReadBracket;
class TRecord;

class TRecordReader {
public:
    // Takes the locks and brings the headers up to date (their failures raise).
    explicit TRecordReader(TDataFile& file);
    // Releases the record held and the locks, ignoring refusals.
    ~TRecordReader();
    TRecordReader(const TRecordReader&) = delete;
    TRecordReader& operator=(const TRecordReader&) = delete;

    // Whether FindInteger can search: the current index is an index order (not physical), has
    // one key field, an integer or auto-increment one, and holds each key once (the primary
    // index or a unique one).
    bool CanFindInteger() const;
    // The record whose key under the current index is value, as the cursor's exact key search
    // would find it (inside the range, accepted by the filters): its in-memory record buffer,
    // valid until the next FindInteger or the reader goes; null when there is none.
    // With readAhead above 1 (a reader that asks next for most of the records stored after this
    // one, keys in the order of the records), a record the cache lacks is read with up to
    // readAhead - 1 records that follow it in the file, in one read (TDataFile::GetRecordAhead:
    // those not asked for leave the cache first); the record found is the same either way.
    // REQUIRES CanFindInteger().
    const std::uint8_t* FindInteger(std::int32_t value, std::uint32_t readAhead = 0);
    // Hints for a reader that knows the keys it asks for next (for the FindIntegers after this
    // record's reads), each key's look-up kept for its FindInteger (the three hinted last are
    // kept). Nothing is read from the files. REQUIRES CanFindInteger().
    // PrefetchInteger: the first bytes of the value of the blob field ReadBlob read last in the
    // cached record of that key are brought into the processor's cache where the blob file's
    // mapping holds them (best once PrefetchRecordOf asked for the record a little earlier).
    void PrefetchInteger(std::int32_t value);
    // PrefetchRecordOf: the cached record of that key is brought into the processor's cache.
    void PrefetchRecordOf(std::int32_t value);
    // PrefetchSlotOf: the record cache's slot where the record of that key is found (for a
    // PrefetchRecordOf of the same key a little later, which then waits for nothing).
    void PrefetchSlotOf(std::int32_t value);
    // The value of blob field fieldNo (of the working definitions) of the record FindInteger
    // found last, into out (empty for an empty value or without a record). A field that is not
    // a blob field raises 0x2701; a damaged chain raises as an open value's read would.
    void ReadBlob(int fieldNo, std::string& out);
    // The value ReadBlob would read, as pieces of the blob file's mapping appended to pieces
    // (none for an empty value or without a record), where it can be had so
    // (TBlobFile::ViewValue); false otherwise, pieces as they were: ReadBlob then reads it. The
    // pieces stay valid until the reader goes; another thread may read them meanwhile. A field
    // that is not a blob field raises as ReadBlob does.
    bool ViewBlob(int fieldNo, std::vector<TBlobPiece>& pieces);
    // The blob file's blocks as its mapping holds them (length: how many bytes), the place
    // ViewBlob's pieces lie in: for another thread to touch ahead of the reads, so that the
    // system maps the pages before they are asked for (their bytes are not to be trusted). Null
    // where the file is not read through its mapping. Valid until the reader goes.
    const std::uint8_t* BlobMapping(std::size_t& length);

private:
    // The record number of the record whose key is value (0: none), the look-up a hint kept for
    // it where there is one (it is then used up).
    std::uint32_t LookupInteger(std::int32_t value);
    // LookupInteger, its answer kept for the FindInteger of value.
    std::uint32_t KeepLookup(std::int32_t value);

    TDataFile& file_;
    std::unique_ptr<TReadBracket> bracket_;
    bool blobLocked_ = false;
    TRecord* record_ = nullptr;          // pinned while held
    std::vector<std::uint8_t> scratch_;  // a record to build keys from
    std::vector<std::uint8_t> key_;
    int keyField_ = 0;                   // the key field's number (0: FindInteger cannot search)
    TBlobWindow window_;
    std::size_t aheadFlag_ = 0;  // the offset of the blob field ReadBlob read last (0: none yet)
    struct TLookedUp {
        std::int32_t Value = 0;
        std::uint32_t RecordNo = 0;
        bool Known = false;
    };
    TLookedUp lookedUp_[3];  // the hints' look-ups, for the FindIntegers of the same values
    int nextKept_ = 0;       // the place of lookedUp_ the next hint takes when none is free
};

}  // namespace engine
