/*
 * Walks a list's storage bytes in both directions between their plain run and the zero-counted
 * code: expanding checks every read and every write against its limit, and coding starts the
 * output afresh.
 */
#include "search/words/GrowingForm.h"

namespace search::growingform {

std::int64_t Decode(const std::uint8_t* data, std::size_t used, std::uint8_t* dest, std::size_t capacity) noexcept {
    std::size_t in = 0, out = 0;
    while (in < used) {
        const std::uint8_t b = data[in++];
        if (b != 0) {
            if (out >= capacity) return -1;
            dest[out++] = b;
            continue;
        }
        std::uint64_t k = 0;
        for (int shift = 0;; shift += 7) {
            // Five count bytes are the most accepted (shifts 0 to 28). After a 0 byte, 0x80 0x01
            // gives 0 + (1 << 7) = 128 empty bytes.
            if (in >= used || shift > 28) return -1;
            const std::uint8_t c = data[in++];
            k |= static_cast<std::uint64_t>(c & 0x7F) << shift;
            if (c < 128) break;
        }
        // out never exceeds capacity, so this subtraction cannot wrap.
        if (k > capacity - out) return -1;
        std::memset(dest + out, 0, static_cast<std::size_t>(k));
        out += static_cast<std::size_t>(k);
    }
    return static_cast<std::int64_t>(out);
}

void Encode(const std::uint8_t* span, std::size_t n, std::vector<std::uint8_t>& out) {
    out.clear();
    std::size_t i = 0;
    while (i < n) {
        if (span[i] != 0) {
            out.push_back(span[i++]);
            continue;
        }
        const std::size_t start = i;
        // Skips empty words; the byte loop below then finds the exact end of the run.
        for (std::uint64_t w; i + 8 <= n; i += 8) {
            std::memcpy(&w, span + i, 8);
            if (w != 0) break;
        }
        while (i < n && span[i] == 0) ++i;
        const std::size_t run = i - start;
        out.push_back(0);
        for (std::size_t k = run;; k >>= 7) {
            if (k < 128) {
                out.push_back(static_cast<std::uint8_t>(k));
                break;
            }
            out.push_back(static_cast<std::uint8_t>(0x80 | (k & 0x7F)));
        }
    }
}

}  // namespace search::growingform
