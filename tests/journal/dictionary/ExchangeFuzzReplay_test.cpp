// Replays the exchange reader's fuzz check over the committed corpus and over fixed-seed byte
// mutations of it, so every test run (and the sanitizer build) covers what the fuzz target
// explores.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/journal/fuzz/ExchangeFuzzCheck.h"

namespace {

// Each entry pairs a file name, used to label failures, with the file's whole content. Binary mode
// keeps CR, LF and NUL bytes as they are stored.
std::vector<std::pair<std::string, std::string>> Corpus() {
    std::vector<std::pair<std::string, std::string>> inputs;
    const std::filesystem::path folder =
        std::filesystem::path(DRAVONA_SOURCE_DIR) / "tests/journal/corpus/exchange_fuzz";
    for (const auto& item : std::filesystem::directory_iterator(folder)) {
        std::ifstream in(item.path(), std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        inputs.emplace_back(item.path().filename().string(), all.str());
    }
    return inputs;
}

std::string Check(const std::string& input) {
    return journal::fuzz::CheckExchangeInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
}

TEST(ExchangeFuzzReplay, CommittedCorpusInBothFamilies) {
    const auto corpus = Corpus();
    // Without this floor an emptied corpus would let the loop below pass without checking
    // anything.
    ASSERT_GE(corpus.size(), 10u);
    for (const auto& [name, input] : corpus) {
        EXPECT_EQ(Check(input), "") << name;
        if (input.empty()) continue;
        std::string other = input;
        // The lowest bit of the first byte picks the family, so flipping it runs the same text in
        // the other one: '0' (0x30) becomes '1' (0x31).
        other[0] = static_cast<char>(other[0] ^ 1);
        EXPECT_EQ(Check(other), "") << name << " in the other family";
    }
}

TEST(ExchangeFuzzReplay, ByteMutationsOfTheCorpus) {
    // mt19937 gives the same sequence for a seed on any platform, and plain remainders keep it so
    // where the library's distributions could differ.
    std::mt19937 random(35);
    static const char kInteresting[] = {'<', '>', '!', '"', '=', ' ', '-', '\r', '\n', 'S', 's', 'B', 'M', 'C', '\0'};
    for (const auto& [name, input] : Corpus()) {
        if (input.size() < 2) continue;
        for (int round = 0; round < 40; ++round) {
            std::string mutated = input;
            const int edits = 1 + static_cast<int>(random() % 8);
            for (int e = 0; e < edits; ++e) {
                // The position runs from 1 to size - 1, which leaves the family byte alone: with 5
                // bytes the remainder is 0 to 3 and the edit lands at 1 to 4.
                const std::size_t at = 1 + random() % (mutated.size() - 1);
                switch (random() % 3) {
                case 0: mutated[at] = kInteresting[random() % sizeof(kInteresting)]; break;
                case 1: mutated.erase(at, 1 + random() % 16); break;
                default: mutated.insert(at, 1, kInteresting[random() % sizeof(kInteresting)]); break;
                }
                // An erase can leave just the first byte, and the next remainder would then divide
                // by zero. The shortened input is still checked after the loop.
                if (mutated.size() < 2) break;
            }
            EXPECT_EQ(Check(mutated), "") << name << " round " << round;
        }
    }
}

TEST(ExchangeFuzzReplay, MarkersStayInsideTheText) {
    for (const auto& [name, input] : Corpus()) {
        if (input.empty()) continue;
        // The family byte is no part of the text, so the markers are checked against the text
        // without it.
        const std::string text = input.substr(1);
        journal::TChapterList list;
        list.SetSymbol((input[0] & 1) != 0);
        list.Scan(text);
        EXPECT_EQ(journal::fuzz::CheckMarkers(list, text), "") << name;
    }
}

}  // namespace
