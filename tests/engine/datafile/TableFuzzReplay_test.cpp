// Replays the damaged-table fuzz check over every input of the three corpora (the seeds and each
// finding of the fuzzers) and over fixed-seed random damage, so every test run (and the sanitizer
// build) covers what the fuzz targets explore. A watchdog turns a hang into a failure naming the
// input.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "tests/engine/fuzz/TableFuzzCheck.h"
#include "tests/engine/support/EngineTestSupport.h"
#include "tests/support/Watchdog.h"

namespace enginetest {
namespace {

using fuzz::TDamagedFile;

constexpr std::chrono::seconds kPerInput{60};

struct TTarget {
    const char* Name;
    TDamagedFile Kind;
};
constexpr TTarget kTargets[] = {
    {"datafile_fuzz", TDamagedFile::Data},
    {"indexfile_fuzz", TDamagedFile::Index},
    {"blobfile_fuzz", TDamagedFile::Blob},
};

std::string Check(TDamagedFile kind, const std::vector<std::uint8_t>& bytes, bool exclusive, const std::string& what) {
    testsupport::TWatchdog watchdog(kPerInput, what + " still running");
    // An exact-size copy, so that the address sanitizer sees any read past the input.
    return fuzz::CheckDamagedTable(kind, bytes.data(), bytes.size(), exclusive);
}

// The intact sample opens, walks and checks clean: the harness itself is sound, and the
// corpus's intact seeds are what the partners are made of.
TEST(TableFuzzReplay, IntactSampleIsSound) {
    const auto& sample = fuzz::SampleFiles();
    ASSERT_FALSE(sample.Data.empty());
    for (const TTarget& target : kTargets)
        for (const bool exclusive : {true, false})
            EXPECT_EQ(Check(target.Kind, sample.Of(target.Kind), exclusive, "intact"), "") << target.Name;

    engine::StartEngineSession();
    {
        const std::string name = sample.Folder + "/Sample";
        for (const TTarget& target : kTargets) {
            const auto& bytes = sample.Of(target.Kind);
            WriteFileBytes(name + fuzz::Extension(target.Kind), bytes.data(), bytes.size());
        }
        TTableFiles t = MakeTableFiles(name, true);
        t.Data->Open();
        EXPECT_EQ(t.Data->GetSlotCount(), 560u);
        EXPECT_EQ(t.Index->File().GetHeaderRecordCount(), 480u);
        std::vector<std::string> problems = CheckTable(*t.Data);
        EXPECT_TRUE(problems.empty()) << Findings(problems);
        problems = CheckIndexFile(t.Index->File());
        EXPECT_TRUE(problems.empty()) << problems.front();
        // Inner pages too, so the damage reaches every kind of page.
        for (int n = 0; n < sample::kIndexCount; ++n) EXPECT_EQ(CheckIndex(t.Index->File(), n).Depth, 2) << n;
        std::vector<TBlobValueRef> memos;
        fuzz::TDamagedTableRun run;
        fuzz::WalkRecords(run, t, memos);
        EXPECT_EQ(run.Problem, "");
        EXPECT_EQ(memos.size(), 60u);  // every eighth of 560 slots, less the deleted ones
        problems = CheckBlobFile(*t.Blob, memos);
        EXPECT_TRUE(problems.empty()) << problems.front();
        t.Data->Close();
    }
    engine::EndEngineSession();
}

TEST(TableFuzzReplay, EveryCorpusInput) {
    for (const TTarget& target : kTargets) {
        const std::filesystem::path folder = std::filesystem::path(DRAVONA_SOURCE_DIR) / "tests/engine/corpus" / target.Name;
        ASSERT_TRUE(std::filesystem::is_directory(folder)) << folder;
        std::vector<std::filesystem::path> inputs;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            if (entry.is_regular_file()) inputs.push_back(entry.path());
        std::sort(inputs.begin(), inputs.end());
        EXPECT_FALSE(inputs.empty()) << folder;
        for (const auto& input : inputs) {
            const std::vector<std::uint8_t> bytes = ReadFileBytes(input.string());
            const std::string what = std::string(target.Name) + "/" + input.filename().string();
            for (const bool exclusive : {true, false})
                EXPECT_EQ(Check(target.Kind, bytes, exclusive, what), "") << what << (exclusive ? " exclusive" : " shared");
        }
    }
}

// Faults the fuzzers found, each at the layer that was mended (the inputs are in the corpus).
class TableFuzzFinding : public EngineTest {};

// The sample table's settings, as its data file answers them to the blob file.
class TSampleDataFileLink : public engine::TDataFileLink {
public:
    bool IsEncrypted() const override { return false; }
    bool InTransaction() const override { return false; }
    bool TransactionLocksHeld() const override { return false; }
    bool RepairMode() const override { return false; }
    std::uint32_t GetSlotCount() const override { return 560; }
    std::uint32_t GetBlobBlockSize() const override { return sample::kBlobBlockSize; }
};

TEST_F(TableFuzzFinding, MostNegativeBlobFieldIsAnInvalidHandle) {
    // A damaged record's blob field read as an open value's handle: -2,147,483,648 has no
    // positive counterpart (the sanitizer build saw the negation overflow).
    engine::TBlobFile blob(nullptr);
    EXPECT_EQ(ErrorCode([&] { blob.BlobBufferSize(INT32_MIN); }), engine::kErrInvalidBlobHandle);
    EXPECT_EQ(ErrorCode([&] { blob.BlobBufferSize(-1); }), engine::kErrInvalidBlobHandle);
}

TEST_F(TableFuzzFinding, TotalLengthBeyondTheFileIsRefusedWithoutTakingItsMemory) {
    // A blob file whose header claims 20,000 blocks, and a value whose first block says it is as
    // long as all of them: loading reads the one block there is and ends in 0x2207. (The memory
    // the value took once was its whole claimed length; the fuzz run's allocation limit watches.)
    const auto& sample = fuzz::SampleFiles();
    std::vector<std::uint8_t> bytes = sample.Blob;
    const std::uint32_t blocks = 20000;
    const std::uint32_t end = engine::kBlobHeaderSize + blocks * sample::kBlobBlockSize;
    const std::uint32_t first = engine::kBlobHeaderSize;
    const std::uint32_t total = blocks * (sample::kBlobBlockSize - engine::kBlockHeaderSize);
    for (int i = 0; i < 4; ++i) {
        bytes[engine::kBlobHdrEndOffset + i] = static_cast<std::uint8_t>(end >> (8 * i));
        bytes[first + engine::kBlockTotalLength + i] = static_cast<std::uint8_t>(total >> (8 * i));
    }
    const std::string path = sample.Folder + "/Long.BLB";
    WriteFileBytes(path, bytes.data(), bytes.size());
    TSampleDataFileLink link;
    engine::TBlobFile blob(&link);
    blob.SetFileName(path);
    blob.SetExclusive(true);
    blob.Open();
    std::int32_t handle = 0;
    EXPECT_EQ(ErrorCode([&] { blob.OpenBlob(first, 1, handle); }), engine::kErrEndOfBlob);
    EXPECT_EQ(blob.OpenBlobCount(), 0);
    blob.Close();
}

// Random damage to the intact files: flipped bits, interesting numbers over 32-bit fields,
// runs of random bytes and cuts.
void Damage(std::mt19937& random, std::vector<std::uint8_t>& bytes) {
    static const std::uint32_t interesting[] = {0, 1, 2, 0x7F, 0x80, 0xFF, 0x100, 0x1000, 0x1001, 0x7FFF,
                                                0xFFFF, 0x10000, 0x7FFFFFFF, 0x80000000u, 0xFFFFFFFFu};
    if (bytes.empty()) return;
    switch (random() % 5) {
        case 0:
            bytes[random() % bytes.size()] ^= static_cast<std::uint8_t>(1u << (random() % 8));
            break;
        case 1: {
            const std::size_t at = random() % bytes.size();
            const std::uint32_t v = interesting[random() % std::size(interesting)];
            for (std::size_t i = 0; i < 4 && at + i < bytes.size(); ++i) bytes[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
            break;
        }
        case 2: {
            const std::size_t at = random() % bytes.size();
            for (std::size_t i = 0; i < 16 && at + i < bytes.size(); ++i) bytes[at + i] = static_cast<std::uint8_t>(random());
            break;
        }
        case 3:
            bytes.resize(random() % bytes.size());
            break;
        default: {
            // Damage inside the first kilobyte, where headers and definitions lie.
            const std::size_t at = random() % std::min<std::size_t>(bytes.size(), 1024);
            bytes[at] = static_cast<std::uint8_t>(random());
            break;
        }
    }
}

TEST(TableFuzzReplay, RandomDamage) {
    const unsigned seed = 20261214;
    std::printf("seed %u\n", seed);
    std::mt19937 random(seed);
    const auto& sample = fuzz::SampleFiles();
    for (const TTarget& target : kTargets) {
        for (int round = 0; round < 150; ++round) {
            std::vector<std::uint8_t> bytes = sample.Of(target.Kind);
            const int damages = 1 + static_cast<int>(random() % 3);
            for (int i = 0; i < damages; ++i) Damage(random, bytes);
            const std::string what = std::string(target.Name) + " round " + std::to_string(round);
            ASSERT_EQ(Check(target.Kind, bytes, round % 4 != 0, what), "") << what;
        }
    }
}

std::string CheckScrambled(const std::vector<std::uint8_t>& input, bool exclusive, const std::string& what) {
    testsupport::TWatchdog watchdog(kPerInput, what + " still running");
    return fuzz::CheckScrambledInput(input.data(), input.size(), exclusive);
}

TEST(TableFuzzReplay, ScrambledSampleOpensOnlyWithItsPassword) {
    const auto& sample = fuzz::SampleFiles();
    ASSERT_FALSE(sample.ScrambledData.empty());
    EXPECT_NE(sample.ScrambledData, sample.Data);
    // With the password the scrambled sample is as sound as the plain one.
    for (const bool exclusive : {true, false}) EXPECT_EQ(CheckScrambled({}, exclusive, "intact scrambled"), "");

    engine::StartEngineSession();
    {
        const std::string name = sample.Folder + "/Sample";
        for (const TTarget& target : kTargets) {
            const auto& bytes = sample.Of(target.Kind, true);
            WriteFileBytes(name + fuzz::Extension(target.Kind), bytes.data(), bytes.size());
        }
        TTableFiles t = MakeTableFiles(name, true);
        try {
            t.Data->Open();
            ADD_FAILURE() << "the scrambled table opened without its password";
        } catch (const engine::EStrataEngineError& e) {
            EXPECT_EQ(e.Code(), engine::kErrPasswordRequired);
        }
        engine::GetEngineSession().AddPassword(fuzz::kScrambledPassword);
        t.Data->Open();
        EXPECT_EQ(t.Data->GetSlotCount(), 560u);
        std::vector<TBlobValueRef> memos;
        fuzz::TDamagedTableRun run;
        fuzz::WalkRecords(run, t, memos);
        EXPECT_EQ(run.Problem, "");
        EXPECT_EQ(memos.size(), 60u);
        t.Data->Close();
    }
    engine::EndEngineSession();
}

TEST(TableFuzzReplay, ScrambledCorpusAndRandomDamage) {
    const std::filesystem::path folder = std::filesystem::path(DRAVONA_SOURCE_DIR) / "tests/engine/corpus/scrambled_fuzz";
    std::vector<std::filesystem::path> inputs;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.is_regular_file()) inputs.push_back(entry.path());
    std::sort(inputs.begin(), inputs.end());
    ASSERT_FALSE(inputs.empty()) << folder;
    for (const auto& input : inputs) {
        const std::string what = "scrambled_fuzz/" + input.filename().string();
        for (const bool exclusive : {true, false})
            EXPECT_EQ(CheckScrambled(ReadFileBytes(input.string()), exclusive, what), "") << what;
    }

    std::mt19937 random(50);  // fixed seed: the same damage every run
    for (int round = 0; round < 150; ++round) {
        std::vector<std::uint8_t> input = {static_cast<std::uint8_t>(round % 3)};
        const int damages = 1 + static_cast<int>(random() % 4);
        for (int i = 0; i < damages; ++i) {
            // Half of the damage in the first kilobyte, where headers and definitions lie.
            const std::uint32_t offset = random() % 2 == 0 ? random() % 1024 : static_cast<std::uint32_t>(random());
            for (int b = 0; b < 4; ++b) input.push_back(static_cast<std::uint8_t>(offset >> (8 * b)));
            input.push_back(static_cast<std::uint8_t>(1 + random() % 255));
        }
        const std::string what = "scrambled round " + std::to_string(round);
        ASSERT_EQ(CheckScrambled(input, round % 4 != 0, what), "") << what;
    }
}

}  // namespace
}  // namespace enginetest
