#pragma once
// The bytes of a file, for tests that read what a program wrote. Header-only so that every test
// binary can use it.

#include <fstream>
#include <iterator>
#include <string>

namespace testsupport {

// The bytes of the file at PATH; "" when it cannot be read.
inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace testsupport
