/*
 * Keeps a set of bit indexes from 0 to a highest one, together with a running count of its set
 * bits. Reads and changes go through one storage pointer, which is aimed at the set's own vector
 * whenever the set is built, resized, assigned or loaded. Two rules tie the methods together: the
 * count matches the bytes, and the unused high bits of the last byte are zero. Searches, counts
 * and whole-word operations lean on the second rule, so operations that could set those bits mask
 * the last byte afterwards. Loading checks both rules before it replaces the content.
 */
#include "search/words/StBits.h"

#include <bit>
#include <cstring>

#include "platform/core/files/Streams.h"
#include "search/words/WordIndexErrors.h"

namespace search {

namespace {

// The set bits of a word. The processor's popcount instruction where it has one (the build targets
// processors without it, where std::popcount is a library call).
__attribute__((target_clones("popcnt", "default"))) std::int64_t CountWords(const std::uint8_t* p, std::size_t words) noexcept {
    std::int64_t total = 0;
    for (std::size_t i = 0; i < words; ++i) {
        std::uint64_t w;
        // The copy lets p have any alignment.
        std::memcpy(&w, p + 8 * i, 8);
        total += std::popcount(w);
    }
    return total;
}

// Combines other's storage into bits word by word with op, and counts the result's set bits in the
// same pass.
template <typename Op>
[[gnu::always_inline]] inline std::int32_t Combine(std::uint8_t* bits, const std::uint8_t* other, std::size_t n,
                                                   Op op) noexcept {
    std::int64_t total = 0;
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t a, b;
        std::memcpy(&a, bits + i, 8);
        std::memcpy(&b, other + i, 8);
        a = op(a, b);
        std::memcpy(bits + i, &a, 8);
        total += std::popcount(a);
    }
    // The last n % 8 bytes take the same op, widened to 64 bits; the ones that ~b has above bit 7
    // vanish against the zeros of a.
    for (; i < n; ++i) {
        bits[i] = static_cast<std::uint8_t>(op(bits[i], other[i]));
        total += std::popcount(static_cast<unsigned>(bits[i]));
    }
    return static_cast<std::int32_t>(total);
}

// Combine is forced inline into each wrapper so that its popcount is compiled for each clone's
// target processor.
__attribute__((target_clones("popcnt", "default"))) std::int32_t CombineAnd(std::uint8_t* bits, const std::uint8_t* other,
                                                                           std::size_t n) noexcept {
    return Combine(bits, other, n, [](std::uint64_t a, std::uint64_t b) { return a & b; });
}
// Ors other's storage into bits and answers the change in the count of set bits. Other is often
// sparse (one word's list among many): a block of 64 bytes that other has empty is passed over.
__attribute__((target_clones("popcnt", "default"))) std::int32_t OrIn(std::uint8_t* bits, const std::uint8_t* other,
                                                                     std::size_t n) noexcept {
    std::int64_t added = 0;
    std::size_t i = 0;
    for (; i + 64 <= n; i += 64) {
        std::uint64_t b[8];
        std::memcpy(b, other + i, 64);
        // Or with zeros changes neither the bytes nor the count, so bits is not even read here.
        if ((b[0] | b[1] | b[2] | b[3] | b[4] | b[5] | b[6] | b[7]) == 0) continue;
        for (std::size_t k = 0; k < 8; ++k) {
            std::uint64_t a;
            std::memcpy(&a, bits + i + 8 * k, 8);
            const std::uint64_t c = a | b[k];
            std::memcpy(bits + i + 8 * k, &c, 8);
            // Only bits new to a add to the sum: a = 0101 and b = 0110 give c = 0111, so 3 - 2 =
            // 1.
            added += std::popcount(c) - std::popcount(a);
        }
    }
    for (; i + 8 <= n; i += 8) {
        std::uint64_t a, b;
        std::memcpy(&a, bits + i, 8);
        std::memcpy(&b, other + i, 8);
        const std::uint64_t c = a | b;
        std::memcpy(bits + i, &c, 8);
        added += std::popcount(c) - std::popcount(a);
    }
    for (; i < n; ++i) {
        const unsigned a = bits[i];
        bits[i] = static_cast<std::uint8_t>(a | other[i]);
        added += std::popcount(static_cast<unsigned>(bits[i])) - std::popcount(a);
    }
    return static_cast<std::int32_t>(added);
}
__attribute__((target_clones("popcnt", "default"))) std::int32_t CombineSub(std::uint8_t* bits, const std::uint8_t* other,
                                                                           std::size_t n) noexcept {
    return Combine(bits, other, n, [](std::uint64_t a, std::uint64_t b) { return a & ~b; });
}

}  // namespace

std::int32_t CountBits(const std::uint8_t* p, std::size_t n) noexcept {
    // For n = 13 this counts one whole word, and the loop below takes bytes 8 to 12.
    std::int64_t total = CountWords(p, n / 8);
    for (std::size_t i = n / 8 * 8; i < n; ++i) total += std::popcount(static_cast<unsigned>(p[i]));
    return static_cast<std::int32_t>(total);
}

TStBits::TStBits(std::int32_t max) {
    if (max < 0) RaiseContainerError(stscBadSize);
    max_ = max;
    // max is the highest valid index, not a number of bits: 7 needs one byte, 8 needs two. Even
    // max 0 gives one byte, so the last byte that other methods mask always exists.
    byteSize_ = max / 8 + 1;
    own_.assign(static_cast<std::size_t>(byteSize_), 0);
    bits_ = own_.data();
}

// The bytes are read through other's storage pointer, wherever it points, and the copy owns its
// own. The pointer itself must not be copied, or both sets would share one buffer.
TStBits::TStBits(const TStBits& other)
    : max_(other.max_),
      byteSize_(other.byteSize_),
      count_(other.count_),
      own_(other.bits_, other.bits_ + other.byteSize_) {
    bits_ = own_.data();
}

TStBits& TStBits::operator=(const TStBits& other) {
    if (this != &other) Assign(other);
    return *this;
}

TStBits::~TStBits() = default;

// The bits of the last byte that belong to valid indexes. For max_ = 10, 10 % 8 = 2 and 0xFF >> 5
// = 0x07, which keeps indexes 8, 9 and 10.
std::uint8_t TStBits::LastByteMask() const noexcept {
    return static_cast<std::uint8_t>(0xFFu >> (7 - max_ % 8));
}

void TStBits::Recount() noexcept { count_ = CountBits(bits_, static_cast<std::size_t>(byteSize_)); }

void TStBits::CheckIndex(std::int32_t n) const {
    if (n < 0 || n > max_) RaiseContainerError(stscBadIndex);
}

// Equal byte sizes are not enough: sets with max 9 and max 10 both take two bytes, yet combining
// them could set index 10 in the smaller one.
void TStBits::CheckSameSize(const TStBits& other) const {
    if (other.max_ != max_) RaiseContainerError(stscBadSize);
}

void TStBits::SetMax(std::int32_t max) {
    if (max < 0) RaiseContainerError(stscBadSize);
    ReleaseExternalStorage();
    const std::int32_t newSize = max / 8 + 1;
    // The resize may move the buffer, so the storage pointer is taken again right after it.
    own_.resize(static_cast<std::size_t>(newSize), 0);
    bits_ = own_.data();
    const bool shrinks = max < max_;
    max_ = max;
    byteSize_ = newSize;
    // Growing adds only zero bits, since the spare bits of the old last byte were already zero, so
    // the count stands. Shrinking from 15 to 10 keeps two bytes but must clear bits 11 to 15 and
    // count again.
    if (shrinks) {
        bits_[byteSize_ - 1] &= LastByteMask();
        Recount();
    }
}

void TStBits::Clear() noexcept {
    std::memset(bits_, 0, static_cast<std::size_t>(byteSize_));
    count_ = 0;
}

void TStBits::SetBits() noexcept {
    std::memset(bits_, 0xFF, static_cast<std::size_t>(byteSize_));
    // A full 0xFF here would set bits beyond max_ and make the count below wrong.
    bits_[byteSize_ - 1] = LastByteMask();
    count_ = max_ + 1;
}

void TStBits::InvertBits() noexcept {
    std::int32_t i = 0;
    for (; i + 8 <= byteSize_; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, bits_ + i, 8);
        w = ~w;
        std::memcpy(bits_ + i, &w, 8);
    }
    for (; i < byteSize_; ++i) bits_[i] = static_cast<std::uint8_t>(~bits_[i]);
    // The inversion also turned the spare bits to ones; they go back to zero before the count is
    // derived. With max_ = 10 and 3 bits set, 11 - 3 = 8 are set afterwards.
    bits_[byteSize_ - 1] &= LastByteMask();
    count_ = max_ + 1 - count_;
}

void TStBits::SetBit(std::int32_t n) {
    CheckIndex(n);
    std::uint8_t& b = bits_[n >> 3];
    const std::uint8_t m = static_cast<std::uint8_t>(1u << (n & 7));
    // The count moves only when the bit really changes, so setting a bit twice counts it once;
    // ClearBit follows the same rule.
    if ((b & m) == 0) {
        b |= m;
        ++count_;
    }
}

void TStBits::ClearBit(std::int32_t n) {
    CheckIndex(n);
    std::uint8_t& b = bits_[n >> 3];
    const std::uint8_t m = static_cast<std::uint8_t>(1u << (n & 7));
    if ((b & m) != 0) {
        b &= static_cast<std::uint8_t>(~m);
        --count_;
    }
}

void TStBits::ToggleBit(std::int32_t n) {
    if (TestBit(n))
        ClearBit(n);
    else
        SetBit(n);
}

void TStBits::ControlBit(std::int32_t n, bool state) {
    if (state)
        SetBit(n);
    else
        ClearBit(n);
}

bool TStBits::TestBit(std::int32_t n) const {
    CheckIndex(n);
    return (bits_[n >> 3] & (1u << (n & 7))) != 0;
}

// Finds the lowest set index above n, or -1. Starting with -1 and passing each result back in
// visits the set bits in ascending order.
std::int32_t TStBits::NextSet(std::int32_t n) const noexcept {
    if (n < -1) n = -1;
    // Ends the search before n + 1 could index past the storage.
    if (n >= max_) return -1;
    std::int32_t i = n + 1;
    // The rest of the byte holding i.
    std::int32_t byte = i >> 3;
    // The shift drops the indexes below i, so the trailing zeros are the distance from i. With
    // byte 0 = 01010000 and n = 4, i is 5, rest is 2 and the answer is 5 + 1 = 6.
    unsigned rest = bits_[byte] >> (i & 7);
    if (rest != 0) return i + std::countr_zero(rest);
    ++byte;
    // Whole zero words are skipped eight bytes at a time.
    while (byte + 8 <= byteSize_) {
        std::uint64_t w;
        std::memcpy(&w, bits_ + byte, 8);
        if (w != 0) {
            // A word's lowest bit is the lowest index only in little-endian order; otherwise the
            // byte loop below searches this word.
            if constexpr (std::endian::native == std::endian::little)
                return byte * 8 + std::countr_zero(w);
            break;
        }
        byte += 8;
    }
    for (; byte < byteSize_; ++byte)
        if (bits_[byte] != 0) return byte * 8 + std::countr_zero(static_cast<unsigned>(bits_[byte]));
    return -1;
}

// Finds the highest set index below n, or -1; passing max_ + 1 or more starts from the end of the
// set.
std::int32_t TStBits::PrevSet(std::int32_t n) const noexcept {
    if (n > max_ + 1) n = max_ + 1;
    if (n <= 0) return -1;
    std::int32_t i = n - 1;
    std::int32_t byte = i >> 3;
    // Keeps the indexes up to i within its byte. For n = 13, i is 12 and keep is 0x1F, which
    // leaves indexes 8 to 12.
    const unsigned keep = 0xFFu >> (7 - (i & 7));
    unsigned part = bits_[byte] & keep;
    // The part is widened to 32 bits, so 31 minus its leading zeros is its highest bit: 0x12 has
    // 27, giving bit 4.
    if (part != 0) return byte * 8 + 31 - std::countl_zero(part);
    // Each word covers the eight bytes just below byte, which has itself been searched already. A
    // word that is not empty is left to the loop below, which starts with --byte for the same
    // reason.
    while (byte >= 8) {
        std::uint64_t w;
        std::memcpy(&w, bits_ + byte - 8, 8);
        if (w != 0) break;
        byte -= 8;
    }
    for (--byte; byte >= 0; --byte)
        if (bits_[byte] != 0)
            return byte * 8 + 31 - std::countl_zero(static_cast<unsigned>(bits_[byte]));
    return -1;
}

std::int32_t TStBits::NextClear(std::int32_t n) const noexcept {
    if (n < -1) n = -1;
    for (std::int32_t i = n + 1; i <= max_;) {
        const std::uint8_t b = bits_[i >> 3];
        // A full byte may be skipped only from its first bit; from the middle, adding 8 would jump
        // over indexes of the next byte.
        if ((i & 7) == 0 && b == 0xFF) {
            i += 8;
            continue;
        }
        if ((b & (1u << (i & 7))) == 0) return i;
        ++i;
    }
    return -1;
}

void TStBits::CopyBits(const TStBits& other) {
    CheckSameSize(other);
    // The two storages may overlap, which memmove allows.
    if (bits_ != other.bits_) std::memmove(bits_, other.bits_, static_cast<std::size_t>(byteSize_));
    count_ = other.count_;
}

void TStBits::AndBits(const TStBits& other) {
    CheckSameSize(other);
    count_ = CombineAnd(bits_, other.bits_, static_cast<std::size_t>(byteSize_));
}

void TStBits::OrBits(const TStBits& other) {
    CheckSameSize(other);
    // OrIn returns a change, not a total, so the count must be right beforehand; the And and Sub
    // forms replace it.
    count_ += OrIn(bits_, other.bits_, static_cast<std::size_t>(byteSize_));
}

void TStBits::SubBits(const TStBits& other) {
    CheckSameSize(other);
    count_ = CombineSub(bits_, other.bits_, static_cast<std::size_t>(byteSize_));
}

// Unlike CopyBits, this takes over other's size as well, so the two sets may differ in max.
void TStBits::Assign(const TStBits& other) {
    if (this == &other) return;
    // Copy first: other may be a set whose storage this set is about to give up.
    std::vector<std::uint8_t> copy(other.bits_, other.bits_ + other.byteSize_);
    const std::int32_t max = other.max_;
    const std::int32_t count = other.count_;
    ReleaseExternalStorage();
    own_ = std::move(copy);
    bits_ = own_.data();
    max_ = max;
    byteSize_ = static_cast<std::int32_t>(own_.size());
    count_ = count;
}

void TStBits::StoreToBytes(std::vector<std::uint8_t>& out) const {
    // The record goes behind whatever out already holds; its pointers are taken after the resize,
    // which may move the buffer.
    const std::size_t at = out.size();
    out.resize(at + StreamSize());
    engine::WriteI32(out.data() + at, max_);
    engine::WriteI32(out.data() + at + 4, count_);
    engine::WriteI32(out.data() + at + 8, byteSize_);
    std::memcpy(out.data() + at + 12, bits_, static_cast<std::size_t>(byteSize_));
}

void TStBits::LoadFromBytes(const std::uint8_t* data, std::size_t length) {
    if (data == nullptr || length < 12) throw EStContainerError(wiInconsistentBlobSize);
    const std::int32_t max = engine::ReadI32(data);
    const std::int32_t count = engine::ReadI32(data + 4);
    const std::int32_t byteSize = engine::ReadI32(data + 8);
    // A negative max is refused first, so the size and mask arithmetic works on valid values. For
    // max 10 the byte size must be 2 and the length exactly 14.
    if (max < 0 || byteSize != max / 8 + 1 || length != 12 + static_cast<std::size_t>(byteSize))
        throw EStContainerError(wiInconsistentBlobSize);
    const std::uint8_t* stored = data + 12;
    const auto lastMask = static_cast<std::uint8_t>(0xFFu >> (7 - max % 8));
    // A stray bit beyond max or a wrong count would break the searches and the counts derived
    // later. These checks precede every change, so refused data leaves the set as it was.
    if ((stored[byteSize - 1] & ~lastMask) != 0 ||
        CountBits(stored, static_cast<std::size_t>(byteSize)) != count)
        throw EStContainerError(wiInconsistentBlobSize);
    ReleaseExternalStorage();
    own_.assign(stored, stored + byteSize);
    bits_ = own_.data();
    max_ = max;
    byteSize_ = byteSize;
    count_ = count;
}

void TStBits::StoreToStream(platform::TStream& stream) const {
    std::vector<std::uint8_t> bytes;
    StoreToBytes(bytes);
    stream.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
}

void TStBits::LoadFromStream(platform::TStream& stream) {
    const std::int64_t remaining = stream.Size() - stream.Position();
    // This also stops a negative remainder from becoming a huge vector size.
    if (remaining < 12) throw EStContainerError(wiInconsistentBlobSize);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(remaining));
    stream.ReadBuffer(bytes.data(), remaining);
    // Everything up to the stream's end is taken as one record, so trailing bytes make the length
    // check fail.
    LoadFromBytes(bytes.data(), bytes.size());
}

}  // namespace search
