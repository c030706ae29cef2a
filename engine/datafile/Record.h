#pragma once
// TRecord: one record of a data file's record cache.
//
// The buffer holds the in-memory record: the stored part (status, free link, record ID, then
// the fields) followed by the extra part of not-stored fields. A record with a pin count above 0
// or with the modified flag is never recycled by the cache; a modified record is written back
// before its entry is reused. Record number 0 means the entry holds no record.

#include <cstddef>
#include <cstdint>

namespace engine {

class TDataFile;

class TRecord {
public:
    // The most holders one record can have at a time.
    static constexpr std::uint16_t kMaxPins = 64;

    // Records are made and given back by their owner's cache (TRecordCache), which places each
    // one with its buffer in memory of its own.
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
    // A record with a zero-filled buffer of size bytes, which follow the object in the memory
    // the cache gave it.
    TRecord(TDataFile& owner, std::size_t size) noexcept;
    ~TRecord() = default;

    // Sets the modified flag, telling the owner's cache when it changes (the cache keeps the
    // modified and the pinned records apart, so writing back and unpinning never walk it whole).
    void MarkModified(bool value) noexcept;

    friend class TRecordCache;
    // The neighbours in the cache's recency list (the list runs through the records themselves,
    // so a record listed costs no allocation of its own); when the cache has given the record's
    // memory back for reuse, newer_ links it among the free ones.
    TRecord* newer_ = nullptr;
    TRecord* older_ = nullptr;
    // The cache's count of entries put at the front of its list when this one last went there.
    std::uint64_t frontStamp_ = 0;

    TDataFile& owner_;
    // Four bytes each (a record is some hundred bytes, and a cache holds fewer than four billion):
    // the object is a third of a small record's memory, which a build takes new page by page.
    std::uint32_t size_ = 0;            // the in-memory record's size (its bytes follow the object)
    std::uint32_t pinnedSlot_ = 0;      // its place in the cache's pinned list while pinned
    std::uint32_t modifiedSlot_ = 0;    // its place in the cache's modified list while modified
    std::uint32_t recordNo_ = 0;        // 0 = holds no record
    std::uint16_t pinCount_ = 0;        // holders; never recycled while above 0
    bool modified_ = false;             // differs from the file; written back before reuse
};

}  // namespace engine
