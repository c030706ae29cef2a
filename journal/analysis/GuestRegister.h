#pragma once
// What a guest may see of the content-analysis register. A guest login exists to keep hidden
// entries from the guest, and a name of the register tells what the dreams coded with it hold: a
// guest sees a name only when a dream the guest may see (a dream of Journal.DAT whose Hidden is
// 0) is coded with it.

#include <cstdint>
#include <set>
#include <string>

namespace engine {
class TStrataTable;
}

namespace journal {

// The dreams a guest may see: Journal.DAT's rows of JournalType 1 whose Hidden is 0, in the
// index over JournalType, Hidden and Date.
inline constexpr int kDreamJournalType = 1;
inline constexpr int kVisible = 0;
inline constexpr const char* kGuestIndex = "ndxHidden";

// The NameIDs (Drm2Type.DAT ValueID, of every coding type) coded in the dreams of
// journalFolder's Journal.DAT whose Hidden is 0. Reads through tables of its own, shared, with 15
// lock retries 100 ms apart, closed again before it returns; raises the engine's error of a
// missing or locked table.
std::set<std::int32_t> NamesOfVisibleDreams(const std::string& journalFolder, const std::string& hallFolder);

// Limits a table of Name.DAT (its field NameID) to the names given, through the table's record
// filter: only they are read, listed and counted. Set before the table opens, or it goes to its
// first record.
void ShowOnlyNames(engine::TStrataTable& nameTable, std::set<std::int32_t> names);

}  // namespace journal
