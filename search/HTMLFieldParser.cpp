/*
 * Splits HTML text into words for a dictionary and keeps their number.
 */
#include "search/HTMLFieldParser.h"

#include "journal/shared/HTMLEntities.h"
#include "search/Dictionary.h"

namespace search {

void THTMLFieldParser::Process(TAbstractDictionary& dictionary, const std::string& text, std::int32_t location) {
    const std::vector<std::string> words = journal::HTMLWords(text);
    if (!words.empty()) dictionary.ProcessStrings(words, location, false);
    // Set for wordless text too, so an earlier count never lingers.
    count_ = static_cast<int>(words.size());
}

}  // namespace search
