/*
 * Checks and mends the headers of a table's data, index and BLOB files as they lie in memory in
 * TTableHeaders, which every step shares. RecoverIndexCount belongs before CheckRepairable, which
 * refuses an index count above the limit. CheckRepairable has to pass before the three Repair
 * functions, as they rely on its checks of sizes and counts. RepairDataHeader goes first among
 * those: it leaves the field sizes that RepairIndexDefinitions adds up and the BLOB field count
 * that RepairBlobHeader reads. Findings go to the log, and a table that cannot be mended ends in
 * an engine error.
 */
#include "supervisor/repair/HeaderRepair.h"

#include <algorithm>

#include "engine/base/EngineError.h"
#include "engine/files/BlobFile.h"
#include "platform/core/CodePage.h"
#include "supervisor/repair/TemplateTable.h"

namespace supervisor::repair {

namespace {

using engine::ReadU16;
using engine::ReadU32;
using engine::WriteU16;
using engine::WriteU32;

// The header byte is a negative flag: 0 means the table has a primary index, any other value that
// it has none.
bool HasPrimaryIndex(const std::vector<std::uint8_t>& index) {
    return index[engine::kHdrNoPrimaryIndex] == 0;
}

int SecondaryCount(const std::vector<std::uint8_t>& index) { return index[engine::kHdrSecondaryCount]; }

// The text without leading and trailing blanks and control characters.
std::string Trimmed(const std::string& text) {
    std::size_t first = 0;
    // Characters are compared as unsigned char in the loops below. As a signed char, a letter such
    // as 233 would be -23, count as a control character and be cut off.
    std::size_t last = text.size();
    while (first < last && static_cast<unsigned char>(text[first]) <= ' ') ++first;
    while (last > first && static_cast<unsigned char>(text[last - 1]) <= ' ') --last;
    return text.substr(first, last - first);
}

std::string DescriptorName(const std::uint8_t* descriptor) {
    return engine::ReadShortString(descriptor + engine::kDescName, engine::kIndexNameMax);
}

void SetDescriptorName(std::uint8_t* descriptor, const std::string& name) {
    engine::WriteShortString(descriptor + engine::kDescName, engine::kIndexNameMax, name);
}

// The definitions with their physical sizes and scales as their types give them.
std::vector<engine::TFieldDef> SizedFields(const std::vector<engine::TFieldDef>& fields) {
    // Works on a copy, so CheckRepairable and RecoverIndexCount can use the right sizes while the
    // stored ones remain for RepairDataHeader to compare and log.
    std::vector<engine::TFieldDef> sized = fields;
    for (engine::TFieldDef& field : sized) {
        field.CalcFieldSize();
        field.CalcFieldScale();
    }
    return sized;
}

// Walks the key field list of descriptor k up to its first 0 (at most 16 entries) and answers
// the key size of the fields it names; keyFieldCount gets the entries walked. The walk ends at an
// entry that names no field of the table, which unnamed receives (0 when every entry names one):
// on a table without a primary index, descriptor 0's list stays as it is there.
std::uint16_t WalkKeyFields(const std::uint8_t* descriptor, const std::vector<engine::TFieldDef>& fields,
                            int& keyFieldCount, std::uint16_t& unnamed) {
    std::uint32_t keySize = 0;
    int position = 0;
    unnamed = 0;
    for (; position < engine::kMaxIndexKeyFields; ++position) {
        const std::uint16_t fieldNo = ReadU16(descriptor + engine::kDescFieldNumbers + 2 * position);
        if (fieldNo == 0) break;
        // Field numbers count from 1, so the last valid one equals the number of fields. The entry
        // that fails here is not included in keyFieldCount.
        if (fieldNo > fields.size()) {
            unnamed = fieldNo;
            break;
        }
        // Each key field takes one byte more than its physical size: fields of 10 and 4 bytes give
        // 11 + 5 = 16.
        keySize += fields[fieldNo - 1u].PhysicalSize() + 1u;
    }
    keyFieldCount = position;
    // Capped rather than cut to 16 bits: a sum of 65,546 would otherwise wrap to 10 and pass the
    // range check.
    return static_cast<std::uint16_t>(std::min<std::uint32_t>(keySize, 0xFFFFu));
}

void Note(const TRepairLog& log, const std::string& line) {
    if (log) log(line);
}

// A key size of 0 is accepted in one case only, descriptor 0 of a table without a primary index,
// where no key is defined. The upper limit holds for every descriptor.
bool KeySizeOutOfRange(std::uint16_t keySize, int k, bool hasPrimary) {
    return keySize > kMaxRepairKeySize || (keySize == 0 && (k > 0 || hasPrimary));
}

}  // namespace

std::string IndexWords(int k, const std::uint8_t* descriptor) {
    return k == 0 ? std::string("primary index") : "secondary index " + DescriptorName(descriptor);
}

// Has two ways of working. When the template table matches, differing names are replaced by the
// template's; otherwise suspicious names are only logged and the fields stay unchanged.
void MendFieldNames(TTableHeaders& headers, const TTemplateTable* table, const TRepairLog& log) {
    std::vector<engine::TFieldDef>& fields = headers.Fields;
    bool fromTemplate = table && table->Fields.size() == fields.size();
    // One field that differs in type, subtype, size or stored state rules out the template for the
    // whole table, since equal positions then no longer prove equal fields. A null table or
    // another field count skips the loop with false.
    for (std::size_t i = 0; fromTemplate && i < fields.size(); ++i) {
        const engine::TFieldDef& made = table->Fields[i];
        fromTemplate = fields[i].FieldType() == made.FieldType() && fields[i].SubType() == made.SubType() &&
                       fields[i].Size() == made.Size() && fields[i].NotStored() == made.NotStored();
    }
    for (std::size_t i = 0; i < fields.size(); ++i) {
        // A copy, so the log line can still give the old name after SetName.
        const std::string name = fields[i].Name();
        if (fromTemplate) {
            const std::string made = table->Fields[i].Name();
            if (name == made) continue;
            fields[i].SetName(made);
            Note(log, "Invalid field name for field " + name + " in data file header, error fixed - taken from the template table: " + made);
            continue;
        }
        bool repeated = false;
        // Compares with earlier fields only and ignores letter case: of "Mood" and "MOOD" just the
        // second is logged.
        for (std::size_t j = 0; j < i && !repeated; ++j) repeated = platform::AnsiUpperCase(fields[j].Name()) == platform::AnsiUpperCase(name);
        if (name.empty() || !platform::IsWin1252Letter(static_cast<unsigned char>(name[0])) || repeated)
            Note(log, "Invalid field name for field " + name + " in data file header, error not fixed");
    }
}

// Only the low 16 bits count, and 0 there stands for the default size. A stored 0x00010200 gives
// 0x200, that is 512.
std::uint32_t BlobBlockSizeOf(const engine::TDataHeader& header) {
    const std::uint32_t stored = header.StoredBlobBlockSize() & 0xFFFFu;
    return stored == 0 ? engine::kDefaultBlobBlockSize : stored;
}

void CheckDataHeader(const engine::TDataHeader& header, std::uint64_t dataFileSize,
                     const std::string& fileName) {
    const std::uint16_t fieldCount = header.FieldCount();
    // The count is tested before it is used to work out where the records start. A file that
    // passes reaches at least to that place, so RepairDataHeader can subtract the start from the
    // file size without wrapping below zero.
    if (fieldCount < 1 || fieldCount > engine::kMaxFieldCount ||
        engine::RecordsOffset(fieldCount) > dataFileSize) {
        engine::RaiseEngineError(engine::kErrFileHeader, fileName);
    }
}

// Changes nothing in headers; it only logs and raises. The order matters: the buffer sizes are
// proved before any descriptor is read from them.
void CheckRepairable(const TTableHeaders& headers, const TRepairLog& log) {
    CheckDataHeader(headers.Data, headers.DataFileSize, headers.FileName);
    const std::uint32_t blockSize = BlobBlockSizeOf(headers.Data);
    if (blockSize < engine::kMinBlobBlockSize || blockSize > engine::kMaxBlobBlockSize) {
        engine::RaiseEngineError(engine::kErrBlobSettings, headers.FileName);
    }
    if (headers.Fields.size() != headers.Data.FieldCount()) {
        engine::RaiseEngineError(engine::kErrFileHeader, headers.FileName);
    }
    const std::vector<engine::TFieldDef> fields = SizedFields(headers.Fields);
    // Adds up the record as RepairDataHeader will lay it out, but in 32 bits, so that an oversized
    // record is refused here before that function counts offsets in 16 bits.
    std::uint32_t stored = engine::RecordLayout::FirstField;
    std::uint32_t extra = 0;
    std::size_t blobFields = 0;
    for (const engine::TFieldDef& field : fields) {
        // A field still without a size after the calculation cannot be placed in a record, so the
        // table is refused.
        if (field.PhysicalSize() == 0) engine::RaiseEngineError(engine::kErrFileHeader, headers.FileName, field.Name());
        if (field.FieldType() == engine::FieldType::Blob) ++blobFields;
        // An auto-increment field takes no room in either sum. For the others the conditional
        // below picks the variable itself, and the field's size plus one byte is added to that
        // one.
        if (field.IsAutoIncrement()) continue;
        (field.NotStored() ? extra : stored) += field.PhysicalSize() + 1u;
    }
    if (stored + extra > engine::kMaxRecordSize) engine::RaiseEngineError(engine::kErrMaxRecordSize, headers.FileName);
    if (blobFields > engine::kMaxBlobFieldCount) engine::RaiseEngineError(engine::kErrBlobSettings, headers.FileName);
    // Both the bytes loaded and the length of the file must cover the header. Without BLOB fields
    // neither is looked at, so such a table needs no BLOB file.
    if (blobFields > 0 && (headers.Blob.size() < engine::kBlobHeaderSize || headers.BlobFileSize < engine::kBlobHeaderSize)) {
        engine::RaiseEngineError(engine::kErrFileHeader, headers.FileName);
    }
    if (headers.Index.size() < engine::kIndexHeaderSize || headers.IndexFileSize < engine::kIndexHeaderSize) {
        engine::RaiseEngineError(engine::kErrFileHeader, headers.FileName);
    }
    const int secondaries = SecondaryCount(headers.Index);
    if (secondaries > engine::kMaxSecondaryIndexes) engine::RaiseEngineError(engine::kErrIndexLimits, headers.FileName);
    const bool hasPrimary = HasPrimaryIndex(headers.Index);
    // Runs from 0 to the count inclusive: descriptor 0 is the primary index and the secondary ones
    // start at 1.
    for (int k = 0; k <= secondaries; ++k) {
        const std::uint8_t* descriptor = engine::DescriptorBytes(headers.Index.data(), k);
        int keyFields = 0;
        std::uint16_t unnamed = 0;
        const std::uint16_t keySize = WalkKeyFields(descriptor, fields, keyFields, unnamed);
        // A key field that names no field of the table is damage to the index file; which field
        // it stood for is settled before (KeyFields.h), or nothing vouches for one.
        if (unnamed != 0 && (k > 0 || hasPrimary)) {
            Note(log, "Invalid field number " + std::to_string(unnamed) + " in " + IndexWords(k, descriptor) + ", error not fixed");
            engine::RaiseEngineError(engine::kErrInvalidIndexField, headers.FileName);
        }
        if (KeySizeOutOfRange(keySize, k, hasPrimary)) {
            Note(log, "Invalid key size of " + std::to_string(keySize) + " for " + IndexWords(k, descriptor) + ", error not fixed");
            engine::RaiseEngineError(engine::kErrInvalidKeySize, headers.FileName, {}, DescriptorName(descriptor));
        }
    }
}

// Corrects the number of secondary indexes from the descriptors themselves, so that an index is
// not lost, nor an empty one kept, because of a wrong count byte. The descriptors stay untouched.
void RecoverIndexCount(TTableHeaders& headers, const TRepairLog& log) {
    std::vector<std::uint8_t>& index = headers.Index;
    // Too short to hold descriptors: left as it is, for CheckRepairable to refuse.
    if (index.size() < engine::kIndexHeaderSize) return;
    const std::vector<engine::TFieldDef> fields = SizedFields(headers.Fields);
    auto empty = [&](int k) {
        const std::uint8_t* d = engine::DescriptorBytes(index.data(), k);
        return std::all_of(d, d + engine::kDescriptorSize, [](std::uint8_t b) { return b == 0; });
    };
    // A secondary index's definition that stands on its own: a name, 1 to 16 key fields naming
    // fields of the table and nothing behind them, and the key size they give.
    auto sound = [&](int k) {
        const std::uint8_t* d = engine::DescriptorBytes(index.data(), k);
        const std::uint8_t nameLength = d[engine::kDescName];
        const int keyFields = d[engine::kDescFieldCount];
        if (nameLength == 0 || nameLength > engine::kIndexNameMax || keyFields < 1 || keyFields > engine::kMaxIndexKeyFields)
            return false;
        std::uint32_t keySize = 0;
        for (int at = 0; at < engine::kMaxIndexKeyFields; ++at) {
            const std::uint16_t fieldNo = ReadU16(d + engine::kDescFieldNumbers + 2 * at);
            // One comparison covers both halves of the list: entries within the count must name a
            // field, and those behind it must not. In a table of three fields with a count of 2,
            // the list 3, 1, 0 passes and 3, 0, 0 fails.
            if ((at < keyFields) != (fieldNo >= 1 && fieldNo <= fields.size())) return false;
            if (at < keyFields) keySize += fields[fieldNo - 1u].PhysicalSize() + 1u;
        }
        // The key of an index that is not unique is 4 bytes longer, the same rule
        // RepairIndexDefinitions applies. Fields of 10 and 4 bytes give 16 when unique and 20 when
        // not.
        if (d[engine::kDescUnique] == 0) keySize += 4;
        return ReadU16(d + engine::kDescKeySize) == keySize;
    };
    const int stored = SecondaryCount(index);
    // From the stored count, limited to the maximum, the first loop takes in sound descriptors
    // directly behind it and the second drops trailing ones that are all zero. A stored 1 with
    // sound descriptors 2 and 3 becomes 3; a stored 3 whose descriptors 2 and 3 are all zero
    // becomes 1. A damaged descriptor that is not all zero stays counted.
    int count = std::min(stored, engine::kMaxSecondaryIndexes);
    while (count < engine::kMaxSecondaryIndexes && sound(count + 1)) ++count;
    while (count > 0 && empty(count)) --count;
    if (count == stored) return;
    Note(log, kIndexCountLine);
    index[engine::kHdrSecondaryCount] = static_cast<std::uint8_t>(count);
}

// Lays the fields out anew in their order and derives the record size and record count from that.
// The answer is the length the data file should have, also kept in DataFileSize; the file itself
// is not cut here.
std::uint64_t RepairDataHeader(TTableHeaders& headers, std::uint32_t changeCounter, const TRepairLog& log) {
    engine::TDataHeader& header = headers.Data;
    if (header.Version() != engine::kDataFileVersion) Note(log, kDataVersionLine);
    header.SetVersion(engine::kDataFileVersion);
    const std::uint64_t dataStart = engine::RecordsOffset(headers.Fields.size());
    std::uint16_t offset = engine::RecordLayout::FirstField;
    std::uint16_t extra = 0;
    std::uint16_t blobFields = 0;
    for (std::size_t i = 0; i < headers.Fields.size(); ++i) {
        engine::TFieldDef& field = headers.Fields[i];
        // The stored sizes are read before the calculation overwrites them in the field, since the
        // log line depends on the difference.
        const std::uint8_t size = field.PhysicalSize(), scale = field.PhysicalScale();
        field.CalcFieldSize();
        field.CalcFieldScale();
        if (field.PhysicalSize() != size || field.PhysicalScale() != scale)
            Note(log, "Invalid field size for field " + field.Name() + " in data file header, error fixed");
        if (field.IsAutoIncrement()) {
            if (field.Offset() != engine::kAutoIncrementOffset)
                Note(log, "Invalid field offset for field " + field.Name() + " in data file header, error fixed");
            // A fixed mark instead of a place: such a field does not advance offset, so the next
            // stored field takes the position it would otherwise have had.
            field.SetOffset(engine::kAutoIncrementOffset);
        } else if (field.NotStored()) {
            // Fields that are not stored have an area of their own, counted from 0, and leave the
            // offsets of the stored ones alone.
            field.SetOffset(extra);
            extra = static_cast<std::uint16_t>(extra + field.PhysicalSize() + 1);
        } else {
            if (field.Offset() != offset) {
                Note(log, "Invalid field offset for field " + field.Name() + " in data file header, error fixed");
                field.SetOffset(offset);
            }
            // With stored fields of 10 and 4 bytes, the first lies at FirstField, the second 11
            // bytes further, and offset ends 16 bytes past FirstField. That end is the record size
            // used below.
            offset = static_cast<std::uint16_t>(offset + field.PhysicalSize() + 1);
        }
        if (field.FieldNo() != i + 1) {
            Note(log, "Invalid field number for field " + field.Name() + " in data file header, error fixed");
            field.SetFieldNo(static_cast<std::uint16_t>(i + 1));
        }
        if (field.FieldType() == engine::FieldType::Blob) ++blobFields;
    }
    if (header.StoredRecordSize() != offset) {
        Note(log, "Invalid physical record length in data file header, error fixed");
        header.SetRecordSize(offset);
    }
    if (header.ExtraSize() != extra) Note(log, kExtraSizeLine);
    header.SetExtraSize(extra);
    std::uint64_t size = headers.DataFileSize;
    if (size > dataStart && (size - dataStart) % offset != 0) {
        Note(log, "Physical records not aligned on even record size boundaries, error fixed");
        // Drops an incomplete record at the end. With records of 50 bytes and 130 bytes behind the
        // header, 30 go and two records remain.
        size -= (size - dataStart) % offset;
    }
    // One more than the number of whole records, so an empty table gives 1 and the two records
    // above give 3. It must use the size after the cut.
    const std::uint64_t next = (size - dataStart) / offset + 1;
    if (header.NextRecordNo() != next) {
        Note(log, "Physical record count not correct, error fixed");
        header.SetNextRecordNo(static_cast<std::uint32_t>(next));
    }
    // Moves the caller's counter on by next, which is at least 1 even for an empty table.
    header.SetChangeCounter(changeCounter + static_cast<std::uint32_t>(next));
    if (header.BlobFieldCount() != blobFields) {
        Note(log, "Invalid BLOB field count in data file header, error fixed");
        header.SetBlobFieldCount(blobFields);
    }
    // The old chain of free records is dropped; the count above takes in every whole record,
    // whether or not it was on that chain.
    header.SetFreeChainHead(0);
    headers.DataFileSize = size;
    return size;
}

// Resets the index file to a bare header and mends each definition in it, using the field sizes in
// headers.Fields as RepairDataHeader left them. The secondary count is taken as it stands and
// limits which descriptors are kept.
void RepairIndexDefinitions(TTableHeaders& headers, const TRepairLog& log) {
    std::vector<std::uint8_t>& index = headers.Index;
    const int secondaries = SecondaryCount(index);
    const bool hasPrimary = HasPrimaryIndex(index);
    // Emptied: every index is built again from the records.
    if (index[engine::kHdrVersion] != engine::kIndexFileVersion) Note(log, kIndexVersionLine);
    index[engine::kHdrVersion] = engine::kIndexFileVersion;
    // The end offset is the header's own size and the record count 0, in line with root offsets of
    // 0: no page of the old file is referred to any more.
    WriteU32(&index[engine::kHdrEndOffset], engine::kIndexHeaderSize);
    WriteU32(&index[engine::kHdrRecordCount], 0);
    auto emptyPages = [&](int k) {
        std::uint8_t* descriptor = engine::DescriptorBytes(index.data(), k);
        WriteU32(descriptor + engine::kDescRootOffset, 0);
        WriteU32(descriptor + engine::kDescFreeHead, 0);
    };
    for (int k = 0; k <= secondaries; ++k) emptyPages(k);
    // The record-ID index has a fixed place behind the others, outside the loop over the counted
    // ones.
    emptyPages(engine::kRecordIdIndex);
    // The descriptors past the index count define no index, yet the engine keeps keys for any
    // that looks like a definition: whatever bytes they hold are cleared.
    bool stray = false;
    for (int k = secondaries + 1; k < engine::kRecordIdIndex; ++k) {
        std::uint8_t* descriptor = engine::DescriptorBytes(index.data(), k);
        // Has to look before the fill below wipes the bytes. Once one stray descriptor is found
        // the search is skipped, but clearing goes on for the rest.
        stray = stray || std::any_of(descriptor, descriptor + engine::kDescriptorSize, [](std::uint8_t b) { return b != 0; });
        std::fill(descriptor, descriptor + engine::kDescriptorSize, std::uint8_t{0});
    }
    if (stray) Note(log, kStrayDescriptorsLine);

    for (int k = 0; k <= secondaries; ++k) {
        std::uint8_t* descriptor = engine::DescriptorBytes(index.data(), k);
        int keyFields = 0;
        std::uint16_t unnamed = 0;
        // The count and the key flag are kept from before the mending, because both are
        // overwritten below and the log compares old with new.
        const int storedFieldCount = descriptor[engine::kDescFieldCount];
        const std::uint8_t storedKeyFlag = descriptor[engine::kDescCompressed];
        std::uint16_t keySize = WalkKeyFields(descriptor, headers.Fields, keyFields, unnamed);
        if (KeySizeOutOfRange(keySize, k, hasPrimary)) {
            // CheckRepairable refuses such a table before anything changes.
            Note(log, "Invalid key size of " + std::to_string(keySize) + " for " + IndexWords(k, descriptor) + ", error not fixed");
            engine::RaiseEngineError(engine::kErrInvalidKeySize, headers.FileName, {}, DescriptorName(descriptor));
        }
        if (k >= 1) {
            // Names are compared trimmed and in upper case, so " bydate" and "ByDate" are the
            // same. The value is the name before any underscore is added in this round.
            const std::string name = platform::AnsiUpperCase(Trimmed(DescriptorName(descriptor)));
            // A leading underscore is the mark this repair gives a name; taking it for a bad
            // first character would add one more underscore with every repair.
            if (name.empty() || (name[0] != '_' && !platform::IsWin1252Letter(static_cast<unsigned char>(name[0])))) {
                SetDescriptorName(descriptor, "_" + DescriptorName(descriptor));
                Note(log, "Invalid index name for secondary index " + DescriptorName(descriptor) + ", error fixed - added underscore");
            }
            for (int j = 1; j <= secondaries; ++j) {
                if (j == k) continue;
                const std::string other = platform::AnsiUpperCase(Trimmed(DescriptorName(engine::DescriptorBytes(index.data(), j))));
                if (other != name) continue;
                // Each other index with the same name adds one underscore. Of three named
                // "ByDate", the first meets two and becomes "__ByDate", the second meets one and
                // becomes "_ByDate", and the third keeps its name. Since the new names are written
                // at once, later rounds already compare against them.
                SetDescriptorName(descriptor, "_" + DescriptorName(descriptor));
                Note(log, "Duplicate index name for secondary index " + DescriptorName(descriptor) + ", error fixed - added underscore");
            }
        } else {
            // The primary index carries no name, so whatever stands there is cleared without a log
            // line.
            SetDescriptorName(descriptor, {});
        }
        const bool unique = descriptor[engine::kDescUnique] != 0;
        // Added only after the range check, and never for the primary index: a single 10-byte
        // field gives 11 when unique and 15 when not.
        if (k >= 1 && !unique) keySize = static_cast<std::uint16_t>(keySize + 4);
        const std::uint16_t stored = ReadU16(descriptor + engine::kDescKeySize);
        if (stored != keySize) {
            Note(log, "Invalid key size of " + std::to_string(stored) + " for " + IndexWords(k, descriptor) + ", error fixed");
            WriteU16(descriptor + engine::kDescKeySize, keySize);
        }
        descriptor[engine::kDescFieldCount] = static_cast<std::uint8_t>(keyFields);
        // The flag stays on for a key of several fields and for one of none. With a single field
        // it is on only if the index is not unique and the field is a string.
        bool keyFlag = true;
        if (keyFields == 1) {
            const std::uint16_t fieldNo = ReadU16(descriptor + engine::kDescFieldNumbers);
            keyFlag = !unique && fieldNo >= 1 && fieldNo <= headers.Fields.size() &&
                      headers.Fields[fieldNo - 1u].FieldType() == engine::FieldType::String;
        }
        descriptor[engine::kDescCompressed] = keyFlag ? 1 : 0;
        // A count of key fields wrong is logged here, and so is the key flag of an index that is
        // not unique (a unique one's the record pass may still change, when it makes the index
        // non-unique).
        if (storedFieldCount != keyFields || (!unique && storedKeyFlag != descriptor[engine::kDescCompressed]))
            Note(log, "Invalid key definition for " + IndexWords(k, descriptor) + ", error fixed");
    }
    // The record-ID index has no definition of its own to mend: its descriptor is written as a
    // new table's is, whatever its bytes held (a key field count above 16 would stop the opening).
    engine::TIndexDescriptor recordIds;
    recordIds.Name = engine::kRecordIdIndexName;
    recordIds.KeySize = engine::kRecordIdKeySize;
    std::uint8_t* descriptor = engine::DescriptorBytes(index.data(), engine::kRecordIdIndex);
    // Copied because EncodeDescriptor writes over the same bytes; the comparison afterwards logs
    // only a real change.
    const std::vector<std::uint8_t> stored(descriptor, descriptor + engine::kDescriptorSize);
    engine::EncodeDescriptor(recordIds, descriptor);
    if (!std::equal(stored.begin(), stored.end(), descriptor)) Note(log, kRecordIdIndexLine);
    // Only the header is left of the index file's length, matching the end offset written above.
    headers.IndexFileSize = engine::kIndexHeaderSize;
}

// Answers the length the BLOB file should have, cut to whole blocks. Without BLOB fields, or with
// a header too short, the size comes back unchanged and nothing is written.
std::uint64_t RepairBlobHeader(TTableHeaders& headers, const TRepairLog& log) {
    if (headers.Data.BlobFieldCount() == 0 || headers.Blob.size() < engine::kBlobHeaderSize) return headers.BlobFileSize;
    const std::uint32_t blockSize = BlobBlockSizeOf(headers.Data);
    std::uint64_t size = headers.BlobFileSize;
    if (size > engine::kBlobHeaderSize && (size - engine::kBlobHeaderSize) % blockSize != 0) {
        Note(log, "BLOB blocks not aligned on even block size boundaries, error fixed");
        // Drops an incomplete block at the end: with blocks of 512 bytes and 1,300 bytes behind
        // the header, 276 go and two blocks remain.
        size -= (size - engine::kBlobHeaderSize) % blockSize;
    }
    if (headers.Blob[engine::kBlobHdrVersion] != engine::kBlobFileVersion) Note(log, kBlobVersionLine);
    // Compared with the size after the cut, so a file that lost an incomplete block can be logged
    // here as well. Both comparisons have to precede the writes below.
    if (ReadU32(&headers.Blob[engine::kBlobHdrEndOffset]) != size) Note(log, kBlobEndLine);
    headers.Blob[engine::kBlobHdrVersion] = engine::kBlobFileVersion;
    // Empties the chain of free blocks, as RepairDataHeader does for free records.
    WriteU32(&headers.Blob[engine::kBlobHdrFreeHead], 0);
    WriteU32(&headers.Blob[engine::kBlobHdrEndOffset], static_cast<std::uint32_t>(size));
    headers.BlobFileSize = size;
    return size;
}

}  // namespace supervisor::repair
