#pragma once
// The heap a step of a journal test asks for: the journal test program's global operator new
// (AllocatedBytes.cpp) counts the calls and the bytes requested on the calling thread while a
// window is open, and otherwise passes straight to malloc, which changes nothing for any other
// test. A text routine that copies the rest of its text once per part shows here as bytes in
// proportion to the square of the text, where a single pass asks for a few times its size.

#include <cstddef>

namespace journaltest {

// Counts the current thread's allocations while it lives (windows do not nest).
class TAllocationWindow {
public:
    TAllocationWindow();
    ~TAllocationWindow();
    TAllocationWindow(const TAllocationWindow&) = delete;
    TAllocationWindow& operator=(const TAllocationWindow&) = delete;

    // The bytes asked for since the window opened (what was freed meanwhile is not taken off).
    std::size_t Bytes() const;
    long Count() const;
};

}  // namespace journaltest
