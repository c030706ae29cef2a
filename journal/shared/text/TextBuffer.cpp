#include "journal/shared/text/TextBuffer.h"

#include <algorithm>
#include <cstring>

namespace journal {

namespace {
// What a read-only member of the family answers to an edit.
[[noreturn]] void NotEditable() { InternalError("The text cannot be edited"); }
}  // namespace

void InternalError(const std::string& Msg) {
    throw EInternalError(Msg + " - Please save the file to resynchronise editor");
}

TTextBuffer::~TTextBuffer() = default;

void TTextBuffer::SetModified(bool Value) {
    if (!IsEditable() || Value == modified_) return;
    modified_ = Value;
    DoModified();
}

void TTextBuffer::AdjustMarks(int Pos, int Delta) {
    for (int& mark : marks_)
        if (mark >= Pos) mark += Delta;
}

int TTextBuffer::GetText(char* Dest, int Start, int Count) {
    int copied = 0;
    while (Count > 0 && Start < size_) {
        const char* p = CharPtr(Start);
        const int inWindow = static_cast<int>(windowLast_ - p) + 1;
        const int n = std::min(Count, inWindow);
        if (n <= 0) InternalError("Internal Seek Error");
        std::memcpy(Dest + copied, p, static_cast<std::size_t>(n));
        copied += n;
        Start += n;
        Count -= n;
    }
    return copied;
}

void TTextBuffer::DoChange() {
    if (OnChange) OnChange(*this);
}

void TTextBuffer::DoModified() {
    if (OnModified) OnModified(*this);
}

void TTextBuffer::Clear() {
    if (!keepMarks_) marks_.clear();
}

void TTextBuffer::CloseUndoStep() {}
void TTextBuffer::Delete(int, int) { NotEditable(); }
void TTextBuffer::Insert(const char*, int, int) { NotEditable(); }
int TTextBuffer::InsertGlobalText(const char*, int) { NotEditable(); }
void TTextBuffer::ReplaceChar(int, char) { NotEditable(); }
int TTextBuffer::Redo() { return 0; }
int TTextBuffer::Undo() { return 0; }

std::string TLinesBuffer::GetString(int Start, int Count) {
    if (Count <= 0) return std::string();
    std::string result(static_cast<std::size_t>(Count), '\0');
    result.resize(static_cast<std::size_t>(GetText(result.data(), Start, Count)));
    return result;
}

bool TLinesBuffer::DoSearchStatus(int Done) {
    bool cancelled = false;
    if (OnSearchStatus) OnSearchStatus(Done, cancelled);
    return cancelled;
}

bool IsSearchWordChar(unsigned char Ch) {
    if (Ch >= '0' && Ch <= '9') return true;
    if (Ch >= 'A' && Ch <= 'Z') return true;
    if (Ch >= 'a' && Ch <= 'z') return true;
    if (Ch == '_') return true;
    return Ch >= 192 && Ch != 215 && Ch != 247;
}

namespace {

// Start positions tried per stretch; each stretch is copied with the characters a match may
// reach beyond it and one neighbour on each side, so that matches across block ends and the
// whole-word test need no second look at the buffer.
constexpr int SearchStretch = 4096;

unsigned char FoldAsciiCase(unsigned char Ch) {
    return (Ch >= 'a' && Ch <= 'z') ? static_cast<unsigned char>(Ch - 'a' + 'A') : Ch;
}

unsigned char LowerAsciiCase(unsigned char Ch) {
    return (Ch >= 'A' && Ch <= 'Z') ? static_cast<unsigned char>(Ch - 'A' + 'a') : Ch;
}

bool SameText(const char* Text, const std::string& Search, bool MatchCase) {
    if (MatchCase) return std::memcmp(Text, Search.data(), Search.size()) == 0;
    for (std::size_t i = 0; i < Search.size(); ++i)
        if (FoldAsciiCase(static_cast<unsigned char>(Text[i])) != FoldAsciiCase(static_cast<unsigned char>(Search[i])))
            return false;
    return true;
}

}  // namespace

bool TLinesBuffer::FindText(int& Pos, const std::string& SearchStr, TFindOptions Options) {
    if (static_cast<int>(SearchStr.size()) > MaxSearchLength)
        throw EFindStringError("Search String exceeds 256 characters");
    const int size = Size();
    const int length = static_cast<int>(SearchStr.size());
    if (length == 0 || size == 0 || length > size) return false;
    const bool forward = (Options & frDown) != 0;
    const bool matchCase = (Options & frMatchCase) != 0;
    const bool wholeWord = (Options & frWholeWord) != 0;
    const int lastStart = size - length;  // the last position where the whole string fits
    const unsigned char first = FoldAsciiCase(static_cast<unsigned char>(SearchStr[0]));

    // Candidates are found by scanning for one character with memchr, which is many times faster
    // than comparing position by position: the anchor is the first character of SearchStr that
    // matches only itself (any character when matching case, else one that is no ASCII letter).
    // A string of letters only, searched without case, scans for both cases of its first letter.
    int anchor = -1;
    for (int k = 0; k < length && anchor < 0; ++k) {
        const unsigned char c = static_cast<unsigned char>(SearchStr[static_cast<std::size_t>(k)]);
        if (matchCase || FoldAsciiCase(c) == LowerAsciiCase(c)) anchor = k;
    }
    const char anchorChar = anchor >= 0 ? SearchStr[static_cast<std::size_t>(anchor)] : '\0';
    const char upperFirst = static_cast<char>(first);
    const char lowerFirst = static_cast<char>(LowerAsciiCase(first));
    const int anchorOffset = anchor >= 0 ? anchor : 0;

    std::string work;
    // Tries the start positions From .. To (From <= To) in the search direction.
    auto searchStretch = [&](int From, int To, int& Found) {
        const int copyStart = std::max(0, From - 1);
        const int copyEnd = std::min(size, To + length + 1);  // one past the last character copied
        work.resize(static_cast<std::size_t>(copyEnd - copyStart));
        if (GetText(work.data(), copyStart, copyEnd - copyStart) != copyEnd - copyStart)
            InternalError("Internal Seek Error");
        const char* base = work.data() - copyStart;  // base[p] is the character at text position p
        auto matchesAt = [&](int p) {
            if (!SameText(base + p, SearchStr, matchCase)) return false;
            if (wholeWord) {
                if (p > 0 && IsSearchWordChar(static_cast<unsigned char>(base[p - 1]))) return false;
                if (p + length < size && IsSearchWordChar(static_cast<unsigned char>(base[p + length]))) return false;
            }
            return true;
        };
        // The anchor's places for the start positions From .. To.
        const char* low = base + From + anchorOffset;
        const std::size_t span = static_cast<std::size_t>(To - From + 1);
        auto scan = [&](char Ch, const char* From_, std::size_t Count) -> const char* {
            if (Count == 0) return nullptr;
            return static_cast<const char*>(forward ? std::memchr(From_, Ch, Count) : ::memrchr(From_, Ch, Count));
        };
        if (anchor >= 0 || upperFirst == lowerFirst) {
            const char ch = anchor >= 0 ? anchorChar : upperFirst;
            const char* from = low;
            std::size_t count = span;
            while (const char* hit = scan(ch, from, count)) {
                const int p = static_cast<int>(hit - base) - anchorOffset;
                if (matchesAt(p)) {
                    Found = p;
                    return true;
                }
                if (forward) {
                    count -= static_cast<std::size_t>(hit + 1 - from);
                    from = hit + 1;
                } else {
                    count = static_cast<std::size_t>(hit - from);
                }
            }
            return false;
        }
        // Both cases of the first letter: walk the two scans together, nearest hit first.
        const char* end = low + span;
        const char* upperHit = scan(upperFirst, low, span);
        const char* lowerHit = scan(lowerFirst, low, span);
        while (upperHit != nullptr || lowerHit != nullptr) {
            const bool takeUpper = lowerHit == nullptr ||
                                   (upperHit != nullptr && (forward ? upperHit < lowerHit : upperHit > lowerHit));
            const char*& hit = takeUpper ? upperHit : lowerHit;
            const int p = static_cast<int>(hit - base);
            if (matchesAt(p)) {
                Found = p;
                return true;
            }
            const char ch = takeUpper ? upperFirst : lowerFirst;
            hit = forward ? scan(ch, hit + 1, static_cast<std::size_t>(end - hit - 1))
                          : scan(ch, low, static_cast<std::size_t>(hit - low));
        }
        return false;
    };

    int pos = std::clamp(Pos, 0, size - 1);
    if (forward) {
        while (pos <= lastStart) {
            const int to = std::min(lastStart, pos + SearchStretch - 1);
            if (searchStretch(pos, to, Pos)) return true;
            if (DoSearchStatus(to)) return false;
            pos = to + 1;
        }
    } else {
        pos = std::min(pos, lastStart);
        while (pos >= 0) {
            const int from = std::max(0, pos - SearchStretch + 1);
            if (searchStretch(from, pos, Pos)) return true;
            if (DoSearchStatus(from)) return false;
            pos = from - 1;
        }
    }
    return false;
}

}  // namespace journal
