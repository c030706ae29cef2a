#pragma once
// TwiBits: the word index's bit list, and the two byte layouts in which a list is kept outside
// the class. Every stored word record depends on these layouts byte for byte.
//
// Bit N stands for the record whose ordinal is the indexed table's lowest ordinal plus N. All
// integers are 32-bit little-endian.
//
// Plain form (ByteSize() + 12 bytes), kept in memory by the word cache:
//   0 count of set bits (0 or more) | 4 owner's value | 8 byte size | 12 the storage bytes
//
// Packed form (24 + |packed length| bytes), stored in the words table:
//   0  minus the count (0 for an empty list)
//   4  writer's value (the words table holds 0)
//   8  packed length: 0 for 0, 1 or 2 set bits; 4 for exactly 3; above 0 the length of
//      run-length data; below 0 minus the length of raw data
//   12 byte size of the set that was packed
//   16 first set bit (0 when none)
//   20 last set bit (equal to the first for one bit or none)
//   24 three bits: the middle bit as int32; four or more: storage bytes (first div 8) to
//      (last div 8), run-length coded, or raw when coding does not save two bytes
// The sign of the first dword tells the forms apart: 0 or more is plain, below 0 packed. The
// cache never keeps a list without set bits in packed form, so the two never meet at 0.
//
// Run-length code: groups opened by a control byte c; c below 128: c literal bytes follow;
// c of 128 or more: one byte follows that stands for (c and 127) copies of itself. Control
// bytes 0 and 128 decode to nothing (128 still consumes its value byte).

#include <cstddef>
#include <cstdint>
#include <vector>

#include "search/words/StBits.h"

namespace search {

// Offsets of the plain form.
namespace plainform {
constexpr std::size_t kCount = 0;
constexpr std::size_t kValue = 4;
constexpr std::size_t kByteSize = 8;
constexpr std::size_t kStorage = 12;
constexpr std::size_t kHeaderSize = 12;
}  // namespace plainform

// Offsets of the packed form.
namespace packedform {
constexpr std::size_t kMinusCount = 0;
constexpr std::size_t kValue = 4;
constexpr std::size_t kPackedLength = 8;
constexpr std::size_t kByteSize = 12;
constexpr std::size_t kFirst = 16;
constexpr std::size_t kLast = 20;
constexpr std::size_t kData = 24;  // the middle bit for three bits, else the coded bytes
constexpr std::size_t kHeaderSize = 24;
}  // namespace packedform

// Codes n source bytes into dest. Returns the coded length, or -1 when n is 1 or less or the
// coding would not save at least two bytes (the output is abandoned once it reaches n - 1 bytes).
// dest must have room for n bytes. Never raises.
std::int32_t RunLengthPack(const std::uint8_t* source, std::int32_t n, std::uint8_t* dest) noexcept;

// Decodes length coded bytes into dest, writing at most capacity bytes. Returns the number of
// bytes written, or -1 when length is 0 or less, a group needs more than the remaining capacity,
// or a group runs past the coded bytes. Never reads or writes outside the given bounds.
std::int32_t RunLengthUnpack(const std::uint8_t* source, std::int32_t length, std::uint8_t* dest,
                             std::int32_t capacity) noexcept;

// The size of the packed form of a list of count set bits from first to last.
std::size_t PackedSize(std::int32_t count, std::int32_t first, std::int32_t last) noexcept;
// Writes the packed form of a list given by its storage bytes from byte (first div 8) to byte
// (last div 8) at span (read only for three set bits or more) and returns its size, exactly as
// TwiBits::Pack writes the same list: count set bits, first and last the first and last set bit,
// byteSize the byte size of the whole set. A buffer smaller than PackedSize raises 30490.
std::int32_t PackSpan(const std::uint8_t* span, std::int32_t count, std::int32_t first, std::int32_t last,
                      std::int32_t byteSize, std::int32_t value, std::uint8_t* buffer, std::size_t bufferSize);
// PackSpan of the list a growing form holds (GrowingForm.h): its used bytes of coded data at data,
// count set bits, first and last the first and last set bit; the same packed form, coded
// straight from the growing form's runs without the storage bytes laid out first. Coded data that
// does not stand for exactly the bytes from first to last raises 30493; a buffer smaller than
// PackedSize raises 30490. scratch is working room.
std::int32_t PackGrowing(const std::uint8_t* data, std::size_t used, std::int32_t count, std::int32_t first,
                         std::int32_t last, std::int32_t byteSize, std::int32_t value, std::uint8_t* buffer,
                         std::size_t bufferSize, std::vector<std::uint8_t>& scratch);

class TwiBits : public TStBits {
public:
    explicit TwiBits(std::int32_t max) : TStBits(max) {}
    TwiBits(const TwiBits& other) : TStBits(other) {}
    TwiBits& operator=(const TwiBits& other) {
        TStBits::operator=(other);
        return *this;
    }
    // Detaches first, so that it never frees storage it does not own.
    ~TwiBits() override;

    // The buffer size Pack may need: ByteSize() + 28.
    std::size_t PackBufferSize() const noexcept { return static_cast<std::size_t>(ByteSize()) + 28; }
    // Writes the packed form into buffer and returns its size (24 + |packed length|). A buffer of
    // fewer bytes than this list's packed form needs raises 30490 "Invalid parameter" before
    // anything is written; PackBufferSize() bytes always suffice.
    std::int32_t Pack(std::uint8_t* buffer, std::size_t bufferSize, std::int32_t value) const;
    // Pack's answer, byte for byte, for a list that differs only in bit `bit` from the packed
    // list at old (oldLength bytes, as Pack wrote it, checked by Unpack): the coded bytes before
    // and after the change are taken from old, and only the segments around the change are coded
    // again; a change that moves the first bit (a bit before it, or the first taken away) codes
    // again from the start until the coding meets the old one, and one that moves the last bit
    // (a bit after it: a text added at the end) from shortly before the old end. Answers -1,
    // writing nothing the caller needs, where the answer is not worked out so (then Pack is the
    // way): fewer than four bits before or after, a count that did not change by one, bit set
    // where the count fell or clear where it rose, raw data, a coding that no longer pays, a
    // buffer of fewer than PackBufferSize() bytes. Never raises.
    std::int32_t RepackChanged(const std::uint8_t* old, std::size_t oldLength, std::int32_t bit, std::uint8_t* buffer,
                               std::size_t bufferSize, std::int32_t value) const noexcept;

    // Replaces the content with the packed list of length bytes at buffer and returns the byte
    // size stored at offset 12; Max stays. Word records come from disk, so everything is checked:
    // - a header that does not describe a packed list raises 30466 "Inconsistent Blob size" and
    //   leaves the set unchanged; so does a length other than 24 + |packed length|;
    // - a last bit above Max raises 30492 "Decompress buffer too small", the set unchanged;
    // - data that does not decode to exactly the header's bits raises 30466 and leaves the set
    //   empty (never half-filled).
    std::int32_t Unpack(const std::uint8_t* buffer, std::size_t length);

    // Replaces the content with n storage bytes from span placed at byte firstByte, holding count
    // set bits (the caller's count is trusted); Max stays. Bytes beyond ByteSize() raise 30492
    // "Decompress buffer too small" and leave the set unchanged.
    void LoadSpan(const std::uint8_t* span, std::int32_t firstByte, std::int32_t n, std::int32_t count);

    // Writes the plain form (count, value, byte size, storage) into buffer; a buffer smaller than
    // PlainSize() raises 30490 "Invalid parameter".
    void StorePlain(std::uint8_t* buffer, std::size_t bufferSize, std::int32_t value) const;
    std::int32_t PlainSize() const noexcept { return ByteSize() + 12; }

    // Works directly on the storage of the plain form at buffer (its count is taken from offset
    // 0; bit changes go to those bytes in place; the owner writes the count back). A byte size at
    // offset 8 other than ByteSize() raises 30491 "Invalid block size". The buffer must stay valid
    // until Detach; resizing or replacing the set detaches it first.
    void Attach(std::uint8_t* buffer);
    // Returns to the own storage and count; nothing when not attached.
    void Detach() noexcept;
    // Test hook: whether the list works on borrowed storage.
    bool Attached() const noexcept { return savedStorage_ != nullptr; }

protected:
    void ReleaseExternalStorage() override { Detach(); }

private:
    std::uint8_t* savedStorage_ = nullptr;  // own storage while attached; null when not attached
    std::int32_t savedCount_ = 0;           // own count while attached
};

}  // namespace search
