#pragma once
// A family, not one class: the text-to-HTML conversions and THTMLWordWalk, kept together
// because they share one table of references and one rule of word characters.
//
// Conversion between plain text and the HTML the suite writes and reads: encoding a text for an
// HTML page, decoding character references, taking the next word out of an HTML text (the word
// index's tokenizer) and removing tags.
//
// All strings are Windows-1252 bytes; character codes are unsigned bytes. Every scan is bounded by
// the string's length, whatever the text holds, and no decode ever yields a NUL byte.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace journal {

// The named reference that stands for c in an HTML text: "&lt;", "&gt;" and "&amp;" for "<", ">"
// and "&"; nullptr for every other character.
inline const char* HTMLTextReference(char c) noexcept {
    switch (c) {
    case '<': return "&lt;";
    case '>': return "&gt;";
    case '&': return "&amp;";
    default: return nullptr;
    }
}
// Appends text to out with "<", ">" and "&" as their named references, every other byte as it is.
void AppendHTMLEscaped(std::string& out, std::string_view text);
// text with "<", ">" and "&" as their named references, every other byte as it is.
std::string EscapeHTMLText(std::string_view text);

// The text as HTML: "<", ">", "&" and the double quote as named references, printable ASCII as
// itself, a line feed as "<br>" + CR LF, codes 0-3, tab and carriage return dropped, every other
// byte as "&#n;" with n its code in decimal.
std::string TextToHTML(const std::string& S);

// Decodes the numeric references of S in place.
// A reference of exactly three digits with a value from 1 to 255 becomes the byte of that code, and
// together with it the character after the digits goes (the closing ";" as written by TextToHTML),
// also when S ends right after the digits. Any other reference "&#digits;" becomes the
// Windows-1252 byte of the character it names (&#8217; becomes 0x92), provided it ends with ";"
// and Windows-1252 holds that character; otherwise it stays as written (&#2345;, &#000;).
void DecodeNumericEntities(std::string& S);

// S with every reference decoded: first the numeric references as DecodeNumericEntities does them,
// then "&name;" (up to the next ";" or the end of S): lt, gt, quot and amp in any letter case give
// their character, a numeric name "#digits" the character it names under the same value rule as
// above (nothing for value 0 or a character Windows-1252 lacks), and any other name, or a name of
// fewer than two characters, is dropped.
std::string HTMLDecode(const std::string& S);

// Takes the next word off the front of Text. Returns false and leaves Word as it is when Text is
// empty. Otherwise skips characters that are not word characters (jumping over a tag from "<" to
// its ">"), but never tests the last character: a text without a word character before its end
// yields its last character, whatever it is, as the word. Word gets the run of word characters with
// its numeric references decoded; Text loses everything up to the end of the run.
// Word characters: "#", "&", ";", "_", digits, ASCII letters and the codes 192-214, 216-246 and
// 248-255.
bool NextHTMLWord(std::string& Word, std::string& Text);
// The word characters of NextHTMLWord, by code.
extern const std::array<bool, 256> kHTMLWordChars;
inline bool IsHTMLWordChar(unsigned char c) noexcept { return kHTMLWordChars[c]; }

// The same walk without shortening the text: the text is Text from Position on; on true, Position
// moves past the word taken. Walking a whole text this way costs time in proportion to its length
// (the form above copies the rest of the text at every word).
bool NextHTMLWord(std::string& Word, std::string_view Text, std::size_t& Position);
// The same, the word given as a view: into Text, or into Decoded when it held a reference (valid
// until Text or Decoded changes). Nothing is allocated for a word without a reference.
bool NextHTMLWord(std::string_view& Word, std::string_view Text, std::size_t& Position, std::string& Decoded);

// NextHTMLWord's walk over one whole text, for a caller that takes all its words: after
// Reset(Text), Next gives the same words, in turn, as NextHTMLWord(Word, Text, Position, Decoded)
// from Position 0 does, and Position() is where that walk would stand. Reset works out which
// bytes of the text are word characters, "<", ">" and "&", 64 at a time, where NextHTMLWord works
// them out again for the bytes around every word. The text must stay unchanged while it is
// walked; a walk can be Reset to the next text, keeping its room.
class THTMLWordWalk {
public:
    void Reset(std::string_view Text);
    bool Next(std::string_view& Word, std::string& Decoded);
    std::size_t Position() const noexcept { return position_; }

private:
    struct TMasks {
        // A bit per byte of a block of 64: word characters or "<", word characters, ">", "&".
        std::uint64_t Start = 0, Word = 0, Close = 0, Ampersand = 0;
    };
    // The first place from pos on below limit whose bit is set in the masks' field, or limit (pos
    // itself when it is not below limit); Invert looks for a clear bit instead.
    template <std::uint64_t TMasks::*Field, bool Invert = false>
    std::size_t Find(std::size_t pos, std::size_t limit) const noexcept;

    std::string_view text_;
    std::size_t position_ = 0;
    std::vector<TMasks> masks_;  // block by block; the bytes past the text's end are none
};

// The words an entry text holds, as the word index, the journal's word count, the shipped tables
// and the import all count them: every word NextHTMLWord takes off the text in turn, except a
// final token without a word character (the ">" of closing markup, a closing full stop or line
// break, which NextHTMLWord hands out as the last character of the text).
std::vector<std::string> HTMLWords(const std::string& Text);
// The number of HTMLWords(Text), counted in one walk that keeps no word: beside the walk's masks
// (half a byte per byte of Text) it needs room for one decoded word at most.
int CountHTMLWords(const std::string& Text);

// Trims S (blanks and control characters at both ends), then deletes every tag from "<" to the next
// ">"; an unclosed "<" deletes the rest of S. Time in proportion to the length of S.
void StripTags(std::string& S);

}  // namespace journal
