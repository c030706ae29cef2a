/*
 * Builds the complete image of a table file in memory: a header, one 768-byte block per field,
 * then the record slots, with numbers stored low byte first. Fill Table's Fields before making
 * records, because offsets and the record size are worked out from that list on each call, while
 * finished images keep the layout they were made with. NewRecord and SetValue make the images and
 * the caller appends them to Records. Write then lays out the file and, for an encrypted table,
 * scrambles its own copy.
 */
#pragma once
// An independent writer of table data files for the tests: it knows the file format only from
// the format's own tables (header 127 bytes, field definitions 768 bytes, record slots) and shares
// no code with the engine, so comparing the engine's files with its output catches a wrong offset
// or encoding on either side.

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace golden {

using Bytes = std::vector<std::uint8_t>;

// Keeps the low 16 bits, so 0x12345 is stored as 45 23. None of the Put functions grows the
// buffer; the bytes from at on must already exist.
inline void Put16(Bytes& b, std::size_t at, std::uint32_t v) {
    b[at] = static_cast<std::uint8_t>(v & 0xFF);
    b[at + 1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
}
inline void Put32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF);
}
inline void Put64(Bytes& b, std::size_t at, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) b[at + i] = static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF);
}
inline void PutDouble(Bytes& b, std::size_t at, double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, 8);
    Put64(b, at, bits);
}
// A short string: length byte, then the characters.
inline void PutText(Bytes& b, std::size_t at, const std::string& s) {
    // The length byte holds at most 255 and the copy isn't bounded by the slot, so the text must
    // fit the gap before the next item: 50 characters for the description (35 to 85), 15 for the
    // password (87 to 102).
    b[at] = static_cast<std::uint8_t>(s.size());
    std::memcpy(b.data() + at + 1, s.data(), s.size());
}
// The table's scrambling: both counters start at the seeds; XOR with both, first up, second down.
inline void Scramble(std::uint8_t* p, std::size_t n, std::uint8_t a, std::uint8_t b) {
    // A second call with the same seeds restores the bytes, since XOR is its own inverse. With
    // 0x5A and 0xC3 the first three masks are 0x99, 0x99 and 0x9D; the counters wrap at 256.
    for (std::size_t i = 0; i < n; ++i) {
        p[i] = static_cast<std::uint8_t>(p[i] ^ a ^ b);
        ++a;
        --b;
    }
}
inline constexpr std::uint8_t kTextSeedA = 0x5A, kTextSeedB = 0xC3;
inline constexpr std::uint8_t kRecordSeedA = 0xB7, kRecordSeedB = 0x4C;

struct Field {
    Field(std::string name, std::uint8_t type, std::uint8_t subType = 0, std::uint8_t size = 0,
          std::uint8_t scale = 0)
        : Name(std::move(name)), Type(type), SubType(subType), Size(size), Scale(scale) {}
    std::string Name;
    std::uint8_t Type = 1;
    std::uint8_t SubType = 0;
    std::uint8_t Size = 0;   // string, bytes, variable bytes
    std::uint8_t Scale = 0;  // BCD
    bool Required = false;
    std::string Min, Max, Default;
};

// Bytes of the value without its flag byte. A string of Size 20 takes 21, as Text adds a closing
// zero; types not named here take Size as given.
inline std::uint8_t PhysicalSize(const Field& f) {
    switch (f.Type) {
        case 1: return static_cast<std::uint8_t>(f.Size + 1);
        case 2: case 3: case 6: case 10: case 13: return 4;
        case 4: case 5: case 12: return 2;
        case 7: case 8: case 11: return 8;
        case 14: return 10;
        default: return f.Size;
    }
}
inline bool IsAutoInc(const Field& f) { return f.Type == 6 && f.SubType == 29; }

struct Table {
    std::vector<Field> Fields;
    std::uint32_t ChangeCounter = 1;
    std::uint32_t BlobBlockSize = 512;
    std::uint8_t Version = 3;
    std::uint32_t FreeHead = 0;
    std::uint32_t NextRecord = 1;
    std::int32_t LastID = 0;
    double WriteTime = 0;  // as stored (date-time value less 693,594)
    std::string Description;
    bool Encrypted = false;
    std::string Password;
    std::uint16_t Language = 0, Sort = 0, Major = 0, Minor = 0;
    std::vector<Bytes> Records;  // stored images, record 1 first

    // Offset of each field's flag byte (auto-increment: 5).
    std::vector<std::size_t> Offsets() const {
        // Auto-increment fields take no room of their own: their value is the record ID at bytes 5
        // to 8. An integer, an auto-increment field and a string of 20 give 9, 5 and 14, and
        // RecordSize gives 36.
        std::vector<std::size_t> out;
        std::size_t at = 9;
        for (const Field& f : Fields) {
            if (IsAutoInc(f)) {
                out.push_back(5);
            } else {
                out.push_back(at);
                at += 1 + PhysicalSize(f);
            }
        }
        return out;
    }
    std::size_t RecordSize() const {
        std::size_t size = 9;
        for (const Field& f : Fields)
            if (!IsAutoInc(f)) size += 1 + PhysicalSize(f);
        return size;
    }

    // A live record with the ID and all fields null.
    Bytes NewRecord(std::int32_t id) const {
        Bytes r(RecordSize(), 0);
        Put32(r, 5, static_cast<std::uint32_t>(id));
        return r;
    }
    // Sets field i (from 0) present with the value bytes.
    void SetValue(Bytes& record, std::size_t i, const Bytes& value) const {
        // Not for an auto-increment field, whose offset 5 would put the flag over the ID. The
        // value may be at most PhysicalSize bytes long; a shorter one leaves the bytes after it as
        // they were.
        const std::size_t at = Offsets()[i];
        record[at] = 1;
        std::memcpy(record.data() + at + 1, value.data(), value.size());
    }

    Bytes Write() const {
        const std::size_t size = RecordSize();
        Bytes file(127 + 768 * Fields.size() + size * Records.size(), 0);
        Put32(file, 0, ChangeCounter);
        Put32(file, 4, BlobBlockSize);
        file[8] = Version;
        Put32(file, 9, FreeHead);
        Put32(file, 13, NextRecord);
        Put32(file, 17, static_cast<std::uint32_t>(LastID));
        Put16(file, 21, static_cast<std::uint32_t>(size));
        Put16(file, 23, static_cast<std::uint32_t>(Fields.size()));
        std::uint32_t blobs = 0;
        for (const Field& f : Fields) blobs += f.Type == 3 ? 1 : 0;
        Put16(file, 25, blobs);
        PutDouble(file, 27, WriteTime);
        PutText(file, 35, Description);
        file[86] = Encrypted ? 1 : 0;
        PutText(file, 87, Password);
        if (Encrypted) {
            // Scrambling starts one past the length byte, so the lengths at 35 and 87 stay plain,
            // as does the flag at 86.
            Scramble(file.data() + 36, Description.size(), kTextSeedA, kTextSeedB);
            Scramble(file.data() + 88, Password.size(), kTextSeedA, kTextSeedB);
        }
        Put16(file, 103, Language);
        Put16(file, 105, Sort);
        Put16(file, 107, Major);
        Put16(file, 109, Minor);

        const std::vector<std::size_t> offsets = Offsets();
        for (std::size_t i = 0; i < Fields.size(); ++i) {
            const Field& f = Fields[i];
            const std::size_t d = 127 + 768 * i;
            Put16(file, d + 0, static_cast<std::uint32_t>(i + 1));
            PutText(file, d + 2, f.Name);
            file[d + 84] = f.Type;
            file[d + 85] = f.SubType;
            file[d + 86] = (f.Type == 1 || f.Type == 9 || f.Type == 15) ? f.Size : 0;
            file[d + 87] = f.Type == 8 ? f.Scale : 0;
            file[d + 88] = PhysicalSize(f);
            file[d + 89] = f.Type == 8 ? f.Scale : 0;
            Put16(file, d + 90, static_cast<std::uint32_t>(offsets[i]));
            file[d + 92] = f.Required ? 1 : 0;
            PutText(file, d + 94, f.Min);
            PutText(file, d + 145, f.Max);
            PutText(file, d + 196, f.Default);
        }
        // One run over the whole block: the counters go on from field to field, so this has to
        // wait until the last definition is written.
        if (Encrypted)
            Scramble(file.data() + 127, 768 * Fields.size(), kRecordSeedA, kRecordSeedB);

        for (std::size_t n = 0; n < Records.size(); ++n) {
            std::uint8_t* slot = file.data() + 127 + 768 * Fields.size() + n * size;
            // An image shorter than size would be read past its end, so records must be made with
            // the final field list. Scrambling the copy leaves Records plain, and the counters
            // restart for each slot.
            std::memcpy(slot, Records[n].data(), size);
            if (Encrypted) Scramble(slot, size, kRecordSeedA, kRecordSeedB);
        }
        return file;
    }
};

// The wide parameter takes signed and unsigned numbers alike; the low 32 bits are kept, so -1
// gives FF FF FF FF.
inline Bytes Le32(std::int64_t v) {
    Bytes b(4);
    Put32(b, 0, static_cast<std::uint32_t>(v));
    return b;
}
inline Bytes Le16(std::int64_t v) {
    Bytes b(2);
    Put16(b, 0, static_cast<std::uint32_t>(v));
    return b;
}
inline Bytes Le64(std::int64_t v) {
    Bytes b(8);
    Put64(b, 0, static_cast<std::uint64_t>(v));
    return b;
}
inline Bytes Double(double v) {
    Bytes b(8);
    PutDouble(b, 0, v);
    return b;
}
inline Bytes Text(const std::string& s) {
    Bytes b(s.begin(), s.end());
    b.push_back(0);
    return b;
}

}  // namespace golden
