#pragma once
// Seeded pseudo-words for the journals the benchmarks and the generated users write: a vocabulary
// of made-up words (some with accented Windows-1252 letters) and a Zipf draw over it, so that a
// few words are common and most are rare, as in real text. The same seed gives the same words
// and the same draws on every machine (std::mt19937 is fully specified; the draws use its raw
// output or std::uniform_real_distribution only).

#include <cstddef>
#include <random>
#include <string>
#include <vector>

namespace datagen {

// Draws an index from 0 to n - 1 with probability falling as 1 / (index + 1)^s: index 0 is the
// most likely.
class TZipf {
public:
    TZipf(std::size_t n, double s);
    std::size_t operator()(std::mt19937& random) const;

private:
    std::vector<double> cumulative_;  // the running sum of the weights, divided by their total
};

// N distinct words of one to four syllables, at least two bytes long, drawn from RANDOM; none is
// a word of the search language ("and", "or", "not", "like", "near").
std::vector<std::string> PseudoWords(std::mt19937& random, std::size_t n);

}  // namespace datagen
