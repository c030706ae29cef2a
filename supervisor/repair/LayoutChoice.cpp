#include "supervisor/repair/LayoutChoice.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <map>
#include <optional>
#include <string>

#include "engine/base/EngineError.h"
#include "engine/base/LittleEndian.h"
#include "engine/base/Scrambler.h"
#include "engine/files/BlobFormat.h"
#include "engine/files/DataFileFormat.h"
#include "engine/files/IndexFormat.h"

namespace supervisor::repair {

namespace {

namespace FieldType = engine::FieldType;
namespace FieldSubType = engine::FieldSubType;
using engine::TFieldDef;

// At most this many slots (and blob values) are looked at to score a candidate, spread evenly
// over the file.
constexpr std::uint32_t kSampledSlots = 512;
// The share of sampled slots, per thousand, that must read as records under a layout chosen
// anew: damage to the header leaves the records as they were written.
constexpr int kLeastPlausible = 990;

// A layout the definitions could stand for: the definitions mended to stand for it, and where
// their bytes lie.
struct TCandidate {
    std::vector<TFieldDef> Fields;
    std::vector<TPlace> Places;
    std::uint16_t RecordSize = 0;
};

// The layout the definitions give by their types, as the header stage lays them out; nothing
// when a type is no type or the record grows past its limit.
std::optional<TCandidate> LayOut(std::vector<TFieldDef> fields) {
    TCandidate candidate;
    std::uint32_t offset = engine::RecordLayout::FirstField;
    for (const TFieldDef& field : fields) {
        TPlace place;
        place.Type = field.FieldType();
        place.Size = engine::PhysicalSizeOf(field.FieldType(), field.Size());
        if (place.Size == 0) return std::nullopt;
        if (field.IsAutoIncrement()) {
            place.AutoIncrement = true;
            place.Offset = engine::kAutoIncrementOffset;
        } else if (!field.NotStored()) {
            place.Stored = true;
            place.Offset = static_cast<std::uint16_t>(offset);
            offset += place.Size + 1u;
            if (offset > engine::kMaxRecordSize) return std::nullopt;
        }
        candidate.Places.push_back(place);
    }
    candidate.Fields = std::move(fields);
    candidate.RecordSize = static_cast<std::uint16_t>(offset);
    return candidate;
}

bool IsBlobSubType(std::uint8_t subType) {
    return subType == FieldSubType::Memo || subType == FieldSubType::Binary || subType == FieldSubType::FormattedMemo ||
           subType == FieldSubType::Graphic || subType == FieldSubType::TypedBinary;
}

// The types in the order a tie between them is settled: the common ones first.
constexpr std::uint8_t kTypePreference[] = {FieldType::SmallInt, FieldType::Integer, FieldType::String,
                                            FieldType::Float,    FieldType::Date,    FieldType::Time,
                                            FieldType::TimeStamp, FieldType::Boolean, FieldType::Word,
                                            FieldType::Cardinal, FieldType::BCD,     FieldType::Bytes,
                                            FieldType::VarBytes, FieldType::Extended, FieldType::Blob};

// Mends field's type and declared size so that they give the physical size size: the fewest
// of the two bytes changed, then the type nearest in bits to the stored one (one flipped bit
// is the likeliest damage), then the commoner type. A subtype that belongs to one type decides.
// False when no type gives the size.
bool FitType(TFieldDef& field, std::uint8_t size) {
    const std::uint8_t type = field.FieldType();
    const std::uint8_t declared = field.Size();
    const std::uint8_t subType = field.SubType();
    struct TOption {
        std::uint8_t Type;
        std::uint8_t Declared;
        int Rank[3];
    };
    std::optional<TOption> best;
    for (std::size_t order = 0; order < std::size(kTypePreference); ++order) {
        const std::uint8_t t = kTypePreference[order];
        if (subType == FieldSubType::AutoIncrement && t != FieldType::Integer) continue;
        if (subType == FieldSubType::Currency && t != FieldType::Float) continue;
        if ((t == FieldType::Blob) != IsBlobSubType(subType)) continue;
        std::uint8_t d = declared;
        if (t == FieldType::String || t == FieldType::Bytes || t == FieldType::VarBytes) {
            const int wanted = t == FieldType::String ? size - 1 : size;
            if (wanted < 1 || wanted > engine::kMaxDeclaredSize) continue;
            d = static_cast<std::uint8_t>(wanted);
        }
        if (engine::PhysicalSizeOf(t, d) != size) continue;
        const TOption option{t, d,
                             {(t != type) + (d != declared), std::popcount(static_cast<unsigned>(t ^ type)),
                              static_cast<int>(order)}};
        if (!best || std::lexicographical_compare(option.Rank, option.Rank + 3, best->Rank, best->Rank + 3))
            best = option;
    }
    if (!best) return false;
    field.SetFieldType(best->Type);
    field.SetSize(best->Declared);
    return true;
}

// The type a subtype belongs to (0 for a subtype that fits several).
std::uint8_t TypeOfSubType(std::uint8_t subType) {
    if (subType == FieldSubType::AutoIncrement) return FieldType::Integer;
    if (subType == FieldSubType::Currency) return FieldType::Float;
    return IsBlobSubType(subType) ? FieldType::Blob : 0;
}

// Which of two bytes that disagree a stored layout trusts over the other.
struct TTrust {
    bool SubType = false;  // the subtype over the offset, for the record-ID field
    bool Gaps = false;     // the type and declared size over the physical size, where the offsets agree
};

// The layout the stored offsets and physical sizes give: a field at offset 5 of an integer type
// or the auto-increment subtype is the record-ID field; a field whose offset continues the
// stored fields before it is stored (whatever its not-stored flag says); every stored field
// keeps its stored physical size, its type and declared size mended to give it. A type of the
// right size is mended too where the subtype belongs to another type, and a blob type where
// its subtype is no blob's and the header counts fewer blob fields than the types (blobFields).
// Where the offset hit, not the subtype, the record-ID field is the one of the auto-increment
// subtype wherever its offset says it lies (trust.SubType); where the physical size hit, not the
// type, a field whose type and declared size give the room its own offset and the next one
// leave takes that size (trust.Gaps; the record length ends the last field's room). Nothing
// when a size fits no type.
std::optional<TCandidate> StoredLayout(std::vector<TFieldDef> fields, std::uint16_t blobFields, std::uint16_t recordSize,
                                       TTrust trust) {
    const auto blobTypes = static_cast<std::size_t>(
        std::count_if(fields.begin(), fields.end(), [](const TFieldDef& f) { return f.FieldType() == FieldType::Blob; }));
    // Where the room of the field at offset ends: the nearest stored offset above it, else the record's end.
    auto roomEnd = [&](std::uint16_t at) {
        std::uint32_t end = recordSize;
        for (const TFieldDef& other : fields)
            if (other.Offset() > at && other.Offset() < end) end = other.Offset();
        return end;
    };
    std::uint32_t offset = engine::RecordLayout::FirstField;
    for (TFieldDef& field : fields) {
        const std::uint8_t implied = TypeOfSubType(field.SubType());
        if (implied != 0 && field.FieldType() != implied &&
            engine::PhysicalSizeOf(implied, field.Size()) == engine::PhysicalSizeOf(field.FieldType(), field.Size()))
            field.SetFieldType(implied);
        if (field.FieldType() == FieldType::Blob && !IsBlobSubType(field.SubType()) && blobTypes > blobFields &&
            !FitType(field, field.PhysicalSize()))
            return std::nullopt;
        std::uint8_t size = field.PhysicalSize();
        if ((field.Offset() == engine::kAutoIncrementOffset &&
             (field.FieldType() == FieldType::Integer || field.SubType() == FieldSubType::AutoIncrement)) ||
            (trust.SubType && field.SubType() == FieldSubType::AutoIncrement)) {
            field.SetFieldType(FieldType::Integer);
            field.SetSubType(FieldSubType::AutoIncrement);
            field.SetNotStored(false);
            continue;
        }
        if (field.NotStored() && !(field.Offset() == offset && size > 0)) continue;
        field.SetNotStored(false);
        // A stored field is no record-ID field.
        if (field.IsAutoIncrement()) field.SetSubType(0);
        const std::uint8_t typed = engine::PhysicalSizeOf(field.FieldType(), field.Size());
        if (trust.Gaps && typed != 0 && typed != size && field.Offset() == offset && roomEnd(field.Offset()) == offset + typed + 1u)
            size = typed;
        if (size == 0) return std::nullopt;
        if (engine::PhysicalSizeOf(field.FieldType(), field.Size()) != size && !FitType(field, size)) return std::nullopt;
        offset += size + 1u;
    }
    return LayOut(std::move(fields));
}

// Whether bytes (count of them) look like a field definition: at least three of its fixed
// traits hold (its number, a name of 1 to 30 characters, the reserved byte and the unused tail
// zero), so that one damaged byte does not hide it.
bool LooksLikeDefinition(const std::uint8_t* bytes, std::uint16_t number) {
    int traits = 0;
    traits += engine::ReadU16(bytes + engine::FieldDefLayout::FieldNo) == number;
    const std::uint8_t nameLength = bytes[engine::FieldDefLayout::Name];
    traits += nameLength >= 1 && nameLength <= engine::FieldDefLayout::NameCapacity;
    traits += bytes[engine::FieldDefLayout::Reserved] == 0;
    traits += std::all_of(bytes + engine::FieldDefLayout::Unused, bytes + engine::kFieldDefSize,
                          [](std::uint8_t b) { return b == 0; });
    return traits >= 3;
}

// The definitions the data file holds from its header on, as many as look like definitions
// one after another (at most the field limit and what the file holds).
std::vector<TFieldDef> ScanDefinitions(const TTableHeaders& headers, const TTableBytes& bytes) {
    const std::uint64_t room = headers.DataFileSize > engine::kHeaderSize ? headers.DataFileSize - engine::kHeaderSize : 0;
    const std::size_t most = static_cast<std::size_t>(std::min<std::uint64_t>(room / engine::kFieldDefSize, engine::kMaxFieldCount));
    std::vector<std::uint8_t> block = bytes.Data(engine::DefinitionsOffset(), most * engine::kFieldDefSize);
    if (headers.Data.Encrypted()) engine::UnscrambleBuffer(block.data(), block.size(), engine::RecordSeedPair);
    std::vector<TFieldDef> fields;
    for (std::size_t i = 0; (i + 1) * engine::kFieldDefSize <= block.size(); ++i) {
        const std::uint8_t* at = block.data() + i * engine::kFieldDefSize;
        if (!LooksLikeDefinition(at, static_cast<std::uint16_t>(i + 1))) break;
        fields.emplace_back();
        std::memcpy(fields.back().Bytes(), at, engine::kFieldDefSize);
    }
    return fields;
}

// Whether a slot's bytes read as a record under the places: a status of live or deleted, flag
// bytes of 0 or 1, and the values a type allows (a Boolean 0 or 1, a text ending within its
// field, a date and a time of day within their ranges).
bool Plausible(const std::uint8_t* slot, const std::vector<TPlace>& places) {
    if (slot[engine::RecordLayout::Status] > engine::kRecordDeleted) return false;
    for (const TPlace& place : places) {
        if (!place.Stored) continue;
        const std::uint8_t flag = slot[place.Offset];
        if (flag > 1) return false;
        if (flag == 0) continue;
        const std::uint8_t* value = slot + place.Offset + 1;
        switch (place.Type) {
            case FieldType::Boolean:
                if (engine::ReadU16(value) > 1) return false;
                break;
            case FieldType::String:
                if (std::memchr(value, 0, place.Size) == nullptr) return false;
                break;
            case FieldType::Date: {
                const auto day = static_cast<std::int32_t>(engine::ReadU32(value));
                if (day < 1 || day > 3652059) return false;  // 1 January of the year 1 to 31 December 9999
                break;
            }
            case FieldType::Time:
                if (engine::ReadU32(value) >= 86400000u) return false;
                break;
            default:
                break;
        }
    }
    return true;
}

// How well a candidate fits the table: first whether every index keeps a key field under it (an
// index left without one is refused by the header stage, so such a layout would stop the repair
// however well the slots read), then the share (per thousand) of sampled slots that read as
// records, then how many of the stored header values agree with it.
struct TScore {
    bool KeysKept = true;
    int Records = 0;
    int Agreement = 0;
    auto operator<=>(const TScore&) const = default;
};

TScore Score(const TCandidate& candidate, const TTableHeaders& headers, const TTableBytes& bytes) {
    TScore score;
    const std::size_t fieldCount = candidate.Fields.size();
    const std::uint64_t start = engine::RecordsOffset(fieldCount);
    const std::uint32_t size = candidate.RecordSize;
    const std::uint64_t area = headers.DataFileSize > start ? headers.DataFileSize - start : 0;
    score.Agreement += fieldCount == headers.Data.FieldCount();
    score.Agreement += size == engine::EffectiveRecordSize(headers.Data);
    score.Agreement += area % size == 0;
    score.Agreement += area / size + 1 == headers.Data.NextRecordNo();
    score.Agreement += static_cast<std::size_t>(std::count_if(candidate.Places.begin(), candidate.Places.end(), [](const TPlace& p) {
                           return p.Type == FieldType::Blob;
                       })) == headers.Data.BlobFieldCount();
    for (std::size_t i = 0; i < fieldCount && i < headers.Fields.size(); ++i) {
        const TPlace& place = candidate.Places[i];
        if (place.Stored || place.AutoIncrement) score.Agreement += headers.Fields[i].Offset() == place.Offset;
    }
    // The key sizes the index descriptors hold for the fields of their keys.
    if (headers.Index.size() >= engine::kIndexHeaderSize) {
        const int secondaries = std::min<int>(headers.Index[engine::kHdrSecondaryCount], engine::kMaxSecondaryIndexes);
        for (int k = 0; k <= secondaries; ++k) {
            const std::uint8_t* descriptor = engine::DescriptorBytes(headers.Index.data(), k);
            std::uint32_t keySize = 0;
            bool keyed = false;
            for (int at = 0; at < engine::kMaxIndexKeyFields; ++at) {
                const std::uint16_t fieldNo = engine::ReadU16(descriptor + engine::kDescFieldNumbers + 2 * at);
                if (fieldNo == 0) break;
                keyed = keyed || fieldNo <= fieldCount;
            }
            if (!keyed && (k > 0 || headers.Index[engine::kHdrNoPrimaryIndex] == 0)) score.KeysKept = false;
            for (int at = 0; at < engine::kMaxIndexKeyFields; ++at) {
                const std::uint16_t fieldNo = engine::ReadU16(descriptor + engine::kDescFieldNumbers + 2 * at);
                if (fieldNo == 0) break;
                if (fieldNo > fieldCount) {
                    keySize = 0;
                    break;
                }
                keySize += candidate.Places[fieldNo - 1u].Size + 1u;
            }
            if (keySize == 0) continue;
            if (k > 0 && descriptor[engine::kDescUnique] == 0) keySize += 4;
            score.Agreement += engine::ReadU16(descriptor + engine::kDescKeySize) == keySize;
        }
    }
    const std::uint64_t slots = area / size;
    if (slots == 0) {
        score.Records = 1000;
        return score;
    }
    const std::uint64_t sampled = std::min<std::uint64_t>(slots, kSampledSlots);
    std::uint64_t plausible = 0;
    for (std::uint64_t j = 0; j < sampled; ++j) {
        const std::uint64_t n = j * slots / sampled;
        std::vector<std::uint8_t> slot = bytes.Data(start + n * size, size);
        if (slot.size() < size) continue;
        if (headers.Data.Encrypted()) engine::UnscrambleBuffer(slot.data(), slot.size(), engine::RecordSeedPair);
        plausible += Plausible(slot.data(), candidate.Places);
    }
    score.Records = static_cast<int>(plausible * 1000 / sampled);
    return score;
}

// Whether the template's definitions match what survives of the header: every definition the
// file still holds where the template has one (bytes that look like a definition) agrees with the
// template's in all but at most one of its name, type, subtype, declared size and offset, and the
// header's field count or its record size is the template's.
bool TemplateMatches(const TTableHeaders& headers, const TTableBytes& bytes, const TTemplateTable& table,
                     const TCandidate& layout) {
    const std::size_t count = table.Fields.size();
    if (headers.Data.FieldCount() != count && engine::EffectiveRecordSize(headers.Data) != layout.RecordSize) return false;
    std::vector<std::uint8_t> block = bytes.Data(engine::DefinitionsOffset(), count * engine::kFieldDefSize);
    if (headers.Data.Encrypted()) engine::UnscrambleBuffer(block.data(), block.size(), engine::RecordSeedPair);
    for (std::size_t i = 0; (i + 1) * engine::kFieldDefSize <= block.size(); ++i) {
        const std::uint8_t* at = block.data() + i * engine::kFieldDefSize;
        if (!LooksLikeDefinition(at, static_cast<std::uint16_t>(i + 1))) continue;
        TFieldDef stored;
        std::memcpy(stored.Bytes(), at, engine::kFieldDefSize);
        const TFieldDef& made = table.Fields[i];
        const int differing = (stored.Name() != made.Name()) + (stored.FieldType() != made.FieldType()) +
                              (stored.SubType() != made.SubType()) + (stored.Size() != made.Size()) +
                              (stored.Offset() != made.Offset());
        if (differing > 1) return false;
    }
    return true;
}

std::string FieldLine(const char* start, const TFieldDef& field) {
    return start + field.Name() + " in data file header, error fixed";
}

}  // namespace

std::optional<std::vector<TPlace>> PlacesOf(const std::vector<TFieldDef>& fields, std::uint16_t& recordSize) {
    std::optional<TCandidate> candidate = LayOut(fields);
    if (!candidate) return std::nullopt;
    recordSize = candidate->RecordSize;
    return std::move(candidate->Places);
}

void ChooseFieldLayout(TTableHeaders& headers, const TTableBytes& bytes, const TRepairLog& log,
                       const TTemplateTable* table) {
    std::vector<std::optional<TCandidate>> candidates;
    candidates.push_back(LayOut(headers.Fields));
    // The template's definitions, where they match what survives; after the layout the types
    // give, before the layouts the stored offsets give.
    std::optional<TCandidate> made = table ? LayOut(table->Fields) : std::nullopt;
    if (made && !TemplateMatches(headers, bytes, *table, *made)) made.reset();
    candidates.push_back(made);
    const std::vector<TFieldDef> scanned = ScanDefinitions(headers, bytes);
    const bool rescan = !scanned.empty() && scanned.size() != headers.Fields.size();
    // The layouts the stored offsets and sizes give, those that trust a subtype over an offset
    // or a type over a physical size only where the others lose: a tie goes to the one tried first.
    const std::uint16_t recordSize = engine::EffectiveRecordSize(headers.Data);
    for (const TTrust trust : {TTrust{false, false}, TTrust{true, false}, TTrust{false, true}, TTrust{true, true}}) {
        candidates.push_back(StoredLayout(headers.Fields, headers.Data.BlobFieldCount(), recordSize, trust));
        if (rescan) {
            if (!trust.SubType && !trust.Gaps) candidates.push_back(LayOut(scanned));
            candidates.push_back(StoredLayout(scanned, headers.Data.BlobFieldCount(), recordSize, trust));
        }
    }
    // Nothing to choose while every candidate is the one the types give.
    const TCandidate* types = candidates[0] ? &*candidates[0] : nullptr;
    auto same = [&](const TCandidate& c) {
        if (!types || c.Fields.size() != types->Fields.size()) return false;
        for (std::size_t i = 0; i < c.Fields.size(); ++i)
            if (std::memcmp(c.Fields[i].Bytes(), types->Fields[i].Bytes(), engine::kFieldDefSize) != 0) return false;
        return true;
    };
    if (std::all_of(candidates.begin(), candidates.end(), [&](const auto& c) { return !c || same(*c); })) return;

    const TCandidate* best = nullptr;
    TScore bestScore;
    for (const auto& candidate : candidates) {
        if (!candidate) continue;
        const TScore score = Score(*candidate, headers, bytes);
        if (best == nullptr || bestScore < score) {
            best = &*candidate;
            bestScore = score;
        }
    }
    if (best == nullptr || best == types) return;
    // A layout that many of the records contradict is no layout: the table is refused rather than
    // its records read under it.
    if (bestScore.Records < kLeastPlausible || !bestScore.KeysKept)
        engine::RaiseEngineError(engine::kErrFileHeader, headers.FileName);
    const bool fromTemplate = made && best == &*candidates[1];
    if (best->Fields.size() != headers.Fields.size()) {
        if (log) log(kFieldCountLine);
        headers.Data.SetFieldCount(static_cast<std::uint16_t>(best->Fields.size()));
    }
    for (std::size_t i = 0; i < best->Fields.size() && i < headers.Fields.size(); ++i) {
        const TFieldDef& was = headers.Fields[i];
        const TFieldDef& now = best->Fields[i];
        if (!log) break;
        if (was.FieldType() != now.FieldType() || was.SubType() != now.SubType()) log(FieldLine(kFieldTypeLine, now));
        else if (was.Size() != now.Size()) log(FieldLine("Invalid field size for field ", now));
        if (was.NotStored() != now.NotStored()) log(FieldLine(kFieldStorageLine, now));
    }
    if (log) log(fromTemplate ? kTemplateLayoutLine : kRecordLayoutKeptLine);
    headers.Fields = best->Fields;
}

void ChooseBlobBlockSize(TTableHeaders& headers, const TTableBytes& bytes, const TRepairLog& log) {
    if (headers.Data.BlobFieldCount() == 0 && std::none_of(headers.Fields.begin(), headers.Fields.end(), [](const TFieldDef& f) {
            return f.FieldType() == FieldType::Blob;
        }))
        return;
    if (!bytes.Blob || headers.Blob.size() < engine::kBlobHeaderSize) return;
    const std::optional<TCandidate> layout = LayOut(headers.Fields);
    if (!layout) return;
    const bool encrypted = headers.Data.Encrypted();
    const std::uint64_t blobSize = headers.BlobFileSize;
    const std::uint32_t end = engine::ReadU32(&headers.Blob[engine::kBlobHdrEndOffset]);

    // The first block of every sampled blob value: the slot that holds it and its 18 header bytes.
    struct TValue {
        std::uint32_t RecordNo;
        std::uint32_t Offset;
        std::vector<std::uint8_t> Header;
    };
    std::vector<TValue> values;
    const std::uint64_t start = engine::RecordsOffset(headers.Fields.size());
    const std::uint32_t size = layout->RecordSize;
    const std::uint64_t slots = headers.DataFileSize > start ? (headers.DataFileSize - start) / size : 0;
    const std::uint64_t sampled = std::min<std::uint64_t>(slots, kSampledSlots);
    for (std::uint64_t j = 0; j < sampled; ++j) {
        const std::uint64_t n = j * slots / sampled;
        std::vector<std::uint8_t> slot = bytes.Data(start + n * size, size);
        if (slot.size() < size) continue;
        if (encrypted) engine::UnscrambleBuffer(slot.data(), slot.size(), engine::RecordSeedPair);
        if (slot[engine::RecordLayout::Status] != engine::kRecordLive) continue;
        for (const TPlace& place : layout->Places) {
            if (!place.Stored || place.Type != FieldType::Blob || slot[place.Offset] != 1) continue;
            const std::uint32_t first = engine::ReadU32(&slot[place.Offset + 1u]);
            if (first < engine::kBlobHeaderSize || first >= blobSize) continue;
            std::vector<std::uint8_t> header = bytes.Blob(first, engine::kBlockHeaderSize);
            if (header.size() < engine::kBlockHeaderSize) continue;
            if (encrypted) engine::UnscrambleBuffer(header.data(), header.size(), engine::RecordSeedPair);
            values.push_back({static_cast<std::uint32_t>(n + 1), first, std::move(header)});
        }
    }
    // The sizes in question: the stored one, the engine's default, and the one that the full
    // blocks of chains tell by their byte counts (the most common of them).
    const std::uint32_t stored = BlobBlockSizeOf(headers.Data);
    std::map<std::uint32_t, int> told;
    for (const TValue& value : values)
        if (engine::ReadU32(&value.Header[engine::kBlockNext]) != 0)
            ++told[engine::ReadU16(&value.Header[engine::kBlockBytesUsed]) + engine::kBlockHeaderSize];
    std::vector<std::uint32_t> sizes{stored, engine::kDefaultBlobBlockSize};
    if (!told.empty())
        sizes.push_back(std::max_element(told.begin(), told.end(), [](const auto& a, const auto& b) { return a.second < b.second; })->first);

    auto onGrid = [](std::uint64_t offset, std::uint32_t block) {
        return offset >= engine::kBlobHeaderSize && (offset - engine::kBlobHeaderSize) % block == 0;
    };
    std::uint32_t best = stored;
    TScore bestScore;
    bool first = true;
    for (const std::uint32_t block : sizes) {
        if (block < engine::kMinBlobBlockSize || block > engine::kMaxBlobBlockSize) continue;
        TScore score;
        for (const TValue& value : values) {
            const std::uint16_t used = engine::ReadU16(&value.Header[engine::kBlockBytesUsed]);
            const std::uint32_t next = engine::ReadU32(&value.Header[engine::kBlockNext]);
            score.Records += onGrid(value.Offset, block) &&
                             engine::ReadU32(&value.Header[engine::kBlockRecordNumber]) == value.RecordNo &&
                             used <= block - engine::kBlockHeaderSize &&
                             (next == 0 || (onGrid(next, block) && next < blobSize && used == block - engine::kBlockHeaderSize));
        }
        score.Agreement += blobSize <= engine::kBlobHeaderSize || onGrid(blobSize, block);
        score.Agreement += onGrid(end, block);
        score.Agreement += block == stored;
        if (first || bestScore < score) {
            best = block;
            bestScore = score;
            first = false;
        }
    }
    if (best == stored) return;
    if (log) log(kBlobBlockSizeLine);
    headers.Data.SetBlobBlockSize(best);
}

}  // namespace supervisor::repair
