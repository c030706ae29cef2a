// Replays the settings-stream fuzz check over the program's stream, every cut of it and
// fixed-seed mutations, so every test run (and the sanitizer build) covers what the fuzz target
// explores.

#include <gtest/gtest.h>

#include <climits>
#include <random>

#include "search/words/WordRules.h"
#include "tests/search/fuzz/PropertiesFuzzCheck.h"

namespace search {
namespace {

// Builds the seed for the mutation rounds. Starting from a stream that WriteSettingsStream itself
// produced lets small edits reach deep into the settings instead of failing at the first byte.
std::vector<std::uint8_t> ProgramStream() {
    TDictionarySettings s;
    s.FieldNames = {"Description"};
    s.StrictChecking = false;
    s.IndexFieldName = "DescriptionID";
    s.MinOrdIndex = 1;
    s.MinWordLen = 2;
    s.OmitList = {"and", "the"};
    s.WordDelims = std::string(kDefaultWordDelims);
    return WriteSettingsStream(s);
}

TEST(PropertiesFuzzReplay, EveryCutAndMutationOfTheProgramsStream) {
    const std::vector<std::uint8_t> stream = ProgramStream();
    // The range takes in both ends: n = 0 is empty input and n = stream.size() is the uncut
    // stream. The check returns a description of the problem, so an empty string means it passed.
    for (std::size_t n = 0; n <= stream.size(); ++n)
        EXPECT_EQ(fuzz::CheckPropertiesInput(stream.data(), n), "") << n;
    std::mt19937 random(29);
    const std::uint8_t tags[] = {0, 1, 2, 3, 4, 6, 8, 9, 12, 0x7F, 0x80, 0xFF};
    for (int round = 0; round < 3000; ++round) {
        std::vector<std::uint8_t> bytes = stream;
        const int edits = 1 + static_cast<int>(random() % 4);
        // Each edit works on the result of the one before, so a cut can be followed by inserts or
        // flips in the shortened bytes.
        for (int e = 0; e < edits; ++e) {
            const std::size_t at = random() % bytes.size();
            switch (random() % 4) {
            case 0: bytes[at] = tags[random() % std::size(tags)]; break;
            case 1: bytes[at] ^= static_cast<std::uint8_t>(1u << (random() % 8)); break;
            case 2: bytes.resize(at); break;
            default: bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at), static_cast<std::uint8_t>(random())); break;
            }
            // A cut at position 0 leaves nothing, and the next edit would then compute random() %
            // 0. The empty input is still checked below.
            if (bytes.empty()) break;
        }
        const std::string problem = fuzz::CheckPropertiesInput(bytes.data(), bytes.size());
        // Stops at the first failing round; with the fixed seed, the same round number fails again
        // on a rerun.
        ASSERT_EQ(problem, "") << "round " << round;
    }
}

TEST(PropertiesFuzzReplay, LengthsThatPointPastTheEnd) {
    const std::vector<std::vector<std::uint8_t>> inputs = {
        {0x02, 0x00, 0x02, 0x00, 0x01, 0x0C, 0xFF, 0xFF, 0xFF, 0x7F},
        {0x02, 0x00, 0x02, 0x00, 0x01, 0x0C, 0x00, 0x00, 0x00, 0x80},
        {0x02, 0x00, 0x02, 0x00, 0x01, 0x06, 0xFF},
        {0x04},
    };
    for (const auto& input : inputs) EXPECT_EQ(fuzz::CheckPropertiesInput(input.data(), input.size()), "");
}

}  // namespace
}  // namespace search
