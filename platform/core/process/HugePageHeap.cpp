#include "platform/core/process/HugePageHeap.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <thread>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace platform {

namespace {

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DRAVONA_OWN_MALLOC 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define DRAVONA_OWN_MALLOC 1
#endif

constexpr std::size_t kHugePage = std::size_t{2} << 20;
constexpr std::size_t kHeapRoom = std::size_t{64} << 20;
// The C library's largest threshold for mapping a block apart from the heap.
constexpr std::size_t kLargestHeapBlock = std::size_t{32} << 20;

bool g_heapInHugePages = false;

[[maybe_unused]] constexpr std::uintptr_t HugePageBelow(std::uintptr_t at) { return at & ~(kHugePage - 1); }
[[maybe_unused]] constexpr std::uintptr_t HugePageAbove(std::uintptr_t at) { return HugePageBelow(at + kHugePage - 1); }

[[maybe_unused]] bool SystemHandsOutHugePages() {
    std::FILE* file = std::fopen("/sys/kernel/mm/transparent_hugepage/enabled", "r");
    if (file == nullptr) return false;
    char line[128] = {};
    const bool read = std::fgets(line, sizeof line, file) != nullptr;
    std::fclose(file);
    return read && (std::strstr(line, "[madvise]") != nullptr || std::strstr(line, "[always]") != nullptr);
}

// The address range of the heap ("[heap]" in the process's map, in as many lines as parts of it
// were advised apart); false where there is none.
[[maybe_unused]] bool HeapRange(std::uintptr_t& start, std::uintptr_t& end) {
    std::FILE* maps = std::fopen("/proc/self/maps", "r");
    if (maps == nullptr) return false;
    char line[512];
    bool found = false;
    while (std::fgets(line, sizeof line, maps) != nullptr) {
        if (std::strstr(line, "[heap]") == nullptr) continue;
        unsigned long first = 0, last = 0;
        if (std::sscanf(line, "%lx-%lx", &first, &last) != 2 || last <= first || (found && first != end)) break;
        if (!found) start = first;
        end = last;
        found = true;
    }
    std::fclose(maps);
    return found;
}

}  // namespace

void UseHugePagesForTheHeap() noexcept {
#if defined(__GLIBC__) && !defined(DRAVONA_OWN_MALLOC)
    if (g_heapInHugePages) return;
    const char* tunables = std::getenv("GLIBC_TUNABLES");
    if (tunables != nullptr && std::strstr(tunables, "glibc.malloc.hugetlb") != nullptr) return;
    if (!HugePagesAvailable()) return;
    // Blocks up to 32 MB from the heap, the heap kept when freed, and grown by its whole room at
    // once; the block below makes it grow now. (volatile: a block allocated and freed unused may
    // otherwise be left out by the compiler.)
    if (mallopt(M_MMAP_THRESHOLD, static_cast<int>(kLargestHeapBlock)) == 0) return;
    mallopt(M_TRIM_THRESHOLD, static_cast<int>(2 * kHeapRoom));
    mallopt(M_TOP_PAD, static_cast<int>(kHeapRoom));
    void* volatile grow = std::malloc(kHugePage);
    std::free(grow);
    std::uintptr_t start = 0, end = 0;
    if (!HeapRange(start, end)) return;
    start = HugePageAbove(start);
    end = HugePageBelow(end);
    if (end <= start) return;
    g_heapInHugePages = ::madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE) == 0;
#endif
}

bool HugePagesAvailable() noexcept {
#if defined(__GLIBC__) && !defined(DRAVONA_OWN_MALLOC)
    return SystemHandsOutHugePages();
#else
    return false;
#endif
}

bool HeapInHugePages() noexcept { return g_heapInHugePages; }

void BackHeapRoomInAdvance(std::size_t bytes) noexcept {
#if defined(__GLIBC__) && !defined(DRAVONA_OWN_MALLOC) && defined(MADV_POPULATE_WRITE)
    if (!g_heapInHugePages || bytes == 0) return;
    // The caller's thread only starts the work: the map is read and the room backed beside it.
    const auto back = [bytes] {
        std::uintptr_t start = 0, end = 0;
        if (!HeapRange(start, end)) return;
        // The free room is the heap's top block, at its end, which new blocks are carved from.
        // The pages are backed as they are: blocks handed out meanwhile keep their bytes.
        const std::size_t top = mallinfo2().keepcost;
        const std::uintptr_t from = std::max(start, HugePageBelow(end - std::min<std::uintptr_t>(top, end - start)));
        const std::uintptr_t to = std::min<std::uintptr_t>(end, from + HugePageAbove(bytes));
        if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
    };
    try {
        std::thread(back).detach();
    } catch (const std::system_error&) {
    }
#else
    (void)bytes;
#endif
}

}  // namespace platform
