#pragma once
// The header stage of a table repair: the data file's header and field definitions, the index
// file's header with its index descriptors and the blob file's header, checked and mended as
// images in memory before any of them is written back.
//
// A small family of the stage's steps, kept together because they share their state: the
// header images (TTableHeaders) that each step reads and mends in turn, the log they write to
// (TRepairLog) and the words of the lines they log.
//
// Order of use: CheckDataHeader (before the definitions are read, so that reading them never
// leaves the file), the choices of LayoutChoice.h, MendFieldNames, RecoverIndexCount and the key
// fields of KeyFields.h (what the rest of the files vouch for, before anything is judged),
// CheckRepairable (the whole set, on copies), then
// RepairDataHeader, RepairIndexDefinitions and RepairBlobHeader. The checks raise the engine's errors for damage
// the repair cannot mend; as they change nothing, a refused table keeps its three files
// byte-identical. Every correction is reported as one line to log, in the words the
// administrator reads in the repair log.
//
// The definitions handed in are the plain ones (an encrypted table's definitions descrambled).

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/files/DataFileFormat.h"
#include "engine/files/IndexFormat.h"

namespace supervisor::repair {

struct TTemplateTable;

// Receives one correction line.
using TRepairLog = std::function<void(const std::string& line)>;

// Corrections of the headers beyond the field, key and index name lines (which name what they
// mend): each stands alone in the log.
inline constexpr const char* kDataVersionLine = "Invalid version in data file header, error fixed";
inline constexpr const char* kExtraSizeLine = "Invalid size of the fields not stored in data file header, error fixed";
inline constexpr const char* kIndexVersionLine = "Invalid version in index file header, error fixed";
inline constexpr const char* kStrayDescriptorsLine =
    "Invalid index definitions past the last secondary index in index file header, error fixed";
inline constexpr const char* kRecordIdIndexLine = "Invalid definition of index Sys Deleted in index file header, error fixed";
inline constexpr const char* kIndexCountLine = "Invalid number of secondary indexes in index file header, error fixed";
inline constexpr const char* kBlobVersionLine = "Invalid version in BLOB file header, error fixed";
inline constexpr const char* kBlobEndLine = "Invalid end offset in BLOB file header, error fixed";

// The words naming index k of an index header in the log: "primary index" or "secondary index "
// and its name.
std::string IndexWords(int k, const std::uint8_t* descriptor);

// The largest key an index can hold, without the record ID a non-unique index adds.
inline constexpr std::uint16_t kMaxRepairKeySize = 1034;

// The headers of one table as they are read from its files.
struct TTableHeaders {
    std::string FileName;                      // the data file's name, for the errors
    engine::TDataHeader Data;
    std::vector<engine::TFieldDef> Fields;     // field 1 first, descrambled
    std::uint64_t DataFileSize = 0;
    std::vector<std::uint8_t> Index;           // the index header image (kIndexHeaderSize bytes)
    std::uint64_t IndexFileSize = 0;
    std::vector<std::uint8_t> Blob;            // the blob header image; empty without blob fields
    std::uint64_t BlobFileSize = 0;
};

// The blob block size a data header stands for (0 reads as 512; only the low 16 bits count).
std::uint32_t BlobBlockSizeOf(const engine::TDataHeader& header);

// Refuses a data header whose definitions cannot be read: a field count outside 1 to 1,024 or
// definitions reaching past the file's end (0x2405). Changes nothing.
void CheckDataHeader(const engine::TDataHeader& header, std::uint64_t dataFileSize,
                     const std::string& fileName);

// Mends the field names that no longer read as the template's where the fields are the
// template's in every other respect (type, subtype, declared size, not-stored flag), each with a
// line; without such a template, logs each name that is empty, does not begin with a letter or
// repeats another's (in any letter case) as not fixed. Changes nothing else.
void MendFieldNames(TTableHeaders& headers, const TTemplateTable* table, const TRepairLog& log);

// Refuses, on copies of the images, every damage the repair cannot mend: the checks of
// CheckDataHeader; a blob block size outside 64 to 65,535 (0x251A); a field of no known type (0x2405); a record whose recomputed length exceeds
// 65,535 bytes (0x2505); more than 32 blob fields (0x251A); an index file shorter than its
// header or a blob file shorter than its header (0x2405); more than 30 secondary indexes (0x250F); a key field
// that names no field of the table, which nothing settled before (KeyFields.h; the field number
// line is logged, then 0x2727); an index whose key is empty or longer than 1,034 bytes (the key
// size line is logged, then 0x272A). headers is left as it was.
void CheckRepairable(const TTableHeaders& headers, const TRepairLog& log);

// Mends the index header's count of secondary indexes where the descriptors vouch for another:
// sound definitions right behind the count (a name, key fields of the table's fields, the key
// size those fields give) are counted again, and descriptors within the count that hold nothing
// at all behind the last one that does are left out. Logs kIndexCountLine when the count
// changes. Needs the definitions as the layout choice left them.
void RecoverIndexCount(TTableHeaders& headers, const TRepairLog& log);

// Mends the data header and the definitions: version 3, physical sizes from the types, field
// offsets and numbers, the record length, the extra size, the record count (a partial record at
// the end is cut off: the answer is the data file's new size), the blob field count and an
// empty free chain. changeCounter becomes the header's change counter plus the record count,
// so other processes see the file as changed. Needs CheckRepairable to have passed.
std::uint64_t RepairDataHeader(TTableHeaders& headers, std::uint32_t changeCounter,
                               const TRepairLog& log);

// Empties the index header (version 3, no pages, no live records, every index without pages)
// and mends every descriptor against the definitions: the key size and the count of key fields
// recomputed from the fields the key names, secondary index names made to start with a letter (or the
// underscore the repair puts in front) and unique, the primary index's name emptied, the
// descriptors past the index count cleared, descriptor 31 written as a new table's record-ID
// index. Needs RepairDataHeader to have run.
void RepairIndexDefinitions(TTableHeaders& headers, const TRepairLog& log);

// Mends the blob header when the table has blob fields: a partial block at the end is cut off
// (the answer is the blob file's new size), version 3, no free blocks, the end offset at the
// file's end.
std::uint64_t RepairBlobHeader(TTableHeaders& headers, const TRepairLog& log);

}  // namespace supervisor::repair
