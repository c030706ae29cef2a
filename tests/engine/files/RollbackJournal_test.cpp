// The rollback journal's codec: what a whole, a torn and an impossible journal decode to, checked
// against journals written by an independent encoder (the corpus seeds) and a literal checksum.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/base/LittleEndian.h"
#include "engine/files/RollbackJournal.h"
#include "tests/engine/support/SampleTable.h"

namespace {

using engine::TJournalContents;
using engine::TJournalState;
namespace L = engine::JournalLayout;

std::vector<std::uint8_t> Seed(const std::string& name) {
    return enginetest::ReadFileBytes(std::string(DRAVONA_SOURCE_DIR) + "/tests/engine/corpus/journal_fuzz/" + name);
}

TJournalState StateOf(const std::vector<std::uint8_t>& bytes) {
    TJournalContents contents;
    return engine::DecodeJournal(bytes.data(), bytes.size(), contents);
}

// Makes the checksums right again after a test changed a whole journal.
std::vector<std::uint8_t> Sealed(std::vector<std::uint8_t> bytes) {
    const std::size_t body = bytes.size() - L::HeaderSize;
    engine::WriteU32(bytes.data() + L::BodyChecksum, engine::JournalChecksum(bytes.data() + L::HeaderSize, body));
    engine::WriteU32(bytes.data() + L::HeaderChecksum, engine::JournalChecksum(bytes.data(), L::HeaderChecksum));
    return bytes;
}

TEST(RollbackJournal, TheChecksumIsTheCrc32OfZipAndPng) {
    const std::string check = "123456789";
    EXPECT_EQ(engine::JournalChecksum(reinterpret_cast<const std::uint8_t*>(check.data()), check.size()), 0xCBF43926u);
    EXPECT_EQ(engine::JournalChecksum(nullptr, 0), 0u);
}

TEST(RollbackJournal, AJournalOfAnotherEncoderDecodesToItsImagesAndEncodesBackToItsBytes) {
    const std::vector<std::uint8_t> bytes = Seed("seed-three-files");
    TJournalContents contents;
    ASSERT_EQ(engine::DecodeJournal(bytes.data(), bytes.size(), contents), TJournalState::Valid);
    EXPECT_EQ(contents.OldLengths, (std::array<std::int32_t, 3>{40000, 20000, 9000}));
    ASSERT_EQ(contents.Images.size(), 3u);
    std::vector<std::uint8_t> header(64);
    for (int i = 0; i < 64; ++i) header[i] = static_cast<std::uint8_t>(i);
    EXPECT_EQ(contents.Images[0], (engine::TBeforeImage{0, 0, header}));
    EXPECT_EQ(contents.Images[1], (engine::TBeforeImage{1, 4096, std::vector<std::uint8_t>(100, 0x11)}));
    EXPECT_EQ(contents.Images[2], (engine::TBeforeImage{2, 512, std::vector<std::uint8_t>(50, 0x22)}));
    EXPECT_EQ(engine::EncodeJournal(contents), bytes);

    ASSERT_EQ(StateOf(Seed("seed-lengths-only")), TJournalState::Valid);
    EXPECT_EQ(StateOf(Seed("seed-empty")), TJournalState::Empty);
}

// Every journal cut short was torn while it was written: nothing was overwritten yet.
TEST(RollbackJournal, EveryPrefixOfAWholeJournalIsTorn) {
    const std::vector<std::uint8_t> bytes = Seed("seed-three-files");
    for (std::size_t size = 1; size < bytes.size(); ++size)
        EXPECT_EQ(StateOf({bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size)}), TJournalState::Torn)
            << size;
    // Every changed byte fails a checksum.
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        std::vector<std::uint8_t> changed = bytes;
        changed[at] ^= 0x40;
        EXPECT_EQ(StateOf(changed), TJournalState::Torn) << at;
    }
}

// Whole journals (checksums right) that name what no unit writes are refused, never applied in
// part; the boundaries on both sides.
TEST(RollbackJournal, AWholeJournalNamingWhatNoUnitWritesIsImpossible) {
    const auto journal = [](std::array<std::int32_t, 3> old, std::vector<engine::TBeforeImage> images) {
        TJournalContents contents;
        contents.OldLengths = old;
        contents.Images = std::move(images);
        return engine::EncodeJournal(contents);
    };
    const std::vector<std::uint8_t> four(4, 7);
    struct TCase {
        const char* What;
        std::vector<std::uint8_t> Bytes;
        TJournalState State;
    };
    std::vector<TCase> cases = {
        {"an image ending at the old length", journal({100, -1, -1}, {{0, 96, four}}), TJournalState::Valid},
        {"an image ending one byte past it", journal({100, -1, -1}, {{0, 97, four}}), TJournalState::Insane},
        {"an image of a file not in the unit", journal({100, -1, -1}, {{1, 0, four}}), TJournalState::Insane},
        {"an image of file number 3", journal({100, 100, 100}, {{3, 0, four}}), TJournalState::Insane},
        {"an image of no bytes", journal({100, -1, -1}, {{0, 0, {}}}), TJournalState::Insane},
        {"an old length at the highest file end", journal({0x7FFF0000, -1, -1}, {}), TJournalState::Valid},
        {"an old length one past it", journal({0x7FFF0001, -1, -1}, {}), TJournalState::Insane},
        {"an old length of -2", journal({-2, -1, -1}, {}), TJournalState::Insane},
        {"an image at an offset beyond 31 bits", journal({100, -1, -1}, {{0, -4, four}}), TJournalState::Insane},
    };
    std::vector<std::uint8_t> version = journal({100, -1, -1}, {});
    engine::WriteU32(version.data() + L::Version, 2);
    cases.push_back({"version 2", Sealed(version), TJournalState::Insane});
    std::vector<std::uint8_t> trailing = journal({100, -1, -1}, {{0, 0, four}});
    trailing.push_back(0);
    engine::WriteU32(trailing.data() + L::BodyLength, static_cast<std::uint32_t>(trailing.size() - L::HeaderSize));
    cases.push_back({"a byte after the last image", Sealed(trailing), TJournalState::Insane});
    std::vector<std::uint8_t> spare = journal({100, -1, -1}, {{0, 0, four}});
    spare[L::HeaderSize + 1] = 1;
    cases.push_back({"a spare byte set", Sealed(spare), TJournalState::Insane});
    std::vector<std::uint8_t> count = journal({100, -1, -1}, {{0, 0, four}});
    engine::WriteU32(count.data() + L::ImageCount, 2);
    cases.push_back({"more images counted than written", Sealed(count), TJournalState::Insane});
    std::vector<std::uint8_t> longer = journal({100, -1, -1}, {{0, 0, four}});
    engine::WriteU32(longer.data() + L::BodyLength, 100);
    longer = Sealed(longer);
    cases.push_back({"a body length beyond the file", longer, TJournalState::Torn});
    for (const TCase& c : cases) EXPECT_EQ(StateOf(c.Bytes), c.State) << c.What;
}

}  // namespace
