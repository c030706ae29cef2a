#pragma once
// Filling tables whose auto-increment IDs are fixed forever (the built-in dictionary's NameID,
// the word lists' EntryID). The engine draws every ID from the table's last one and never
// reuses it, so an ID is skipped by appending a filler row and deleting it again.

#include <vector>

#include "tools/datagen/sources/Dictionary.h"

namespace engine {
class TStrataTable;
}

namespace datagen {

// Fills the word list W_<code> (open) of dictionary's language: its words at their IDs, every
// other ID up to kLastBuiltInID drawn and dropped. An empty dictionary gives the empty list.
void FillWordList(engine::TStrataTable& table, const TDictionary& dictionary);
// Fills Morve.DAT (open) with the entries of the three languages at their IDs, up to kLastBuiltInID.
void FillMorve(engine::TStrataTable& table, const std::vector<TDictionary>& dictionaries);
// Appends one LTW.dat row (language, 0, word, ID) per word of every built-in dictionary.
void FillTitleWords(engine::TStrataTable& table, const std::vector<TDictionary>& dictionaries);

}  // namespace datagen
