#pragma once
// The growing form: the word cache's third form of a bit list, in memory only, in which the full
// build keeps each word's list while it reads the texts. A list there grows by one bit at a time
// at its end (the build reads the texts in the order of their ordinals), and a list of a word
// seen in two texts far apart must not cost a bit for every text between them, as the plain form
// does: the growing form keeps only the list's storage bytes from the first set bit's byte to the
// last one's, each run of empty bytes among them counted instead of stored. Written to the words
// table, a list in this form packs to exactly the bytes TwiBits::Pack makes of the same list.
//
// Block layout (all integers 32-bit little-endian, as in the other forms; the block never leaves
// the process):
//   0  count of set bits (0 or more, as in the plain form)
//   4  owner's value (as in the plain form)
//   8  -1: tells the block from the plain form, whose byte size (1 or more) stands here
//   12 bytes of coded data in use
//   16 room for coded data (the block is kData + room bytes)
//   20 first set bit (0 when none)
//   24 last set bit (0 when none)
//   28 not used (0)
//   32 the coded data
//
// Coded data: the storage bytes from byte (first div 8) to byte (last div 8). A byte that is not
// 0 stands for itself; a 0 byte is followed by a count k (1 or more, seven bits per byte, the
// lowest first, the high bit set on every byte but the last) and stands for k empty bytes. The
// data of a list with set bits begins and ends with a byte that is not 0.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "search/words/StBits.h"

namespace search {

namespace growingform {
constexpr std::size_t kCount = 0;
constexpr std::size_t kValue = 4;
constexpr std::size_t kMark = 8;
constexpr std::size_t kUsed = 12;
constexpr std::size_t kRoom = 16;
constexpr std::size_t kFirst = 20;
constexpr std::size_t kLast = 24;
constexpr std::size_t kData = 32;
constexpr std::int32_t kMarkValue = -1;

inline std::int32_t Get(const std::uint8_t* block, std::size_t offset) noexcept { return engine::ReadI32(block + offset); }
inline void Set(std::uint8_t* block, std::size_t offset, std::int32_t v) noexcept { engine::WriteI32(block + offset, v); }

// Whether block (a cache entry's block) is in the growing form.
inline bool IsGrowing(const std::uint8_t* block) noexcept { return Get(block, kMark) == kMarkValue && Get(block, kCount) >= 0; }

// The most coded bytes appending bit to a list whose last set bit is last can add (0 when the
// bit falls into the last byte).
inline std::size_t AppendSize(std::int32_t last, std::int32_t bit) noexcept {
    const std::uint32_t gap = static_cast<std::uint32_t>(bit / 8 - last / 8);
    if (gap == 0) return 0;
    return gap == 1 ? 1 : 7;  // a 0 byte, up to five count bytes, the new byte
}

// Appends bit, which lies beyond last (the list's last set bit, count 1 or more), to the coded
// data of used bytes at data, which has room for AppendSize more; returns the new used length.
inline std::size_t Append(std::uint8_t* data, std::size_t used, std::int32_t last, std::int32_t bit) noexcept {
    const std::uint8_t mask = static_cast<std::uint8_t>(1u << (bit % 8));
    const std::uint32_t gap = static_cast<std::uint32_t>(bit / 8 - last / 8);
    if (gap == 0) {
        data[used - 1] |= mask;
        return used;
    }
    if (gap > 1) {
        data[used++] = 0;
        for (std::uint32_t k = gap - 1; ; k >>= 7) {
            if (k < 128) {
                data[used++] = static_cast<std::uint8_t>(k);
                break;
            }
            data[used++] = static_cast<std::uint8_t>(0x80 | (k & 0x7F));
        }
    }
    data[used++] = mask;
    return used;
}

// Decodes used coded bytes into dest, which has room for capacity bytes; returns the bytes
// written, or -1 when the data needs more room or ends inside a count.
std::int64_t Decode(const std::uint8_t* data, std::size_t used, std::uint8_t* dest, std::size_t capacity) noexcept;

// Codes the n storage bytes at span (the first and the last not 0) into out (replacing it).
void Encode(const std::uint8_t* span, std::size_t n, std::vector<std::uint8_t>& out);

}  // namespace growingform

}  // namespace search
