#pragma once
// The heap in huge pages.
//
// Under a virtual machine the first write to each new 4 KB page of memory stops the program while
// the page is backed (some 10 us a page, where the work on the page may take a tenth of that), so
// work that takes new memory, a first search's marks or a word index's build, spends more time
// stopped than working; and the C library hands a block of 128 KB or more back to the system when
// it is freed, so the next such block is new memory again. A program calls UseHugePagesForTheHeap
// first thing in main: where the system hands out 2 MB pages to those who ask, the C library's
// heap is given room to grow into (64 MB of address space, taken up as it is written) that is
// backed in 2 MB pages, one stop per 2 MB; blocks up to 32 MB come from the heap, and what is
// freed stays with the program for its next blocks. Past that room the heap grows as before.
// Where the system or the C library does not allow it, or GLIBC_TUNABLES in the environment
// already says how the heap uses huge pages (glibc.malloc.hugetlb), the heap stays as it is. It
// changes speed and memory use, never what a program does.

#include <cstddef>

namespace platform {

void UseHugePagesForTheHeap() noexcept;

// Whether the heap can be given room in huge pages here: the C library's own heap, and a system
// that hands out huge pages when asked.
bool HugePagesAvailable() noexcept;

// Whether this program's heap was given room in huge pages.
bool HeapInHugePages() noexcept;

// Has the system back up to BYTES of the heap's free room in advance, on a thread of its own, so
// that the work that first takes that memory (a first search that marks most of a journal takes
// megabytes) does not stop for each new page. The program holds that memory from then on, as it would after such work. Does nothing where the heap has no room in huge pages
// or the system cannot back memory in advance.
void BackHeapRoomInAdvance(std::size_t bytes) noexcept;

}  // namespace platform
