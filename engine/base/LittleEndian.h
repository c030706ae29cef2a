#pragma once
// Little-endian integers and floats at any byte position of a file image.
//
// The table files are little-endian and several of their fields are unaligned (the header's
// next record number sits at offset 13), so every access goes through these helpers, never
// through a cast or a packed struct (on a little-endian processor they copy a value whole,
// elsewhere byte by byte). They are the platform's own
// (platform/core/files/LittleEndian.h), which the word index's settings stream and the archive
// check use too.

#include "platform/core/files/LittleEndian.h"

namespace engine {

using platform::ReadF64;
using platform::ReadI16;
using platform::ReadI32;
using platform::ReadI64;
using platform::ReadU16;
using platform::ReadU32;
using platform::ReadU64;
using platform::WriteF64;
using platform::WriteI16;
using platform::WriteI32;
using platform::WriteI64;
using platform::WriteU16;
using platform::WriteU32;
using platform::WriteU64;

}  // namespace engine
