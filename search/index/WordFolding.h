#pragma once
// The folding and spread hashing of words that the index build does under the default folding
// (the fixed upper-case table), with the same results as TAbstractDictionary::Fold and the
// cache's spread hashing (TwiDictionary::SpreadHashOf), but a text or a word at a time in one
// pass instead of a byte at a time in two.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace search::wordfolding {

// Folds size bytes of word through the case table upper into key and returns the spread hash of
// the folded bytes (TwiDictionary::SpreadHashOf), in one pass; nul is set when a byte is 0.
inline std::uint32_t FoldAndHash(const char* word, std::size_t size, const unsigned char* upper, char* key, bool& nul) noexcept {
    unsigned char lowest = 255;
    constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;
    std::uint64_t h = (size + 1) * kMultiplier;
    // Eight bytes at a time (count of them from at); the last chunk may hold fewer.
    const auto chunkAt = [&](std::size_t at, std::size_t count) {
        std::uint64_t chunk = 0;
        for (std::size_t j = 0; j < count; ++j) {
            const auto raw = static_cast<unsigned char>(word[at + j]);
            lowest = std::min(lowest, raw);
            const unsigned char c = upper[raw];
            key[at + j] = static_cast<char>(c);
            chunk |= std::uint64_t(c) << (8 * j);
        }
        h = (h ^ chunk) * kMultiplier;
        h ^= h >> 29;
    };
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) chunkAt(i, 8);
    if (i < size) chunkAt(i, size - i);
    h *= kMultiplier;
    nul = lowest == 0;
    return static_cast<std::uint32_t>(h >> 32);
}

// Whether the case table folds the bytes below 128 as ASCII does ("a" to "z" to "A" to "Z",
// every other byte to itself), and a word's bytes, read eight at a time, are its first byte
// lowest, as the spread hashing takes them: TakeText folds by that arithmetic and hashes so.
inline bool FoldsTextAtOnce(const unsigned char* upper) noexcept {
    if constexpr (std::endian::native != std::endian::little) return false;
    for (int c = 0; c < 128; ++c)
        if (upper[c] != (c >= 'a' && c <= 'z' ? c - 32 : c)) return false;
    return true;
}

// Folds the size bytes of text into out through the case table upper (which folds as
// FoldsTextAtOnce requires), sixteen at a time; false when a byte is 0 (out then holds no use).
inline bool FoldText(const char* text, std::size_t size, const unsigned char* upper, char* out) noexcept {
    std::size_t i = 0;
    bool zero = false;
#if defined(__SSE2__)
    const __m128i a = _mm_set1_epi8('a'), span = _mm_set1_epi8('z' - 'a'), none = _mm_setzero_si128();
    const __m128i caseBit = _mm_set1_epi8(0x20);
    __m128i zeroes = none;
    for (; i + 16 <= size; i += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
        // c from "a" to "z": c - "a" (wrapping) is at most 25, unsigned.
        const __m128i lower = _mm_cmpeq_epi8(_mm_subs_epu8(_mm_sub_epi8(x, a), span), none);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_xor_si128(x, _mm_and_si128(lower, caseBit)));
        zeroes = _mm_or_si128(zeroes, _mm_cmpeq_epi8(x, none));
        // The bytes from 128 on go through the table.
        for (auto high = static_cast<unsigned>(_mm_movemask_epi8(x)); high != 0; high &= high - 1) {
            const std::size_t at = i + static_cast<std::size_t>(std::countr_zero(high));
            out[at] = static_cast<char>(upper[static_cast<unsigned char>(text[at])]);
        }
    }
    zero = _mm_movemask_epi8(zeroes) != 0;
#endif
    for (; i < size; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        zero = zero || c == 0;
        out[i] = static_cast<char>(upper[c]);
    }
    return !zero;
}

// The spread hash (TwiDictionary::SpreadHashOf) of the size bytes at key, which at least 8
// readable bytes follow: each chunk is read whole and the bytes past the key masked off.
inline std::uint32_t HashFolded(const char* key, std::size_t size) noexcept {
    constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;
    std::uint64_t h = (size + 1) * kMultiplier;
    for (std::size_t at = 0; at < size; at += 8) {
        std::uint64_t chunk;
        std::memcpy(&chunk, key + at, 8);
        chunk &= ~std::uint64_t{0} >> (8 * (8 - std::min<std::size_t>(8, size - at)));
        h = (h ^ chunk) * kMultiplier;
        h ^= h >> 29;
    }
    h *= kMultiplier;
    return static_cast<std::uint32_t>(h >> 32);
}

}  // namespace search::wordfolding
