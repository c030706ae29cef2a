#pragma once
// A hint for code that knows what memory it reads next: the cache lines of a stretch of bytes
// are asked for ahead of time, so that they arrive while the present work goes on. Nothing
// changes and nothing depends on it.

#include <cstddef>

namespace engine {

inline void PrefetchBytes(const void* start, std::size_t bytes) noexcept {
    constexpr std::size_t kCacheLine = 64;
    const char* first = static_cast<const char*>(start);
    for (std::size_t at = 0; at < bytes; at += kCacheLine) __builtin_prefetch(first + at);
}

}  // namespace engine
