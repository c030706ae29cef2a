#pragma once
// A family, not one class: small records and the page writer that reads them, kept together
// because they all carry one word's dictionary data between the same tables and windows.
//
// The records that carry dictionary data between the dictionary tables and the windows that show
// or edit it, and the writer of a symbol's dictionary page.
//
// TTitleInfo is one entry of a title list; TCustomDesc holds one word's texts per custom
// dictionary title of one language while the word is edited; TExplanation is one explanation of
// a word; TDictAuthors collects the explanations of one word and writes its page.
//
// Page text is written as it stands: titles, authors, descriptions and links are HTML already
// (the description was escaped when it was stored), so nothing here encodes.

#include <memory>
#include <string>

#include "platform/core/text/StringList.h"

namespace platform {
class TStream;
}

namespace journal {

// One entry of a dictionary-title list; the list line's text is the displayed title.
struct TTitleInfo {
    int LanguageID = 0;
    int TitleID = 0;       // the title's key in Title.DAT; 0 for the built-in dictionary
    bool BuiltIn = false;  // the built-in dictionary of LanguageID
};

// The texts of one word in each custom dictionary title of one language: four parallel lists,
// one row per title. Titles carries the TitleID as each row's object.
class TCustomDesc {
public:
    platform::TStringList Authors;
    platform::TStringList Descriptions;
    platform::TStringList Titles;
    platform::TStringList Links;  // comma-separated words per row
    std::string Word;             // the word being edited

    // Empties the four lists and Word.
    void Clear();
    // Sets every row of Descriptions and Links to the empty text, keeping the rows.
    void ClearTexts();
    // Puts the two texts into the first row whose TitleID is titleID; nothing when none is.
    void SetTexts(int titleID, const std::string& description, const std::string& links);
};

// One explanation of a word.
struct TExplanation {
    std::string Links;        // the ready "See:" paragraph; empty when the word has no links
    std::string Description;  // the explanation, paragraphs split by blank lines
    std::string Title;        // the dictionary title it comes from
};

// The "See:" paragraph: "<p>See: " and one anchor per word, separated by ", " and closed by ".";
// the paragraph is not closed. An empty list gives "".
std::string LinksToHTML(const platform::TStrings& links);
// The same with every target prefixed "MORVE:", so that following it shows the word in the
// built-in dictionary.
std::string BuiltInLinksToHTML(const platform::TStrings& links);

// The explanations of one word, under their authors' names.
class TDictAuthors {
public:
    TDictAuthors();

    // Lines: author names; objects: the TExplanation records, owned.
    platform::TStringList Items;

    // Adds an explanation under Author; its links are made by BuiltInLinksToHTML when BuiltIn,
    // else by LinksToHTML. Explanations are never merged, also not under one author.
    void Add(const std::string& author, const std::string& title, bool builtIn, const platform::TStrings& links,
             const std::string& description);
    // Sorts Items by author (letter case ignored; equal authors keep their order) and writes
    // every explanation at Stream's position: a heading naming the title and Word (the author
    // when Word is empty), the description as paragraphs, and the links paragraph when there is
    // one. The caller clears the stream before and rewinds it after.
    void WritePage(const std::string& word, platform::TStream& stream);
    // Frees every record and empties the list.
    void Clear();
};

}  // namespace journal
