// A program for the huge-page heap tests. It asks for its heap in huge pages as the suite's
// programs do, writes 16 MB of new heap memory in blocks of 64 KB and 1 MB, then records into the
// file named by DRAVONA_ECHO_FILE, each followed by a NUL byte: "huge" or "plain"
// (HeapInHugePages), and the kilobytes of its memory in huge pages.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/core/process/HugePageHeap.h"

namespace {

long AnonHugeKilobytes() {
    std::ifstream rollup("/proc/self/smaps_rollup");
    std::string line;
    while (std::getline(rollup, line))
        if (line.rfind("AnonHugePages:", 0) == 0) return std::atol(line.c_str() + std::strlen("AnonHugePages:"));
    return -1;
}

}  // namespace

int main() {
    platform::UseHugePagesForTheHeap();
    // Blocks below and above the size the C library would otherwise map apart from the heap.
    std::vector<char*> blocks;
    for (int i = 0; i < 128; ++i) {
        const std::size_t bytes = i % 16 == 0 ? std::size_t{1} << 20 : std::size_t{64} << 10;
        blocks.push_back(static_cast<char*>(std::malloc(bytes)));
        std::memset(blocks.back(), 1, bytes);
    }
    std::string text = platform::HeapInHugePages() ? "huge" : "plain";
    text += '\0';
    text += std::to_string(AnonHugeKilobytes());
    text += '\0';
    for (char* block : blocks) std::free(block);
    const char* target = std::getenv("DRAVONA_ECHO_FILE");
    if (target == nullptr) return 1;
    std::ofstream(target, std::ios::binary) << text;
    return 0;
}
