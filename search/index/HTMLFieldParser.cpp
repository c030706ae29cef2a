#include "search/index/HTMLFieldParser.h"

#include <algorithm>
#include <string_view>

#include "journal/shared/HTMLEntities.h"
#include "search/index/Dictionary.h"

namespace search {

void THTMLFieldParser::Process(TAbstractDictionary& dictionary, const std::string& text, std::int32_t location) {
    if (dictionary.TakeText(text, location)) {
        count_ = -1;
        return;
    }
    // The words of journal::HTMLWords, taken one at a time: each word goes to the dictionary once
    // the next one is found, and the last only when it holds a word character. A word lies in
    // the text itself, or in one of two buffers taken in turn when it held a reference (so the
    // word held back keeps its bytes).
    std::string decoded[2];
    int turn = 0;
    std::string_view word, held;
    std::size_t position = 0;
    int count = 0;
    bool holding = false;
    while (journal::NextHTMLWord(word, std::string_view(text), position, decoded[turn])) {
        if (holding) {
            dictionary.AddWordOf(held, location);
            ++count;
        }
        held = word;
        holding = true;
        turn ^= 1;
    }
    if (holding && std::any_of(held.begin(), held.end(), [](char c) { return journal::IsHTMLWordChar(static_cast<unsigned char>(c)); })) {
        dictionary.AddWordOf(held, location);
        ++count;
    }
    count_ = count;
}

}  // namespace search
