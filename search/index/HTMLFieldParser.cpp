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
    // The words of journal::HTMLWords, taken one at a time: each word is kept for the dictionary
    // once the next one is found, and the last only when it holds a word character. The kept
    // words go to the dictionary a run at a time (it may look ahead over them), and at once after
    // a word that lies in a buffer: a word lies in the text itself, or in one of two buffers
    // taken in turn when it held a reference, whose bytes stay until the word after next.
    constexpr std::size_t kRun = 32;
    std::string_view run[kRun];
    std::size_t kept = 0;
    const std::string_view whole(text);
    auto keep = [&](std::string_view word) {
        run[kept++] = word;
        const bool inText = word.data() >= whole.data() && word.data() <= whole.data() + whole.size();
        if (kept == kRun || !inText) {
            dictionary.AddWordsOf(run, kept, location);
            kept = 0;
        }
    };
    std::string decoded[2];
    int turn = 0;
    std::string_view word, held;
    int count = 0;
    bool holding = false;
    walk_.Reset(whole);
    while (walk_.Next(word, decoded[turn])) {
        if (holding) {
            keep(held);
            ++count;
        }
        held = word;
        holding = true;
        turn ^= 1;
    }
    if (holding && std::any_of(held.begin(), held.end(), [](char c) { return journal::IsHTMLWordChar(static_cast<unsigned char>(c)); })) {
        keep(held);
        ++count;
    }
    if (kept > 0) dictionary.AddWordsOf(run, kept, location);
    count_ = count;
}

}  // namespace search
