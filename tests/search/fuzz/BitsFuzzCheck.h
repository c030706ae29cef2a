#pragma once
// The check that the bit-list fuzz target and its replay test run over one input: whatever the
// bytes, reading them as a stored word record, as run-length data or as a stored bit set gives a
// valid set or one of the listed errors, never a crash or a read or write out of bounds.
// Returns an empty text when all held, else what went wrong.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "search/words/StBits.h"
#include "search/words/WiBits.h"
#include "search/words/WordIndexErrors.h"

namespace search::fuzz {

inline std::string CheckInvariants(const TStBits& bits) {
    if (bits.Count() != CountBits(bits.Storage(), static_cast<std::size_t>(bits.ByteSize())))
        return "count differs from the set bits";
    const unsigned valid = 0xFFu >> (7 - bits.Max() % 8);
    if ((bits.Storage()[bits.ByteSize() - 1] & ~valid) != 0) return "padding bit set";
    return {};
}

inline std::string CheckUnpack(const std::uint8_t* data, std::size_t size, std::int32_t max) {
    // An exact-size copy, so that the address sanitizer sees any read past the record.
    const std::vector<std::uint8_t> record(data, data + size);
    TwiBits bits(max);
    bits.SetBit(0);
    bits.SetBit(max);
    const TStBits before = bits;
    try {
        bits.Unpack(record.data(), record.size());
    } catch (const EStContainerError& e) {
        if (e.ErrorCode() == wiDecompressBufferTooSmall) {
            if (bits.Count() != before.Count() || std::memcmp(bits.Storage(), before.Storage(), static_cast<std::size_t>(bits.ByteSize())) != 0)
                return "30492 changed the set";
            return {};
        }
        if (e.ErrorCode() != wiInconsistentBlobSize) return "unexpected code " + std::to_string(e.ErrorCode());
        const bool unchanged = bits.Count() == before.Count() &&
                               std::memcmp(bits.Storage(), before.Storage(), static_cast<std::size_t>(bits.ByteSize())) == 0;
        if (!unchanged && bits.Count() != 0) return "30466 left a half-filled set";
        return CheckInvariants(bits);
    } catch (const std::exception& e) {
        return std::string("unexpected exception: ") + e.what();
    }
    if (std::string problem = CheckInvariants(bits); !problem.empty()) return problem;
    // A record that was accepted says exactly what the set now holds.
    if (bits.Count() != -engine::ReadI32(record.data())) return "count differs from the header";
    if (bits.Count() > 0 && (bits.FirstSet() != engine::ReadI32(record.data() + 16) || bits.LastSet() != engine::ReadI32(record.data() + 20)))
        return "first or last differs from the header";
    std::vector<std::uint8_t> again(bits.PackBufferSize());
    const std::int32_t n = bits.Pack(again.data(), again.size(), 0);
    TwiBits back(max);
    back.Unpack(again.data(), static_cast<std::size_t>(n));
    if (back.Count() != bits.Count() || std::memcmp(back.Storage(), bits.Storage(), static_cast<std::size_t>(bits.ByteSize())) != 0)
        return "repacked set differs";
    return {};
}

inline std::string CheckRunLength(const std::uint8_t* data, std::size_t size, std::int32_t capacity) {
    const std::vector<std::uint8_t> coded(data, data + size);
    std::vector<std::uint8_t> dest(static_cast<std::size_t>(capacity));
    const std::int32_t n = RunLengthUnpack(coded.data(), static_cast<std::int32_t>(coded.size()), dest.data(), capacity);
    if (n < -1 || n > capacity) return "decoded length out of range";

    // Coding arbitrary bytes either fails or decodes back to them, two bytes shorter at least.
    std::vector<std::uint8_t> packed(size);
    const std::int32_t m = RunLengthPack(coded.data(), static_cast<std::int32_t>(size), packed.data());
    if (m >= 0) {
        if (m > static_cast<std::int32_t>(size) - 2) return "coding saved less than two bytes";
        std::vector<std::uint8_t> back(size);
        if (RunLengthUnpack(packed.data(), m, back.data(), static_cast<std::int32_t>(size)) != static_cast<std::int32_t>(size) ||
            back != coded)
            return "coded bytes do not decode back";
    }
    return {};
}

inline std::string CheckStream(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> stream(data, data + size);
    TStBits bits(5);
    try {
        bits.LoadFromBytes(stream.data(), stream.size());
    } catch (const EStContainerError& e) {
        if (e.ErrorCode() != wiInconsistentBlobSize) return "unexpected stream code";
        if (bits.Max() != 5 || bits.Count() != 0) return "damaged stream changed the set";
        return {};
    }
    return CheckInvariants(bits);
}

// The whole check: the first two bytes choose Max and the capacity, the rest is the input.
inline std::string CheckBitsInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return {};
    const std::int32_t max = (data[0] | (data[1] << 8)) % 4096;
    const std::uint8_t* rest = data + 2;
    const std::size_t restSize = size - 2;
    if (std::string p = CheckUnpack(rest, restSize, max); !p.empty()) return "Unpack: " + p;
    if (std::string p = CheckRunLength(rest, restSize, max); !p.empty()) return "RunLength: " + p;
    if (std::string p = CheckStream(rest, restSize); !p.empty()) return "Stream: " + p;
    return {};
}

}  // namespace search::fuzz
