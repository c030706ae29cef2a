// Positioned reads and writes of a data file.

#include "engine/datafile/PositionedTransfers.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "engine/base/EngineError.h"
#include "engine/files/FileHandler.h"

namespace engine {
namespace {

// Seeks to offset for a transfer of count bytes that may end at most at end; code otherwise.
void SeekFor(TFileHandler& file, std::uint64_t offset, std::size_t count, std::uint64_t end,
             std::uint16_t tooFarCode, std::uint16_t seekCode) {
    // Checked before the cast to 32 bits, so a large offset is refused instead of being cut short:
    // with end 2147483647, offset 2147483600 and count 100 give 2147483700 and raise tooFarCode
    // before any seek.
    if (offset + count > end) RaiseEngineError(tooFarCode, file.FileName());
    // Seek answers the position reached; anything but the offset asked for stops the transfer
    // here.
    if (file.Seek(static_cast<std::int32_t>(offset), 0) != static_cast<std::int32_t>(offset))
        RaiseEngineError(seekCode, file.FileName());
}

}  // namespace

void ReadFileAt(TFileHandler& file, std::uint64_t offset, void* buffer, std::size_t count,
                std::uint16_t shortReadCode, std::size_t* countRead) {
    SeekFor(file, offset, count, static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()),
            shortReadCode, kErrRead);
    // The count fits the cast, since SeekFor has refused every transfer ending past the 32-bit
    // range.
    const std::int32_t got = file.Read(buffer, static_cast<std::int32_t>(count));
    // A negative answer is reported as 0 bytes, as the cast to size_t would turn it into a huge
    // count.
    if (countRead != nullptr) {
        *countRead = static_cast<std::size_t>(std::max(got, 0));
    } else if (got != static_cast<std::int32_t>(count)) {
        // A negative answer also differs from count and so ends here.
        RaiseEngineError(shortReadCode, file.FileName());
    }
}

void WriteFileAt(TFileHandler& file, std::uint64_t offset, const void* buffer, std::size_t count) {
    SeekFor(file, offset, count, static_cast<std::uint64_t>(kMaxFileEnd), kErrWrite, kErrWrite);
    file.Write(buffer, static_cast<std::int32_t>(count));
}

void WriteFileAt(TFileHandler& file, std::uint64_t offset, std::shared_ptr<const std::uint8_t[]> bytes,
                 std::size_t count) {
    SeekFor(file, offset, count, static_cast<std::uint64_t>(kMaxFileEnd), kErrWrite, kErrWrite);
    // The caller's reference moves on to the handler, so the bytes must not be changed afterwards
    // through another pointer.
    file.WriteShared(std::move(bytes), static_cast<std::int32_t>(count));
}

}  // namespace engine
