#pragma once
// TSearchFixedStream: an editable text stream with exact-size blocks whose text search cannot be
// cancelled. The import reads a whole document with it: OnSearchStatus still reports progress,
// but nothing a handler answers stops a search half-way through the dreams.

#include "journal/shared/text/EditStream.h"

namespace supervisor {

class TSearchFixedStream : public journal::TEditStream {
public:
    TSearchFixedStream() : journal::TEditStream(journal::TBlockAllocation::Exact) {}

    // Fires OnSearchStatus as the base does; always answers that the search goes on.
    bool DoSearchStatus(int Done) override;
};

}  // namespace supervisor
