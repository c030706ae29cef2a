#pragma once
// THTMLFieldParser: gives the words of an entry text (HTML as the journal stores it) to a
// dictionary and remembers how many there were; the index uses that number as the entry's word
// count. The words are journal::HTMLWords of the text: what NextHTMLWord finds, less a final
// token without a word character.
//
// What the index sees is what NextHTMLWord finds in the stored HTML, so the editor's HTML writer
// must store entry texts this way:
// - body content only: no <head>, <style>, <title>, comments or scripts (their text would be
//   indexed as words of every entry);
// - Windows-1252 characters as their raw bytes; the non-breaking space as byte A0, never
//   "&nbsp;" (NextHTMLWord keeps a named reference inside the word: "big&nbsp;house" is one
//   word); every other character as "&#N;";
// - only "<", ">" and "&" escaped ("&lt;", "&gt;", "&amp;");
// - the document ends with ">" (the closing tag), which is never counted.
// Fixtures (and their words), as the tests check them:
//   <p>Caf\xE9 am Meer</p>                 CAF\xC9 AM MEER (3)
//   <p>na\xEFve &#8364; gift</p>           NA\xCFVE, the euro sign (byte 0x80), GIFT (3)
//   <p>big\xA0house</p>                    BIG HOUSE (2)
//   <p>Tom &amp; Jerry</p><p></p>          TOM, &AMP;, JERRY (3)
// (journal::TextToHTML does not write this form: it makes every byte above 127 a reference.)

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "journal/shared/html/HTMLEntities.h"

namespace search {

class TAbstractDictionary;

class THTMLFieldParser {
public:
    // Hands the words of text to dictionary (each one word of the record at location) and keeps
    // their number as Count(); a dictionary that takes the text whole (TakeText) gets no word,
    // and Count() is then -1.
    void Process(TAbstractDictionary& dictionary, const std::string& text, std::int32_t location);
    // The number of words of the last text processed (0 before the first).
    int Count() const noexcept { return count_; }

    // Calls take(word) for each word of text in their order, as Process hands them over, and
    // returns their number. A word lies in text or in one of decoded's two strings; its bytes
    // stay until take is called again. walk is left on the text.
    template <class TTake>
    static int EachWord(journal::THTMLWordWalk& walk, std::string_view text, std::string (&decoded)[2], TTake&& take) {
        // A word is handed over once the next one is found, the last only when it holds a word
        // character; the walk decodes a word holding a reference into the two strings in turn.
        int turn = 0;
        std::string_view word, held;
        int count = 0;
        bool holding = false;
        walk.Reset(text);
        while (walk.Next(word, decoded[turn])) {
            if (holding) {
                take(held);
                ++count;
            }
            held = word;
            holding = true;
            turn ^= 1;
        }
        if (holding && std::any_of(held.begin(), held.end(), [](char c) { return journal::IsHTMLWordChar(static_cast<unsigned char>(c)); })) {
            take(held);
            ++count;
        }
        return count;
    }

private:
    int count_ = 0;
    journal::THTMLWordWalk walk_;  // kept from text to text for its room
};

}  // namespace search
