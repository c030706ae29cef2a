// A program for the huge-page heap tests. It asks for its heap in huge pages as the suite's
// programs do; given "advance", it then has 16 MB of the heap's room backed in advance and waits
// until its memory shows them (at most ten seconds). It writes 16 MB of new heap memory in blocks
// of 64 KB and 1 MB, then records into the file named by DRAVONA_ECHO_FILE, each followed by a NUL
// byte: "huge" or "plain" (HeapInHugePages), the kilobytes of its memory in huge pages, and the
// page faults the writing met.

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/process/HugePageHeap.h"

namespace {

constexpr std::size_t kWritten = std::size_t{16} << 20;

long RollupKilobytes(const char* field) {
    std::ifstream rollup("/proc/self/smaps_rollup");
    std::string line;
    while (std::getline(rollup, line))
        if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field));
    return -1;
}

long PageFaults() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

}  // namespace

int main(int argc, char** argv) {
    platform::UseHugePagesForTheHeap();
    if (argc > 1 && std::strcmp(argv[1], "advance") == 0) {
        const long before = RollupKilobytes("Anonymous:");
        platform::BackHeapRoomInAdvance(kWritten);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (RollupKilobytes("Anonymous:") - before < static_cast<long>(kWritten >> 10) &&
               std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Blocks below and above the size the C library would otherwise map apart from the heap.
    std::vector<char*> blocks;
    const long faults = PageFaults();
    for (int i = 0; i < 128; ++i) {
        const std::size_t bytes = i % 16 == 0 ? std::size_t{1} << 20 : std::size_t{64} << 10;
        blocks.push_back(static_cast<char*>(std::malloc(bytes)));
        std::memset(blocks.back(), 1, bytes);
    }
    const long written = PageFaults() - faults;
    std::string text = platform::HeapInHugePages() ? "huge" : "plain";
    text += '\0';
    text += std::to_string(RollupKilobytes("AnonHugePages:"));
    text += '\0';
    text += std::to_string(written);
    text += '\0';
    for (char* block : blocks) std::free(block);
    const char* target = std::getenv("DRAVONA_ECHO_FILE");
    if (target == nullptr) return 1;
    std::ofstream(target, std::ios::binary) << text;
    return 0;
}
