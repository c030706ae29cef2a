#pragma once
// A libzip archive that is discarded when it goes out of scope: an archive opened for reading is
// closed, one being written is dropped unless it was closed (written) before.

#include <zip.h>

#include <memory>

namespace supervisor::archive {

struct TZipDiscard {
    void operator()(zip_t* z) const { zip_discard(z); }
};
using TZipHandle = std::unique_ptr<zip_t, TZipDiscard>;

}  // namespace supervisor::archive
