// Replays the bit-list fuzz check over fixed-seed random inputs and mutations of valid records,
// so every test run (and the sanitizer build) covers what the fuzz target explores.

#include <gtest/gtest.h>

#include <climits>
#include <random>

#include "tests/search/fuzz/BitsFuzzCheck.h"

namespace search {
namespace {

// Feeds byte strings to the bit-list fuzz check, which answers an empty string when it finds
// nothing wrong and a description otherwise. An input is a two-byte Max, low byte first, followed
// by a record; Max 4100 becomes 04 10. Records come from three sources: fixed inputs, random
// bytes, and lists packed by TwiBits and then damaged by Mutate. The random tests use fixed seeds,
// and a failure names its round, so it can be reached again.
std::vector<std::uint8_t> WithPrefix(std::int32_t max, const std::vector<std::uint8_t>& body) {
    std::vector<std::uint8_t> input = {static_cast<std::uint8_t>(max & 0xFF), static_cast<std::uint8_t>(max >> 8)};
    input.insert(input.end(), body.begin(), body.end());
    return input;
}

std::vector<std::uint8_t> ValidRecord(std::mt19937& random, std::int32_t max) {
    TwiBits bits(max);
    const int shape = static_cast<int>(random() % 4);
    // Shape 0 draws 0 to 3 bits, shape 1 draws 5 to 24, and the other two anything from 0 to max.
    // Draws may repeat, so the list can hold fewer bits than n.
    const int n = shape == 0 ? static_cast<int>(random() % 4) : shape == 1 ? 5 + static_cast<int>(random() % 20)
                                                                          : static_cast<int>(random() % (max + 1u));
    for (int i = 0; i < n; ++i) bits.SetBit(static_cast<std::int32_t>(random() % (max + 1u)));
    std::vector<std::uint8_t> record(bits.PackBufferSize());
    // The buffer is sized before packing for whatever Pack may write; cutting it to the returned
    // size leaves exactly the record.
    record.resize(static_cast<std::size_t>(bits.Pack(record.data(), record.size(), 0)));
    return record;
}

void Mutate(std::mt19937& random, std::vector<std::uint8_t>& bytes) {
    static const std::int32_t interesting[] = {0, 1, -1, 2, 3, 4, -4, 7, 8, 255, 4095, 4096, INT_MAX, INT_MIN};
    switch (random() % 5) {
        case 0:
            if (!bytes.empty()) bytes[random() % bytes.size()] ^= static_cast<std::uint8_t>(1u << (random() % 8));
            break;
        case 1:
            // The new length is below the old one, so this cuts off at least one byte and may
            // leave none.
            if (!bytes.empty()) bytes.resize(random() % bytes.size());
            break;
        case 2:
            bytes.push_back(static_cast<std::uint8_t>(random()));
            break;
        case 3:
            // The write picks one of the six 4-byte numbers at the front, the last ending at byte
            // 24, so a shorter record is left alone.
            if (bytes.size() >= 24)
                engine::WriteI32(bytes.data() + 4 * (random() % 6), interesting[random() % std::size(interesting)]);
            break;
        default:
            if (!bytes.empty()) bytes[random() % bytes.size()] = static_cast<std::uint8_t>(random());
            break;
    }
}

TEST(BitsFuzzReplay, InputsTheFuzzerFound) {
    // A zero-capacity decode once handed a null destination to memcpy.
    const std::vector<std::vector<std::uint8_t>> inputs = {
        {0x00, 0x00, 0x00, 0x01},
        {0x00, 0x00, 0x80, 0x00},
    };
    for (const auto& input : inputs) {
        const std::string problem = fuzz::CheckBitsInput(input.data(), input.size());
        EXPECT_TRUE(problem.empty()) << problem;
    }
}

TEST(BitsFuzzReplay, RandomInputs) {
    const unsigned seed = 977;
    std::printf("seed %u\n", seed);
    std::mt19937 random(seed);
    for (int round = 0; round < 3000; ++round) {
        // Lengths run from 0 to 79, so some inputs are too short even for the two-byte Max.
        std::vector<std::uint8_t> input(random() % 80);
        // About a quarter of the bytes are drawn from 0 to 2, values that evenly spread bytes
        // would seldom give.
        for (auto& b : input) b = static_cast<std::uint8_t>(random() % 4 == 0 ? random() % 3 : random());
        const std::string problem = fuzz::CheckBitsInput(input.data(), input.size());
        ASSERT_TRUE(problem.empty()) << problem << " in round " << round;
    }
}

TEST(BitsFuzzReplay, MutatedValidRecords) {
    const unsigned seed = 31337;
    std::printf("seed %u\n", seed);
    std::mt19937 random(seed);
    for (int round = 0; round < 3000; ++round) {
        const std::int32_t max = 1 + static_cast<std::int32_t>(random() % 4000);
        std::vector<std::uint8_t> record = ValidRecord(random, max);
        // With 0 to 2 mutations, about a third of the records stay valid and must pass as well.
        const int mutations = static_cast<int>(random() % 3);
        for (int i = 0; i < mutations; ++i) Mutate(random, record);
        // Unpack into the list's own size, a smaller and a larger one.
        for (std::int32_t into : {max, max / 2, max + 100}) {
            // For max 1 the three sizes are 1, 0 and 101, so a list without capacity comes up here
            // too.
            const auto input = WithPrefix(into, record);
            const std::string problem = fuzz::CheckBitsInput(input.data(), input.size());
            ASSERT_TRUE(problem.empty()) << problem << " in round " << round << " into Max " << into;
        }
    }
}

}  // namespace
}  // namespace search
