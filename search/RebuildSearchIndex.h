#pragma once
// The rebuild command's work over the word index's two mediators.

#include <cstdint>
#include <string>

namespace search {

class TDravIndexMed;
class TDravSearchMed;

// The rebuild command's work: the search side closes, the index is rebuilt and, also after an
// error, the search side opens again on the same folders.
void RebuildSearchIndex(TDravIndexMed& index, TDravSearchMed& search, const std::string& journalFolder,
                        const std::string& labelsFolder, const std::string& textIndexFolder,
                        std::int32_t descriptionChapterId);

}  // namespace search
