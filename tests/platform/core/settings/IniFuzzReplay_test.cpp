// Replays the ini fuzz check over its corpus and over fixed-seed random and mutated files, so every
// test run (and the sanitizer build) covers what the fuzz target explores.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "tests/platform/core/fuzz/IniFuzzCheck.h"

namespace {

// Reads the bytes raw, so line ends and zero bytes reach the check unaltered; a file that cannot
// be opened gives an empty vector.
std::vector<std::uint8_t> ReadInput(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// An empty result means the input passed. Both tests compare with "", so a failure prints the text
// that came back.
std::string Check(const std::vector<std::uint8_t>& bytes) {
    return platformtest::fuzz::CheckIniInput(bytes.data(), bytes.size());
}

// The zero byte is built with a count because a plain "\0" literal would end at once and give an
// empty string. "\xC3" and "\x80" are halves of UTF-8 sequences, so broken encodings turn up as
// well as whole ones.
const std::vector<std::string> kPieces = {
    "[", "]", "=", ";", "\r\n", "\n", "\r", " ", "\t", "\"", "'", "Section", "Key", "Value", "[Language]",
    "DefaultLanguage=2", "\xEF\xBB\xBF", "\xC3\xA9", "\xC3", "\x80", std::string(1, '\0'), "$", "0x", "-",
    "99999999999", "1,5", "14-12-2026", "[Fuzz Section]", "Fuzz Key=", "fuzz key",
};

TEST(IniFuzzReplay, EveryCorpusInput) {
    const std::filesystem::path folder = std::filesystem::path(DRAVONA_SOURCE_DIR) / "tests/platform/core/corpus/ini_fuzz";
    std::vector<std::filesystem::path> inputs;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.is_regular_file()) inputs.push_back(entry.path());
    // Directory order is unspecified; sorting keeps failures in the same order on every machine.
    std::sort(inputs.begin(), inputs.end());
    ASSERT_FALSE(inputs.empty()) << folder;
    for (const auto& input : inputs) EXPECT_EQ(Check(ReadInput(input)), "") << input.filename();
}

TEST(IniFuzzReplay, RandomAndMutatedFiles) {
    std::mt19937 random(50);  // fixed seed: the same files every run
    for (int round = 0; round < 1500; ++round) {
        std::string text;
        // Gives 0 to 59 pieces, so empty files occur too. Each draw advances the generator, so an
        // added or reordered draw changes every file after it.
        const int pieces = static_cast<int>(random() % 60);
        for (int i = 0; i < pieces; ++i) {
            if (random() % 6 == 0)
                text += static_cast<char>(random() % 256);
            else
                text += kPieces[random() % kPieces.size()];
        }
        const std::vector<std::uint8_t> bytes(text.begin(), text.end());
        ASSERT_EQ(Check(bytes), "") << text;
    }
    // Long lines and many keys.
    std::string many;
    // Seven section names come round again and again while each key is new: i = 8 writes [S1],
    // then K8 with eight v's. Value lengths run from 0 to 299.
    for (int i = 0; i < 5000; ++i) many += "[S" + std::to_string(i % 7) + "]\nK" + std::to_string(i) + "=" + std::string(i % 300, 'v') + "\n";
    EXPECT_EQ(Check(std::vector<std::uint8_t>(many.begin(), many.end())), "");
    const std::string longLine(1 << 20, 'x');
    EXPECT_EQ(Check(std::vector<std::uint8_t>(longLine.begin(), longLine.end())), "");
}

}  // namespace
