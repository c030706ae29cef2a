/*
 * Combines, edits, counts and walks sets of record numbers packed as bits. Counting turns the
 * caller's maximum into whole bytes plus a masked remainder, while the two searches move a 64-bit
 * candidate record number and jump a byte at a time when no wanted bit is left in it. Nothing is
 * kept between calls: a walk hands the same pos back in, starting from 0 going up, or from one
 * past the highest wanted record going down.
 */
#include "engine/recordset/RecordSet.h"

#include <algorithm>
#include <bit>

namespace engine {

namespace {

// Bits 0 .. count - 1 of a byte (count 0 to 8).
std::uint8_t LowBits(std::uint32_t count) noexcept {
    // Count 3 gives 8 - 1 = 7, the three low bits. Counts from 8 up take the fixed full mask, so
    // the shift stays small.
    return count >= 8 ? 0xFF : static_cast<std::uint8_t>((1u << count) - 1u);
}

// The bytes and the bit mask of the last byte that hold record numbers 1 .. maximum of set.
struct TSpan {
    std::size_t WholeBytes;  // bytes fully inside
    std::uint8_t LastMask;   // mask of the partly covered byte after them (0 when none)
};

TSpan SpanOf(const TRecordSet& set, std::uint32_t maximum) noexcept {
    // For a 2-byte set, maximum 13 gives one whole byte and mask 0x1F; maximum 20 is cut to 16
    // bits, giving two whole bytes and mask 0. A nonzero mask therefore implies that the byte
    // after the whole ones exists.
    const std::uint64_t bits = std::min<std::uint64_t>(maximum, static_cast<std::uint64_t>(set.size()) * 8);
    return {static_cast<std::size_t>(bits / 8), LowBits(static_cast<std::uint32_t>(bits % 8))};
}

}  // namespace

void AndSet(const TRecordSet& source, TRecordSet& dest) noexcept {
    const std::size_t n = std::min(source.size(), dest.size());
    for (std::size_t i = 0; i < n; ++i) dest[i] &= source[i];
}

void OrSet(const TRecordSet& source, TRecordSet& dest) noexcept {
    const std::size_t n = std::min(source.size(), dest.size());
    for (std::size_t i = 0; i < n; ++i) dest[i] |= source[i];
}

void NotSet(const TRecordSet& source, TRecordSet& dest) {
    // The complement also turns on the unused bits past the last slot, so a later count or upward
    // walk needs its maximum to leave them out.
    if (&source != &dest) dest.resize(source.size());
    for (std::size_t i = 0; i < source.size(); ++i) dest[i] = static_cast<std::uint8_t>(~source[i]);
}

void FillSet(TRecordSet& set) noexcept { std::fill(set.begin(), set.end(), 0xFF); }

void ClearSet(TRecordSet& set) noexcept { std::fill(set.begin(), set.end(), 0); }

void IncludeRecord(TRecordSet& set, std::uint32_t recordNo) noexcept {
    // Zero is tested first because recordNo - 1 would wrap around. Record 10 lands in byte 1 with
    // mask 0x02.
    if (recordNo == 0 || (recordNo - 1) / 8 >= set.size()) return;
    set[(recordNo - 1) / 8] |= static_cast<std::uint8_t>(1u << ((recordNo - 1) % 8));
}

void ExcludeRecord(TRecordSet& set, std::uint32_t recordNo) noexcept {
    if (recordNo == 0 || (recordNo - 1) / 8 >= set.size()) return;
    set[(recordNo - 1) / 8] &= static_cast<std::uint8_t>(~(1u << ((recordNo - 1) % 8)));
}

bool RecordInSet(const TRecordSet& set, std::uint32_t recordNo) noexcept {
    if (recordNo == 0 || (recordNo - 1) / 8 >= set.size()) return false;
    return (set[(recordNo - 1) / 8] >> ((recordNo - 1) % 8)) & 1u;
}

std::uint32_t CountSetRecords(const TRecordSet& set, std::uint32_t maximum) noexcept {
    const TSpan span = SpanOf(set, maximum);
    std::uint32_t count = 0;
    for (std::size_t i = 0; i < span.WholeBytes; ++i)
        if (set[i] != 0) count += static_cast<std::uint32_t>(std::popcount(set[i]));
    // With mask 0 there may be no byte at WholeBytes, so it must not be read.
    if (span.LastMask != 0) count += static_cast<std::uint32_t>(std::popcount(static_cast<std::uint8_t>(set[span.WholeBytes] & span.LastMask)));
    return count;
}

std::uint32_t CountSetRecordsUpTo(std::uint32_t limit, const TRecordSet& set, std::uint32_t maximum) noexcept {
    return CountSetRecords(set, std::min(limit, maximum));
}

bool NextSetRecord(const TRecordSet& set, std::uint32_t& pos, std::uint32_t maximum) noexcept {
    const std::uint64_t last = std::min<std::uint64_t>(maximum, static_cast<std::uint64_t>(set.size()) * 8);
    // Widened before adding, so the highest 32-bit pos does not wrap to 0 and restart the walk.
    std::uint64_t r = static_cast<std::uint64_t>(pos) + 1;  // candidate record number
    while (r <= last) {
        const std::size_t byte = static_cast<std::size_t>((r - 1) / 8);
        const unsigned bit = static_cast<unsigned>((r - 1) % 8);
        // The shift drops records up to pos. With byte 0x91 (records 1, 5, 8) and pos 1, bit is 1,
        // rest is 0x48 with three trailing zeros, and r goes from 2 to 5.
        const std::uint8_t rest = static_cast<std::uint8_t>(set[byte] >> bit);
        if (rest == 0) {
            r = static_cast<std::uint64_t>(byte + 1) * 8 + 1;  // the next byte's first record
            continue;
        }
        r += static_cast<std::uint64_t>(std::countr_zero(rest));
        // The bit found may still lie past last within the same byte.
        if (r > last) return false;
        pos = static_cast<std::uint32_t>(r);
        return true;
    }
    return false;
}

bool PriorSetRecord(const TRecordSet& set, std::uint32_t& pos) noexcept {
    if (pos <= 1 || set.empty()) return false;
    std::uint64_t r = std::min<std::uint64_t>(static_cast<std::uint64_t>(pos) - 1, static_cast<std::uint64_t>(set.size()) * 8);
    while (r >= 1) {
        const std::size_t byte = static_cast<std::size_t>((r - 1) / 8);
        const unsigned bit = static_cast<unsigned>((r - 1) % 8);
        // Keeps the candidate and the records below it. With byte 0x91 and pos 8, the mask 0x7F
        // leaves 0x11, whose three leading zeros give record 8 - 3 = 5.
        const std::uint8_t upTo = static_cast<std::uint8_t>(set[byte] & LowBits(bit + 1));
        if (upTo == 0) {
            // From byte 0 this makes r 0, which ends the loop.
            r = static_cast<std::uint64_t>(byte) * 8;  // the previous byte's last record
            continue;
        }
        pos = static_cast<std::uint32_t>(byte * 8 + 8 - static_cast<std::size_t>(std::countl_zero(upTo)));
        return true;
    }
    return false;
}

}  // namespace engine
