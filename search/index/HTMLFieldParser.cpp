#include "search/index/HTMLFieldParser.h"

#include <string_view>

#include "journal/shared/html/HTMLEntities.h"
#include "search/index/AbstractDictionary.h"

namespace search {

void THTMLFieldParser::Process(TAbstractDictionary& dictionary, const std::string& text, std::int32_t location) {
    if (dictionary.TakeText(text, location)) {
        count_ = -1;
        return;
    }
    // The kept words go to the dictionary a run at a time (it may look ahead over them), and at
    // once after a word that lies in a decoded buffer, whose bytes stay only until the next word.
    constexpr std::size_t kRun = 32;
    std::string_view run[kRun];
    std::size_t kept = 0;
    const std::string_view whole(text);
    std::string decoded[2];
    const int count = EachWord(walk_, whole, decoded, [&](std::string_view word) {
        run[kept++] = word;
        const bool inText = word.data() >= whole.data() && word.data() <= whole.data() + whole.size();
        if (kept == kRun || !inText) {
            dictionary.AddWordsOf(run, kept, location);
            kept = 0;
        }
    });
    if (kept > 0) dictionary.AddWordsOf(run, kept, location);
    count_ = count;
}

}  // namespace search
