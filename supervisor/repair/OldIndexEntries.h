#pragma once
// TOldIndexEntries, the entries a table's indexes held before its repair, by index and record
// number, with ReadOldIndexFile, which fills it from the index file alone: what the old
// indexes vouch for when two records claim one record ID or one primary key, and the record ID
// the record-ID index held for a slot. They are gathered by the table check's walk when the table
// opens as it stands, and read from the index file directly when it does not (a damaged data
// header keeps the engine from opening the table, while its index file may be whole).
//
// A record met twice in one index vouches for nothing there. The entries are kept up to a bound
// on their bytes (64 MB), so a huge table is judged without them beyond it.

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>

namespace supervisor::repair {

class TOldIndexEntries {
public:
    // Keeps index indexNo's entry for record recordNo with its keySize key bytes.
    void Add(int indexNo, std::uint32_t recordNo, const std::uint8_t* key, std::uint16_t keySize);
    // 1 when index k held an entry for record recordNo starting with key's size bytes, -1 when
    // it held another, 0 when it held none.
    int Vouches(int k, std::uint32_t recordNo, const std::uint8_t* key, std::uint16_t size) const;
    // The record ID that the record-ID index held for record recordNo as a live record; 0 when none.
    std::int32_t RecordID(std::uint32_t recordNo) const;
    // Whether any entry is kept.
    bool Empty() const noexcept { return keys_.empty(); }

private:
    static constexpr std::size_t kMaxBytes = 64u << 20;
    std::map<int, std::unordered_map<std::uint32_t, std::string>> keys_;
    std::size_t bytes_ = 0;
};

// Reads the entries of every index of the index file beside the data file dataFile (its ".IDX",
// found in any letter case) into old, walking each index's pages from its root as they are stored
// (descrambled when the data file's header says the table is scrambled). A page that does not read
// ends the walk of its index there; a page met twice is not walked again. Reads nothing when the
// index header is not whole. Changes no file.
void ReadOldIndexFile(const std::string& dataFile, TOldIndexEntries& old);

}  // namespace supervisor::repair
