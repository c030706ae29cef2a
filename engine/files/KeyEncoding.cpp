/*
 * Turns numbers and strings into fixed-length keys that order correctly under an unsigned byte
 * compare, and adjusts such keys in place. The numeric encoders first rearrange the value's bits
 * so that their unsigned order matches the order of the values, then BigEndian lays the bytes out.
 * The buffer helpers work on the caller's memory, and MapStringKey uses one of them, FillLow, for
 * its padding.
 */
#include "engine/files/KeyEncoding.h"

#include "platform/core/CodePage.h"
#include "platform/core/text/Locale.h"

#include <bit>
#include <cstring>

namespace engine {
namespace {

template <std::size_t N, typename U>
std::array<std::uint8_t, N> BigEndian(U bits) noexcept {
    std::array<std::uint8_t, N> out{};
    for (std::size_t i = 0; i < N; ++i)
        out[N - 1 - i] = static_cast<std::uint8_t>(bits >> (8 * i));
    return out;
}

}  // namespace

std::array<std::uint8_t, 4> EncodeIntegerKey(std::int32_t value) noexcept {
    // Inverting the sign bit moves negatives below positives: -1 gives 7F FF FF FF, 0 gives 80 00
    // 00 00.
    return BigEndian<4>(static_cast<std::uint32_t>(value) ^ 0x80000000u);
}

std::int32_t DecodeIntegerKey(const std::uint8_t* key) noexcept {
    return static_cast<std::int32_t>(BigEndianNumber(key) ^ 0x80000000u);
}

std::array<std::uint8_t, 2> EncodeSmallIntKey(std::int16_t value) noexcept {
    return BigEndian<2>(static_cast<std::uint16_t>(static_cast<std::uint16_t>(value) ^ 0x8000u));
}

std::array<std::uint8_t, 2> EncodeWordKey(std::uint16_t value) noexcept {
    return BigEndian<2>(value);
}

std::array<std::uint8_t, 8> EncodeInt64Key(std::int64_t value) noexcept {
    return BigEndian<8>(static_cast<std::uint64_t>(value) ^ 0x8000000000000000ull);
}

std::array<std::uint8_t, 8> EncodeDoubleKey(double value) noexcept {
    auto bits = std::bit_cast<std::uint64_t>(value);
    // Larger magnitudes have larger bits, so negatives need all bits inverted to reverse their
    // order: -2.0 (C0 00 ...) becomes 3F FF ..., below -1.0 (BF F0 ...), which becomes 40 0F ....
    if (value < 0.0)
        bits = ~bits;
    else
        bits |= 0x8000000000000000ull;  // -0.0 already has it: one key with +0.0
    return BigEndian<8>(bits);
}

void InvertBytes(std::uint8_t* buffer, std::size_t count) noexcept {
    for (std::size_t i = 0; i < count; ++i) buffer[i] = static_cast<std::uint8_t>(255 - buffer[i]);
}

void FillLow(std::uint8_t* buffer, std::size_t start, std::size_t size) noexcept {
    // The test also keeps the unsigned size - start from wrapping to a huge count.
    if (start < size) std::memset(buffer + start, 0x00, size - start);
}

void FillHigh(std::uint8_t* buffer, std::size_t start, std::size_t size) noexcept {
    if (start < size) std::memset(buffer + start, 0xFF, size - start);
}

void IncrementKey(std::uint8_t* buffer, std::size_t size) noexcept {
    // Trailing FF bytes carry: 01 FF FF stops at i = 1, the 01 becomes 02 and the rest 00, giving
    // 02 00 00.
    std::size_t i = size;
    while (i > 0 && buffer[i - 1] == 0xFF) --i;
    if (i == 0) return;  // the highest key has no successor: it stays
    ++buffer[i - 1];
    std::memset(buffer + i, 0x00, size - i);
}

void DecrementKey(std::uint8_t* buffer, std::size_t size) noexcept {
    // The borrow mirrors IncrementKey: 02 00 00 becomes 01 FF FF.
    std::size_t i = size;
    while (i > 0 && buffer[i - 1] == 0x00) --i;
    if (i == 0) return;  // the lowest key has no predecessor: it stays
    --buffer[i - 1];
    std::memset(buffer + i, 0xFF, size - i);
}

int CompareLongBytes(const void* p1, const void* p2, std::size_t length, bool descending) noexcept {
    if (length == 0) return 0;
    const int r = std::memcmp(p1, p2, length);
    if (r == 0) return 0;
    // memcmp promises only a sign, so the result is reduced to 1 or -1.
    const int result = r > 0 ? 1 : -1;
    return descending ? -result : result;
}

std::int32_t Negate(std::int32_t value) noexcept {
    // Subtracting as unsigned avoids signed overflow for the most negative value.
    return static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(value));
}

void MapStringKey(std::string_view text, std::uint8_t* dest, std::size_t size,
                  std::uint16_t language, std::uint16_t sort, bool caseInsensitive) {
    const auto zero = text.find('\0');
    std::size_t length = zero == std::string_view::npos ? text.size() : zero;
    if (length > size) length = size;
    char* out = reinterpret_cast<char*>(dest);
    if (language != 0) {
        platform::MapLocaleKeyText(platform::MakeLocaleId(language, sort), text.data(), length,
                                   out, caseInsensitive);
    } else if (!caseInsensitive) {
        std::memmove(out, text.data(), length);  // every key of a words table comes this way
    } else {
        for (std::size_t i = 0; i < length; ++i) out[i] = static_cast<char>(platform::AsciiUpperChar(static_cast<unsigned char>(text[i])));
    }
    // Zero padding sorts a prefix first: with size 4, "AB" gives 41 42 00 00, below "ABC". Text
    // that fills size gets no terminator.
    FillLow(dest, length, size);
}

}  // namespace engine
