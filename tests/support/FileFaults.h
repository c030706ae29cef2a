#pragma once
// The file layer's test faults (platform/core/files/WinFile.h) of one kind, for a test that needs
// only that one.

#include <cstdint>

#include "platform/core/files/WinFile.h"

namespace testsupport {

// The k-th write from now on (1: the next) stores half its bytes, then finds the disk full.
inline platform::TFileFaults ShortWriteAt(std::uint64_t k) {
    platform::TFileFaults faults;
    faults.ShortWriteAt = k;
    return faults;
}

}  // namespace testsupport
