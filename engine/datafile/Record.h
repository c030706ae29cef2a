#pragma once
// TRecord: one record of a data file's record cache.
//
// The buffer holds the in-memory record: the stored part (status, free link, record ID, then
// the fields) followed by the extra part of not-stored fields. A record with a pin count above 0
// or with the modified flag is never recycled by the cache; a modified record is written back
// before its entry is reused. Record number 0 means the entry holds no record.

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>

namespace engine {

class TDataFile;

class TRecord {
public:
    // The most holders one record can have at a time.
    static constexpr std::uint16_t kMaxPins = 64;

    // A record with a zero-filled buffer of the owner's in-memory record size, made in one
    // allocation with it: a walk over cached records then meets one place in memory per record,
    // not two.
    static std::unique_ptr<TRecord> Make(TDataFile& owner);
    // Gives back the allocation Make took.
    static void operator delete(void* record) noexcept { ::operator delete(record); }
    // Leaves the owner's cache's lists of pinned and modified records.
    ~TRecord();
    TRecord(const TRecord&) = delete;
    TRecord& operator=(const TRecord&) = delete;

    TDataFile& Owner() const noexcept { return owner_; }
    std::uint32_t RecordNo() const noexcept { return recordNo_; }
    void SetRecordNo(std::uint32_t value) noexcept { recordNo_ = value; }
    bool Modified() const noexcept { return modified_; }
    void SetModified(bool value) noexcept;
    std::uint16_t PinCount() const noexcept { return pinCount_; }

    // One more holder; a 65th raises 0x2302.
    void Pin();
    // One holder less, never below 0.
    void Unpin() noexcept;

    // Zeroes the buffer; forInsert gives it the next record ID of the owner (none while the
    // owner is restructuring: the caller keeps the old ID).
    void Clear(bool forInsert = false);
    // Takes a stored record image (descrambled in place first when the table is encrypted)
    // and clears the modified flag.
    void LoadFrom(std::uint8_t* image);
    // Copies the stored part into image (scrambled there when encrypted) and clears the
    // modified flag.
    void StoreTo(std::uint8_t* image);
    // The stored part as StoreTo writes it, leaving the modified flag alone (the cache marks a
    // record clean only after its write succeeded).
    void CopyStoredImage(std::uint8_t* image) const;
    // Copies the fields (offset 9 to the end of the in-memory record) from another buffer.
    void CopyFieldsFrom(const std::uint8_t* buffer);

    std::uint8_t GetStatus() const noexcept;
    void SetStatus(std::uint8_t value) noexcept;
    std::uint32_t GetNextFree() const noexcept;
    void SetNextFree(std::uint32_t value) noexcept;
    std::int32_t GetRecordID() const noexcept;
    void SetRecordID(std::int32_t value) noexcept;
    std::uint8_t* GetBuffer() noexcept { return reinterpret_cast<std::uint8_t*>(this + 1); }
    const std::uint8_t* GetBuffer() const noexcept { return reinterpret_cast<const std::uint8_t*>(this + 1); }
    std::size_t Size() const noexcept { return size_; }

private:
    // The record and size bytes after it (its buffer) in one allocation: Make's.
    TRecord(TDataFile& owner, std::size_t size) noexcept;
    static void* operator new(std::size_t bytes, std::size_t extra) { return ::operator new(bytes + extra); }

    // Sets the modified flag, telling the owner's cache when it changes (the cache keeps the
    // modified and the pinned records apart, so writing back and unpinning never walk it whole).
    void MarkModified(bool value) noexcept;

    friend class TRecordCache;
    // The cache's recency list, and the record's own place in it (valid while it is listed).
    using TCacheList = std::list<std::unique_ptr<TRecord>>;
    TCacheList::iterator cachePlace_{};
    // The cache's count of entries put at the front of its list when this one last went there.
    std::uint64_t frontStamp_ = 0;

    TDataFile& owner_;
    std::size_t size_ = 0;              // the in-memory record's size (its bytes follow the object)
    std::size_t pinnedSlot_ = 0;        // its place in the cache's pinned list while pinned
    std::size_t modifiedSlot_ = 0;      // its place in the cache's modified list while modified
    std::uint32_t recordNo_ = 0;        // 0 = holds no record
    std::uint16_t pinCount_ = 0;        // holders; never recycled while above 0
    bool modified_ = false;             // differs from the file; written back before reuse
};

}  // namespace engine
