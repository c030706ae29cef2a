/*
 * Rebuilds the word index while the search side is closed, then reopens it.
 */
#include "search/RebuildSearchIndex.h"

#include "search/DravIndexMed.h"
#include "search/DravSearchMed.h"

namespace search {

void RebuildSearchIndex(TDravIndexMed& index, TDravSearchMed& search, const std::string& journalFolder,
                        const std::string& labelsFolder, const std::string& textIndexFolder,
                        std::int32_t descriptionChapterId) {
    if (search.Busy()) {
        search.Close();  // gives the diagnostic line
        return;
    }
    // Closed first, because a completed rebuild renames the words table's files.
    search.Close();
    try {
        index.Rebuild();
    } catch (...) {
        // Searching stays possible on the old index, and the caller still gets the error.
        search.Open(journalFolder, labelsFolder, textIndexFolder, descriptionChapterId);
        throw;
    }
    search.Open(journalFolder, labelsFolder, textIndexFolder, descriptionChapterId);
}

}  // namespace search
