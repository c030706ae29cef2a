#pragma once
// TRecordCachePolicy: when a data file's records come into its record cache and when they go
// back to the file. The cache's store (TRecordCache, RecordCache.h) keeps the entries; this class
// decides which records a read brings in and where they go in the recency list, how large the
// cache may be, when modified records are written back, and counts the file traffic it causes.
//
// Invariants:
// - a record is read from the file only where the file holds it whole: never past the records on
//   disk (RecordsOnDisk), so that slots a transaction added, which live only in the cache until
//   it commits, are never read over, and a file that ends early is an error (0x2302 / 0x2303);
// - a record the cache holds is never loaded over while it is pinned or modified: what a holder
//   sees and a change not yet written stay;
// - a modified record is marked clean only once the write of its run succeeded, so that a failed
//   write (full disk) leaves it modified for a later flush; a pinned one is never written back;
// - the known file size (RecordsOnDisk) holds only for the header's change counter and this
//   handle's write count it was asked at: a writer that changes the file's length writes the
//   header with a new counter before it lets go of its locks, and ForgetFileSize drops it
//   whenever the header is read again;
// - the cache stays within its capacity outside a transaction holding its locks (the capacity
//   of HoldRecordReads included); inside one, where nothing modified may be written, it grows.
//
// The data file's handler (reads and writes, the name in errors, the reads from the caches
// alone), its header image (slot count, definitions' size, change counter), its index file
// (runs in index order) and what the table says of itself (encryption, a transaction holding
// its locks: TDataFileLink) are the table's; writing the header after a flush is the data
// file's step, handed in. Every failure raises EStrataEngineError naming the data file.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "engine/datafile/Record.h"
#include "engine/datafile/RecordCache.h"

namespace engine {

class TDataFileLink;
class TDataHeader;
class TFileHandler;
class TIndexFileLink;

class TRecordCachePolicy {
public:
    // Counters of the file traffic of the record cache (tests and benchmarks).
    struct TIoCounters {
        std::uint64_t RecordReads = 0;   // positioned reads of one or more records
        std::uint64_t RecordsRead = 0;   // the records those reads brought in
        std::uint64_t RecordWrites = 0;  // positioned writes of a run of records
        std::uint64_t HeaderWrites = 0;
    };

    // The bytes of records GetRecordAround reads at most (a page of the system's).
    static constexpr std::size_t kRecordPageBytes = 4096;

    // The records of the table whose data file is file (table: what it says of itself), with
    // header image header, index file index (null: none) and store cache; writeHeader writes
    // the header after a flush wrote records to make room. All outlive this object.
    TRecordCachePolicy(TFileHandler& file, TDataFileLink& table, const TDataHeader& header, TIndexFileLink* index,
                       TRecordCache& cache, std::function<void()> writeHeader) noexcept
        : file_(file), table_(table), header_(header), index_(index), cache_(cache),
          writeHeader_(std::move(writeHeader)) {}
    TRecordCachePolicy(const TRecordCachePolicy&) = delete;
    TRecordCachePolicy& operator=(const TRecordCachePolicy&) = delete;

    // ---- record sizes ----

    // The stored part of a record (the header's size, 0 counting as 10) and the not-stored part
    // an in-memory record adds; the records read ahead in physical order follow from the first.
    void SetRecordSizes(std::size_t stored, std::size_t extra) noexcept;
    std::size_t StoredSize() const noexcept { return storedSize_; }
    std::size_t ExtraSize() const noexcept { return extraSize_; }
    std::size_t RecordSize() const noexcept { return storedSize_ + extraSize_; }
    std::uint32_t ReadAheadCount() const noexcept { return readAhead_; }

    // ---- capacity ----

    // As many records as kRecordCacheBytes of buffers hold, 1 to kMaxCachedRecords (or the test
    // limit).
    std::size_t NormalCapacity() const noexcept;
    // Test hook: a fixed capacity (0 restores the normal one), applied now when open is set.
    void SetCapacityLimit(std::size_t capacity, bool open);
    // See TDataFile::HoldRecordReads and ReleaseHeldRecords.
    void HoldRecordReads(std::size_t count);
    void ReleaseHeldRecords() noexcept;
    // Drops every entry (their holders hold none); with trim, or a cache without capacity yet,
    // the capacity goes back to normal.
    void Reset(bool trim);
    // The capacity back to normal, shrinking from the least recently used end and keeping what
    // is pinned or modified.
    void Trim() noexcept;

    // ---- reading in (TDataFile's operations of the same names say what each reads) ----

    TRecord* GetRecord(std::uint32_t recordNo, bool readAhead, bool indexOrder, int direction, std::uint32_t most);
    TRecord* GetRecordAround(std::uint32_t recordNo);
    TRecord* GetRecordAhead(std::uint32_t recordNo, std::uint32_t count);
    void VisitRecords(const std::function<void(std::uint32_t recordNo, const std::uint8_t* buffer)>& visit);
    // A cleared entry at the front of the cache holding number recordNo, or null when none can
    // be given (mayFlush: flush modified records and write the header once, then search again).
    // Inside a transaction holding its locks nothing modified may be written, so the cache grows
    // instead.
    TRecord* TakeEntry(std::uint32_t recordNo, bool mayFlush);
    // Loads record from the file again (a slot past the header's count is cleared instead).
    void Reload(TRecord& record);
    // Drops every cached record that is neither pinned nor modified and reloads the pinned clean
    // ones, so that holders keep valid objects with the file's contents.
    void ForgetRecords();
    // Whole records the data file holds on disk.
    std::uint32_t RecordsOnDisk();
    // The file's length is asked again at the next RecordsOnDisk (the header was read again, the
    // file closed).
    void ForgetFileSize() noexcept { knownSize_.Known = false; }

    // ---- writing back ----

    // Writes every modified record that is not pinned, one write per run of consecutive record
    // numbers, and marks each clean once its run is written. Says whether it wrote any.
    bool FlushRecords();

    // ---- counters ----

    const TIoCounters& IoCounters() const noexcept { return counters_; }
    void ResetIoCounters() noexcept { counters_ = {}; }
    void CountHeaderWrite() noexcept { ++counters_.HeaderWrites; }

private:
    // Where the records read with the one asked for go: each new one at the front, from the far
    // end down to it (a walk forward) or up to it (a walk backward); or at the cold end, new
    // ones only, while the cache has room (the records around a record asked for on its own).
    enum class TNeighbours { FrontDown, FrontUp, Cold, ColdGivingWay };
    // Reads count records from first on with one read (recordNo among them) and answers the
    // entry of recordNo, pinned, at the front of the cache; the others are placed as neighbours
    // says. 0x2302 when the file ends before recordNo.
    TRecord* ReadRecords(std::uint32_t recordNo, std::uint32_t first, std::uint32_t count, TNeighbours neighbours);
    // A hit on recordNo, pinned and touched; null when the cache lacks it.
    TRecord* PinCached(std::uint32_t recordNo);
    // The positioned read of records into buffer, counted; answers the bytes read.
    std::size_t ReadImages(std::uint32_t first, std::uint8_t* buffer, std::size_t bytes);

    TFileHandler& file_;
    TDataFileLink& table_;
    const TDataHeader& header_;
    TIndexFileLink* index_;
    TRecordCache& cache_;
    std::function<void()> writeHeader_;

    std::size_t storedSize_ = 0;   // stored record size (0 in the header counts as 10)
    std::size_t extraSize_ = 0;    // not-stored part of an in-memory record
    std::uint32_t readAhead_ = 1;  // records per read in physical order
    std::size_t capacityLimit_ = 0;  // test hook; 0 = normal capacity
    TIoCounters counters_;
    // The images of the last read of records, kept for the next while no larger than this.
    static constexpr std::size_t kKeptReadImagesBytes = 64u << 10;
    std::vector<std::uint8_t> readImages_;
    // The file's length as last asked, with the header's change counter and this handle's
    // write count at that moment (RecordsOnDisk): while both stay, no writer changed the file.
    struct TKnownSize {
        bool Known = false;
        std::uint32_t ChangeCounter = 0;
        std::uint64_t Writes = 0;
        std::int32_t Size = 0;
    } knownSize_;
};

}  // namespace engine
