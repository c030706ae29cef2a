#include "platform/core/files/FileMapping.h"

#include <sys/mman.h>

#include <algorithm>

namespace platform {

bool TFileMapping::Cover(int fd, std::int64_t length) noexcept {
    if (bytes_ != nullptr && static_cast<std::int64_t>(length_) >= length) return length > 0;
    if (refused_ || fd < 0 || length <= 0) return false;
    // Twice the length asked, in whole megabytes: a file that grows by a block at a time is
    // mapped again only when it has doubled.
    constexpr std::int64_t kStep = 1 << 20;
    const std::int64_t want = std::max<std::int64_t>(length * 2, kStep);
    const auto size = static_cast<std::size_t>((want + kStep - 1) / kStep * kStep);
    Release();
    void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
    if (mapped == MAP_FAILED) {
        refused_ = true;
        return false;
    }
    bytes_ = static_cast<const std::uint8_t*>(mapped);
    length_ = size;
    return true;
}

void TFileMapping::Release() noexcept {
    if (bytes_ != nullptr) ::munmap(const_cast<std::uint8_t*>(bytes_), length_);
    bytes_ = nullptr;
    length_ = 0;
    refused_ = false;
}

}  // namespace platform
