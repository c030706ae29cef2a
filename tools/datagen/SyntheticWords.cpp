/*
 * Turns uniform draws into Zipf-distributed indexes by binary search in a running sum, and glues
 * random syllables into distinct words, both using up the caller's generator.
 */
#include "tools/datagen/SyntheticWords.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace datagen {

TZipf::TZipf(std::size_t n, double s) : cumulative_(n) {
    double sum = 0;
    for (std::size_t i = 0; i < n; ++i) cumulative_[i] = sum += 1.0 / std::pow(double(i + 1), s);
    for (double& c : cumulative_) c /= sum;
}

std::size_t TZipf::operator()(std::mt19937& random) const {
    const double u = std::uniform_real_distribution<double>(0, 1)(random);
    // For n = 2 and s = 1 the table is 0.667, 1: a draw of 0.7 gives index 1.
    return static_cast<std::size_t>(std::lower_bound(cumulative_.begin(), cumulative_.end(), u) - cumulative_.begin());
}

std::vector<std::string> PseudoWords(std::mt19937& random, std::size_t n) {
    static const char* const syllables[] = {"ka", "lo", "mi", "ra", "ve", "su", "do", "ne", "ti", "bar", "sel", "mor",
                                            "qu", "wen", "fa", "zi", "gh", "pe", "hu", "ly", "\xE9", "\xFC", "\xE0n", "\xF6r"};
    std::set<std::string> seen{"and", "or", "not", "like", "near"};
    std::vector<std::string> words;
    while (words.size() < n) {
        std::string w;
        const int parts = 1 + static_cast<int>(random() % 4);
        for (int p = 0; p < parts; ++p) w += syllables[random() % (sizeof(syllables) / sizeof(*syllables))];
        // A rejected word has already used up its draws. The syllables can form at most 346,200
        // strings, so n must stay well below that for the loop to end.
        if (w.size() < 2 || !seen.insert(w).second) continue;
        words.push_back(w);
    }
    return words;
}

}  // namespace datagen
