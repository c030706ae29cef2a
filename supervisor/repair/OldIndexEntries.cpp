/*
 * Gathers index entries from an index file and answers from memory what they say about a record.
 * ReadOldIndexFile takes the scrambling flag from the data file, decodes the index header, and has
 * one TIndexWalk go through the pages of each usable index. Leaf entries go to
 * TOldIndexEntries::Add, which files them by index and record number; Vouches and RecordID then
 * look them up. A lookup before filling finds nothing and answers 0.
 */
#include "supervisor/repair/OldIndexEntries.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "engine/base/EngineError.h"
#include "engine/base/Scrambler.h"
#include "engine/files/DataFileFormat.h"
#include "engine/files/FileHandler.h"
#include "engine/files/IndexFormat.h"
#include "engine/files/IndexPage.h"
#include "engine/files/KeyEncoding.h"
#include "platform/core/text/Paths.h"

namespace supervisor::repair {

void TOldIndexEntries::Add(int indexNo, std::uint32_t recordNo, const std::uint8_t* key, std::uint16_t keySize) {
    if (bytes_ > kMaxBytes) return;
    auto& keys = keys_[indexNo];
    const auto [at, fresh] = keys.emplace(recordNo, std::string(reinterpret_cast<const char*>(key), keySize));
    // The emptied string stays in the map as a marker, so a third meeting cannot bring the record
    // back; Vouches and RecordID both answer 0 for it.
    if (!fresh) at->second.clear();  // met twice
    // The bound is tested before an entry is added, so the last one may pass it. With 20-byte keys
    // each entry counts 36 bytes, and 1,864,136 of them are taken before Add stops.
    bytes_ += keySize + 16u;
}

int TOldIndexEntries::Vouches(int k, std::uint32_t recordNo, const std::uint8_t* key, std::uint16_t size) const {
    const auto keys = keys_.find(k);
    if (keys == keys_.end()) return 0;
    const auto entry = keys->second.find(recordNo);
    if (entry == keys->second.end() || entry->second.empty()) return 0;
    // Only the first size bytes are compared, so a 12-byte entry can vouch for an 8-byte key. A
    // 4-byte entry answers -1 for that key, and the length test keeps memcmp inside the string.
    return entry->second.size() >= size && std::memcmp(entry->second.data(), key, size) == 0 ? 1 : -1;
}

std::int32_t TOldIndexEntries::RecordID(std::uint32_t recordNo) const {
    const auto keys = keys_.find(engine::kRecordIdIndex);
    if (keys == keys_.end()) return 0;
    const auto entry = keys->second.find(recordNo);
    // The length test comes first because the status byte and the ID are read from the string,
    // which is empty for a record met twice.
    if (entry == keys->second.end() || entry->second.size() < engine::kRecordIdKeySize ||
        static_cast<std::uint8_t>(entry->second[0]) != engine::kRecordLive)
        return 0;
    // The status byte, then the ID's key.
    return engine::DecodeIntegerKey(reinterpret_cast<const std::uint8_t*>(entry->second.data()) + 1);
}

namespace {

// The pages of one index as the file stores them, walked from the root, every leaf entry handed to old.
class TIndexWalk {
public:
    TIndexWalk(engine::TFileHandler& file, std::uint32_t fileSize, bool scrambled)
        : file_(file), fileSize_(fileSize), scrambled_(scrambled) {}

    void Walk(int k, std::uint32_t root, std::uint16_t keySize, bool compressed, TOldIndexEntries& old) {
        std::unordered_set<std::uint32_t> visited;
        std::vector<std::uint32_t> pending{root};
        std::vector<std::uint8_t> image(engine::kIndexPageSize);
        const std::uint32_t pages = fileSize_ / engine::kIndexPageSize;
        // A file shorter than one page gives 0 pages and the loop never starts, which also keeps
        // the subtraction in the offset test below from wrapping.
        while (!pending.empty() && visited.size() < pages) {
            const std::uint32_t offset = pending.back();
            pending.pop_back();
            // The insert stands last, so only aligned offsets inside the file count towards the
            // page limit.
            if (offset < engine::kIndexHeaderSize || offset % engine::kIndexPageSize != 0 ||
                offset > fileSize_ - engine::kIndexPageSize || !visited.insert(offset).second)
                continue;
            file_.Seek(static_cast<std::int32_t>(offset), 0);
            if (file_.Read(image.data(), static_cast<std::int32_t>(image.size())) != static_cast<std::int32_t>(image.size()))
                continue;
            if (scrambled_) engine::UnscrambleBuffer(image.data(), image.size(), engine::RecordSeedPair);
            engine::TPage page(nullptr, keySize, compressed);
            try {
                page.Load(image.data(), 0, fileSize_);
            } catch (const engine::EStrataEngineError&) {
                // Only this page and what hangs below it are lost; pages already pending are still
                // read.
                continue;
            }
            for (int i = 0; i < page.Count(); ++i) {
                // In a leaf the reference is a record number, in an inner page the offset of a
                // child page.
                if (page.IsLeaf()) old.Add(k, page.Ref(i), page.Key(i), keySize);
                else pending.push_back(page.Ref(i));
            }
        }
    }

private:
    engine::TFileHandler& file_;
    std::uint32_t fileSize_;
    bool scrambled_;
};

}  // namespace

void ReadOldIndexFile(const std::string& dataFile, TOldIndexEntries& old) {
    bool scrambled = false;
    {
        engine::TFileHandler data;
        data.SetFileName(platform::ChangeFileExt(dataFile, ".DAT"));
        data.SetReadOnly(true);
        data.Open();
        std::vector<std::uint8_t> header(engine::kHeaderSize);
        data.Seek(0, 0);
        // After a short read the flag stays false and the index file is read as plain.
        if (data.Read(header.data(), static_cast<std::int32_t>(header.size())) == static_cast<std::int32_t>(header.size()))
            scrambled = header[engine::HeaderLayout::Encrypted] != 0;
        data.Close();
    }
    engine::TFileHandler index;
    index.SetFileName(platform::ChangeFileExt(dataFile, ".IDX"));
    index.SetReadOnly(true);
    index.Open();
    const auto size = static_cast<std::uint32_t>(index.GetFileSize());
    std::vector<std::uint8_t> header(engine::kIndexHeaderSize);
    index.Seek(0, 0);
    if (size < engine::kIndexHeaderSize ||
        index.Read(header.data(), static_cast<std::int32_t>(header.size())) != static_cast<std::int32_t>(header.size())) {
        index.Close();
        return;
    }
    if (scrambled) engine::UnscrambleBuffer(header.data(), header.size(), engine::RecordSeedPair);
    TIndexWalk walk(index, size, scrambled);
    const int secondaries = std::min<int>(header[engine::kHdrSecondaryCount], engine::kMaxSecondaryIndexes);
    for (int k = 0; k < engine::kIndexDescriptorCount; ++k) {
        // With 3 secondary indexes, this lets through 0 to 3 and the record-ID index.
        if (k > secondaries && k != engine::kRecordIdIndex) continue;
        if (k == 0 && header[engine::kHdrNoPrimaryIndex] != 0) continue;
        const engine::TIndexDescriptor descriptor = engine::DecodeDescriptor(engine::DescriptorBytes(header.data(), k));
        if (descriptor.RootOffset == 0 || descriptor.KeySize == 0 || descriptor.KeySize > engine::kMaxIndexKeySize) continue;
        walk.Walk(k, descriptor.RootOffset, descriptor.KeySize, descriptor.Compressed, old);
    }
    index.Close();
}

}  // namespace supervisor::repair
