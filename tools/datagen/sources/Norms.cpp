/*
 * Reads the norms from a comma-separated file and accepts them only if their keys match a fixed
 * list one by one. ReadNorms checks the header, then splits, parses and compares each line before
 * storing it, and throws EDataGenError at the first mismatch. NormKeys holds the list, and the
 * number of norms stored so far says which key is due.
 */
#include "tools/datagen/sources/Norms.h"

#include "platform/core/text/SysUtils.h"
#include "tools/datagen/sources/DataGenError.h"
#include "tools/datagen/sources/SourceText.h"

namespace datagen {

namespace {

bool ParseCount(const std::string& text, int& value) {
    // Nine digits reach at most 999,999,999, which fits an int, so stoi cannot overflow. A sign or
    // a blank fails, and value is then left unchanged.
    if (text.empty() || text.size() > 9) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    value = std::stoi(text);
    return true;
}

// Gives one part more than there are commas, empty ones included: "1,101,,5,6" has five parts, and
// a trailing comma would add a sixth.
std::vector<std::string> SplitComma(const std::string& line) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = line.find(',', start);
        parts.push_back(platform::Trim(line.substr(start, comma == std::string::npos ? std::string::npos : comma - start)));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return parts;
}

}  // namespace

const std::vector<std::pair<int, int>>& NormKeys() {
    static const std::vector<std::pair<int, int>> keys = [] {
        std::vector<std::pair<int, int>> k;
        // The counts add up to 7 + 5 + 4 + 5 + 8 + 7 + 5 = 41, the number written out in the
        // messages of ReadNorms; a change here must be made there too.
        const struct { int block, first, count; } runs[] = {{1, 101, 7}, {3, 301, 5}, {3, 331, 4}, {4, 401, 5},
                                                            {5, 501, 8}, {6, 601, 7}, {7, 701, 5}};
        for (const auto& r : runs)
            for (int i = 0; i < r.count; ++i) k.emplace_back(r.block, r.first + i);
        return k;
    }();
    return keys;
}

std::vector<TNorm> ReadNorms(const std::string& file) {
    const std::vector<std::string> lines = ReadSourceLines(file);
    if (lines.empty() || platform::Trim(lines[0]) != "block,item,category,male,female")
        throw EDataGenError(file, 1, "the first line must be \"block,item,category,male,female\"");
    std::vector<TNorm> norms;
    const auto& keys = NormKeys();
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const int number = static_cast<int>(i + 1);
        if (platform::Trim(lines[i]).empty()) continue;
        const std::vector<std::string> parts = SplitComma(lines[i]);
        TNorm norm;
        if (parts.size() != 5) throw EDataGenError(file, number, "a norm line has five values: block,item,category,male,female");
        if (!ParseCount(parts[0], norm.Block) || !ParseCount(parts[1], norm.Item))
            throw EDataGenError(file, number, "block and item must be whole numbers");
        if (!ParseCount(parts[3], norm.Male) || !ParseCount(parts[4], norm.Female))
            throw EDataGenError(file, number, "the male and female counts must be whole numbers from 0");
        norm.Category = parts[2];
        if (norm.Category.empty() || norm.Category.size() > 20)
            throw EDataGenError(file, number, "a category has 1 to 20 characters");
        // The key due depends on the norms stored, not on the line number, because empty lines are
        // skipped. After seven norms at is 7 and the line must hold 3,301; a left out, doubled or
        // swapped key fails here.
        const std::size_t at = norms.size();
        if (at >= keys.size() || keys[at] != std::make_pair(norm.Block, norm.Item)) {
            std::string expected = at < keys.size()
                                       ? std::to_string(keys[at].first) + "," + std::to_string(keys[at].second)
                                       : std::string("the end of the file");
            throw EDataGenError(file, number, "the norms hold the charts' 41 keys in order: expected " + expected +
                                                  ", found " + parts[0] + "," + parts[1]);
        }
        norms.push_back(norm);
    }
    // Only too few norms can fail here, since a surplus line has already thrown in the loop.
    if (norms.size() != keys.size())
        throw EDataGenError(file, static_cast<int>(lines.size()),
                            "the norms hold the charts' 41 keys in order: the file ends after " +
                                std::to_string(norms.size()));
    return norms;
}

}  // namespace datagen
