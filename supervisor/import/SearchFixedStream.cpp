/*
 * Reports search progress through the base and discards its answer.
 */
#include "supervisor/import/SearchFixedStream.h"

namespace supervisor {

bool TSearchFixedStream::DoSearchStatus(int Done) {
    journal::TEditStream::DoSearchStatus(Done);
    return false;
}

}  // namespace supervisor
