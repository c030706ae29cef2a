#pragma once
// What a words table must hold, worked out without the dictionaries: every word of each entry
// text (journal::HTMLWords), longer than the shortest word length, cut and folded, mapped to the
// rows holding it; and a words table read back into the same shape. Shared by the search tests
// and the fuzz build (no GoogleTest here).

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace engine {
class TStrataTable;
}

namespace search::testsupport {

// One entry-text row: its DescriptionID and its HTML.
struct TTextRow {
    std::int32_t Id = 0;
    std::string Html;
};

// Word -> the ids of the rows holding it.
using TReferenceIndex = std::map<std::string, std::set<std::int32_t>>;

TReferenceIndex ReferenceIndex(const std::vector<TTextRow>& rows, int minWordLen = 2, int wordFieldSize = 20,
                               const std::vector<std::string>& omitted = {});

// A word record read back.
struct TStoredWord {
    std::int32_t WordCount = 0;
    std::set<std::int32_t> Ordinals;  // low + each set bit
    std::string Likeness;
    bool operator==(const TStoredWord&) const = default;
};

// Every word record of an open words table (the Properties record left out), with its bits as
// ordinals from low. A damaged record gives an entry with WordCount -1.
std::map<std::string, TStoredWord> ReadWordsTable(engine::TStrataTable& words, std::int32_t low);

// The reference in the stored shape (word counts from the sets; no likeness).
std::map<std::string, TStoredWord> AsStored(const TReferenceIndex& index);
// The stored shape without likeness codes, for comparing with AsStored.
std::map<std::string, TStoredWord> WithoutLikeness(std::map<std::string, TStoredWord> words);

}  // namespace search::testsupport
