#pragma once
// A large journal made from a seed, for the benchmarks that drive the suite and for trying the
// programs on a journal of years: N dreams spread evenly over ten years (the first on 1 January
// 2015, the last on 31 December 2024) and N / 10 diary entries over the same days, each stored as the import writer stores an entry
// (Entries.h): a title, HTML text, the dream's word count. The text is English in the shares
// words and pairs of words have in real text (EnglishText.h: "the" in nearly every entry, "of the"
// in many), mixed with symbol words of the user's built-in dictionary (LTW.dat of the user's
// language, in lower case) and a long tail of seeded pseudo-words (SyntheticWords.h) that stand
// for the names and rare words a journal holds once or twice. A dream also gets ratings (lucid 0 to 4 or none; incubated, psi), zero
// to two personal themes of a fixed list and zero to six codings of the content-analysis register
// (characters, own and witnessed emotions, locations, interactions over fixed names). No word
// index is made: the main program builds it at its first start.
//
// The same seed and count give the same rows on every machine.

#include <cstdint>
#include <string>
#include <vector>

namespace datagen {

struct TGeneratedJournal {
    int Dreams = 0;    // dreams to write
    std::uint32_t Seed = 1;
};

// The personal themes the generator attaches (Labels.DAT, LabelID -20), in their order.
const std::vector<std::string>& GeneratedThemes();
// The English model of the generator's texts in dataFolder (data/ of the sources).
std::string EnglishModelFile(const std::string& dataFolder);

// Writes the journal into the fresh tables of userFolder (a user made by CreateUser, without
// entries). languageID is the entries' language and the dictionary whose symbol words are used;
// the English model comes from dataFolder.
void WriteGeneratedJournal(const std::string& userFolder, const TGeneratedJournal& journal, int languageID,
                           const std::string& dataFolder);

}  // namespace datagen
