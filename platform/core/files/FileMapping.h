#pragma once
// TFileMapping: a shared, read-only mapping of an open file: the system's own copy of the file's
// bytes, read without a system call, showing what any process writes as soon as it is written.
//
// Guarantees and duties:
// - The mapping reaches past the length it was asked to cover (room to grow, so that a growing
//   file is mapped again only now and then). Touching a page that lies wholly past the file's
//   end kills the process (SIGBUS): the caller touches only bytes below a length it checked with
//   the system (TWinFile::Size) while something keeps every process from cutting the file (a
//   lock, an exclusive open), and checks again once that no longer holds.
// - Covering a longer length may map the file anew: addresses answered before are then void.
// - A system that refuses the mapping is not asked again until Release: the caller reads then.
//
// Used by one thread at a time, like the file it maps.

#include <cstddef>
#include <cstdint>

namespace platform {

class TFileMapping {
public:
    TFileMapping() = default;
    ~TFileMapping() { Release(); }
    TFileMapping(const TFileMapping&) = delete;
    TFileMapping& operator=(const TFileMapping&) = delete;

    // Maps the file open on descriptor fd so that its first length bytes are covered (mapping it
    // anew, with room, when the mapping is shorter). False, with nothing mapped, when the system
    // refuses or length is not positive.
    bool Cover(int fd, std::int64_t length) noexcept;
    // The first mapped byte (null when nothing is mapped) and the length mapped.
    const std::uint8_t* Bytes() const noexcept { return bytes_; }
    std::size_t Length() const noexcept { return length_; }
    // Whether the system refused a mapping since the last Release.
    bool Refused() const noexcept { return refused_; }
    // Unmaps; the next Cover may ask the system again.
    void Release() noexcept;

private:
    const std::uint8_t* bytes_ = nullptr;
    std::size_t length_ = 0;
    bool refused_ = false;
};

}  // namespace platform
