#pragma once
// The byte layout of a table's blob file (".BLB"), where memo and binary values live as chains
// of fixed-size blocks, and the byte ranges its locks take. All integers are little-endian;
// block positions are byte offsets, 0 meaning "no block".
//
// A 512-byte header (change counter, version 3, free-chain head, end offset), then blocks of the
// table's blob block size B (from the data file's header) at 512, 512 + B, ... up to the end
// offset. Each block carries an 18-byte header (previous block, next block, bytes used in this
// block, the owning record's number, the value's total length) and B - 18 data bytes. Free blocks form a chain from the header's free-chain head
// through their next links.

#include <cstddef>
#include <cstdint>

namespace engine {

// ---- header ----
inline constexpr std::uint32_t kBlobHeaderSize = 512;
inline constexpr std::uint8_t kBlobFileVersion = 3;
inline constexpr std::size_t kBlobHdrChangeCounter = 0;  // u32
inline constexpr std::size_t kBlobHdrVersion = 8;        // u8
inline constexpr std::size_t kBlobHdrFreeHead = 9;       // u32, block offset
inline constexpr std::size_t kBlobHdrEndOffset = 13;     // u32, the file's used end

// ---- blocks ----
inline constexpr std::size_t kBlockPrev = 0;           // u32, block offset
inline constexpr std::size_t kBlockNext = 4;           // u32, block offset
inline constexpr std::size_t kBlockBytesUsed = 8;      // u16
inline constexpr std::size_t kBlockRecordNumber = 10;  // u32
inline constexpr std::size_t kBlockTotalLength = 14;   // u32
inline constexpr std::uint32_t kBlockHeaderSize = 18;
// Block sizes a table may have.
inline constexpr std::uint32_t kMinBlobBlockSize = 64;
inline constexpr std::uint32_t kMaxBlobBlockSize = 65535;

// ---- locks between processes (as the index file's) ----
// The write lock covers the top range; each reader takes one byte of it, chosen at random below
// the top, so readers never exclude each other and a writer excludes them all.
inline constexpr int kBlobLockAttempts = 8193;
inline constexpr unsigned kBlobLockWait = 10;
inline constexpr std::int32_t kBlobWriteLockOffset = 0x7FFF0000;
inline constexpr std::int32_t kBlobWriteLockLength = 65535;
inline constexpr std::int32_t kBlobReadLockTop = 0x7FFFFFFF;

}  // namespace engine
