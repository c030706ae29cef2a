/*
 * Takes the headers of one table out of a zip archive and compares field definitions with them.
 * ReadTemplateTable opens the archive and passes the leading bytes of two entries to
 * TemplateFromBytes, which checks their sizes, unscrambles them and splits them into a
 * TTemplateTable; SameFields holds such a result against a caller's fields. A missing archive, a
 * missing entry and a header that is too short come out alike, as an empty optional.
 */
#include "supervisor/repair/TemplateTable.h"

#include <zip.h>

#include <cstring>
#include <memory>

#include "engine/base/Scrambler.h"
#include "engine/files/IndexFormat.h"
#include "platform/core/CodePage.h"
#include "platform/core/files/FileSystem.h"
#include "platform/core/text/Paths.h"
#include "platform/core/text/SysUtils.h"

namespace supervisor::repair {

namespace {

// Discarding instead of zip_close means that closing the archive does not try to write anything
// back.
struct TZipClose {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct TEntryClose {
    void operator()(zip_file_t* entry) const { zip_fclose(entry); }
};

// Up to count bytes from the start of the entry name (in any letter case); empty when the archive
// does not hold it or it does not read.
std::vector<std::uint8_t> ReadEntry(zip_t* archive, const std::string& name, std::size_t count) {
    const zip_int64_t index = zip_name_locate(archive, platform::Win1252ToUtf8(name).c_str(), ZIP_FL_NOCASE);
    if (index < 0) return {};
    std::unique_ptr<zip_file_t, TEntryClose> entry(zip_fopen_index(archive, static_cast<zip_uint64_t>(index), 0));
    if (!entry) return {};
    std::vector<std::uint8_t> bytes(count);
    std::size_t done = 0;
    // zip_fread may deliver less than was asked for, so the loop runs until count is reached or 0
    // marks the end of the entry. A shorter entry is not an error: the buffer is cut to what was
    // read, and the caller judges the size.
    while (done < count) {
        const zip_int64_t n = zip_fread(entry.get(), bytes.data() + done, count - done);
        if (n < 0) return {};
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    bytes.resize(done);
    return bytes;
}

}  // namespace

std::optional<TTemplateTable> TemplateFromBytes(const std::vector<std::uint8_t>& data, const std::vector<std::uint8_t>& index) {
    if (data.size() < engine::kHeaderSize || index.size() < engine::kIndexHeaderSize) return std::nullopt;
    TTemplateTable table;
    std::memcpy(table.Data.Bytes(), data.data(), engine::kHeaderSize);
    const std::size_t count = table.Data.FieldCount();
    // The count comes from the file, so it is bounded before it sizes anything. The last test
    // makes sure that the slice taken below ends inside data.
    if (count < 1 || count > engine::kMaxFieldCount || engine::RecordsOffset(count) > data.size()) return std::nullopt;
    std::vector<std::uint8_t> block(data.begin() + static_cast<std::ptrdiff_t>(engine::DefinitionsOffset()),
                                    data.begin() + static_cast<std::ptrdiff_t>(engine::RecordsOffset(count)));
    table.Index.assign(index.begin(), index.begin() + engine::kIndexHeaderSize);
    // The count and this flag are read from the data header as it stands; only the field
    // definitions and the index header are unscrambled. The definitions are unscrambled as one
    // block, so this must come before they are cut into fields.
    if (table.Data.Encrypted()) {
        engine::UnscrambleBuffer(block.data(), block.size(), engine::RecordSeedPair);
        engine::UnscrambleBuffer(table.Index.data(), table.Index.size(), engine::RecordSeedPair);
    }
    table.Fields.resize(count);
    for (std::size_t i = 0; i < count; ++i)
        std::memcpy(table.Fields[i].Bytes(), block.data() + i * engine::kFieldDefSize, engine::kFieldDefSize);
    return table;
}

std::optional<TTemplateTable> ReadTemplateTable(const std::string& zipFile, const std::string& folder,
                                                const std::string& fileName) {
    std::string path;
    if (!platform::ResolveFileName(zipFile, path).Ok()) return std::nullopt;
    int error = 0;
    std::unique_ptr<zip_t, TZipClose> archive(zip_open(path.c_str(), ZIP_RDONLY, &error));
    if (!archive) return std::nullopt;
    const std::string table = folder + "/" + platform::ChangeFileExt(fileName, "");
    // The field count is not known before reading, so enough for the largest count is asked for.
    // Folder "Journal" and file "Journal.DAT" give the entries "Journal/Journal.DAT" and
    // "Journal/Journal.IDX".
    return TemplateFromBytes(ReadEntry(archive.get(), table + ".DAT", engine::RecordsOffset(engine::kMaxFieldCount)),
                             ReadEntry(archive.get(), table + ".IDX", engine::kIndexHeaderSize));
}

bool SameFields(const TTemplateTable& table, const std::vector<engine::TFieldDef>& fields) {
    if (fields.size() != table.Fields.size()) return false;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const engine::TFieldDef& a = fields[i];
        const engine::TFieldDef& b = table.Fields[i];
        // Fields are compared by position, so the same fields in another order do not match.
        if (!platform::SameText(a.Name(), b.Name()) || a.FieldType() != b.FieldType() || a.SubType() != b.SubType() ||
            a.Size() != b.Size() || a.NotStored() != b.NotStored())
            return false;
    }
    return true;
}

}  // namespace supervisor::repair
