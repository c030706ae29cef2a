#pragma once
// Positioned reads and writes of a data file through its handler (TFileHandler): the header at
// offset 0, the definitions block behind it and runs of records. Every failure raises
// EStrataEngineError naming the file; a failed seek never lets a transfer land elsewhere.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace engine {

class TFileHandler;

// Reads count bytes at offset into buffer. A transfer that would end past the 32-bit range
// raises shortReadCode, a refused seek 0x2401. Without countRead fewer bytes than count raise
// shortReadCode; with it, the count read is answered there (an exclusive handler answers a short
// read with its count; a shared one raises 0x2401 itself).
void ReadFileAt(TFileHandler& file, std::uint64_t offset, void* buffer, std::size_t count,
                std::uint16_t shortReadCode, std::size_t* countRead = nullptr);
// Writes count bytes at offset. A write that would end past kMaxFileEnd, or a refused seek,
// raises 0x2402; otherwise as TFileHandler::Write.
void WriteFileAt(TFileHandler& file, std::uint64_t offset, const void* buffer, std::size_t count);
// The same with the bytes handed over (TFileHandler::WriteShared): a write kept back for the
// rollback journal holds them as they are instead of a copy.
void WriteFileAt(TFileHandler& file, std::uint64_t offset, std::shared_ptr<const std::uint8_t[]> bytes,
                 std::size_t count);

}  // namespace engine
