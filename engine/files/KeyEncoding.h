#pragma once
// Order-preserving key bytes of the field types and the byte helpers that build partial keys and
// range bounds.
//
// The index layer compares keys byte by byte, unsigned, from the first byte. Every encoding here
// turns a value into bytes whose order, so compared, equals the order of the values: the most
// significant byte comes first. All routines are stateless and never touch a byte outside the
// length they are given.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace engine {

// 32-bit signed (dates, 32-bit integers, times, record IDs): big-endian, top bit inverted.
std::array<std::uint8_t, 4> EncodeIntegerKey(std::int32_t value) noexcept;
// The value whose EncodeIntegerKey the four bytes at key are (a record ID read back from its index).
std::int32_t DecodeIntegerKey(const std::uint8_t* key) noexcept;
// 16-bit signed: big-endian, top bit inverted.
std::array<std::uint8_t, 2> EncodeSmallIntKey(std::int16_t value) noexcept;
// 16-bit unsigned (Booleans, 16-bit unsigned integers): big-endian, unchanged.
std::array<std::uint8_t, 2> EncodeWordKey(std::uint16_t value) noexcept;
// 64-bit signed (the stored form of BCD values): big-endian, top bit inverted.
std::array<std::uint8_t, 8> EncodeInt64Key(std::int64_t value) noexcept;
// IEEE double (floats, timestamps): a value not below 0.0 gives its big-endian bytes with the top
// bit set, a negative value its big-endian bytes with every bit inverted. "Not below 0.0" is
// decided by value, so -0.0 and +0.0 give one key. A not-a-number counts as not below 0.0 and
// sorts above +infinity.
std::array<std::uint8_t, 8> EncodeDoubleKey(double value) noexcept;

// Replaces each of the first count bytes b by 255 - b (descending key fields).
void InvertBytes(std::uint8_t* buffer, std::size_t count) noexcept;
// Set the bytes at positions start .. size - 1 (from 0) to 0x00 or 0xFF; nothing when start is
// not below size. They complete a partial key to the lowest or highest key with that prefix.
void FillLow(std::uint8_t* buffer, std::size_t start, std::size_t size) noexcept;
void FillHigh(std::uint8_t* buffer, std::size_t start, std::size_t size) noexcept;
// Adds one to the size-byte big-endian number in buffer; all 0xFF stays all 0xFF (saturating).
void IncrementKey(std::uint8_t* buffer, std::size_t size) noexcept;
// Subtracts one from the size-byte big-endian number in buffer; all zero stays all zero.
void DecrementKey(std::uint8_t* buffer, std::size_t size) noexcept;
// Compares length bytes unsigned from the first: 0 when equal, 1 when p1's first differing byte is
// the greater, -1 when it is the smaller; descending swaps 1 and -1. Length 0 gives 0.
int CompareLongBytes(const void* p1, const void* p2, std::size_t length, bool descending) noexcept;
// The four bytes at p as a big-endian number.
inline std::uint32_t BigEndianNumber(const std::uint8_t* p) noexcept {
    std::uint32_t value;
    std::memcpy(&value, p, 4);
    if constexpr (std::endian::native == std::endian::little) value = __builtin_bswap32(value);
    return value;
}
// CompareLongBytes, where a short key (an integer field's flag byte and value, compared several
// times at every step of a walk) compares in a few steps in place, not in a call of memcmp. A key
// of four to eight bytes compares as one number made of its first and its last four bytes (they
// overlap below eight): where the first four are equal the first difference lies in the last
// four, so the number orders as the bytes do, without a branch on where the keys differ.
inline int CompareBytes(const void* p1, const void* p2, std::size_t length, bool descending) noexcept {
    if (length > 8) return CompareLongBytes(p1, p2, length, descending);
    const auto* a = static_cast<const std::uint8_t*>(p1);
    const auto* b = static_cast<const std::uint8_t*>(p2);
    if (length >= 4) {
        const std::uint64_t x = std::uint64_t{BigEndianNumber(a)} << 32 | BigEndianNumber(a + length - 4);
        const std::uint64_t y = std::uint64_t{BigEndianNumber(b)} << 32 | BigEndianNumber(b + length - 4);
        const int order = static_cast<int>(x > y) - static_cast<int>(x < y);
        return descending ? -order : order;
    }
    for (std::size_t i = 0; i < length; ++i)
        if (a[i] != b[i]) return (a[i] < b[i]) != descending ? -1 : 1;
    return 0;
}
// -value, with two's-complement wrap-around (the most negative value stays itself). An open blob's
// handle is kept in the record as a negative number.
std::int32_t Negate(std::int32_t value) noexcept;

// The key bytes of a string field: text (taken up to its first zero byte and at most size bytes)
// mapped into dest, followed by zero bytes up to size.
// - With a locale (language word not 0; locale identifier = sort * 65,536 + language) the text is
//   mapped by the locale service: half-width forms, and upper case through the fixed case table
//   when caseInsensitive.
// - Without a locale the text is copied, and when caseInsensitive only the letters a-z become
//   A-Z, as the filter's comparison without a locale does.
// A mapping never changes the text's length.
void MapStringKey(std::string_view text, std::uint8_t* dest, std::size_t size,
                  std::uint16_t language, std::uint16_t sort, bool caseInsensitive);

}  // namespace engine
