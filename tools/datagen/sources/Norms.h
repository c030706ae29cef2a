#pragma once
// The norms of the content charts, data/norms/norms.csv: a header line
// "block,item,category,male,female" and one line per norm, exactly the 41 keys the charts read,
// in key order: block 1 items 101-107, block 3 items 301-305 and 331-334, block 4 items 401-405,
// block 5 items 501-508, block 6 items 601-607, block 7 items 701-705. Categories have at most 20
// characters; the counts are whole numbers from 0. A file breaking a rule raises EDataGenError.

#include <string>
#include <vector>

namespace datagen {

struct TNorm {
    int Block = 0;
    int Item = 0;
    std::string Category;
    int Male = 0;
    int Female = 0;
};

// The 41 (block, item) keys, in order.
const std::vector<std::pair<int, int>>& NormKeys();
std::vector<TNorm> ReadNorms(const std::string& file);

}  // namespace datagen
