/*
 * Gives index tests two maps from folded word to row ids: one worked out directly from the texts,
 * the other decoded from the words table's stored bit sets. The first is turned into the table's
 * record form, with the likeness codes cleared from the second where they are not under test, so
 * the two can be compared with plain equality.
 */
#include "tests/search/support/WordIndexReference.h"

#include <algorithm>

#include "engine/dataset/StrataTable.h"
#include "journal/shared/html/HTMLEntities.h"
#include "platform/core/CodePage.h"
#include "platform/db/Field.h"
#include "search/words/WiBits.h"
#include "search/words/WordsTable.h"

namespace search::testsupport {

// The minimum length is tested on the whole word, before the cut to the field size. Omitted words
// are cut and folded the same way, so a long one also drops every word sharing its cut form. A
// word repeated in a row adds its id once.
TReferenceIndex ReferenceIndex(const std::vector<TTextRow>& rows, int minWordLen, int wordFieldSize,
                               const std::vector<std::string>& omitted) {
    std::set<std::string> omit;
    for (const std::string& w : omitted) omit.insert(platform::AnsiUpperCase(w.substr(0, static_cast<std::size_t>(wordFieldSize))));
    TReferenceIndex index;
    for (const TTextRow& row : rows) {
        for (const std::string& word : journal::HTMLWords(row.Html)) {
            if (static_cast<int>(word.size()) < minWordLen) continue;
            const std::string folded = platform::AnsiUpperCase(word.substr(0, static_cast<std::size_t>(wordFieldSize)));
            if (omit.count(folded) != 0) continue;
            index[folded].insert(row.Id);
        }
    }
    return index;
}

std::map<std::string, TStoredWord> ReadWordsTable(engine::TStrataTable& words, std::int32_t low) {
    std::map<std::string, TStoredWord> result;
    const bool hasSeg = words.FindField("WordSeg") != nullptr;
    // A WordSeg column moves the later columns one place on: the count is field 2 instead of 1.
    const int base = hasSeg ? 1 : 0;
    platform::TField* bytesField = words.FindField("BytesData");
    platform::TField* likeness = words.FindField("Likeness");
    words.First();
    while (!words.Eof()) {
        const std::string word = words.Fields()[0]->AsString();
        if (!IsPropertiesKey(word, words.Fields()[0]->Size())) {
            TStoredWord stored;
            stored.WordCount = words.Fields()[base + 1]->AsInteger();
            const std::int32_t size = words.Fields()[base + 2]->AsInteger();
            // BytesData, where present, holds the start of the bit data and the last field
            // continues it, so the order of joining matters.
            std::string bytes = bytesField != nullptr ? bytesField->AsString() : std::string();
            bytes += words.Fields()[base + 3]->AsString();
            try {
                if (size > 0 && bytes.size() >= 24) {
                    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
                    // The set is sized from the last number in the packed header, with 1 as the
                    // least. Bit b stands for row low + b: with low 100, bit 3 is row 103.
                    TwiBits bits(std::max(1, engine::ReadI32(p + packedform::kLast)));
                    bits.Unpack(p, static_cast<std::size_t>(size));
                    for (std::int32_t b = bits.FirstSet(); b >= 0; b = bits.NextSet(b)) stored.Ordinals.insert(low + b);
                } else if (size < 0) {
                    TStBits bits(0);
                    bits.LoadFromBytes(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
                    for (std::int32_t b = bits.FirstSet(); b >= 0; b = bits.NextSet(b)) stored.Ordinals.insert(low + b);
                }
            } catch (...) {
                // An undecodable record gets a count no set size can equal, so the comparison
                // fails at that word and the reading goes on.
                stored.WordCount = -1;
            }
            if (likeness != nullptr) stored.Likeness = likeness->AsString();
            result[word] = stored;
        }
        words.Next();
    }
    return result;
}

std::map<std::string, TStoredWord> AsStored(const TReferenceIndex& index) {
    std::map<std::string, TStoredWord> result;
    for (const auto& [word, ids] : index) result[word] = TStoredWord{static_cast<std::int32_t>(ids.size()), ids, {}};
    return result;
}

std::map<std::string, TStoredWord> WithoutLikeness(std::map<std::string, TStoredWord> words) {
    for (auto& [word, stored] : words) stored.Likeness.clear();
    return words;
}

}  // namespace search::testsupport
