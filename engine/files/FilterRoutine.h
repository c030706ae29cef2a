#pragma once
// The routine of a callback filter, shared by the index layer's filter set and the data file
// that hands filters down to it.

#include <cstdint>
#include <functional>

namespace engine {

// A callback filter's routine: (context, in-memory record image, record number); true = the
// record passes.
using TFilterRoutine = std::function<bool(void* context, const std::uint8_t* record, std::uint32_t recordNo)>;

}  // namespace engine
