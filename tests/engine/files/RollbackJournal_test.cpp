// The rollback journal's codec: what a whole, a torn and an impossible journal decode to, checked
// against journals written by an independent encoder (the corpus seeds) and a literal checksum.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/base/EngineError.h"
#include "engine/base/LittleEndian.h"
#include "engine/files/RollbackJournal.h"
#include "platform/core/files/WinFile.h"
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

// An emptied journal keeps its size: its header is zeroed and the body of the last unit stays
// behind it until a later unit overwrites it. Only the header, under its checksum, says what a
// unit holds.
TEST(RollbackJournal, AZeroedHeaderIsEmptyAndBytesAfterTheBodyMeanNothing) {
    const std::vector<std::uint8_t> whole = Seed("seed-three-files");
    TJournalContents wholeContents;
    ASSERT_EQ(engine::DecodeJournal(whole.data(), whole.size(), wholeContents), TJournalState::Valid);
    const std::vector<std::uint8_t> shorter = Seed("seed-lengths-only");
    ASSERT_LT(shorter.size(), whole.size());

    auto zeroed = [](std::vector<std::uint8_t> bytes, std::size_t count) {
        std::fill(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min(count, bytes.size())), 0);
        return bytes;
    };
    std::vector<std::uint8_t> overwritten = whole;  // a shorter unit written over a longer one
    std::copy(shorter.begin(), shorter.end(), overwritten.begin());
    std::vector<std::uint8_t> oneByteLeft = zeroed(whole, L::HeaderSize);
    oneByteLeft[L::HeaderChecksum + 3] = 1;
    struct TCase {
        const char* What;
        std::vector<std::uint8_t> Bytes;
        TJournalState State;
    };
    const std::vector<TCase> cases = {
        {"a zeroed header before a whole body", zeroed(whole, L::HeaderSize), TJournalState::Empty},
        {"zeros shorter than a header", std::vector<std::uint8_t>(L::HeaderSize - 1, 0), TJournalState::Empty},
        {"one zero byte", std::vector<std::uint8_t>(1, 0), TJournalState::Empty},
        {"no bytes", {}, TJournalState::Empty},
        {"a header zeroed but for its last byte", oneByteLeft, TJournalState::Torn},
        {"the magic zeroed only", zeroed(whole, L::MagicSize), TJournalState::Torn},
        {"a shorter unit over a longer one", overwritten, TJournalState::Valid},
    };
    for (const TCase& c : cases) EXPECT_EQ(StateOf(c.Bytes), c.State) << c.What;

    TJournalContents decoded;
    ASSERT_EQ(engine::DecodeJournal(overwritten.data(), overwritten.size(), decoded), TJournalState::Valid);
    TJournalContents expected;
    ASSERT_EQ(engine::DecodeJournal(shorter.data(), shorter.size(), expected), TJournalState::Valid);
    EXPECT_EQ(decoded, expected);
}

// A journal of megabytes (a unit that rewrites most of a large table) is written in pieces: on
// the disk it is the bytes of its encoding, whatever images its pieces end in, one longer than a
// piece among them; a write that fails part-way leaves nothing that applies, and the next
// journal written over its remains reads back whole.
TEST(RollbackJournal, ALongJournalIsWrittenInPiecesToTheBytesOfItsEncoding) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("journal-pieces-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string name = (folder / "T.JNL").string();
    TJournalContents contents;
    contents.OldLengths = {8'000'000, 4'000'000, -1};
    for (int i = 0; i < 6000; ++i)
        contents.Images.push_back({0, i * 1000, std::vector<std::uint8_t>(100 + i % 7, static_cast<std::uint8_t>(i))});
    contents.Images.push_back({1, 0, std::vector<std::uint8_t>(700 * 1024, 0x5A)});
    for (int i = 0; i < 3000; ++i)
        contents.Images.push_back({1, 800'000 + i * 500, std::vector<std::uint8_t>(60, static_cast<std::uint8_t>(i))});
    const std::vector<std::uint8_t> encoded = engine::EncodeJournal(contents);
    ASSERT_GT(encoded.size(), 3u * 512 * 1024);
    auto onDisk = [&] { return enginetest::ReadFileBytes(name); };
    engine::TRollbackJournal journal;
    journal.SetFileName(name);
    journal.Write(contents, true);
    EXPECT_EQ(onDisk(), encoded);
    TJournalContents read;
    EXPECT_EQ(journal.Read(read), TJournalState::Valid);
    EXPECT_EQ(read, contents);
    journal.Clear(false);

    for (const std::uint64_t failing : {1, 2, 4}) {
        SCOPED_TRACE(failing);
        {
            platform::TFileFaults faults;
            faults.FailWriteAt = failing;
            platform::TFileFaultScope scope(faults);
            EXPECT_THROW(journal.Write(contents, false), engine::EStrataEngineError);
        }
        EXPECT_NE(StateOf(onDisk()), TJournalState::Valid);
        contents.Images.front().Bytes.assign(90, static_cast<std::uint8_t>(failing));
        journal.Write(contents, false);
        EXPECT_EQ(journal.Read(read), TJournalState::Valid);
        EXPECT_EQ(read, contents);
        journal.Clear(false);
    }
    journal.Close();
    std::filesystem::remove_all(folder);
}

// The journal file between units: written, emptied by zeroing its header (keeping its size),
// written again over what the last unit left, cut back to its header after a unit larger than
// 256 KB, and deleted on close only when empty.
TEST(RollbackJournal, TheFileKeepsItsSizeBetweenUnitsAndGoesWhenClosedEmpty) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("journal-file-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string name = (folder / "T.JNL").string();
    auto unit = [](std::size_t bytes, std::uint8_t value) {
        TJournalContents contents;
        contents.OldLengths = {static_cast<std::int32_t>(bytes) + 100, -1, -1};
        contents.Images.push_back({0, 0, std::vector<std::uint8_t>(bytes, value)});
        return contents;
    };
    auto onDisk = [&] { return enginetest::ReadFileBytes(name); };
    {
        engine::TRollbackJournal journal;
        journal.SetFileName(name);
        journal.Open();
        EXPECT_FALSE(journal.HasContent());
        journal.Write(unit(1000, 0x11), false);
        EXPECT_TRUE(journal.HasContent());
        const std::size_t written = onDisk().size();
        journal.Clear(false);
        EXPECT_FALSE(journal.HasContent());
        EXPECT_EQ(onDisk().size(), written);
        EXPECT_EQ(StateOf(onDisk()), TJournalState::Empty);

        journal.Write(unit(10, 0x22), false);
        EXPECT_EQ(onDisk().size(), written);
        TJournalContents read;
        EXPECT_EQ(journal.Read(read), TJournalState::Valid);
        EXPECT_EQ(read, unit(10, 0x22));
        journal.Clear(false);

        // A commit's journal of many memo blocks does not stay on the disk once emptied.
        const std::size_t large = 256 * 1024 + 1;
        journal.Write(unit(large, 0x33), false);
        EXPECT_GT(onDisk().size(), large);
        journal.Clear(true);
        EXPECT_EQ(onDisk(), std::vector<std::uint8_t>(L::HeaderSize, 0));

        journal.Write(unit(10, 0x44), false);
        journal.Close();  // a unit in the middle of being written: the journal stays
        EXPECT_TRUE(std::filesystem::exists(name));
        journal.Open(false);
        EXPECT_TRUE(journal.HasContent());
        journal.Clear(false);
        journal.Close();
        EXPECT_FALSE(std::filesystem::exists(name));
    }
    {
        // A closed journal is asked by its name.
        engine::TRollbackJournal journal;
        journal.SetFileName(name);
        EXPECT_FALSE(journal.HasContent());
        std::ofstream(name, std::ios::binary | std::ios::trunc);  // made, and its writer killed before a unit
        EXPECT_FALSE(journal.HasContent());
        TJournalContents none;
        EXPECT_EQ(journal.Read(none), TJournalState::Empty);
        journal.Close();
        const std::vector<std::uint8_t> zeros(L::HeaderSize + 7, 0);
        enginetest::WriteFileBytes(name, zeros.data(), zeros.size());
        EXPECT_FALSE(journal.HasContent());
        const std::vector<std::uint8_t> torn = {'S', 't', 'r', 'a'};
        enginetest::WriteFileBytes(name, torn.data(), torn.size());
        EXPECT_TRUE(journal.HasContent());
    }
    std::filesystem::remove_all(folder);
}

}  // namespace
