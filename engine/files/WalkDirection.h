#pragma once
// The direction of a walk over an index or over the slots in physical order, as the index file
// and the data file's read-ahead name it to each other.

namespace engine {

enum class TWalkDirection { Forward, Backward };

}  // namespace engine
