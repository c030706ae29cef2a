#pragma once
// The scrambling of password-protected tables, and the engine's two fixed seed pairs.
//
// Scrambling hides the bytes of a protected table from a casual look; it is not a cipher. Two
// byte counters start at the seeds; each byte is XORed with both counters, then the first counter
// goes up by one and the second down by one (modulo 256). The keystream therefore depends only on
// a byte's position in its run, and scrambling is its own inverse.
//
// The seed values are part of the file format: files written with one pair are read only with
// the same pair. Each pair's seeds differ by an odd number, so the two counters never meet and no
// keystream byte is 0 (no byte is ever left as it was).

#include <cstddef>
#include <cstdint>
#include <string>

namespace engine {

struct TSeedPair {
    std::uint8_t First;
    std::uint8_t Second;
};

// The table password and description in the data file's header.
inline constexpr TSeedPair TextSeedPair{0x5A, 0xC3};
// Field definitions, record images, the index file's header and pages, the blob file's header
// and blocks.
inline constexpr TSeedPair RecordSeedPair{0xB7, 0x4C};

// Scrambles length bytes of buffer as one run; the counters start afresh with every call, so one
// range scrambled in two calls differs from the same range in one call. A run may be of any
// length (the block of field definitions of a wide table exceeds 65,535 bytes) and keeps
// counting throughout. Length 0 changes nothing.
void ScrambleBuffer(void* buffer, std::size_t length, std::uint8_t firstSeed,
                    std::uint8_t secondSeed) noexcept;
// The same computation, named for the side that reads.
void UnscrambleBuffer(void* buffer, std::size_t length, std::uint8_t firstSeed,
                      std::uint8_t secondSeed) noexcept;

inline void ScrambleBuffer(void* buffer, std::size_t length, TSeedPair seeds) noexcept {
    ScrambleBuffer(buffer, length, seeds.First, seeds.Second);
}
inline void UnscrambleBuffer(void* buffer, std::size_t length, TSeedPair seeds) noexcept {
    UnscrambleBuffer(buffer, length, seeds.First, seeds.Second);
}
// text scrambled as one run.
inline std::string Scrambled(std::string text, TSeedPair seeds) {
    ScrambleBuffer(text.data(), text.size(), seeds);
    return text;
}

}  // namespace engine
