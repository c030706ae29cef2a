#pragma once
// The heap a step of a test asks for, counted on the calling thread while a TAllocationWindow is
// open. The counting is done by the test program's own global operator new, which
// tests/support/CountingOperatorNew.h defines: exactly one source file of a test program that uses
// the window includes that header. Outside a window the operator passes straight to malloc, which
// changes nothing for any other test of the program.
//
// A text routine that copies the rest of its text once per part shows here as bytes in proportion
// to the square of the text, where a single pass asks for a few times its size; an evaluation
// that should allocate nothing shows as calls.

#include <cstddef>

namespace testsupport {

namespace allocation {
extern thread_local bool counting;
extern thread_local long calls;
extern thread_local std::size_t bytes;
}  // namespace allocation

// Counts the current thread's allocations while it lives (windows do not nest).
class TAllocationWindow {
public:
    TAllocationWindow() {
        allocation::calls = 0;
        allocation::bytes = 0;
        allocation::counting = true;
    }
    ~TAllocationWindow() { allocation::counting = false; }
    TAllocationWindow(const TAllocationWindow&) = delete;
    TAllocationWindow& operator=(const TAllocationWindow&) = delete;

    // The allocations since the window opened, and the bytes they asked for (what was freed
    // meanwhile is not taken off).
    long Count() const { return allocation::calls; }
    std::size_t Bytes() const { return allocation::bytes; }
};

}  // namespace testsupport
