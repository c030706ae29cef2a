#pragma once
// Record sets: one bit per record slot of a data file. Record number n (from 1) is bit
// (n - 1) mod 8 of byte (n - 1) div 8, the least significant bit first. A set built for a table
// of s slots has RecordSetSize(s) = s div 8 + 1 bytes; bits beyond the slot count carry no
// meaning, so every count and search stops at the maximum it is given.
//
// The routines work byte by byte and the searches skip whole zero bytes before testing bits.
// None of them touches a byte outside the set it is given: record numbers beyond the set are
// simply not members, and binary operations between sets of different sizes cover the shorter.

#include <cstdint>
#include <vector>

namespace engine {

using TRecordSet = std::vector<std::uint8_t>;

// Bytes of every set of a table with slotCount record slots.
constexpr std::uint32_t RecordSetSize(std::uint32_t slotCount) noexcept { return slotCount / 8 + 1; }

// dest := dest and source / dest or source, byte by byte over the shorter of the two.
void AndSet(const TRecordSet& source, TRecordSet& dest) noexcept;
void OrSet(const TRecordSet& source, TRecordSet& dest) noexcept;
// dest := complement of source (dest takes source's size; both may be the same set).
void NotSet(const TRecordSet& source, TRecordSet& dest);
void FillSet(TRecordSet& set) noexcept;
void ClearSet(TRecordSet& set) noexcept;
// Record numbers outside 1 .. 8 * size are ignored.
void IncludeRecord(TRecordSet& set, std::uint32_t recordNo) noexcept;
void ExcludeRecord(TRecordSet& set, std::uint32_t recordNo) noexcept;
bool RecordInSet(const TRecordSet& set, std::uint32_t recordNo) noexcept;
// Members from 1 to maximum.
std::uint32_t CountSetRecords(const TRecordSet& set, std::uint32_t maximum) noexcept;
// Members from 1 to min(limit, maximum): the position of record limit among the members when
// it is one.
std::uint32_t CountSetRecordsUpTo(std::uint32_t limit, const TRecordSet& set, std::uint32_t maximum) noexcept;
// The smallest member above pos and not above maximum into pos; false (pos unchanged) when there
// is none.
bool NextSetRecord(const TRecordSet& set, std::uint32_t& pos, std::uint32_t maximum) noexcept;
// The largest member below pos into pos; false (pos unchanged) when there is none.
bool PriorSetRecord(const TRecordSet& set, std::uint32_t& pos) noexcept;

}  // namespace engine
