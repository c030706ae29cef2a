/*
 * Settles which fields each index key names, so that the later header checks find usable key
 * entries. SettleKeyFields walks the primary and secondary descriptors of the index header image,
 * tests their entries against the places of the table's fields, and replaces wrong ones from the
 * template's index, the stored key size or the records themselves. TLiveSlots supplies the record
 * evidence by reading the data file in runs and counting repeated keys. Corrections go into the
 * image in memory; where no single answer remains, a refusal line is logged and an engine error
 * raised. The field layout must be chosen beforehand, since places and record size come from
 * headers.Fields.
 */
#include "supervisor/repair/KeyFields.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/base/EngineError.h"
#include "engine/base/Scrambler.h"
#include "engine/files/DataFileFormat.h"
#include "engine/files/IndexFormat.h"
#include "platform/core/CodePage.h"
#include "platform/core/text/SysUtils.h"

namespace supervisor::repair {

namespace {

using engine::ReadU16;
using engine::WriteU16;

// The live slots of the data file with a record ID, under the layout chosen, read in runs.
class TLiveSlots {
public:
    TLiveSlots(const TTableHeaders& headers, const TTableBytes& bytes) : bytes_(bytes) {
        places_ = PlacesOf(headers.Fields, recordSize_);
        start_ = engine::RecordsOffset(headers.Fields.size());
        // A record size of 0 would divide by zero, and a file no longer than its definitions would
        // wrap the unsigned difference; both leave the count at 0. The division drops a partial
        // record at the end: 1,050 bytes of 100-byte records count as 10.
        if (places_ && recordSize_ > 0 && headers.DataFileSize > start_) count_ = (headers.DataFileSize - start_) / recordSize_;
        encrypted_ = headers.Data.Encrypted();
    }
    bool Laid() const noexcept { return places_.has_value(); }
    // Valid only after Laid() has answered true, as it dereferences the optional.
    const std::vector<TPlace>& Places() const { return *places_; }

    // Calls fn(slot) for every live slot whose record ID is above 0.
    template <typename Fn>
    void ForEach(Fn&& fn) const {
        constexpr std::uint64_t kRun = 256;
        for (std::uint64_t first = 0; first < count_; first += kRun) {
            const std::uint64_t n = std::min(kRun, count_ - first);
            std::vector<std::uint8_t> block = bytes_.Data(start_ + first * recordSize_, static_cast<std::size_t>(n * recordSize_));
            // Bounded by the bytes that came back rather than by n, so a short read ends after its
            // last whole record.
            for (std::uint64_t i = 0; (i + 1) * recordSize_ <= block.size(); ++i) {
                std::uint8_t* slot = block.data() + i * recordSize_;
                // Must come before the status and record ID are looked at; it works on the copy in
                // block.
                if (encrypted_) engine::UnscrambleBuffer(slot, recordSize_, engine::RecordSeedPair);
                if (slot[engine::RecordLayout::Status] != engine::kRecordLive ||
                    static_cast<std::int32_t>(engine::ReadU32(slot + engine::RecordLayout::RecordID)) <= 0)
                    continue;
                fn(slot);
            }
        }
    }

    // How many live records repeat an earlier one's key over fieldNos, and how many there are.
    std::pair<std::uint64_t, std::uint64_t> Repeats(const std::vector<std::uint16_t>& fieldNos, bool caseInsensitive) const {
        // The first record with a key is no repeat: three records sharing one key give 2 repeats
        // of 3 records.
        std::unordered_set<std::string> keys;
        std::uint64_t records = 0, repeats = 0;
        ForEach([&](const std::uint8_t* slot) {
            ++records;
            if (!keys.insert(KeyOf(slot, fieldNos, caseInsensitive)).second) ++repeats;
        });
        return {repeats, records};
    }

private:
    // The values of the key fields of a slot, as the key compares them.
    std::string KeyOf(const std::uint8_t* slot, const std::vector<std::uint16_t>& fieldNos, bool caseInsensitive) const {
        std::string key;
        for (const std::uint16_t fieldNo : fieldNos) {
            // Field numbers count from 1 and are not checked here, so callers pass only numbers
            // that name a field.
            const TPlace& place = (*places_)[fieldNo - 1u];
            // An auto-increment field takes its value from the slot's record ID, with no flag byte
            // of its own.
            if (place.AutoIncrement) {
                key.append(reinterpret_cast<const char*>(slot + engine::RecordLayout::RecordID), 4);
                continue;
            }
            const std::uint8_t flag = slot[place.Offset];
            key += static_cast<char>(flag);
            // With a flag of 0 the value bytes are left out, so leftovers behind it cannot make
            // two such keys differ.
            if (flag == 0) continue;
            const char* value = reinterpret_cast<const char*>(slot + place.Offset + 1);
            if (place.Type == engine::FieldType::String) {
                // The text ends at its first zero byte or at the declared size, so bytes behind
                // the terminator do not count. The zero added below marks where this value stops
                // in the joined key.
                const std::string text(value, ::strnlen(value, place.Size));
                key += caseInsensitive ? platform::AnsiUpperCase(text) : text;
                key += '\0';
            } else {
                key.append(value, place.Size);
            }
        }
        return key;
    }

    const TTableBytes& bytes_;
    std::optional<std::vector<TPlace>> places_;
    std::uint16_t recordSize_ = 0;
    std::uint64_t start_ = 0;
    std::uint64_t count_ = 0;
    bool encrypted_ = false;
};

// The key field numbers of a descriptor: its entries up to the first 0.
std::vector<std::uint16_t> KeyEntries(const std::uint8_t* descriptor) {
    std::vector<std::uint16_t> entries;
    for (int at = 0; at < engine::kMaxIndexKeyFields; ++at) {
        const std::uint16_t fieldNo = ReadU16(descriptor + engine::kDescFieldNumbers + 2 * at);
        if (fieldNo == 0) break;
        entries.push_back(fieldNo);
    }
    return entries;
}

// Clears the slots behind the last entry and sets the count byte to match, so KeyEntries reads
// back the same list. entries must not exceed kMaxIndexKeyFields.
void WriteKeyEntries(std::uint8_t* descriptor, const std::vector<std::uint16_t>& entries) {
    for (int at = 0; at < engine::kMaxIndexKeyFields; ++at)
        WriteU16(descriptor + engine::kDescFieldNumbers + 2 * at, at < static_cast<int>(entries.size()) ? entries[at] : 0);
    descriptor[engine::kDescFieldCount] = static_cast<std::uint8_t>(entries.size());
}

std::string TrimmedUpper(const std::string& text) { return platform::AnsiUpperCase(platform::Trim(text)); }

// The template's descriptor of the index that descriptor k of index is: the primary index, or the
// secondary index of the same name; null when the template has none.
const std::uint8_t* TemplateDescriptor(const TTemplateTable& table, const std::vector<std::uint8_t>& index, int k) {
    const std::vector<std::uint8_t>& made = table.Index;
    // The answer points into the template's own image and is usable only while that table lives.
    if (k == 0) return made[engine::kHdrNoPrimaryIndex] == 0 ? engine::DescriptorBytes(made.data(), 0) : nullptr;
    const std::string name = TrimmedUpper(
        engine::ReadShortString(engine::DescriptorBytes(index.data(), k) + engine::kDescName, engine::kIndexNameMax));
    const int secondaries = std::min<int>(made[engine::kHdrSecondaryCount], engine::kMaxSecondaryIndexes);
    for (int j = 1; j <= secondaries; ++j) {
        const std::uint8_t* descriptor = engine::DescriptorBytes(made.data(), j);
        if (TrimmedUpper(engine::ReadShortString(descriptor + engine::kDescName, engine::kIndexNameMax)) == name) return descriptor;
    }
    return nullptr;
}

}  // namespace

// Both limits must be passed: 5 of 499 is large (500 > 499), 5 of 500 is not, and 4 of 10 is too
// few. A handful of damaged records therefore does not discredit a key.
bool LargeShare(std::uint64_t count, std::uint64_t records) { return count >= 5 && count * 100 > records; }

void SettleKeyFields(TTableHeaders& headers, const TTableBytes& bytes, const TTemplateTable* table,
                     const TRepairLog& fixes, const TRepairLog& refusals) {
    std::vector<std::uint8_t>& index = headers.Index;
    if (index.size() < engine::kIndexHeaderSize) return;
    const TLiveSlots slots(headers, bytes);
    if (!slots.Laid()) return;
    const std::vector<TPlace>& places = slots.Places();
    const std::size_t count = places.size();
    // Field numbers of the template mean the same here only if both tables have the same fields.
    const bool fromTemplate = table && SameFields(*table, headers.Fields);
    const bool hasPrimary = index[engine::kHdrNoPrimaryIndex] == 0;
    const int secondaries = std::min<int>(index[engine::kHdrSecondaryCount], engine::kMaxSecondaryIndexes);
    auto usable = [&](std::uint16_t fieldNo) {
        if (fieldNo < 1 || fieldNo > count) return false;
        const TPlace& place = places[fieldNo - 1u];
        return (place.Stored || place.AutoIncrement) && place.Type != engine::FieldType::Blob;
    };
    auto fieldName = [&](std::uint16_t fieldNo) { return headers.Fields[fieldNo - 1u].Name(); };

    for (int k = hasPrimary ? 0 : 1; k <= secondaries; ++k) {
        std::uint8_t* descriptor = engine::DescriptorBytes(index.data(), k);
        std::vector<std::uint16_t> entries = KeyEntries(descriptor);
        const bool unique = k == 0 || descriptor[engine::kDescUnique] != 0;
        // A non-unique secondary key carries a 4-byte record ID that belongs to no field, so it is
        // taken off before sizes are compared. A stored size below 4 wraps to a huge number that
        // no sum of fields reaches.
        const std::uint32_t keySize = ReadU16(descriptor + engine::kDescKeySize) - (k > 0 && !unique ? 4u : 0u);
        // An entry zeroed inside the key: the count of key fields reaches past it, nothing stands
        // behind that count, and the fields before it do not make up the key size.
        const std::size_t counted = descriptor[engine::kDescFieldCount];
        if (counted > entries.size() && counted <= engine::kMaxIndexKeyFields) {
            bool behind = false;
            for (std::size_t at = counted; at < engine::kMaxIndexKeyFields; ++at)
                behind = behind || ReadU16(descriptor + engine::kDescFieldNumbers + 2 * at) != 0;
            std::uint32_t size = 0;
            for (const std::uint16_t fieldNo : entries) size += usable(fieldNo) ? places[fieldNo - 1u].Size + 1u : 0u;
            // With count 3 and slots 2, 0, 5, only field 2 was read; if its size alone misses the
            // key size, the list becomes 2, 0, 5 and the 0 is treated as a bad entry. If the size
            // does match, the shorter list stands.
            if (!behind && size != keySize)
                for (std::size_t at = entries.size(); at < counted; ++at)
                    entries.push_back(ReadU16(descriptor + engine::kDescFieldNumbers + 2 * at));
        }
        const bool caseInsensitive = descriptor[engine::kDescCaseInsensitive] != 0;
        const std::string words = IndexWords(k, descriptor);
        const std::uint8_t* made = fromTemplate ? TemplateDescriptor(*table, index, k) : nullptr;
        std::vector<std::uint16_t> madeEntries = made ? KeyEntries(made) : std::vector<std::uint16_t>{};
        if (!std::all_of(madeEntries.begin(), madeEntries.end(), usable)) madeEntries.clear();
        std::vector<std::size_t> bad;
        for (std::size_t p = 0; p < entries.size(); ++p)
            if (!usable(entries[p])) bad.push_back(p);
        if (bad.empty()) {
            if (!madeEntries.empty() && madeEntries != entries) {
                WriteKeyEntries(descriptor, madeEntries);
                // The descending flags go by position in the key, so they must change together
                // with the entries.
                std::memcpy(descriptor + engine::kDescFieldDescending, made + engine::kDescFieldDescending, engine::kMaxIndexKeyFields);
                fixes(kKeyFieldsFromTemplateLine + words + kKeyFieldsFromTemplateOutcome);
            }
            continue;
        }
        // Kept because the log lines quote the old numbers after entries has been replaced.
        const std::vector<std::uint16_t> stored = entries;
        const char* reason = nullptr;
        // The template, where it agrees with every other key field.
        bool agrees = madeEntries.size() == entries.size();
        // Stored 2, 900, 5 against the template's 2, 3, 5 agrees, as only the bad position
        // differs; 900 then becomes 3.
        for (std::size_t p = 0; agrees && p < entries.size(); ++p)
            agrees = std::find(bad.begin(), bad.end(), p) != bad.end() || madeEntries[p] == entries[p];
        if (agrees) {
            entries = madeEntries;
            reason = kKeyFieldFromTemplate;
        } else if (bad.size() == 1) {
            // The key size can settle just one unknown. The sum below also relies on this: every
            // other entry is usable and can index places.
            const std::size_t p = bad.front();
            const std::uint16_t was = entries[p];
            std::uint32_t others = 0;
            for (std::size_t q = 0; q < entries.size(); ++q)
                if (q != p) others += places[entries[q] - 1u].Size + 1u;
            // Each field takes its size plus one byte. With a key size of 21 and one other field
            // of size 10, the missing field must have size 21 - 11 - 1 = 9.
            auto fits = [&](std::uint16_t f) {
                return usable(f) && std::find(entries.begin(), entries.end(), f) == entries.end() &&
                       others + places[f - 1u].Size + 1u == keySize;
            };
            // Each call reads all live records, which is why fits is asked first. A table without
            // records gives 0 repeats, so every candidate passes.
            auto keepsUnique = [&](std::uint16_t f) {
                std::vector<std::uint16_t> key = entries;
                key[p] = f;
                const auto [repeats, records] = slots.Repeats(key, caseInsensitive);
                return !LargeShare(repeats, records);
            };
            std::vector<std::uint16_t> byKeySize, byRecords;
            for (std::uint16_t f = 1; f <= count; ++f) {
                if (!fits(f)) continue;
                // Takes the damage as confined to one byte of the number: 259 (0x0103) may have
                // been 3, as the low bytes agree, while 515 (0x0203) cannot have been 4.
                const bool oneByte = (f & 0xFFu) == (was & 0xFFu) || (f >> 8) == (was >> 8);
                const bool holds = !unique || keepsUnique(f);
                if (oneByte && holds) byKeySize.push_back(f);
                if (unique && holds) byRecords.push_back(f);
            }
            // Two or more candidates count as no answer. The second choice drops the one-byte
            // condition but needs a unique index, since byRecords stays empty for others.
            if (byKeySize.size() == 1) {
                entries[p] = byKeySize.front();
                reason = kKeyFieldFromKeySize;
            } else if (byKeySize.empty() && byRecords.size() == 1) {
                entries[p] = byRecords.front();
                reason = kKeyFieldFromRecords;
            }
        }
        // Descriptors settled earlier in the loop are already changed in the image by now, so the
        // caller must not write it back after this error.
        if (reason == nullptr) {
            refusals("Invalid field number " + std::to_string(stored[bad.front()]) + " in " + words + kKeyFieldNotFixed);
            engine::RaiseEngineError(engine::kErrInvalidIndexField, headers.FileName);
        }
        WriteKeyEntries(descriptor, entries);
        for (const std::size_t p : bad)
            fixes("Invalid field number " + std::to_string(stored[p]) + " in " + words + reason + fieldName(entries[p]));
    }

    // A primary key that many records repeat is not the key they were written under.
    if (!hasPrimary) return;
    const std::vector<std::uint16_t> primary = KeyEntries(engine::DescriptorBytes(index.data(), 0));
    // An empty key would make every record after the first look like a repeat, and an unusable
    // number could index past places.
    if (primary.empty() || !std::all_of(primary.begin(), primary.end(), usable)) return;
    const auto [repeats, records] =
        slots.Repeats(primary, engine::DescriptorBytes(index.data(), 0)[engine::kDescCaseInsensitive] != 0);
    // For 1,000 records, 8 repeats pass (800 is not above 1,000) and 20 are refused.
    if (!LargeShare(repeats, records)) return;
    refusals(kRepeatedPrimaryKeysLine + std::to_string(repeats) + " of " + std::to_string(records) + " records" + kKeyFieldNotFixed);
    engine::RaiseEngineError(engine::kErrDuplicateKey, headers.FileName);
}

}  // namespace supervisor::repair
