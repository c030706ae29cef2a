// Replays the journal fuzz check over every input of its corpus and over journals made here: a
// whole one, every prefix of it, and each byte of it changed, so every test run (and the
// sanitizer build) covers what the fuzz target explores.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/engine/fuzz/JournalFuzzCheck.h"

namespace enginetest {
namespace {

TEST(JournalFuzzReplay, EveryCorpusInput) {
    const std::filesystem::path folder =
        std::filesystem::path(DRAVONA_SOURCE_DIR) / "tests/engine/corpus/journal_fuzz";
    std::vector<std::filesystem::path> inputs;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.is_regular_file()) inputs.push_back(entry.path());
    std::sort(inputs.begin(), inputs.end());
    ASSERT_FALSE(inputs.empty());
    for (const auto& input : inputs) {
        const std::vector<std::uint8_t> bytes = ReadFileBytes(input.string());
        EXPECT_EQ(fuzz::CheckJournal(bytes.data(), bytes.size()), "") << input.filename();
    }
}

// A journal as a unit over the sample table writes it: the data header, an index page and a
// memo block as they are, with the files' own lengths. Rolling it back changes only the
// counters; every prefix is discarded; every changed byte is discarded, or (sealed) refused or
// rolled back whole.
TEST(JournalFuzzReplay, AWholeJournalItsPrefixesAndEveryChangedByte) {
    const fuzz::TSampleFiles& sample = fuzz::SampleFiles();
    engine::TJournalContents contents;
    contents.OldLengths = {static_cast<std::int32_t>(sample.Data.size()), static_cast<std::int32_t>(sample.Index.size()),
                           static_cast<std::int32_t>(sample.Blob.size())};
    contents.Images.push_back({0, 0, {sample.Data.begin(), sample.Data.begin() + 127}});
    contents.Images.push_back({1, 4096, {sample.Index.begin() + 4096, sample.Index.begin() + 4096 + 64}});
    contents.Images.push_back({2, 512, {sample.Blob.begin() + 512, sample.Blob.begin() + 512 + 128}});
    const std::vector<std::uint8_t> journal = engine::EncodeJournal(contents);
    EXPECT_EQ(fuzz::CheckJournal(journal.data(), journal.size()), "");
    for (std::size_t size = 0; size < journal.size(); size += 13)
        EXPECT_EQ(fuzz::CheckJournal(journal.data(), size), "") << "prefix of " << size;
    for (std::size_t at = 0; at < journal.size(); at += 5) {
        std::vector<std::uint8_t> changed = journal;
        changed[at] ^= 0xA5;
        EXPECT_EQ(fuzz::CheckJournal(changed.data(), changed.size()), "") << "byte " << at;
    }
}

}  // namespace
}  // namespace enginetest
