// Writes the seed corpus of the damaged-table fuzz targets: the sample table's intact ".DAT",
// ".IDX" and ".BLB", and each with the damages the data file, index file and blob file tests
// refuse one by one (a field count above 1,024, a key size of 0, a block chain that loops, a
// truncated file, ...), so the fuzzers start from files that reach deep into each reader.
//
//   engine_fuzz_seeds <corpus folder>
// writes <corpus folder>/datafile_fuzz/, indexfile_fuzz/ and blobfile_fuzz/ (existing inputs,
// the fuzzers' findings among them, stay).

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include "engine/base/FileSession.h"
#include "engine/files/BlobFile.h"
#include "engine/files/IndexFormat.h"
#include "tests/engine/support/SampleTable.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Stores the low 16 bits of v with the low byte first, so 1025 (0x0401) becomes the bytes 01 04. A
// field that would reach past the end is left alone and the image never grows, so on too short an
// image the damage does nothing and its seed equals the intact file.
void Put16(Bytes& b, std::size_t at, std::uint32_t v) {
    if (at + 2 > b.size()) return;
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
// The same rule for four bytes: 100000 (0x000186A0) is stored as A0 86 01 00, or not at all when
// fewer than four bytes remain at the offset.
void Put32(Bytes& b, std::size_t at, std::uint32_t v) {
    if (at + 4 > b.size()) return;
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
// Reads back what Put32 stores, starting from the highest byte at at + 3 and shifting down to the
// lowest. It has no length check of its own, so the caller must pass an image that holds at least
// at + 4 bytes.
std::uint32_t Get32(const Bytes& b, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | b[at + i];
    return v;
}

// One way to spoil a file image. Apply changes the bytes in place and may also shorten them; Name
// becomes part of the seed's file name, so it must be unique within its list.
struct Damage {
    const char* Name;
    std::function<void(Bytes&)> Apply;
};

// Counts the seeds of all three folders; main prints it at the end.
int written = 0;

// Creating a folder that already exists is no error and removes nothing in it. The file name
// depends on the seed's name alone, so a repeated run addresses the same seed files again instead
// of adding new ones.
void Write(const std::string& folder, const std::string& name, const Bytes& bytes) {
    std::filesystem::create_directories(folder);
    enginetest::WriteFileBytes(folder + "/seed-" + name, bytes.data(), bytes.size());
    ++written;
}

void WriteAll(const std::string& folder, const Bytes& intact, const std::vector<Damage>& damages) {
    Write(folder, "intact", intact);
    for (const Damage& d : damages) {
        // Each damage starts from a fresh copy. Without it the damages would pile up, and after
        // one that clears or cuts the image the later ones would have nothing left to change.
        Bytes bytes = intact;
        d.Apply(bytes);
        Write(folder, d.Name, bytes);
    }
}

// The lambdas run after this function has returned, so they capture the offsets by value. Those
// that index b directly, unlike Put16 and Put32, need the sample file to reach that offset.
std::vector<Damage> DataDamages() {
    namespace H = engine::HeaderLayout;
    // Field definitions start right after the header and are 768 bytes apart: defs + 84 lies in
    // the first one, defs + 768 + 90 in the second.
    const std::size_t defs = engine::kHeaderSize;
    // Start of the records when the table has 5 fields, so this number must follow the sample
    // table's field count. The truncated-records seed ends 55 * 20 + 7 = 1107 bytes after it.
    const std::size_t record1 = engine::RecordsOffset(5);
    return {
        {"version-2", [](Bytes& b) { b[H::Version] = 2; }},
        {"field-count-1025", [](Bytes& b) { Put16(b, H::FieldCount, 1025); }},
        {"field-count-0", [](Bytes& b) { Put16(b, H::FieldCount, 0); }},
        {"blob-fields-33", [](Bytes& b) { Put16(b, H::BlobFieldCount, 33); }},
        {"blob-fields-0", [](Bytes& b) { Put16(b, H::BlobFieldCount, 0); }},
        {"record-size-5", [](Bytes& b) { Put16(b, H::RecordSize, 5); }},
        {"record-size-65535", [](Bytes& b) { Put16(b, H::RecordSize, 65535); }},
        {"next-record-huge", [](Bytes& b) { Put32(b, H::NextRecordNo, 0xFFFFFFF0u); }},
        {"next-record-0", [](Bytes& b) { Put32(b, H::NextRecordNo, 0); }},
        {"free-head-live", [](Bytes& b) { Put32(b, H::FreeChainHead, 1); }},
        {"free-head-beyond", [](Bytes& b) { Put32(b, H::FreeChainHead, 100000); }},
        {"blob-block-size-1", [](Bytes& b) { Put32(b, H::BlobBlockSize, 1); }},
        {"extra-size-huge", [](Bytes& b) { Put16(b, H::ExtraSize, 65000); }},
        {"encrypted", [](Bytes& b) { b[H::Encrypted] = 1; }},
        {"locale-unknown", [](Bytes& b) { Put16(b, H::LocaleLanguage, 0x0419); }},
        {"field-type-0", [defs](Bytes& b) { b[defs + 84] = 0; }},
        {"field-type-16", [defs](Bytes& b) { b[defs + 84] = 16; }},
        {"field-offset-past-record", [defs](Bytes& b) { Put16(b, defs + 768 + 90, 2000); }},
        {"string-size-251", [defs](Bytes& b) { b[defs + 768 + 86] = 251; b[defs + 768 + 88] = 252; }},
        {"truncated-header", [](Bytes& b) { b.resize(100); }},
        {"truncated-definitions", [defs](Bytes& b) { b.resize(defs + 768 + 10); }},
        {"truncated-records", [record1](Bytes& b) { b.resize(record1 + 55 * 20 + 7); }},
        {"record-status-7", [record1](Bytes& b) { b[record1] = 7; }},
        {"empty", [](Bytes& b) { b.clear(); }},
    };
}

// Needs the intact image because the place of a root page isn't fixed: it is read from the index's
// descriptor. The page damages then use that root as a byte offset into the file.
std::vector<Damage> IndexDamages(const Bytes& intact) {
    using namespace engine;
    const std::size_t desc0 = kHdrDescriptors;
    const std::size_t desc1 = kHdrDescriptors + kDescriptorSize;
    const std::uint32_t root0 = Get32(intact, desc0 + kDescRootOffset);
    // Taken before any damage is applied. The next-self seed writes this same value into the
    // page's own next link, so a reader following the links comes back to the page it is on.
    const std::uint32_t root1 = Get32(intact, desc1 + kDescRootOffset);
    return {
        {"version-2", [](Bytes& b) { b[kHdrVersion] = 2; }},
        {"secondary-31", [](Bytes& b) { b[kHdrSecondaryCount] = 31; }},
        {"key-size-0", [desc1](Bytes& b) { Put16(b, desc1 + kDescKeySize, 0); }},
        {"key-size-1039", [desc1](Bytes& b) { Put16(b, desc1 + kDescKeySize, 1039); }},
        {"key-fields-17", [desc1](Bytes& b) { b[desc1 + kDescFieldCount] = 17; }},
        {"unknown-field", [desc1](Bytes& b) { Put16(b, desc1 + kDescFieldNumbers, 99); }},
        {"root-unaligned", [desc0](Bytes& b) { Put32(b, desc0 + kDescRootOffset, 4097); }},
        {"root-at-end", [desc0](Bytes& b) { Put32(b, desc0 + kDescRootOffset, 0x10000000); }},
        {"free-head-unaligned", [desc0](Bytes& b) { Put32(b, desc0 + kDescFreeHead, 12000); }},
        {"end-unaligned", [](Bytes& b) { Put32(b, kHdrEndOffset, 4097 * 3); }},
        {"record-count-huge", [](Bytes& b) { Put32(b, kHdrRecordCount, 0xFFFFFFFFu); }},
        {"page-type-7", [root0](Bytes& b) { b[root0 + kPgType] = 7; }},
        {"bytes-used-4084", [root1](Bytes& b) { Put16(b, root1 + kPgBytesUsed, 4084); }},
        {"count-beyond-page", [root1](Bytes& b) { Put16(b, root1 + kPgCount, 700); }},
        {"next-unaligned", [root1](Bytes& b) { Put32(b, root1 + kPgNext, 5000); }},
        {"next-past-end", [root1](Bytes& b) { Put32(b, root1 + kPgNext, 0x7FFF0000); }},
        {"next-self", [root1](Bytes& b) { Put32(b, root1 + kPgNext, root1); }},
        {"root-is-leaf", [root1](Bytes& b) { b[root1 + kPgType] = kPageLeaf; }},
        {"first-entry-record-0", [root0](Bytes& b) { Put32(b, root0 + kPgEntries + 5, 0); }},
        {"first-entry-record-999", [root0](Bytes& b) { Put32(b, root0 + kPgEntries + 5, 999); }},
        {"truncated-page", [](Bytes& b) { b.resize(kIndexHeaderSize + 1000); }},
        {"header-only", [](Bytes& b) { b.resize(kIndexHeaderSize); }},
        {"empty", [](Bytes& b) { b.clear(); }},
    };
}

// blockSize must be the one the table was built with, otherwise the offsets computed from it miss
// the block starts.
std::vector<Damage> BlobDamages(const Bytes& intact, std::uint32_t blockSize) {
    using namespace engine;
    // Blocks follow the header without gaps, so b0 is the first and b1 the second. The end-huge
    // seed uses the same grid, 0x7FFFF (524,287) blocks after the header: the offset is aligned
    // and only its size is wrong.
    const std::uint32_t b0 = kBlobHeaderSize, b1 = kBlobHeaderSize + blockSize;
    // The end offset as the intact file records it; free-head-past-end uses it as the head of the
    // free chain.
    const std::uint32_t end = Get32(intact, kBlobHdrEndOffset);
    return {
        {"version-2", [](Bytes& b) { b[kBlobHdrVersion] = 2; }},
        {"end-off-grid", [](Bytes& b) { Put32(b, kBlobHdrEndOffset, 513); }},
        {"end-huge", [blockSize](Bytes& b) { Put32(b, kBlobHdrEndOffset, kBlobHeaderSize + blockSize * 0x7FFFFu); }},
        {"free-head-off-grid", [](Bytes& b) { Put32(b, kBlobHdrFreeHead, 700); }},
        {"free-head-past-end", [end](Bytes& b) { Put32(b, kBlobHdrFreeHead, end); }},
        {"free-head-live-block", [b0](Bytes& b) { Put32(b, kBlobHdrFreeHead, b0); }},
        {"next-self", [b0](Bytes& b) { Put32(b, b0 + kBlockNext, b0); }},
        {"next-loop", [b0, b1](Bytes& b) { Put32(b, b1 + kBlockNext, b0); }},
        {"next-off-grid", [b0](Bytes& b) { Put32(b, b0 + kBlockNext, b0 + 7); }},
        {"total-length-huge", [b0](Bytes& b) { Put32(b, b0 + kBlockTotalLength, 0xFFFFFFF0u); }},
        {"bytes-used-huge", [b0](Bytes& b) { Put16(b, b0 + kBlockBytesUsed, 0xFFFF); }},
        {"owner-foreign", [b0](Bytes& b) { Put32(b, b0 + kBlockRecordNumber, 77); }},
        {"truncated-block", [b1](Bytes& b) { b.resize(b1 + 10); }},
        {"header-only", [](Bytes& b) { b.resize(kBlobHeaderSize); }},
        {"empty", [](Bytes& b) { b.clear(); }},
    };
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: engine_fuzz_seeds <corpus folder>\n");
        return 2;
    }
    const std::string corpus = argv[1];
    // The process id keeps runs at the same time from sharing, and deleting, one another's scratch
    // folder.
    const std::string scratch = std::filesystem::temp_directory_path().string() + "/dravona-fuzz-seeds-" +
                                std::to_string(::getpid());
    std::filesystem::create_directories(scratch);
    try {
        // The table is built inside an engine session, and its files are read only after that
        // session has ended.
        engine::StartEngineSession();
        enginetest::BuildSampleTable(scratch + "/Sample");
        engine::EndEngineSession();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "engine_fuzz_seeds: %s\n", e.what());
        // The scratch folder goes on this path too; no seed has been written yet, so the corpus is
        // unchanged.
        std::filesystem::remove_all(scratch);
        return 1;
    }
    const Bytes data = enginetest::ReadFileBytes(scratch + "/Sample.DAT");
    const Bytes index = enginetest::ReadFileBytes(scratch + "/Sample.IDX");
    const Bytes blob = enginetest::ReadFileBytes(scratch + "/Sample.BLB");
    // All three images are in memory by now, so the seeds no longer need the scratch files.
    std::filesystem::remove_all(scratch);

    WriteAll(corpus + "/datafile_fuzz", data, DataDamages());
    // The index image is passed twice: as the bytes to damage and as the source of the root
    // offsets.
    WriteAll(corpus + "/indexfile_fuzz", index, IndexDamages(index));
    WriteAll(corpus + "/blobfile_fuzz", blob, BlobDamages(blob, enginetest::sample::kBlobBlockSize));
    // Each folder gets its damages plus the intact file: 25 + 24 + 16 = 65 seeds.
    std::printf("engine_fuzz_seeds: %d seeds written under %s\n", written, corpus.c_str());
    return 0;
}
