/*
 * XORs a buffer in place with two running byte counters; reading and writing share one loop, since
 * a second pass with equal seeds cancels the first.
 */
#include "engine/base/Scrambler.h"

namespace engine {

void ScrambleBuffer(void* buffer, std::size_t length, std::uint8_t firstSeed,
                    std::uint8_t secondSeed) noexcept {
    auto* bytes = static_cast<std::uint8_t*>(buffer);
    std::uint8_t first = firstSeed;
    std::uint8_t second = secondSeed;
    for (std::size_t i = 0; i < length; ++i) {
        // With seeds 0x5A and 0xC3 the third byte meets 0x5C ^ 0xC1 = 0x9D.
        bytes[i] = static_cast<std::uint8_t>(bytes[i] ^ first ^ second);
        ++first;
        --second;
    }
}

void UnscrambleBuffer(void* buffer, std::size_t length, std::uint8_t firstSeed,
                      std::uint8_t secondSeed) noexcept {
    ScrambleBuffer(buffer, length, firstSeed, secondSeed);
}

}  // namespace engine
