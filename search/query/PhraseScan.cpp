/*
 * Finds a phrase or a near pair in HTML text by jumping between the places where a looked-for word
 * could start. MakeStops turns the words into byte tables; NextStop scans with them by 32, 16 or
 * single bytes; NextCandidate drops tags and hits inside words; WordIs then compares the whole
 * word. The vector steps may stop too often but must not pass over a match, as nothing later would
 * notice. The members are set during construction and only read afterwards, so several threads can
 * ask one scan at once.
 */
#include "search/query/PhraseScan.h"

#include <algorithm>
#include <iterator>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
// Set where the compiler takes a target attribute per function, so that the AVX2 walk can be built
// while the rest of the file keeps the build's own instruction set. Whether that walk is used is
// decided at run time in MakeStops.
#define DRAVONA_PHRASE_WIDE 1
#endif

#include "journal/shared/html/HTMLEntities.h"
#include "platform/core/CodePage.h"

namespace search {

namespace {

bool IsWordChar(char c) noexcept { return journal::IsHTMLWordChar(static_cast<unsigned char>(c)); }

// The first ">" at or after from; npos when there is none. Most tags are short ("<br>", "<p>"):
// their first bytes are looked at in place before the library's search.
std::size_t TagClose(std::string_view text, std::size_t from) noexcept {
    const std::size_t near = std::min(text.size(), from + 8);
    for (std::size_t i = from; i < near; ++i)
        if (text[i] == '>') return i;
    return near < text.size() ? text.find('>', near) : std::string_view::npos;
}

// The next word at or after pos, outside the tags: [start, end). False at the text's end.
bool NextWord(std::string_view text, std::size_t& pos, std::size_t& start, std::size_t& end) noexcept {
    const std::size_t size = text.size();
    while (pos < size) {
        const char c = text[pos];
        if (IsWordChar(c)) break;
        if (c == '<') {
            const std::size_t close = TagClose(text, pos + 1);
            if (close == std::string_view::npos) return false;
            // pos is left on the ">" and the step below moves past it, so the search goes on with
            // the byte right after the tag.
            pos = close;
        }
        ++pos;
    }
    if (pos >= size) return false;
    start = pos;
    while (pos < size && IsWordChar(text[pos])) ++pos;
    end = pos;
    return true;
}

// The words that stand in text[from, to), counted up to limit + 1. REQUIRES from outside a tag
// and to at a word's start.
std::size_t WordsBetween(std::string_view text, std::size_t from, std::size_t to, std::size_t limit) noexcept {
    // Counting stops at limit + 1: with limit 2 and nine words between, three are read and 3 is
    // returned, enough to show that the gap is too wide. from is a copy, so the caller's place
    // does not move.
    std::size_t count = 0, start = 0, end = 0;
    while (count <= limit && NextWord(text, from, start, end) && start < to) ++count;
    return count;
}

}  // namespace

bool PhraseScannable(std::string_view text) noexcept {
    if (text.find("&#") != std::string_view::npos) return false;
    // Looking at the last "<" is enough, since a ">" after it also closes any tag opened earlier.
    // "sea < boat" is refused, "sea > boat" is accepted.
    const std::size_t open = text.rfind('<');
    return open == std::string_view::npos || text.find('>', open + 1) != std::string_view::npos;
}

TPhraseScan::TPhraseScan(std::vector<std::string> words, std::size_t cut) : words_(std::move(words)), cut_(cut) {
    MakeStops();
}

TPhraseScan::TPhraseScan(const std::string& first, const std::string& second, std::int32_t nearWord, std::size_t cut)
    : words_{first, second}, near_(true), nearWord_(nearWord), cut_(cut) {
    MakeStops();
}

// Inverts the fold: for a looked-for first and second character it gathers the bytes that fold to
// them, so the text can be compared as it stands. For CAR the first bytes are C and c, the second
// ones A and a. It reads words_ and near_, so both must be set before it runs.
void TPhraseScan::MakeStops() {
    for (unsigned b = 0; b < 256; ++b) fold_[b] = platform::AnsiUpperChar(static_cast<unsigned char>(b));
    // The phrase is found from its first word; near from either word.
    vectors_ = true;
    // repeated_ has room for two words, which near fills; the further words of a phrase are
    // compared by NextWord and WordIs alone.
    const std::size_t looked = near_ ? words_.size() : 1;
    for (std::size_t w = 0; w < looked; ++w) {
        const std::string& word = words_[w];
        TStart start;
        for (unsigned b = 0; b < 256; ++b) {
            if (fold_[b] == static_cast<unsigned char>(word[0])) {
                first_[b] = true;
                if (start.FirstCount < TStart::kMostBytes) start.First[start.FirstCount] = static_cast<unsigned char>(b);
                // Counted even when the array is full, so that a fifth byte shows below and turns
                // vectors_ off; NextStop then walks byte by byte with first_.
                ++start.FirstCount;
            }
            if (word.size() > 1 && fold_[b] == static_cast<unsigned char>(word[1])) {
                if (start.SecondCount < TStart::kMostBytes) start.Second[start.SecondCount] = static_cast<unsigned char>(b);
                ++start.SecondCount;
            }
        }
        if (start.FirstCount > TStart::kMostBytes || start.SecondCount > TStart::kMostBytes) vectors_ = false;
        for (int i = 0; i < std::min(start.FirstCount, TStart::kMostBytes); ++i)
            std::fill(std::begin(repeated_[w][0][i]), std::end(repeated_[w][0][i]), start.First[i]);
        for (int i = 0; i < std::min(start.SecondCount, TStart::kMostBytes); ++i)
            std::fill(std::begin(repeated_[w][1][i]), std::end(repeated_[w][1][i]), start.Second[i]);
        starts_.push_back(start);
    }
#if defined(DRAVONA_PHRASE_WIDE)
    wide_ = vectors_ && __builtin_cpu_supports("avx2");
#endif
}

#if defined(DRAVONA_PHRASE_WIDE)
__attribute__((target("avx2"))) std::size_t TPhraseScan::NextStopWide(std::string_view text,
                                                                       std::size_t pos) const noexcept {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    const std::size_t count = starts_.size();
    const __m256i open = _mm256_set1_epi8('<');
    const auto fewBytes = [](int bytes) { return bytes >= 1 && bytes <= 2; };
    if (count == 1 && fewBytes(starts_[0].FirstCount) && fewBytes(starts_[0].SecondCount)) {
        // One word looked for, whose first two characters are each folded from at most two
        // bytes (a letter's two cases): its bytes stay in registers for the whole walk.
        const TStart& start = starts_[0];
        const __m256i first0 = _mm256_load_si256(reinterpret_cast<const __m256i*>(repeated_[0][0][0]));
        // With a single byte the index is 0 and the same value is compared twice, which changes
        // nothing and spares the loop a branch.
        const __m256i first1 = _mm256_load_si256(reinterpret_cast<const __m256i*>(repeated_[0][0][start.FirstCount - 1]));
        const __m256i second0 = _mm256_load_si256(reinterpret_cast<const __m256i*>(repeated_[0][1][0]));
        const __m256i second1 = _mm256_load_si256(reinterpret_cast<const __m256i*>(repeated_[0][1][start.SecondCount - 1]));
        // A block needs 33 bytes, as next is read one place further on. In a text of 96 bytes
        // blocks start at 0 and 32; one at 64 would read byte 96, past the end.
        for (; pos + 33 <= size; pos += 32) {
            const __m256i here = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + pos));
            const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + pos + 1));
            const __m256i first = _mm256_or_si256(_mm256_cmpeq_epi8(here, first0), _mm256_cmpeq_epi8(here, first1));
            const __m256i second = _mm256_or_si256(_mm256_cmpeq_epi8(next, second0), _mm256_cmpeq_epi8(next, second1));
            const __m256i hits = _mm256_or_si256(_mm256_cmpeq_epi8(here, open), _mm256_and_si256(first, second));
            const auto mask = static_cast<unsigned>(_mm256_movemask_epi8(hits));
            // The lowest set bit is the earliest place in the block: mask 0x50 gives pos + 4.
            if (mask != 0) return pos + static_cast<std::size_t>(__builtin_ctz(mask));
        }
        return pos;
    }
    for (; pos + 33 <= size; pos += 32) {
        const __m256i here = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + pos));
        const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + pos + 1));
        __m256i hits = _mm256_cmpeq_epi8(here, open);
        for (std::size_t w = 0; w < count; ++w) {
            const TStart& start = starts_[w];
            const auto* firsts = reinterpret_cast<const __m256i*>(repeated_[w][0]);
            const auto* seconds = reinterpret_cast<const __m256i*>(repeated_[w][1]);
            __m256i first = _mm256_cmpeq_epi8(here, _mm256_load_si256(firsts));
            for (int i = 1; i < start.FirstCount; ++i)
                first = _mm256_or_si256(first, _mm256_cmpeq_epi8(here, _mm256_load_si256(firsts + i)));
            if (start.SecondCount > 0) {
                __m256i second = _mm256_cmpeq_epi8(next, _mm256_load_si256(seconds));
                for (int i = 1; i < start.SecondCount; ++i)
                    second = _mm256_or_si256(second, _mm256_cmpeq_epi8(next, _mm256_load_si256(seconds + i)));
                first = _mm256_and_si256(first, second);
            }
            hits = _mm256_or_si256(hits, first);
        }
        const auto mask = static_cast<unsigned>(_mm256_movemask_epi8(hits));
        if (mask != 0) return pos + static_cast<std::size_t>(__builtin_ctz(mask));
    }
    return pos;
}
#else
std::size_t TPhraseScan::NextStopWide(std::string_view, std::size_t pos) const noexcept { return pos; }
#endif

std::size_t TPhraseScan::NextStop(std::string_view text, std::size_t pos) const noexcept {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
#if defined(__SSE2__)
    if (wide_) {
        pos = NextStopWide(text, pos);
        // NextStopWide also returns when its whole blocks run out, so the byte at pos is tested to
        // tell a stop from that case; if it is none, the narrower walks go on from here.
        if (pos < size && (p[pos] == '<' || first_[p[pos]])) return pos;
    }
    if (vectors_) {
        // Sixteen places at a time: a "<", or the first two characters of a word looked for.
        auto repeated = [this](std::size_t w, int which, int i) {
            return _mm_load_si128(reinterpret_cast<const __m128i*>(repeated_[w][which][i]));
        };
        const std::size_t count = starts_.size();
        const __m128i open = _mm_set1_epi8('<');
        for (; pos + 17 <= size; pos += 16) {
            const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + pos));
            const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + pos + 1));
            __m128i hits = _mm_cmpeq_epi8(here, open);
            for (std::size_t w = 0; w < count; ++w) {
                const TStart& start = starts_[w];
                __m128i first = _mm_cmpeq_epi8(here, repeated(w, 0, 0));
                for (int i = 1; i < start.FirstCount; ++i) first = _mm_or_si128(first, _mm_cmpeq_epi8(here, repeated(w, 0, i)));
                if (start.SecondCount > 0) {
                    __m128i second = _mm_cmpeq_epi8(next, repeated(w, 1, 0));
                    for (int i = 1; i < start.SecondCount; ++i) second = _mm_or_si128(second, _mm_cmpeq_epi8(next, repeated(w, 1, i)));
                    first = _mm_and_si128(first, second);
                }
                hits = _mm_or_si128(hits, first);
            }
            const int mask = _mm_movemask_epi8(hits);
            if (mask != 0) return pos + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
        }
    }
#endif
    while (pos < size && p[pos] != '<' && !first_[p[pos]]) ++pos;
    // In the last bytes a first character alone is a stop, whatever follows it. That costs a
    // comparison later but gives no false match, since WordIs looks at the whole word.
    return pos;
}

bool TPhraseScan::NextCandidate(std::string_view text, std::size_t& pos, std::size_t& start, std::size_t& end) const noexcept {
    const std::size_t size = text.size();
    for (;;) {
        pos = NextStop(text, pos);
        if (pos >= size) return false;
        if (text[pos] == '<') {
            const std::size_t close = TagClose(text, pos + 1);
            if (close == std::string_view::npos) return false;
            pos = close + 1;
            continue;
        }
        // Inside a word (the byte before is a word character; a tag's ">" is none) the rest of
        // the word is passed over.
        const bool inside = pos > 0 && IsWordChar(text[pos - 1]);
        std::size_t after = pos;
        while (after < size && IsWordChar(text[after])) ++after;
        if (inside || after == pos) {
            // Looking for CAR, the stop at the c of "scar" has a word character before it, so pos
            // moves to the word's end. pos + 1 guarantees progress when the stop is no word
            // character and after equals pos.
            pos = std::max(after, pos + 1);
            continue;
        }
        start = pos;
        end = after;
        pos = after;
        return true;
    }
}

bool TPhraseScan::WordIs(std::string_view text, std::size_t start, std::size_t end, const std::string& word) const noexcept {
    // With cut_ 5, "housekeeping" is compared by its first five bytes and equals HOUSE, while
    // "hous" fails on its length. Only the text is folded here, so word has to come folded
    // already.
    const std::size_t length = std::min(end - start, cut_);
    if (length != word.size()) return false;
    for (std::size_t i = 0; i < length; ++i)
        if (fold_[static_cast<unsigned char>(text[start + i])] != static_cast<unsigned char>(word[i])) return false;
    return true;
}

bool TPhraseScan::Holds(std::string_view text) const { return near_ ? HoldsNear(text) : HoldsPhrase(text); }

bool TPhraseScan::HoldsPhrase(std::string_view text) const {
    std::size_t pos = 0, start = 0, end = 0;
    while (NextCandidate(text, pos, start, end)) {
        if (!WordIs(text, start, end, words_[0])) continue;
        // The phrase's other words must follow one after another; the walk goes on after this
        // word either way (a phrase may start inside a partial one).
        std::size_t at = end, next = 0, nextEnd = 0;
        // The first word counts as matched, so a phrase of one word is found at once. For RED RED
        // CAR in "red red red car" the try from the first word fails at the third, and the next
        // try, from the second word, succeeds.
        std::size_t matched = 1;
        while (matched < words_.size() && NextWord(text, at, next, nextEnd) && WordIs(text, next, nextEnd, words_[matched]))
            ++matched;
        if (matched == words_.size()) return true;
    }
    return false;
}

bool TPhraseScan::HoldsNear(std::string_view text) const {
    // Two occurrences, one of each word and nothing but other words between them, with at most
    // nearWord - 2 of those: the signed distance of the search dictionary's near check, counted
    // only between occurrences. A word that is both counts as the second.
    if (nearWord_ < 2) return false;
    // The test above keeps this from going negative, which would turn into a huge unsigned limit.
    // nearWord_ 2 gives 0, the two words side by side; 5 allows three words between.
    const auto most = static_cast<std::size_t>(nearWord_ - 2);
    int lastKind = -1;
    std::size_t lastEnd = 0;
    std::size_t pos = 0, start = 0, end = 0;
    while (NextCandidate(text, pos, start, end)) {
        // When both looked-for words are the same, each occurrence is kind 1, so lastKind never
        // differs from kind and the answer is false.
        const int kind = WordIs(text, start, end, words_[1]) ? 1 : WordIs(text, start, end, words_[0]) ? 0 : -1;
        if (kind < 0) continue;
        if (lastKind >= 0 && lastKind != kind && WordsBetween(text, lastEnd, start, most) <= most) return true;
        // The later occurrence replaces the earlier one even when the gap was too wide: whatever
        // follows is closer to it, so remembering one occurrence is enough.
        lastKind = kind;
        lastEnd = end;
    }
    return false;
}

// Holds does not test PhraseScannable itself, so the caller must have done so; the tables are made
// anew at each call.
bool HoldsPhrase(std::string_view text, const std::vector<std::string>& words, std::size_t cut) {
    return TPhraseScan(words, cut).Holds(text);
}

bool HoldsNear(std::string_view text, const std::string& first, const std::string& second, std::int32_t nearWord,
               std::size_t cut) {
    return TPhraseScan(first, second, nearWord, cut).Holds(text);
}

}  // namespace search
