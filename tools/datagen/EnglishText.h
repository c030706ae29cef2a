#pragma once
// English word by word, in the shares words and pairs of words have in real text: a model counted
// from Jane Austen's six novels, which are in the public domain (data/generator/english.txt, made
// by tools/datagen/make_english_model.py, which says how). Each word is drawn from the words that
// followed the word before it in those texts, in their counts, or, in the share of that word's
// occurrences its followers leave (and after a word the model does not know), from all words by
// their counts. So "the" stands in nearly every dream and "of the" in many, as in a real journal.
//
// The same model, seed and calls give the same words on every machine (std::mt19937 is fully
// specified; the draws use std::uniform_real_distribution only).

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace datagen {

class TEnglishModel {
public:
    // A word's number: 1 for the most common word on; kSentenceStart before a sentence's first
    // word, kUnknown after a word the model does not know.
    static constexpr std::size_t kSentenceStart = 0;
    static constexpr std::size_t kUnknown = static_cast<std::size_t>(-1);

    // Reads the model file (Windows-1252 text; comment lines start with "#"). EDataGenError
    // naming the file and line when it cannot be read or a line breaks the format.
    explicit TEnglishModel(const std::string& file);

    // The word numbered `number` (1 to WordCount()).
    const std::string& Word(std::size_t number) const { return words_[number].Text; }
    std::size_t WordCount() const noexcept { return words_.size() - 1; }
    // The number of the word that follows the word numbered `previous`.
    std::size_t Next(std::size_t previous, std::mt19937& random) const;

private:
    struct TFollower {
        std::size_t Number;
        double Cumulative;  // the running sum of the followers' counts up to this one
    };
    struct TWord {
        std::string Text;
        double Count = 0;  // occurrences (for kSentenceStart: sentences)
        std::vector<TFollower> Followers;
    };
    // A word drawn from all words by their counts.
    std::size_t AnyWord(std::mt19937& random) const;

    std::vector<TWord> words_;       // by number; 0 is the sentence start
    std::vector<double> cumulative_; // the running sum of the counts of words 1 to n, at n - 1
};

}  // namespace datagen
