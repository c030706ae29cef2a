#pragma once
// A family, not one class: the rules of what a word is, kept together because the build and
// the search must apply the very same rules.
//
// What a word is for the word index: how text is cut into words, how the delimiter characters are
// written in the dictionaries' settings (caret notation), the five-character likeness code stored
// beside every word for "like" searches, and small helpers of the search side (leading part of a
// pattern, record sorting, the word list read-outs). All text is Windows-1252.

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace search {

class TwiDictionary;

// A set of the 256 character codes.
using TCharSet = std::bitset<256>;

inline bool InSet(const TCharSet& set, char c) noexcept { return set.test(static_cast<unsigned char>(c)); }

// The default delimiter setting, exactly as stored in a words table's settings (40 characters):
// space , . ; : ? ! [ ] { } ( ) < > / + - * = \ | _ & # % $ @ ^ ~ ` " ' CR LF TAB.
inline constexpr std::string_view kDefaultWordDelims = " ,.;:?![]{}()<>/+-*=\\|_&#%$@^^~`\"'^M^J^I";

// "^^" gives '^'; '^' followed by a character from 'A' to '_' gives that character's code minus
// 64 ("^M" is 13); every other character, a lone '^' included, stands for itself.
std::string CaretDecode(std::string_view text);
// '^' becomes "^^"; a character below 32 becomes '^' and the character 64 above it.
std::string CaretEncode(std::string_view text);

// The delimiter setting of a dictionary: the setting in caret notation, its decoded text and the
// set of delimiter codes.
class TWordDelims {
public:
    TWordDelims() { Set(kDefaultWordDelims); }

    // An empty value means the default. "<<<" in the value adds codes 0 to 31, ">>>" codes 128 to
    // 255; every decoded character is a delimiter (the markers' own characters included).
    void Set(std::string_view value);
    // The setting read back: CaretEncode of the decoded text.
    std::string Get() const { return CaretEncode(decoded_); }
    const std::string& Decoded() const noexcept { return decoded_; }
    const TCharSet& Delimiters() const noexcept { return set_; }

private:
    std::string decoded_;
    TCharSet set_;
};

// The next word of text from position (1-based): delimiters are skipped, the word runs up to the
// next delimiter or the end, and position ends after it (at the delimiter that ended it, or
// length + 1). Past the end word is empty. A position below 1 is taken as 1.
void NextWord(int& position, std::string_view text, const TCharSet& delimiters, std::string& word);
// The words of text, in order; a text ending in delimiters adds no empty word.
void SplitWords(std::string_view text, std::vector<std::string>& list, const TCharSet& delimiters);
// The part of text before its first character that occurs in stops (all of text when none does).
std::string LeadingPart(std::string_view text, std::string_view stops);

// The likeness code: the word's first two characters as they are, then up to three class digits
// (B F P V 1; C G J K Q S X Z 2; D T 3; L 4; M N 5; R 6; any case) of the following characters,
// a digit written only when it differs from the code character before it; characters without a
// class are skipped. Padded with '0' to 5 characters (4 for the empty word).
std::string LikenessCode(std::string_view word);
// The same code written to out, which has room for 5 bytes; answers its length.
std::size_t WriteLikenessCode(std::string_view word, char* out) noexcept;

// Sorts count elements of elementSize bytes at base; compare(a, b) is above 0 when a belongs after
// b. Equal elements have no guaranteed order.
using TRecordCompare = int (*)(const void* a, const void* b);
void SortRecords(void* base, std::size_t count, std::size_t elementSize, TRecordCompare compare);

// An entry of the search's rank list: the record's ordinal, its hit count and its percentage.
struct TRankRecord {
    std::int32_t Ordinal;
    std::uint16_t Count;
    std::uint16_t Percent;
};
static_assert(sizeof(TRankRecord) == 8);

// For records that start with an int32 ordinal: the sign of a's ordinal minus b's (compared
// without the overflow a plain difference has for ordinals far apart).
int CompareByOrdinal(const void* a, const void* b);
// For TRankRecord: higher count first, equal counts by ordinal ascending.
int CompareByRank(const void* a, const void* b);

// The search's found-words dictionary holds a 32-bit value per word: the low 16 bits the word's
// number, the high 16 bits its hit count.
inline std::int16_t LowHalf(std::uintptr_t value) noexcept { return static_cast<std::int16_t>(value & 0xFFFF); }
inline std::int16_t HighHalf(std::uintptr_t value) noexcept { return static_cast<std::int16_t>((value >> 16) & 0xFFFF); }
// Every word whose low half, read as signed, is 0 or more, with that low half.
void CollectWords(TwiDictionary& words, std::vector<std::pair<std::string, int>>& list);
// Sets every entry's high half to 0.
void ClearHighHalves(TwiDictionary& words);
// Adds every entry's high half, read as signed, to total.
void SumHighHalves(TwiDictionary& words, std::int64_t& total);

}  // namespace search
