#include "tools/datagen/EnglishText.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "tools/datagen/sources/DataGenError.h"

namespace datagen {

TEnglishModel::TEnglishModel(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw EDataGenError(file + " cannot be read");
    int lineNumber = 0;
    std::vector<std::vector<std::pair<std::size_t, double>>> followers;
    const auto broken = [&](const std::string& rule) {
        return EDataGenError(file + " line " + std::to_string(lineNumber) + ": " + rule);
    };
    for (std::string line; std::getline(in, line);) {
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        TWord word;
        if (!(fields >> word.Text >> word.Count) || word.Count <= 0) throw broken("a word and its count expected");
        if (words_.empty() != (word.Text == ".")) throw broken("\".\" (a sentence's start) comes first, and only there");
        std::vector<std::pair<std::size_t, double>> after;
        for (std::string pair; fields >> pair;) {
            std::size_t number = 0;
            double count = 0;
            char colon = 0;
            std::istringstream parts(pair);
            if (!(parts >> number >> colon >> count) || colon != ':' || count <= 0 || number == kSentenceStart)
                throw broken("\"" + pair + "\" is no \"<number>:<count>\" of a word");
            after.push_back({number, count});
        }
        words_.push_back(std::move(word));
        followers.push_back(std::move(after));
    }
    if (words_.size() < 2) throw EDataGenError(file + " holds no words");
    double sum = 0;
    for (std::size_t n = 1; n < words_.size(); ++n) cumulative_.push_back(sum += words_[n].Count);
    for (std::size_t n = 0; n < words_.size(); ++n) {
        double running = 0;
        for (const auto& [number, count] : followers[n]) {
            if (number >= words_.size())
                throw EDataGenError(file + ": the word \"" + words_[n].Text + "\" is followed by word " +
                                    std::to_string(number) + ", which does not exist");
            words_[n].Followers.push_back({number, running += count});
        }
    }
}

std::size_t TEnglishModel::AnyWord(std::mt19937& random) const {
    const double u = std::uniform_real_distribution<double>(0, cumulative_.back())(random);
    const auto at = std::upper_bound(cumulative_.begin(), cumulative_.end(), u) - cumulative_.begin();
    return std::min(static_cast<std::size_t>(at), cumulative_.size() - 1) + 1;
}

std::size_t TEnglishModel::Next(std::size_t previous, std::mt19937& random) const {
    if (previous >= words_.size()) return AnyWord(random);
    const TWord& word = words_[previous];
    if (word.Followers.empty()) return AnyWord(random);
    const double u = std::uniform_real_distribution<double>(0, word.Count)(random);
    if (u >= word.Followers.back().Cumulative) return AnyWord(random);
    const auto at = std::upper_bound(word.Followers.begin(), word.Followers.end(), u,
                                     [](double value, const TFollower& f) { return value < f.Cumulative; });
    return at->Number;
}

}  // namespace datagen
