/*
 * Moves a table's headers between its open files and one TTableHeaders image held in memory.
 * Reading starts with the data header, because its field count sizes the definitions and its
 * encryption flag decides whether the definitions, index header and blob header are descrambled.
 * Writing takes the same flag and scrambles the same byte runs, so the image in memory stays plain
 * throughout. Every read passes through one helper bounded by the file's length, and callers
 * compare the size they get with the size they need.
 */
#include "supervisor/repair/TableHeaderFiles.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/base/EngineError.h"
#include "engine/base/Scrambler.h"
#include "engine/files/BlobFile.h"
#include "engine/files/IndexFormat.h"

namespace supervisor::repair {

namespace {

// Up to count bytes from offset; fewer when the file ends before.
std::vector<std::uint8_t> ReadUpTo(engine::TFileHandler& file, std::uint64_t fileSize, std::uint64_t offset,
                                   std::size_t count) {
    // The offset is tested first because the subtraction is unsigned and would wrap past the end.
    // With a file of 1000 bytes, offset 900 and count 512 give 100 bytes, and offset 1000 gives
    // none.
    const std::size_t available =
        offset >= fileSize ? 0 : static_cast<std::size_t>(std::min<std::uint64_t>(count, fileSize - offset));
    std::vector<std::uint8_t> bytes(available);
    if (available == 0) return bytes;
    file.Seek(static_cast<std::int32_t>(offset), 0);
    if (file.Read(bytes.data(), static_cast<std::int32_t>(available)) != static_cast<std::int32_t>(available)) {
        engine::RaiseEngineError(engine::kErrFileHeader, file.FileName());
    }
    return bytes;
}

// Writes a header image (change counter at offset 0 raised by one, so that other processes read
// it again; scrambled as one run when encrypted) and cuts the file at size.
void WriteAndCut(engine::TFileHandler& file, std::vector<std::uint8_t> bytes, std::uint64_t size, bool encrypted) {
    // The counter is raised while the bytes are still plain, since scrambling covers it too. The
    // image must hold at least these four bytes.
    engine::WriteU32(bytes.data(), engine::ReadU32(bytes.data()) + 1);
    // bytes is the function's own copy, so the caller's image is not scrambled.
    if (encrypted) engine::ScrambleBuffer(bytes.data(), bytes.size(), engine::RecordSeedPair);
    file.Seek(0, 0);
    file.Write(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    file.Seek(static_cast<std::int32_t>(size), 0);
    // A write of no bytes ends the file at the current position, hence the seek just before it.
    file.Write(nullptr, 0);
}

}  // namespace

TByteReader ReaderOf(engine::TFileHandler& file) {
    const std::uint64_t size = static_cast<std::uint32_t>(file.GetFileSize());
    // The reader keeps a reference to file, which must outlive it, while the size stays as
    // measured here.
    return [&file, size](std::uint64_t offset, std::size_t count) { return ReadUpTo(file, size, offset, count); };
}

TTableHeaders ReadTableHeaders(engine::TFileHandler& data, engine::TFileHandler& index,
                               engine::TFileHandler* blob) {
    TTableHeaders headers;
    headers.FileName = data.FileName();
    headers.DataFileSize = static_cast<std::uint32_t>(data.GetFileSize());
    const std::vector<std::uint8_t> header = ReadUpTo(data, headers.DataFileSize, 0, engine::kHeaderSize);
    if (header.size() < engine::kHeaderSize) engine::RaiseEngineError(engine::kErrFileHeader, headers.FileName);
    std::memcpy(headers.Data.Bytes(), header.data(), engine::kHeaderSize);
    CheckDataHeader(headers.Data, headers.DataFileSize, headers.FileName);

    const std::size_t count = headers.Data.FieldCount();
    // The loop below copies count whole definitions, but this read returns fewer where the file
    // ends early, so the header check has to come before it.
    std::vector<std::uint8_t> block =
        ReadUpTo(data, headers.DataFileSize, engine::DefinitionsOffset(), count * engine::kFieldDefSize);
    if (headers.Data.Encrypted()) engine::UnscrambleBuffer(block.data(), block.size(), engine::RecordSeedPair);
    headers.Fields.assign(count, engine::TFieldDef());
    for (std::size_t i = 0; i < count; ++i) {
        std::memcpy(headers.Fields[i].Bytes(), block.data() + i * engine::kFieldDefSize, engine::kFieldDefSize);
    }

    headers.IndexFileSize = static_cast<std::uint32_t>(index.GetFileSize());
    headers.Index = ReadUpTo(index, headers.IndexFileSize, 0, engine::kIndexHeaderSize);
    if (headers.Data.Encrypted()) engine::UnscrambleBuffer(headers.Index.data(), headers.Index.size(), engine::RecordSeedPair);
    if (blob) {
        headers.BlobFileSize = static_cast<std::uint32_t>(blob->GetFileSize());
        headers.Blob = ReadUpTo(*blob, headers.BlobFileSize, 0, engine::kBlobHeaderSize);
        if (headers.Data.Encrypted()) engine::UnscrambleBuffer(headers.Blob.data(), headers.Blob.size(), engine::RecordSeedPair);
    }
    return headers;
}

void WriteTableHeaders(const TTableHeaders& headers, engine::TFileHandler& data,
                       engine::TFileHandler& index, engine::TFileHandler* blob) {
    std::vector<std::uint8_t> image(engine::RecordsOffset(headers.Fields.size()));
    std::memcpy(image.data(), headers.Data.Bytes(), engine::kHeaderSize);
    std::uint8_t* definitions = image.data() + engine::DefinitionsOffset();
    for (std::size_t i = 0; i < headers.Fields.size(); ++i) {
        std::memcpy(definitions + i * engine::kFieldDefSize, headers.Fields[i].Bytes(), engine::kFieldDefSize);
    }
    // Only the definitions are scrambled: the data header stays plain because a reader needs its
    // flag before it can descramble anything.
    if (headers.Data.Encrypted()) {
        engine::ScrambleBuffer(definitions, headers.Fields.size() * engine::kFieldDefSize, engine::RecordSeedPair);
    }
    data.Seek(0, 0);
    data.Write(image.data(), static_cast<std::int32_t>(image.size()));
    // Records behind the image are not rewritten; only what lies past DataFileSize is dropped.
    data.Seek(static_cast<std::int32_t>(headers.DataFileSize), 0);
    data.Write(nullptr, 0);
    const bool encrypted = headers.Data.Encrypted();
    WriteAndCut(index, headers.Index, headers.IndexFileSize, encrypted);
    // A missing or short blob image leaves the blob file untouched.
    if (blob && headers.Blob.size() == engine::kBlobHeaderSize) {
        WriteAndCut(*blob, headers.Blob, headers.BlobFileSize, encrypted);
    }
}

}  // namespace supervisor::repair
