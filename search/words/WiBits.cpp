#include "search/words/WiBits.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "search/words/GrowingForm.h"
#include "search/words/WordIndexErrors.h"

namespace search {

namespace {

// The run-length coding of source bytes i to n - 1 into dest from out on; answers the end of the
// output, or -1 once it reaches n - 1 bytes. The coding is a chain of segments: a run (of at most
// 127 equal bytes) or a stretch of literals up to the next pair of equal bytes (in groups of up
// to 127), each coded from its own first byte on, whatever came before it. Where a segment
// starts, atSegment(i, out) may end the coding there (answering true): out is then answered.
template <class AtSegment>
std::int32_t CodeSegments(const std::uint8_t* source, std::int32_t n, std::int32_t i, std::uint8_t* dest,
                          std::int32_t out, AtSegment atSegment) noexcept {
    std::int32_t literalControl = -1;  // position of the open literal group's control byte
    while (i < n) {
        if (atSegment(i, out)) return out;
        if (i + 1 < n && source[i + 1] == source[i]) {
            // Runs of empty bytes fill most of a sparse list: compare eight bytes at a time.
            const std::int32_t limit = std::min<std::int32_t>(127, n - i);
            const std::uint64_t pattern = 0x0101010101010101ULL * source[i];
            std::int32_t run = 1;
            while (run + 8 <= limit) {
                std::uint64_t w;
                std::memcpy(&w, source + i + run, 8);
                if (w != pattern) break;
                run += 8;
            }
            while (run < limit && source[i + run] == source[i]) ++run;
            dest[out++] = static_cast<std::uint8_t>(128 + run);
            dest[out++] = source[i];
            literalControl = -1;
            i += run;
            // Coding pays only when it saves at least two bytes.
            if (out >= n - 1) return -1;
            continue;
        }
        // Literals up to the next pair of equal bytes (where a run starts), or the end: the
        // bytes of a dense list mostly differ from their neighbours. Eight pairs are compared at
        // a time.
        std::int32_t end = i + 1;
        while (end + 9 <= n) {
            std::uint64_t a, b;
            std::memcpy(&a, source + end, 8);
            std::memcpy(&b, source + end + 1, 8);
            // A byte of a ^ b that is 0 marks a pair: hit has the high bit of exactly those.
            const std::uint64_t x = a ^ b;
            const std::uint64_t t = ((x & 0x7F7F7F7F7F7F7F7FULL) + 0x7F7F7F7F7F7F7F7FULL) | x;
            const std::uint64_t hit = ~t & 0x8080808080808080ULL;
            if (hit != 0) {
                end += static_cast<std::int32_t>(__builtin_ctzll(hit) / 8);
                break;
            }
            end += 8;
        }
        while (end < n && !(end + 1 < n && source[end + 1] == source[end])) ++end;
        // Bytes i to end - 1 are literals (end is a run's first byte, or n). They fill the open
        // group and groups of up to 127 after it, each opened by its control byte; the output
        // only grows, so the coding fails within them exactly when it ends at n - 1 or beyond.
        std::int32_t count = end - i;
        std::int32_t room = literalControl >= 0 ? 127 - dest[literalControl] : 0;
        const std::int32_t opened = count > room ? (count - room + 126) / 127 : 0;
        if (out + opened + count >= n - 1) return -1;
        while (count > 0) {
            if (room == 0) {
                literalControl = out;
                dest[out++] = 0;
                room = 127;
            }
            const std::int32_t take = std::min(count, room);
            std::memcpy(dest + out, source + i, static_cast<std::size_t>(take));
            dest[literalControl] = static_cast<std::uint8_t>(dest[literalControl] + take);
            out += take;
            i += take;
            count -= take;
            room -= take;
        }
    }
    return out;
}

}  // namespace

std::int32_t RunLengthPack(const std::uint8_t* source, std::int32_t n, std::uint8_t* dest) noexcept {
    if (n <= 1) return -1;
    return CodeSegments(source, n, 0, dest, 0, [](std::int32_t, std::int32_t) { return false; });
}

namespace {

// RunLengthUnpack's decoding; with destZeroed the bytes of dest are 0 already and runs of 0 are
// not written (a sparse list is mostly such runs). Groups are mostly a few bytes long: those are
// copied by hand rather than by a library call each.
std::int32_t Decode(const std::uint8_t* source, std::int32_t length, std::uint8_t* dest, std::int32_t capacity,
                    bool destZeroed) noexcept {
    if (length <= 0) return -1;
    std::int32_t in = 0;
    std::int32_t written = 0;
    while (in < length) {
        const std::uint8_t c = source[in++];
        const std::int32_t k = c & 127;
        if (k > capacity) return -1;
        std::uint8_t* out = dest + written;
        if (c >= 128) {
            if (in >= length) return -1;
            const std::uint8_t value = source[in++];
            if (value != 0 || !destZeroed) {
                if (k <= 16)
                    for (std::int32_t j = 0; j < k; ++j) out[j] = value;
                else
                    std::memset(out, value, static_cast<std::size_t>(k));
            }
        } else {
            if (k > length - in) return -1;
            if (k <= 16)
                for (std::int32_t j = 0; j < k; ++j) out[j] = source[in + j];
            else
                std::memcpy(out, source + in, static_cast<std::size_t>(k));
            in += k;
        }
        capacity -= k;
        written += k;
    }
    return written;
}

}  // namespace

std::int32_t RunLengthUnpack(const std::uint8_t* source, std::int32_t length, std::uint8_t* dest,
                             std::int32_t capacity) noexcept {
    return Decode(source, length, dest, capacity, false);
}

TwiBits::~TwiBits() { Detach(); }

namespace {

std::int32_t PackedHeader(std::uint8_t* buffer, std::int32_t count, std::int32_t first, std::int32_t last,
                          std::int32_t byteSize, std::int32_t value, std::int32_t packedLength) noexcept {
    using namespace packedform;
    engine::WriteI32(buffer + kMinusCount, -count);
    engine::WriteI32(buffer + kValue, value);
    engine::WriteI32(buffer + kPackedLength, packedLength);
    engine::WriteI32(buffer + kByteSize, byteSize);
    engine::WriteI32(buffer + kFirst, first);
    engine::WriteI32(buffer + kLast, last);
    return static_cast<std::int32_t>(kHeaderSize) + std::abs(packedLength);
}

// The storage bytes a growing form's coded data stands for, as runs of equal bytes, each as
// long as it goes: a coded byte that is not 0 is a run of one, joined to its equal neighbours.
class TGrowingRuns {
public:
    struct TRun {
        std::uint8_t Value = 0;
        std::uint64_t Length = 0;
    };
    TGrowingRuns(const std::uint8_t* data, std::size_t used) noexcept : data_(data), used_(used) {}

    // The next run; false at the end or at broken data (Broken).
    bool Next(TRun& run) noexcept {
        if (!pending_ && !Token(ahead_)) return false;
        pending_ = false;
        run = ahead_;
        while (Token(ahead_)) {
            if (ahead_.Value != run.Value) {
                pending_ = true;
                break;
            }
            run.Length += ahead_.Length;
        }
        return !broken_;
    }
    bool Broken() const noexcept { return broken_; }
    // The bytes of the runs read so far.
    std::uint64_t Total() const noexcept { return total_; }

private:
    bool Token(TRun& token) noexcept {
        for (;;) {
            if (in_ >= used_) return false;
            const std::uint8_t b = data_[in_++];
            if (b != 0) {
                token = {b, 1};
                ++total_;
                return true;
            }
            std::uint64_t k = 0;
            for (int shift = 0;; shift += 7) {
                if (in_ >= used_ || shift > 28) {
                    broken_ = true;
                    return false;
                }
                const std::uint8_t c = data_[in_++];
                k |= static_cast<std::uint64_t>(c & 0x7F) << shift;
                if (c < 128) break;
            }
            if (k == 0) continue;  // stands for nothing
            token = {0, k};
            total_ += k;
            return true;
        }
    }

    const std::uint8_t* data_;
    std::size_t used_;
    std::size_t in_ = 0;
    TRun ahead_;
    std::uint64_t total_ = 0;
    bool pending_ = false;
    bool broken_ = false;
};

// RunLengthPack of the n storage bytes the growing form's coded data stands for, read from the
// runs (of a TGrowingRuns at its start) instead of the bytes: a long run of empty bytes costs a
// step per 127 of them, not a look at each. The same output, byte for byte, and the same -1; the
// output never reaches n bytes, whatever the runs hold. Where the coding ends, the runs have all
// been read (and may be checked). literals holds the bytes of a literal group while it is measured.
std::int32_t RunLengthPackRuns(TGrowingRuns& runs, std::int32_t n, std::uint8_t* dest, std::vector<std::uint8_t>& literals) {
    if (n <= 1) return -1;
    TGrowingRuns::TRun run;
    bool have = runs.Next(run);
    std::int32_t out = 0;
    while (have) {
        if (run.Length >= 2) {
            // A byte equal to the one after it starts a run, of at most 127 bytes.
            const auto take = static_cast<std::int32_t>(std::min<std::uint64_t>(127, run.Length));
            dest[out++] = static_cast<std::uint8_t>(128 + take);
            dest[out++] = run.Value;
            if (out >= n - 1) return -1;
            run.Length -= static_cast<std::uint64_t>(take);
            if (run.Length == 0) have = runs.Next(run);
            continue;
        }
        // A last byte of its run starts literals, up to the next run of two or more (or the
        // end): every run between is a single byte.
        literals.clear();
        literals.push_back(run.Value);
        while ((have = runs.Next(run)) && run.Length == 1) literals.push_back(run.Value);
        std::int32_t count = static_cast<std::int32_t>(literals.size());
        const std::int32_t opened = (count + 126) / 127;
        if (out + opened + count >= n - 1) return -1;
        const std::uint8_t* from = literals.data();
        while (count > 0) {
            const std::int32_t take = std::min(count, 127);
            dest[out++] = static_cast<std::uint8_t>(take);
            std::memcpy(dest + out, from, static_cast<std::size_t>(take));
            out += take;
            from += take;
            count -= take;
        }
    }
    return out;
}

}  // namespace

std::size_t PackedSize(std::int32_t count, std::int32_t first, std::int32_t last) noexcept {
    std::size_t need = packedform::kHeaderSize;
    if (count == 3) need += 4;
    if (count >= 4) need += static_cast<std::size_t>(last / 8 - first / 8 + 1);
    return need;
}

std::int32_t PackSpan(const std::uint8_t* span, std::int32_t count, std::int32_t first, std::int32_t last,
                      std::int32_t byteSize, std::int32_t value, std::uint8_t* buffer, std::size_t bufferSize) {
    using namespace packedform;
    if (count <= 0) first = last = 0;
    if (count == 1) last = first;
    if (buffer == nullptr || bufferSize < PackedSize(count, first, last)) throw EStContainerError(wiInvalidParameter);
    std::int32_t packedLength = 0;
    if (count == 3) {
        // The middle bit: the first set bit after the first (there is one: the last is after
        // it). Found byte by byte, and eight empty bytes at a time, not bit by bit: the three
        // bits of a rare word may lie thousands apart.
        const std::int32_t n = last / 8 - first / 8 + 1;
        std::int32_t k = 0;
        unsigned rest = span[0] & (0xFFu << (first % 8 + 1)) & 0xFFu;
        if (rest == 0) {
            k = 1;
            for (std::uint64_t w; k + 8 <= n; k += 8) {
                std::memcpy(&w, span + k, 8);
                if (w != 0) break;
            }
            while (span[k] == 0) ++k;
            rest = span[k];
        }
        const std::int32_t middle = (first / 8 + k) * 8 + __builtin_ctz(rest);
        engine::WriteI32(buffer + kData, middle);
        packedLength = 4;
    } else if (count >= 4) {
        const std::int32_t n = last / 8 - first / 8 + 1;
        packedLength = RunLengthPack(span, n, buffer + kData);
        if (packedLength < 0) {
            std::memcpy(buffer + kData, span, static_cast<std::size_t>(n));
            packedLength = -n;
        }
    }
    return PackedHeader(buffer, count, first, last, byteSize, value, packedLength);
}

std::int32_t PackGrowing(const std::uint8_t* data, std::size_t used, std::int32_t count, std::int32_t first,
                         std::int32_t last, std::int32_t byteSize, std::int32_t value, std::uint8_t* buffer,
                         std::size_t bufferSize, std::vector<std::uint8_t>& scratch) {
    using namespace packedform;
    const std::int32_t n = count > 0 ? last / 8 - first / 8 + 1 : 0;
    if (count < 4) {
        // No coded bytes, or the middle bit found in the storage bytes.
        scratch.resize(static_cast<std::size_t>(n));
        if (count > 0 && growingform::Decode(data, used, scratch.data(), scratch.size()) != n)
            throw EStContainerError(wiInvalidCacheAddress);
        return PackSpan(scratch.data(), count, first, last, byteSize, value, buffer, bufferSize);
    }
    // Runs past n bytes, or short of them, are a broken entry: checked while they are coded, and
    // where the coding stops early (it does not pay), by decoding them. Without room in the buffer
    // they are checked first, so that a broken entry is reported as such.
    if (buffer == nullptr || bufferSize < PackedSize(count, first, last)) {
        TGrowingRuns check(data, used);
        for (TGrowingRuns::TRun run; check.Next(run);) {
        }
        if (check.Broken() || check.Total() != static_cast<std::uint64_t>(n)) throw EStContainerError(wiInvalidCacheAddress);
        throw EStContainerError(wiInvalidParameter);
    }
    std::uint8_t* dest = buffer + kData;
    TGrowingRuns runs(data, used);
    std::int32_t packedLength = RunLengthPackRuns(runs, n, dest, scratch);
    if (packedLength < 0) {
        if (growingform::Decode(data, used, dest, static_cast<std::size_t>(n)) != n)
            throw EStContainerError(wiInvalidCacheAddress);
        packedLength = -n;
    } else if (runs.Broken() || runs.Total() != static_cast<std::uint64_t>(n)) {
        throw EStContainerError(wiInvalidCacheAddress);
    }
    return PackedHeader(buffer, count, first, last, byteSize, value, packedLength);
}

std::int32_t TwiBits::Pack(std::uint8_t* buffer, std::size_t bufferSize, std::int32_t value) const {
    const std::int32_t count = Count();
    const std::int32_t first = count > 0 ? FirstSet() : 0;
    const std::int32_t last = count >= 2 ? LastSet() : first;
    return PackSpan(bits_ + first / 8, count, first, last, ByteSize(), value, buffer, bufferSize);
}

std::int32_t TwiBits::RepackChanged(const std::uint8_t* old, std::size_t oldLength, std::int32_t bit,
                                    std::uint8_t* buffer, std::size_t bufferSize, std::int32_t value) const noexcept {
    using namespace packedform;
    if (old == nullptr || buffer == nullptr || oldLength < kHeaderSize || bufferSize < PackBufferSize()) return -1;
    const std::int32_t oldCount = -engine::ReadI32(old + kMinusCount);
    const std::int32_t packedLength = engine::ReadI32(old + kPackedLength);
    const std::int32_t oldFirst = engine::ReadI32(old + kFirst);
    const std::int32_t oldLast = engine::ReadI32(old + kLast);
    const std::int32_t count = Count();
    if (oldCount < 4 || count < 4 || (count != oldCount + 1 && count != oldCount - 1)) return -1;
    if (packedLength <= 0 || static_cast<std::size_t>(packedLength) != oldLength - kHeaderSize) return -1;
    if (oldFirst < 0 || oldFirst >= oldLast || bit < 0 || bit > Max() || oldLast / 8 >= ByteSize()) return -1;
    // The list as it is now: the first or last bit moves where the change is one of them.
    const bool added = count == oldCount + 1;
    if (TestBit(bit) != added) return -1;
    std::int32_t first = oldFirst, last = oldLast;
    if (added) {
        first = std::min(first, bit);
        last = std::max(last, bit);
    } else {
        if (bit == oldFirst) first = NextSet(bit);
        if (bit == oldLast) last = PrevSet(bit);
    }
    if (first < 0 || last < first || last / 8 >= ByteSize()) return -1;
    const std::int32_t n = last / 8 - first / 8 + 1;
    // The old span's byte x stands at x - shift in the new one.
    const std::int32_t shift = first / 8 - oldFirst / 8;
    const std::int32_t oldEnd = oldLast / 8 - oldFirst / 8 + 1 - shift;  // where the old span ends, in the new one
    // The new span's bytes that differ from the old span's, lo to hi: the changed byte, the bytes
    // a span grown at the front gained; an end moved changes the coding from there to the end.
    std::int32_t lo = bit / 8 - first / 8, hi = lo;
    if (shift < 0) {
        lo = 0;
        hi = std::max(hi, -shift - 1);
    } else if (shift > 0) {
        lo = 0;  // the old coding of the bytes before the new start is not the new one's
        if (bit / 8 < first / 8) hi = -1;
    }
    if (oldEnd != n) {
        lo = std::min(lo, std::min(oldEnd, n));
        hi = n - 1;
    }
    const std::uint8_t* span = bits_ + first / 8;
    const std::uint8_t* coded = old + kHeaderSize;
    std::uint8_t* dest = buffer + kData;

    // The old coding's tokens, walked in order: a run token always starts a segment, a literal
    // group only after a run (the literals up to the next pair come as consecutive groups).
    struct TCursor {
        std::int32_t Pos = 0;  // the source byte where the token starts, in the old span
        std::int32_t At = 0;   // where the token starts in the coded bytes
        bool AfterLiteral = false;
    };
    auto startsSegment = [&](const TCursor& c) { return coded[c.At] >= 128 || !c.AfterLiteral; };
    auto step = [&](TCursor& c) {
        const std::uint8_t control = coded[c.At];
        const std::int32_t k = control & 127;
        c.Pos += k;
        c.At += control >= 128 ? 2 : 1 + k;
        c.AfterLiteral = control < 128;
        return k != 0 && c.At <= packedLength;
    };
    // Coding again starts at the last segment that starts two bytes or more before the change:
    // how the segment before it ended depended on its own bytes and the one after them only. A
    // span whose start moved is coded again from its start.
    TCursor restart, walk;
    if (shift == 0) {
        while (walk.At < packedLength) {
            if (startsSegment(walk)) {
                if (walk.Pos != 0 && walk.Pos > lo - 2) break;
                restart = walk;
            }
            if (!step(walk)) return -1;
        }
    }
    std::memcpy(dest, coded, static_cast<std::size_t>(restart.At));
    // Coding stops at the first segment past the change that the old coding also started there:
    // from there on the bytes, and so their coding, are the old ones.
    TCursor old2 = restart;
    bool broken = false;
    std::int32_t resume = -1;  // where the old coding is taken up again
    std::int32_t out = CodeSegments(span, n, restart.Pos, dest, restart.At, [&](std::int32_t i, std::int32_t) {
        if (i <= hi || broken) return false;
        while (old2.At < packedLength && old2.Pos < i + shift)
            if (!step(old2)) {
                broken = true;
                return false;
            }
        if (old2.At >= packedLength || old2.Pos != i + shift || !startsSegment(old2)) return false;
        resume = old2.At;
        return true;
    });
    if (out < 0 || broken) return -1;
    if (resume >= 0) {
        const std::int32_t rest = packedLength - resume;
        if (out + rest >= n - 1) return -1;
        std::memcpy(dest + out, coded + resume, static_cast<std::size_t>(rest));
        out += rest;
    }
    return PackedHeader(buffer, count, first, last, ByteSize(), value, out);
}

std::int32_t TwiBits::Unpack(const std::uint8_t* buffer, std::size_t length) {
    using namespace packedform;
    auto damaged = [] { throw EStContainerError(wiInconsistentBlobSize); };
    if (buffer == nullptr || length < kHeaderSize) damaged();
    const std::int32_t minusCount = engine::ReadI32(buffer + kMinusCount);
    const std::int32_t packedLength = engine::ReadI32(buffer + kPackedLength);
    const std::int32_t storedByteSize = engine::ReadI32(buffer + kByteSize);
    const std::int32_t first = engine::ReadI32(buffer + kFirst);
    const std::int32_t last = engine::ReadI32(buffer + kLast);

    // The header must describe a packed list, before anything is changed.
    if (packedLength == INT32_MIN || minusCount > 0 || minusCount == INT32_MIN) damaged();
    const std::int64_t dataLength = packedLength < 0 ? -std::int64_t(packedLength) : packedLength;
    if (std::int64_t(length) != std::int64_t(kHeaderSize) + dataLength) damaged();
    const std::int32_t count = -minusCount;
    if (first < 0 || first > last) damaged();
    if (std::int64_t(storedByteSize) * 8 <= last) damaged();
    if (std::int64_t(count) > std::int64_t(last) - first + 1) damaged();
    std::int32_t middle = 0;
    const std::int32_t fb = first / 8;
    const std::int32_t lb = last / 8;
    const std::int32_t span = lb - fb + 1;
    switch (count) {
        case 0:
        case 1:
            if (packedLength != 0 || first != last) damaged();
            break;
        case 2:
            if (packedLength != 0 || first == last) damaged();
            break;
        case 3:
            if (packedLength != 4) damaged();
            middle = engine::ReadI32(buffer + kData);
            if (!(first < middle && middle < last)) damaged();
            break;
        default:
            if (packedLength == 0) damaged();
            if (packedLength < 0 && -packedLength != span) damaged();
            break;
    }
    if (last > Max()) throw EStContainerError(wiDecompressBufferTooSmall);

    if (count <= 3) {
        Clear();
        if (count >= 1) SetBit(first);
        if (count >= 2) SetBit(last);
        if (count == 3) SetBit(middle);
        return storedByteSize;
    }

    bool ok = true;
    if (packedLength > 0) {
        std::memset(bits_, 0, static_cast<std::size_t>(ByteSize()));
        ok = Decode(buffer + kData, packedLength, bits_ + fb, span, true) == span;
    } else {
        std::memset(bits_, 0, static_cast<std::size_t>(fb));
        std::memset(bits_ + lb + 1, 0, static_cast<std::size_t>(ByteSize() - lb - 1));
        std::memcpy(bits_ + fb, buffer + kData, static_cast<std::size_t>(span));
    }
    if (ok) {
        // Only the span's bytes can hold set bits: the rest was cleared above.
        count_ = CountBits(bits_ + fb, static_cast<std::size_t>(span));
        ok = count_ == count && NextSet(fb * 8 - 1) == first && PrevSet((lb + 1) * 8) == last;
    }
    if (!ok) {
        Clear();
        damaged();
    }
    return storedByteSize;
}

void TwiBits::LoadSpan(const std::uint8_t* span, std::int32_t firstByte, std::int32_t n, std::int32_t count) {
    Detach();
    if (firstByte < 0 || n < 0 || std::int64_t(firstByte) + n > ByteSize()) throw EStContainerError(wiDecompressBufferTooSmall);
    std::memset(bits_, 0, static_cast<std::size_t>(ByteSize()));
    if (n > 0) std::memcpy(bits_ + firstByte, span, static_cast<std::size_t>(n));
    count_ = count;
}

void TwiBits::StorePlain(std::uint8_t* buffer, std::size_t bufferSize, std::int32_t value) const {
    using namespace plainform;
    if (buffer == nullptr || bufferSize < static_cast<std::size_t>(PlainSize()))
        throw EStContainerError(wiInvalidParameter);
    engine::WriteI32(buffer + kCount, Count());
    engine::WriteI32(buffer + kValue, value);
    engine::WriteI32(buffer + kByteSize, ByteSize());
    std::memmove(buffer + kStorage, bits_, static_cast<std::size_t>(ByteSize()));
}

void TwiBits::Attach(std::uint8_t* buffer) {
    using namespace plainform;
    if (buffer == nullptr) throw EStContainerError(wiInvalidParameter);
    if (engine::ReadI32(buffer + kByteSize) != ByteSize()) throw EStContainerError(wiInvalidBlockSize);
    if (savedStorage_ == nullptr) {
        savedStorage_ = bits_;
        savedCount_ = count_;
    }
    count_ = engine::ReadI32(buffer + kCount);
    bits_ = buffer + kStorage;
}

void TwiBits::Detach() noexcept {
    if (savedStorage_ == nullptr) return;
    bits_ = savedStorage_;
    count_ = savedCount_;
    savedStorage_ = nullptr;
}

}  // namespace search
