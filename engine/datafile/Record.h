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
#include <vector>

namespace engine {

class TDataFile;

class TRecord {
public:
    // The most holders one record can have at a time.
    static constexpr std::uint16_t kMaxPins = 64;

    // A zero-filled buffer of the owner's in-memory record size.
    explicit TRecord(TDataFile& owner);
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
    std::uint8_t* GetBuffer() noexcept { return buffer_.data(); }
    const std::uint8_t* GetBuffer() const noexcept { return buffer_.data(); }
    std::size_t Size() const noexcept { return buffer_.size(); }

private:
    // Sets the modified flag, telling the owner's cache when it changes (the cache keeps the
    // modified and the pinned records apart, so writing back and unpinning never walk it whole).
    void MarkModified(bool value) noexcept;

    friend class TRecordCache;
    // The cache's recency list, and the record's own place in it (valid while it is listed).
    using TCacheList = std::list<std::unique_ptr<TRecord>>;
    TCacheList::iterator cachePlace_{};

    TDataFile& owner_;
    std::vector<std::uint8_t> buffer_;  // the in-memory record
    std::size_t pinnedSlot_ = 0;        // its place in the cache's pinned list while pinned
    std::size_t modifiedSlot_ = 0;      // its place in the cache's modified list while modified
    std::uint32_t recordNo_ = 0;        // 0 = holds no record
    std::uint16_t pinCount_ = 0;        // holders; never recycled while above 0
    bool modified_ = false;             // differs from the file; written back before reuse
};

}  // namespace engine
