#pragma once
// TPTagSearch finds HTML tags in a NUL-terminated text that the caller owns.
//
// The finder keeps only a pointer to the text and the length measured by SetText; it never reads
// past that length and never allocates while searching. Tags and sub-texts are copied out through
// one work buffer of WorkSize bytes, so what it hands back is cut to WorkSize - 1 characters.
// Offsets count from the start of the text; an offset outside the text gives false or empty.

#include <string>
#include <vector>

namespace journal {

class TPTagSearch {
public:
    TPTagSearch();
    TPTagSearch(const TPTagSearch&) = delete;
    TPTagSearch& operator=(const TPTagSearch&) = delete;

    // Makes Text (NUL-terminated, nullptr meaning empty) the text to search and records its length.
    // The text stays the caller's and must outlive every later search and copy.
    void SetText(const char* Text);

    // Finds the next "<" at or after offset FromPos and the next ">" after it. On success sets
    // FoundPos (offset of the "<") and TagSize ("<" to ">" inclusive) and returns true; otherwise
    // returns false and leaves them as they were.
    bool FindNextTag(int FromPos);

    // Repeats FindNextTag from FromPos, continuing after each tag, until a tag whose name begins
    // with UpChar or LowChar: an opening tag ("<" + letter) or, with EndTag set, a closing tag
    // ("</" + letter). Only the first letter is compared; the caller checks the rest.
    bool FindTag(int FromPos);

    // The tag last found, "<" to ">", cut to WorkSize - 1 characters; empty when TagSize is 0.
    std::string GetFoundTag();

    // Count characters from Offset on, clipped to the text and to WorkSize - 1 characters; empty
    // when nothing remains or the offset lies outside the text.
    std::string GetSubText(int Offset, int Count);

    bool EndTag() const { return endTag_; }
    void SetEndTag(bool value) { endTag_ = value; }
    int FoundPos() const { return foundPos_; }
    void SetFoundPos(int value) { foundPos_ = value; }
    char LowChar() const { return lowChar_; }
    void SetLowChar(char value) { lowChar_ = value; }
    int TagSize() const { return tagSize_; }
    void SetTagSize(int value) { tagSize_ = value; }
    char UpChar() const { return upChar_; }
    void SetUpChar(char value) { upChar_ = value; }

    // Size of the work buffer (default 4096). A new value above 0 replaces the buffer; a value of 0
    // or below is ignored.
    int WorkSize() const { return static_cast<int>(work_.size()); }
    void SetWorkSize(int value);

    // Test hook: the length of the text recorded by SetText.
    int TextLength() const { return length_; }

private:
    const char* text_ = nullptr;  // the caller's text, not owned
    int length_ = 0;              // characters before the NUL
    bool endTag_ = false;         // FindTag looks for closing tags
    int foundPos_ = 0;            // offset of the found tag's "<"
    int tagSize_ = 0;             // length of the found tag, "<" and ">" included
    char lowChar_ = 0;            // first letter of the wanted tag name, lower case
    char upChar_ = 0;             // first letter of the wanted tag name, upper case
    std::vector<char> work_;      // the copy-out buffer, WorkSize bytes
};

}  // namespace journal
