#pragma once
// Helpers shared by the bit-list tests: building sets from bit numbers, reading them back, and
// running a call that must raise a container error with a given code.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <vector>

#include "search/words/StBits.h"
#include "search/words/WordIndexErrors.h"

namespace search::testing {

inline std::vector<std::int32_t> BitsOf(const TStBits& bits) {
    std::vector<std::int32_t> out;
    for (std::int32_t n = bits.FirstSet(); n >= 0; n = bits.NextSet(n)) out.push_back(n);
    return out;
}

template <class Bits = TStBits>
void SetAll(Bits& bits, const std::vector<std::int32_t>& numbers) {
    for (std::int32_t n : numbers) bits.SetBit(n);
}

// The error code a call raises as EStContainerError; 0 when it raises nothing.
inline int ContainerCode(const std::function<void()>& call) {
    try {
        call();
    } catch (const EStContainerError& e) {
        return e.ErrorCode();
    }
    return 0;
}

// Bytes as hex "8A 00 01 01".
inline std::string Hex(const std::uint8_t* p, std::size_t n) {
    static const char* digits = "0123456789ABCDEF";
    std::string s;
    for (std::size_t i = 0; i < n; ++i) {
        if (i) s += ' ';
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}
inline std::string Hex(const std::vector<std::uint8_t>& v) { return Hex(v.data(), v.size()); }

}  // namespace search::testing
