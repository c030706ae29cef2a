#pragma once
// TStBits: a fixed-size set of bits 0..Max with a running count of the set bits.
//
// Bit N is bit (N mod 8) of storage byte (N div 8), least significant bit first; the storage has
// Max div 8 + 1 bytes. Invariants every operation keeps: Count() equals the number of set bits,
// and the padding bits above Max in the last byte are 0 (so byte-wise copies, packs and counts
// never see a bit that is not in the set). A bit number outside 0..Max raises EStContainerError
// (stscBadIndex) and changes nothing; combining two sets of different Max raises stscBadSize.
//
// The storage normally belongs to the set; a derived class (the word index's bit list) may point
// it at bytes it does not own for a while. Such a class overrides ReleaseExternalStorage, which
// every resize calls first.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/base/LittleEndian.h"

namespace platform {
class TStream;
}

namespace search {

class TStBits {
public:
    // A set of Max + 1 bits, all clear. Max below 0 raises EStContainerError (stscBadSize).
    explicit TStBits(std::int32_t max);
    // The copy owns its storage, also when the source works on bytes it does not own.
    TStBits(const TStBits& other);
    TStBits& operator=(const TStBits& other);
    virtual ~TStBits();

    std::int32_t Max() const noexcept { return max_; }
    // Resizes to Max + 1 bits: bits up to the new Max stay, new bits are clear. Below 0 raises.
    void SetMax(std::int32_t max);
    // Max div 8 + 1.
    std::int32_t ByteSize() const noexcept { return byteSize_; }
    std::int32_t Count() const noexcept { return count_; }

    void Clear() noexcept;       // all bits off
    void SetBits() noexcept;     // all bits 0..Max on
    void InvertBits() noexcept;  // every bit 0..Max flipped

    void SetBit(std::int32_t n);
    void ClearBit(std::int32_t n);
    void ToggleBit(std::int32_t n);  // test hook
    // Sets (state true) or clears bit n.
    void ControlBit(std::int32_t n, bool state);
    bool TestBit(std::int32_t n) const;

    // Searches return -1 when there is no such bit. NextSet(n) looks after n (n may be -1 to start
    // at 0), PrevSet(n) before n (n may be Max + 1 to start at Max); n outside those bounds is
    // clamped, since a search past either end simply finds nothing more.
    std::int32_t FirstSet() const noexcept { return NextSet(-1); }
    std::int32_t LastSet() const noexcept { return PrevSet(max_ + 1); }
    std::int32_t NextSet(std::int32_t n) const noexcept;
    std::int32_t PrevSet(std::int32_t n) const noexcept;
    std::int32_t FirstClear() const noexcept { return NextClear(-1); }
    std::int32_t NextClear(std::int32_t n) const noexcept;

    // Same Max as this set required (else stscBadSize, nothing changed).
    void CopyBits(const TStBits& other);  // this := other
    void AndBits(const TStBits& other);   // this := this and other
    void OrBits(const TStBits& other);    // this := this or other
    void SubBits(const TStBits& other);   // this := this and not other (test hook)
    // Takes over other's Max and bits.
    void Assign(const TStBits& other);

    // The set's own stream form (used for word records stored without compression):
    //   offset 0 int32 Max, 4 int32 count, 8 int32 byte size, 12 the storage bytes;
    // all little-endian. Store appends it to out.
    void StoreToBytes(std::vector<std::uint8_t>& out) const;
    std::size_t StreamSize() const noexcept { return 12 + static_cast<std::size_t>(byteSize_); }
    // Replaces Max and bits with a stored set. Damaged bytes (wrong length, negative Max, byte size
    // not Max div 8 + 1, count not the number of set bits, padding bits set) raise
    // EStContainerError 30466 "Inconsistent Blob size" and leave the set unchanged.
    void LoadFromBytes(const std::uint8_t* data, std::size_t length);
    // The same through a stream: Store writes the stream form at the position; Load takes the
    // stream's bytes from the position to its end as one stored set (a word record's blob).
    void StoreToStream(platform::TStream& stream) const;  // test hook
    void LoadFromStream(platform::TStream& stream);

    // The storage bytes (ByteSize() of them).
    const std::uint8_t* Storage() const noexcept { return bits_; }

protected:
    // Called before the storage is resized or replaced; a class that points the storage at bytes
    // it does not own returns it to its own storage here.
    virtual void ReleaseExternalStorage() {}
    // Counts the set bits of the storage again.
    void Recount() noexcept;
    // The mask of the valid bits of the last storage byte.
    std::uint8_t LastByteMask() const noexcept;
    void CheckIndex(std::int32_t n) const;
    void CheckSameSize(const TStBits& other) const;

    std::int32_t max_ = 0;
    std::int32_t byteSize_ = 1;
    std::int32_t count_ = 0;
    std::uint8_t* bits_ = nullptr;      // the storage in use: own_ or bytes lent by a derived class
    std::vector<std::uint8_t> own_;     // the set's own storage
};

// Number of set bits in n bytes.
std::int32_t CountBits(const std::uint8_t* p, std::size_t n) noexcept;

}  // namespace search
