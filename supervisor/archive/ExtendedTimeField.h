#pragma once
// The zip "UT" extra field that a backup writes for every entry and a restore reads back: a flags
// byte (bit 0: a modification time follows) and the modification time in seconds since 1970, four
// bytes little-endian. The backup and the check of an archive share its id from here.

#include <cstdint>

namespace supervisor::archive {

inline constexpr std::uint16_t kExtendedTime = 0x5455;  // the "UT" extra field: modification time in seconds

}  // namespace supervisor::archive
