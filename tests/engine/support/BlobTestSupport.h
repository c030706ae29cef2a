#pragma once
// A checker of a blob file for tests: the free chain and every stored value's chain, against each
// other. The whole-table checker calls it with the blob fields of every live record.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/files/BlobFile.h"

namespace enginetest {

struct TBlobValueRef {
    std::uint32_t RecordNumber = 0;
    std::uint32_t FirstBlock = 0;  // 0 = empty value
};

// The problems found, one line each; empty when the file is sound: the free chain is acyclic and
// on the block grid; each value's chain is owned by its record, acyclic, back-linked, as long as
// its first block says, and shares no block with the free chain or another value.
std::vector<std::string> CheckBlobFile(engine::TBlobFile& file, const std::vector<TBlobValueRef>& values);

}  // namespace enginetest
