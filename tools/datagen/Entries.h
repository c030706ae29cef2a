#pragma once
// Journal entries written into a user's tables the way the import writer stores a dream: a
// journal row, the title as an entry text of chapter -10 (-20 for a diary entry), the text in the
// first chapter of its list as the editor stores it ("<P>" paragraph "</P>", "&", "<", ">"
// escaped) and, for a dream, the text's word count as the journal counts it (CountHTMLWords).
//
// Source file (UTF-8; "#" comments at the top only):
//
//   @DREAM 2024-03-02 07:15          or "@DIARY DATE [TIME]"; the time is optional
//   title: Flying over the harbour   at most 80 characters
//   hidden: 1                        0 or 1 (default 0)
//   lucid: 3                         0 to 4; also "incubated:" and "psi:" (0 or 1)
//   language: 2                      a language ID (default: the user's default language)
//
//   First paragraph, which may wrap
//   over several lines.
//
//   Second paragraph.
//
// Ratings not given stay empty. A file breaking a rule raises EDataGenError (file, line, rule).

#include <string>
#include <vector>

namespace datagen {

struct TJournalEntry {
    bool Diary = false;
    int Year = 0, Month = 0, Day = 0;
    std::string Time;                // "07:15" or empty
    std::string Title;               // Windows-1252
    int Hidden = 0;
    int LanguageID = 0;              // 0: the user's default language
    int Lucid = -1, Incubated = -1, Psi = -1;  // -1: not given
    std::vector<std::string> Paragraphs;
    int Line = 0;
};

std::vector<TJournalEntry> ReadEntries(const std::string& file);

// The text as stored (journal::TextToEntryHTML): one "<P>...</P>" per paragraph, escaped, joined
// by a blank line.
std::string EntryHTML(const TJournalEntry& entry);

// Writes entries into the tables of userFolder (Journal/Journal.DAT, TextField.DAT, Chapter.DAT).
// defaultLanguage is given to entries without a language of their own. Returns each entry's
// JournalID, in the entries' order.
std::vector<int> WriteEntries(const std::string& userFolder, const std::vector<TJournalEntry>& entries, int defaultLanguage);

}  // namespace datagen
