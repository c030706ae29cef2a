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

#include <cstdint>
#include <string>

#include "journal/shared/HTMLEntities.h"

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

private:
    int count_ = 0;
    journal::THTMLWordWalk walk_;  // kept from text to text for its room
};

}  // namespace search
