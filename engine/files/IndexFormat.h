#pragma once
// The byte layout of a table's index file (".IDX"): the 4,096-byte header with its 32 index
// descriptors, and the 4,096-byte pages of the B-trees. This is the one codec of that format:
// every other unit reads and writes header and descriptor fields through the named offsets and
// helpers here. All integers are little-endian, read and written through LittleEndian.h; page
// positions are byte offsets that are multiples of 4,096, 0 meaning "no page".

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/base/LittleEndian.h"

namespace engine {

// ---- sizes ----
inline constexpr std::uint32_t kIndexPageSize = 4096;
inline constexpr std::uint32_t kIndexHeaderSize = 4096;
// The bytes of a page that hold entries (after the 13-byte page header).
inline constexpr std::uint32_t kPageEntryBytes = 4083;
inline constexpr std::uint32_t kPageHeaderSize = 13;
// Longest key: 1,034 key-field bytes plus the 4-byte record ID of a non-unique index.
inline constexpr std::uint16_t kMaxIndexKeySize = 1038;
inline constexpr int kMaxSecondaryIndexes = 30;
inline constexpr int kMaxIndexKeyFields = 16;
inline constexpr std::uint8_t kRecordIdIndex = 31;
inline constexpr std::uint8_t kPhysicalOrder = 255;
inline constexpr std::uint8_t kIndexFileVersion = 3;
inline constexpr int kIndexDescriptorCount = 32;
inline constexpr const char* kRecordIdIndexName = "Sys Deleted";
inline constexpr std::uint16_t kRecordIdKeySize = 5;
// Longest index name.
inline constexpr std::size_t kIndexNameMax = 30;

// ---- header offsets ----
inline constexpr std::size_t kHdrChangeCounter = 0;   // u32
inline constexpr std::size_t kHdrVersion = 8;         // u8
inline constexpr std::size_t kHdrEndOffset = 9;       // u32
inline constexpr std::size_t kHdrSecondaryCount = 13; // u8
inline constexpr std::size_t kHdrDescriptors = 14;    // 32 x 120 bytes
inline constexpr std::size_t kDescriptorSize = 120;
inline constexpr std::size_t kHdrRecordCount = 3974;  // u32
inline constexpr std::size_t kHdrNoPrimaryIndex = 3978;  // u8

// ---- descriptor offsets (within the 120 bytes) ----
inline constexpr std::size_t kDescName = 0;          // short string, 30 characters (31 bytes)
inline constexpr std::size_t kDescKeySize = 31;      // u16
inline constexpr std::size_t kDescDescending = 33;   // u8
inline constexpr std::size_t kDescCaseInsensitive = 34;  // u8
inline constexpr std::size_t kDescUnique = 35;       // u8
inline constexpr std::size_t kDescCompressed = 36;   // u8
inline constexpr std::size_t kDescFieldCount = 37;   // u8
inline constexpr std::size_t kDescFieldDescending = 38;  // 16 x u8
inline constexpr std::size_t kDescFieldNumbers = 54; // 16 x u16
inline constexpr std::size_t kDescRootOffset = 86;   // u32
inline constexpr std::size_t kDescFreeHead = 90;     // u32

// ---- page offsets ----
inline constexpr std::size_t kPgType = 0;        // u8
inline constexpr std::size_t kPgCount = 1;       // u16
inline constexpr std::size_t kPgPrev = 3;        // u32
inline constexpr std::size_t kPgNext = 7;        // u32
inline constexpr std::size_t kPgBytesUsed = 11;  // u16
inline constexpr std::size_t kPgEntries = 13;

// Page types.
inline constexpr std::uint8_t kPageInnerRoot = 0;
inline constexpr std::uint8_t kPageInner = 1;
inline constexpr std::uint8_t kPageLeaf = 2;
inline constexpr std::uint8_t kPageLeafRoot = 3;

// One index descriptor, unpacked.
struct TIndexDescriptor {
    std::string Name;  // at most 30 characters; empty for the primary index
    std::uint16_t KeySize = 0;
    bool Descending = false;
    bool CaseInsensitive = false;
    bool Unique = false;
    bool Compressed = false;
    std::uint8_t FieldCount = 0;
    std::array<bool, kMaxIndexKeyFields> FieldDescending{};
    std::array<std::uint16_t, kMaxIndexKeyFields> FieldNumbers{};
    std::uint32_t RootOffset = 0;
    std::uint32_t FreeHead = 0;
};

// The 120 bytes of descriptor number index within a header image.
inline std::uint8_t* DescriptorBytes(std::uint8_t* header, int index) noexcept {
    return header + kHdrDescriptors + kDescriptorSize * static_cast<std::size_t>(index);
}
inline const std::uint8_t* DescriptorBytes(const std::uint8_t* header, int index) noexcept {
    return header + kHdrDescriptors + kDescriptorSize * static_cast<std::size_t>(index);
}
// Unpacks 120 descriptor bytes (the name's length byte is capped at 30).
TIndexDescriptor DecodeDescriptor(const std::uint8_t* bytes);
// Packs a descriptor into 120 bytes (all of them written; reserved bytes zero).
void EncodeDescriptor(const TIndexDescriptor& descriptor, std::uint8_t* bytes);

// Entries that fit in one page for key size k: inner pages and plain leaves.
constexpr std::uint16_t InnerCapacity(std::uint16_t keySize) noexcept {
    return static_cast<std::uint16_t>(kPageEntryBytes / (keySize + 8u));
}
constexpr std::uint16_t LeafCapacity(std::uint16_t keySize) noexcept {
    return static_cast<std::uint16_t>(kPageEntryBytes / (keySize + 4u));
}

}  // namespace engine
