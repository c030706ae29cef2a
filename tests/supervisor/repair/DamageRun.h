#pragma once
// The seeded damage run of the table repair: an intact table's files are damaged (flipped bits
// and bytes, a cut, a zeroed page) in the data file's records, its header area (the data file's
// header and definitions, the index and blob files' headers), the index file or the blob file;
// the damaged copy is repaired through the call the administration program's repair makes, and
// every record and memo is read back against the intact table and the damaged copy. Each case
// runs in a process of its own, ended by an alarm when it outlives its time limit.
//
// What a case counts (all of a finished repair unless said otherwise):
// - crashes, hangs and exceptions other than the engine's;
// - refusals that changed a file (a refused repair must leave the three files as they were);
// - tables the repair finished that its read-only check (either checker) or a second repair
//   still finds something in, and memos that do not read;
// - untouched records lost or changed: records whose bytes and memo blocks the damage did not
//   touch, deleted or differing from the intact table afterwards; among them those the record
//   pass deleted (the damaged twin kept instead), and those of cases where only the data
//   header's definitions were hit and the record length still agrees;
// - records the repair deleted or changed (against the damaged copy) without a log line that
//   names them.
//
// Header-only: the slow run and the seeds kept in the normal suite include it.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "engine/base/EngineError.h"
#include "engine/base/FileSession.h"
#include "engine/base/LittleEndian.h"
#include "engine/datafile/DataFile.h"
#include "engine/files/BlobFile.h"
#include "engine/files/BlobFormat.h"
#include "engine/files/DataFileFormat.h"
#include "engine/files/IndexFormat.h"
#include "supervisor/repair/TableRepair.h"
#include "supervisor/repair/TemplateTable.h"
#include "tests/engine/support/SampleTable.h"
#include "tests/engine/support/TableChecker.h"

namespace enginetest::damage {

enum TFile { kDat = 0, kIdx = 1, kBlb = 2 };
inline const char* const kExtensions[] = {".DAT", ".IDX", ".BLB"};

// One intact table: its files and, per slot, what the repair must keep.
struct TIntactTable {
    std::string Name;
    std::array<std::vector<std::uint8_t>, 3> Files;  // .BLB empty for a table without one
    std::uint64_t DataStart = 0;
    std::uint32_t RecordSize = 0;
    std::uint32_t BlockSize = 0;
    struct TSlot {
        std::vector<std::uint8_t> Bytes;            // the record image
        std::vector<std::string> Memos;             // each blob field's value, in field order
        std::vector<std::uint32_t> Blocks;          // the offsets of every block of its memos
    };
    std::map<std::uint32_t, TSlot> Live;            // live slots by number
    // The template the program folder holds for the table, which the administration program's
    // repair is given (none for a table no user's folder holds).
    std::optional<supervisor::repair::TTemplateTable> Template;
};

// The values of every blob field of a record, read as a reader reads them; a value that does
// not read counts in unreadable and reads as "".
inline std::vector<std::string> ReadMemos(engine::TDataFile& file, const engine::TRecord& record, int& unreadable,
                                          std::vector<std::uint32_t>* blocks = nullptr) {
    std::vector<std::string> memos;
    auto* blob = dynamic_cast<engine::TBlobFile*>(file.BlobFile());
    for (int f = 1; f <= file.GetFieldCount(); ++f) {
        const engine::TFieldDef& def = file.FieldDef(engine::kStoredFieldDefs, f);
        if (def.FieldType() != engine::FieldType::Blob || def.NotStored()) continue;
        std::string value;
        const std::uint8_t* at = record.GetBuffer() + def.Offset();
        const std::uint32_t first = at[0] == 0 ? 0 : engine::ReadU32(at + 1);
        if (first != 0 && blob != nullptr && blob->IsOpen()) {
            std::int32_t handle = 0;
            try {
                if (blob->OpenBlob(first, static_cast<std::uint16_t>(f), handle) == 0) {
                    const engine::TBlobBuffer* buffer = blob->Buffer(handle);
                    if (buffer->RecordNumber() != record.RecordNo()) ++unreadable;
                    else value.assign(reinterpret_cast<const char*>(buffer->Data()), buffer->Size());
                    blob->CloseBlob(handle);
                } else {
                    ++unreadable;
                }
            } catch (const engine::EStrataEngineError&) {
                ++unreadable;
            }
            for (std::uint32_t offset = first; blocks != nullptr && offset != 0 && blocks->size() < 100000;) {
                blocks->push_back(offset);
                engine::TBlock* block = blob->GetBlock(offset);
                offset = block->NextBlock();
                blob->ReleaseBlock(block);
            }
        }
        memos.push_back(std::move(value));
    }
    return memos;
}

// Reads the intact table at path (without extension).
inline TIntactTable ReadIntactTable(const std::string& path, const std::string& name) {
    TIntactTable table;
    table.Name = name;
    for (int f = 0; f < 3; ++f)
        if (std::filesystem::exists(path + kExtensions[f])) table.Files[f] = ReadFileBytes(path + kExtensions[f]);
    engine::TDataFile file;
    file.SetFileName(path);
    file.SetExclusive(true);
    file.Open();
    table.DataStart = engine::RecordsOffset(static_cast<std::size_t>(file.GetFieldCount()));
    table.RecordSize = engine::EffectiveRecordSize(file.Header());
    if (auto* blob = dynamic_cast<engine::TBlobFile*>(file.BlobFile()); blob && blob->IsOpen()) table.BlockSize = blob->GetBlockSize();
    int unreadable = 0;
    for (std::uint32_t n = 1; n <= file.GetSlotCount(); ++n) {
        engine::TRecord* record = file.GetRecord(n, true);
        if (record->GetStatus() == engine::kRecordLive) {
            TIntactTable::TSlot& slot = table.Live[n];
            slot.Bytes.assign(record->GetBuffer(), record->GetBuffer() + table.RecordSize);
            slot.Memos = ReadMemos(file, *record, unreadable, &slot.Blocks);
        }
        file.ReleaseRecord(record);
    }
    file.Close();
    if (unreadable != 0) throw std::runtime_error("the intact table " + name + " has memos that do not read");
    return table;
}

// Where a case hits.
enum class TArea { Records, HeaderArea, IndexFile, BlobFile };
inline const char* AreaName(TArea area) {
    switch (area) {
        case TArea::Records: return "records";
        case TArea::HeaderArea: return "header area";
        case TArea::IndexFile: return "index file";
        default: return "blob file";
    }
}

// The damage of one case: the files as damaged, and the byte ranges of each file the damage
// changed (a cut reaches to the intact file's end).
struct TDamage {
    TArea Area = TArea::Records;
    std::array<std::vector<std::uint8_t>, 3> Files;
    std::array<std::vector<std::pair<std::uint64_t, std::uint64_t>>, 3> Ranges;
    bool DefinitionsOnly = false;  // only the data header and definitions, the record length kept
    std::string Describe;
    bool Touches(int f, std::uint64_t from, std::uint64_t to) const {
        for (const auto& [a, b] : Ranges[f])
            if (a < to && from < b) return true;
        return false;
    }
};

// A byte of the area that the files' structure rests on, where damage is worth trying more often
// than its share of the bytes: a slot's status, free link, record ID and first field; a byte of
// the data header, or of a definition's number, type, subtype, sizes, offset or not-stored
// flag; the index header's count of indexes, record count and descriptors' key definitions; a
// page header; the blob header; a block header, its byte count most of all.
inline std::uint64_t StructuralByte(const TIntactTable& table, TArea area, int f, std::mt19937& random) {
    const std::vector<std::uint8_t>& bytes = table.Files[f];
    switch (area) {
        case TArea::Records: {
            const std::uint64_t slots = (bytes.size() - table.DataStart) / table.RecordSize;
            if (slots == 0) break;
            return table.DataStart + random() % slots * table.RecordSize + random() % std::min<std::uint32_t>(table.RecordSize, 16);
        }
        case TArea::HeaderArea:
            if (f == kDat) {
                const std::uint64_t fields = (table.DataStart - engine::kHeaderSize) / engine::kFieldDefSize;
                if (random() % 100 < 35 || fields == 0) return random() % engine::kHeaderSize;
                static const std::uint16_t kDefinitionBytes[] = {0, 1, 84, 85, 86, 87, 88, 90, 91, 247};
                return engine::kHeaderSize + random() % fields * engine::kFieldDefSize +
                       kDefinitionBytes[random() % std::size(kDefinitionBytes)];
            }
            if (f == kIdx) {
                const std::uint32_t pick = random() % 10;
                if (pick == 0) return engine::kHdrSecondaryCount;
                if (pick == 1) return engine::kHdrRecordCount + random() % 5;
                const int indexes = bytes[engine::kHdrSecondaryCount];
                const int k = pick == 2 ? engine::kRecordIdIndex : static_cast<int>(random() % (indexes + 2));
                return engine::kHdrDescriptors + static_cast<std::uint64_t>(k) * engine::kDescriptorSize + 31 + random() % 56;
            }
            return random() % 17;
        case TArea::IndexFile: {
            const std::uint64_t pages = bytes.size() / engine::kIndexPageSize;
            return random() % pages * engine::kIndexPageSize + random() % engine::kPgEntries;
        }
        case TArea::BlobFile: {
            const std::uint64_t blocks = (bytes.size() - engine::kBlobHeaderSize) / table.BlockSize;
            if (blocks == 0) break;
            const std::uint64_t block = engine::kBlobHeaderSize + random() % blocks * table.BlockSize;
            return block + (random() % 2 == 0 ? engine::kBlockBytesUsed + random() % 2 : random() % engine::kBlockHeaderSize);
        }
    }
    return random() % bytes.size();
}

// The damage of case seed on table: one area, then flipped bits or bytes (1 to 3), a cut or a
// zeroed page in it.
inline TDamage MakeDamage(const TIntactTable& table, std::uint32_t seed) {
    std::mt19937 random(seed);
    TDamage damage;
    damage.Files = table.Files;
    const bool hasBlob = !table.Files[kBlb].empty();
    // The area and its file, with the byte range it covers.
    const std::uint32_t pick = random() % 100;
    int f = kDat;
    std::uint64_t from = 0, to = 0;
    if (pick < 30) {
        damage.Area = TArea::Records;
        from = table.DataStart;
        to = table.Files[kDat].size();
    } else if (pick < 55) {
        damage.Area = TArea::HeaderArea;
        const std::uint32_t which = random() % 10;
        if (which < 7 || (which >= 9 && !hasBlob)) {
            to = table.DataStart;
        } else if (which < 9) {
            f = kIdx;
            to = engine::kIndexHeaderSize;
        } else {
            f = kBlb;
            to = engine::kBlobHeaderSize;
        }
    } else if (pick < 78 || !hasBlob) {
        damage.Area = TArea::IndexFile;
        f = kIdx;
        to = table.Files[kIdx].size();
    } else {
        damage.Area = TArea::BlobFile;
        f = kBlb;
        from = engine::kBlobHeaderSize;
        to = table.Files[kBlb].size();
    }
    if (to <= from) {  // an area without bytes (no records, no blocks): its file's header
        from = 0;
        to = std::min<std::uint64_t>(table.Files[f].size(), f == kDat ? table.DataStart : f == kIdx ? engine::kIndexHeaderSize : engine::kBlobHeaderSize);
    }
    std::vector<std::uint8_t>& bytes = damage.Files[f];
    const std::uint32_t kind = random() % 100;
    const char* const name = kExtensions[f];
    if (kind < 75) {
        const int count = 1 + static_cast<int>(random() % 3);
        for (int i = 0; i < count; ++i) {
            const std::uint64_t at = random() % 100 < 60 ? StructuralByte(table, damage.Area, f, random) : from + random() % (to - from);
            const std::uint8_t old = bytes[at];
            if (random() % 2 == 0) bytes[at] ^= static_cast<std::uint8_t>(1u << (random() % 8));
            else bytes[at] = static_cast<std::uint8_t>(random());
            if (bytes[at] != old) damage.Ranges[f].emplace_back(at, at + 1);
            damage.Describe += std::string(name) + " byte " + std::to_string(at) + " " + std::to_string(old) + "->" +
                               std::to_string(bytes[at]) + "; ";
        }
    } else if (kind < 85 && damage.Area != TArea::HeaderArea) {
        const std::uint64_t at = from + random() % (to - from);
        damage.Ranges[f].emplace_back(at, bytes.size());
        damage.Describe = std::string(name) + " cut at " + std::to_string(at) + "; ";
        bytes.resize(at);
    } else {
        // A zeroed page of 4,096 bytes (of a block for the blob file's blocks), on its grid.
        const std::uint64_t unit = f == kBlb && damage.Area == TArea::BlobFile ? table.BlockSize : 4096;
        const std::uint64_t base = f == kBlb && damage.Area == TArea::BlobFile ? engine::kBlobHeaderSize : 0;
        const std::uint64_t first = (from - base + unit - 1) / unit, last = (to - base) / unit;
        std::uint64_t at = last > first ? base + (first + random() % (last - first)) * unit : from;
        // In the header area: any page of the data file's header and definitions, the first of
        // the other files' headers.
        if (damage.Area == TArea::HeaderArea) at = f == kDat ? random() % ((to + unit - 1) / unit) * unit : from;
        const std::uint64_t end = std::min<std::uint64_t>(at + unit, std::min<std::uint64_t>(to, bytes.size()));
        std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin() + static_cast<std::ptrdiff_t>(end), std::uint8_t{0});
        damage.Ranges[f].emplace_back(at, end);
        damage.Describe = std::string(name) + " zeroed " + std::to_string(at) + "-" + std::to_string(end) + "; ";
    }
    // Of the cases in the index file's header, some also get one byte of a key field number hit,
    // among the key fields an index has: the field it names is what the repair must recover.
    // Drawn from a stream of its own, so the other cases stay as they were.
    std::mt19937 keyHit(seed ^ 0x4B1Du);
    if (damage.Area == TArea::HeaderArea && f == kIdx && keyHit() % 100 < 50) {
        const int indexes = std::min<int>(bytes[engine::kHdrSecondaryCount], engine::kMaxSecondaryIndexes);
        int k = static_cast<int>(keyHit() % static_cast<std::uint32_t>(indexes + 1));
        if (k == 0 && bytes[engine::kHdrNoPrimaryIndex] != 0) k = std::min(1, indexes);
        const std::uint8_t* descriptor = engine::DescriptorBytes(bytes.data(), k);
        const int keyFields = std::min<int>(descriptor[engine::kDescFieldCount], engine::kMaxIndexKeyFields);
        if (keyFields > 0) {
            const std::uint64_t at = engine::kHdrDescriptors + static_cast<std::uint64_t>(k) * engine::kDescriptorSize +
                                     engine::kDescFieldNumbers + 2 * (keyHit() % keyFields) + keyHit() % 2;
            const std::uint8_t old = bytes[at];
            bytes[at] = static_cast<std::uint8_t>(old + 1 + keyHit() % 255);
            damage.Ranges[kIdx].emplace_back(at, at + 1);
            damage.Describe += ".IDX key field byte " + std::to_string(at) + " " + std::to_string(old) + "->" +
                               std::to_string(bytes[at]) + "; ";
        }
    }
    // Of the cases in the records, some also get an earlier live record's record ID or its first
    // 16 bytes of fields written over with a later one's, and the data header's version byte hit,
    // so that the table does not open as it stands: only the index file tells which of the two
    // records the ID or the key belongs to. Drawn from a stream of its own, so the other cases
    // stay as they were.
    std::mt19937 twin(seed ^ 0x7A3Bu);
    if (damage.Area == TArea::Records && table.Live.size() >= 2 && twin() % 100 < 12) {
        std::vector<std::uint32_t> live;
        for (const auto& slot : table.Live) live.push_back(slot.first);
        const std::size_t a = twin() % (live.size() - 1);
        const std::size_t b = a + 1 + twin() % (live.size() - 1 - a);
        const bool key = twin() % 2 == 0 && table.RecordSize >= engine::RecordLayout::FirstField + 16;
        const std::uint64_t offset = key ? engine::RecordLayout::FirstField : engine::RecordLayout::RecordID;
        const std::uint64_t length = key ? 16 : 4;
        const std::uint64_t into = table.DataStart + (live[a] - 1u) * std::uint64_t{table.RecordSize} + offset;
        const std::uint64_t from = table.DataStart + (live[b] - 1u) * std::uint64_t{table.RecordSize} + offset;
        if (into + length <= bytes.size() && from + length <= bytes.size()) {
            std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(from), length, bytes.begin() + static_cast<std::ptrdiff_t>(into));
            damage.Ranges[kDat].emplace_back(into, into + length);
            const std::uint8_t version = static_cast<std::uint8_t>(4 + twin() % 250);
            bytes[engine::HeaderLayout::Version] = version;
            damage.Ranges[kDat].emplace_back(engine::HeaderLayout::Version, engine::HeaderLayout::Version + 1);
            damage.Describe += std::string("physical record # ") + std::to_string(live[a]) + (key ? " fields" : " ID") +
                               " from # " + std::to_string(live[b]) + "; .DAT version " + std::to_string(version) + "; ";
        }
    }
    // Definitions only: nothing but the data file's header and definitions, its record length
    // bytes untouched.
    damage.DefinitionsOnly = f == kDat && damage.Area == TArea::HeaderArea && !damage.Ranges[kDat].empty() &&
                             !damage.Touches(kDat, engine::HeaderLayout::RecordSize, engine::HeaderLayout::RecordSize + 2);
    return damage;
}

// What one case found. Plain data, handed from the case's process through a pipe.
struct TOutcome {
    int Finished = 0, Refused = 0, RefusedChanged = 0, NotRepaired = 0, OtherError = 0;
    int Crashed = 0, Hung = 0;
    int CheckFindings = 0;       // a checker's findings after a finished repair
    int SecondRepairLines = 0;   // lines a second repair logged
    int UnreadableMemos = 0;
    int UntouchedLost = 0, UntouchedChanged = 0;
    int TwinDeleted = 0;         // untouched records the record pass deleted
    int DefinitionLosses = 0;    // untouched records lost or changed, only definitions hit
    int Unlogged = 0;            // records deleted or changed by the repair without a line
    int RepairLines = 0;
    char Detail[320] = {};
    void Note(const std::string& text) {
        if (Detail[0] == 0) std::snprintf(Detail, sizeof Detail, "%s", text.c_str());
    }
    void Add(const TOutcome& o) {
        Finished += o.Finished;
        Refused += o.Refused;
        RefusedChanged += o.RefusedChanged;
        NotRepaired += o.NotRepaired;
        OtherError += o.OtherError;
        Crashed += o.Crashed;
        Hung += o.Hung;
        CheckFindings += o.CheckFindings;
        SecondRepairLines += o.SecondRepairLines;
        UnreadableMemos += o.UnreadableMemos;
        UntouchedLost += o.UntouchedLost;
        UntouchedChanged += o.UntouchedChanged;
        TwinDeleted += o.TwinDeleted;
        DefinitionLosses += o.DefinitionLosses;
        Unlogged += o.Unlogged;
        RepairLines += o.RepairLines;
    }
    // Whether the case shows a fault of the repair.
    bool Faulty() const {
        return RefusedChanged || NotRepaired || OtherError || Crashed || Hung || CheckFindings || SecondRepairLines ||
               UnreadableMemos || UntouchedLost || UntouchedChanged || Unlogged;
    }
};

// Repairs the table at path as the administration program does, with the table's template; the
// lines logged go to lines.
inline void Repair(const TIntactTable& table, const std::string& path, std::vector<std::string>& lines) {
    engine::TDataFile file;
    file.SetFileName(path);
    file.SetExclusive(true);
    file.OnRepairLog = [&](platform::TComponent*, const std::string& line) { lines.push_back(line); };
    supervisor::repair::RepairFiles(file, table.Template ? &*table.Template : nullptr);
}

// The slot numbers the lines name ("physical record # n").
inline std::set<std::uint32_t> NamedSlots(const std::vector<std::string>& lines) {
    std::set<std::uint32_t> named;
    static const std::regex number("physical record # ([0-9]+)");
    for (const std::string& line : lines)
        for (std::sregex_iterator it(line.begin(), line.end(), number), end; it != end; ++it)
            named.insert(static_cast<std::uint32_t>(std::stoul((*it)[1].str())));
    return named;
}

// Runs one case in this process: the damaged files written at path (without extension), the
// repair, and what it left compared with the intact table.
inline TOutcome RunCase(const TIntactTable& table, const TDamage& damage, const std::string& path) {
    TOutcome outcome;
    for (int f = 0; f < 3; ++f) {
        std::filesystem::remove(path + kExtensions[f]);
        if (!table.Files[f].empty()) WriteFileBytes(path + kExtensions[f], damage.Files[f].data(), damage.Files[f].size());
    }
    std::vector<std::string> lines;
    bool refused = false;
    try {
        Repair(table, path, lines);
    } catch (const engine::EStrataEngineError& e) {
        refused = true;
        if (!lines.empty() && lines.back().rfind(supervisor::repair::kCheckAfterRepairLine, 0) == 0) {
            outcome.NotRepaired = 1;
            outcome.Note(damage.Describe + " | " + lines.back());
            return outcome;
        }
        outcome.Refused = 1;
        for (int f = 0; f < 3; ++f)
            if (!table.Files[f].empty() && ReadFileBytes(path + kExtensions[f]) != damage.Files[f]) {
                outcome.RefusedChanged = 1;
                outcome.Note(damage.Describe + " | refused (" + e.Message() + ") yet " + kExtensions[f] + " changed");
            }
    } catch (const std::exception& e) {
        outcome.OtherError = 1;
        outcome.Note(damage.Describe + " | " + e.what());
        return outcome;
    }
    if (refused) return outcome;
    outcome.Finished = 1;
    outcome.RepairLines = static_cast<int>(lines.size());
    // The repair ran its own check (TableCheck.h) before it finished; the tests' checker looks
    // again, the free chains and every block of every chain too.
    const std::vector<std::string> problems = CheckTable(path);
    if (!problems.empty()) {
        outcome.CheckFindings = 1;
        outcome.Note(damage.Describe + " | check: " + problems.front());
    }
    std::vector<std::string> second;
    try {
        Repair(table, path, second);
    } catch (const std::exception& e) {
        second.push_back(e.what());
    }
    if (!second.empty()) {
        outcome.SecondRepairLines = static_cast<int>(second.size());
        outcome.Note(damage.Describe + " | second repair: " + second.front());
    }

    // Every slot as the repair left it, against the intact table and the damaged copy.
    const std::set<std::uint32_t> named = NamedSlots(lines);
    const std::vector<std::uint8_t> repaired = ReadFileBytes(path + ".DAT");
    engine::TDataFile file;
    file.SetFileName(path);
    file.SetExclusive(true);
    file.Open();
    const std::vector<std::uint8_t>& damaged = damage.Files[kDat];
    for (const auto& [n, intact] : table.Live) {
        const std::uint64_t at = table.DataStart + static_cast<std::uint64_t>(n - 1) * table.RecordSize;
        const std::uint64_t end = at + table.RecordSize;
        bool memoTouched = false;
        for (const std::uint32_t block : intact.Blocks) memoTouched = memoTouched || damage.Touches(kBlb, block, block + table.BlockSize);
        const bool untouched = !damage.Touches(kDat, at, end) && !memoTouched;
        // The record as the repair left it.
        bool live = false;
        std::vector<std::uint8_t> bytes;
        std::vector<std::string> memos;
        if (end <= repaired.size() && n <= file.GetSlotCount()) {
            bytes.assign(repaired.begin() + static_cast<std::ptrdiff_t>(at), repaired.begin() + static_cast<std::ptrdiff_t>(end));
            engine::TRecord* record = file.GetRecord(n);
            live = record->GetStatus() == engine::kRecordLive;
            if (live) memos = ReadMemos(file, *record, outcome.UnreadableMemos);
            file.ReleaseRecord(record);
        }
        const bool lost = !live;
        const bool changed = live && (bytes != intact.Bytes || memos != intact.Memos);
        if (untouched && (lost || changed)) {
            ++(lost ? outcome.UntouchedLost : outcome.UntouchedChanged);
            if (damage.DefinitionsOnly) ++outcome.DefinitionLosses;
            if (lost && named.count(n)) ++outcome.TwinDeleted;
            outcome.Note(damage.Describe + " | untouched physical record # " + std::to_string(n) + (lost ? " lost" : " changed"));
        }
        // Against the damaged copy (where the damage left its bytes): a record the repair
        // deleted or changed, or whose untouched memo it changed, is named by a line.
        if (end <= damaged.size()) {
            const bool wasLive = damaged[at] == engine::kRecordLive;
            const bool byRepair = (wasLive && lost) || (live && !std::equal(bytes.begin(), bytes.end(), damaged.begin() + static_cast<std::ptrdiff_t>(at))) ||
                                  (live && !memoTouched && !damage.Touches(kDat, at, end) && memos != intact.Memos);
            if (byRepair && !named.count(n)) {
                ++outcome.Unlogged;
                outcome.Note(damage.Describe + " | physical record # " + std::to_string(n) + " deleted or changed without a line");
            }
        }
    }
    file.Close();
    return outcome;
}

// Runs the case of damage on table in a process of its own for at most seconds; a crash or an
// alarm is counted, not raised. folder is the case's scratch folder.
inline TOutcome RunCaseProcess(const TIntactTable& table, const TDamage& damage, const std::string& folder, unsigned seconds) {
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) throw std::runtime_error("pipe");
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipeEnds[0]);
        ::alarm(seconds);
        TOutcome outcome;
        try {
            engine::StartEngineSession();
            std::filesystem::create_directories(folder);
            outcome = RunCase(table, damage, folder + "/" + table.Name);
        } catch (const std::exception& e) {
            outcome.OtherError = 1;
            outcome.Note(std::string("case: ") + e.what());
        }
        const auto* bytes = reinterpret_cast<const char*>(&outcome);
        std::size_t done = 0;
        while (done < sizeof outcome) {
            const ssize_t n = ::write(pipeEnds[1], bytes + done, sizeof outcome - done);
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(pipeEnds[1]);
    TOutcome outcome;
    std::size_t done = 0;
    auto* bytes = reinterpret_cast<char*>(&outcome);
    while (done < sizeof outcome) {
        const ssize_t n = ::read(pipeEnds[0], bytes + done, sizeof outcome - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (done < sizeof outcome) {
        outcome = TOutcome{};
        if (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM) {
            outcome.Hung = 1;
            outcome.Note(damage.Describe + " | hung");
        } else {
            outcome.Crashed = 1;
            outcome.Note(damage.Describe + " | ended by signal " + std::to_string(WIFSIGNALED(status) ? WTERMSIG(status) : 0));
        }
    }
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    return outcome;
}

// Runs case (table, seed) as above.
inline TOutcome RunCaseProcess(const TIntactTable& table, std::uint32_t seed, const std::string& folder, unsigned seconds) {
    return RunCaseProcess(table, MakeDamage(table, seed), folder, seconds);
}

}  // namespace enginetest::damage
