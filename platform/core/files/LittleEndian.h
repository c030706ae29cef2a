#pragma once
// Little-endian integers and floats at any byte position of a stored image.
//
// Every stored format of the suite is little-endian (the table files, the word index's settings
// stream, the archives' records), and many of their fields are unaligned (the table header's next
// record number sits at offset 13), so every access goes through these helpers, never through a
// cast or a packed struct: on a little-endian processor a value is copied whole (memcpy, one
// unaligned load or store), elsewhere byte by byte. The engine sees them as
// engine/base/LittleEndian.h.

#include <bit>
#include <cstdint>
#include <cstring>

namespace platform {

namespace littleendian {
// Whether the processor's own order is the stored one: a value then moves as it stands.
inline constexpr bool kNative = std::endian::native == std::endian::little;
}  // namespace littleendian

inline std::uint16_t ReadU16(const std::uint8_t* p) noexcept {
    if constexpr (littleendian::kNative) {
        std::uint16_t v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t ReadU32(const std::uint8_t* p) noexcept {
    if constexpr (littleendian::kNative) {
        std::uint32_t v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline std::uint64_t ReadU64(const std::uint8_t* p) noexcept {
    if constexpr (littleendian::kNative) {
        std::uint64_t v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    return static_cast<std::uint64_t>(ReadU32(p)) |
           (static_cast<std::uint64_t>(ReadU32(p + 4)) << 32);
}
inline std::int16_t ReadI16(const std::uint8_t* p) noexcept {
    return static_cast<std::int16_t>(ReadU16(p));
}
inline std::int32_t ReadI32(const std::uint8_t* p) noexcept {
    return static_cast<std::int32_t>(ReadU32(p));
}
inline std::int64_t ReadI64(const std::uint8_t* p) noexcept {
    return static_cast<std::int64_t>(ReadU64(p));
}
inline double ReadF64(const std::uint8_t* p) noexcept {
    const std::uint64_t bits = ReadU64(p);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

inline void WriteU16(std::uint8_t* p, std::uint16_t v) noexcept {
    if constexpr (littleendian::kNative) {
        std::memcpy(p, &v, sizeof v);
        return;
    }
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void WriteU32(std::uint8_t* p, std::uint32_t v) noexcept {
    if constexpr (littleendian::kNative) {
        std::memcpy(p, &v, sizeof v);
        return;
    }
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
inline void WriteU64(std::uint8_t* p, std::uint64_t v) noexcept {
    if constexpr (littleendian::kNative) {
        std::memcpy(p, &v, sizeof v);
        return;
    }
    for (int i = 0; i < 8; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
inline void WriteI16(std::uint8_t* p, std::int16_t v) noexcept {
    WriteU16(p, static_cast<std::uint16_t>(v));
}
inline void WriteI32(std::uint8_t* p, std::int32_t v) noexcept {
    WriteU32(p, static_cast<std::uint32_t>(v));
}
inline void WriteI64(std::uint8_t* p, std::int64_t v) noexcept {
    WriteU64(p, static_cast<std::uint64_t>(v));
}
inline void WriteF64(std::uint8_t* p, double v) noexcept {
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    WriteU64(p, bits);
}

}  // namespace platform
