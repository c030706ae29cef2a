#include "supervisor/import/DocumentEncoding.h"

#include "platform/core/CodePage.h"
#include "platform/core/files/Streams.h"

#include <string_view>
#include <vector>

namespace supervisor {

namespace {

constexpr std::size_t kPiece = 1 << 20;
constexpr std::size_t kSniff = 4096;  // how much of the start tells UTF-16 without a mark

bool LooksLikeUtf16(std::string_view Start) {
    if (Start.size() >= 2 && ((Start[0] == '\xFF' && Start[1] == '\xFE') || (Start[0] == '\xFE' && Start[1] == '\xFF')))
        return true;
    const std::size_t pairs = Start.size() / 2;
    if (pairs == 0) return false;
    std::size_t evenNuls = 0, oddNuls = 0;
    for (std::size_t i = 0; i < pairs * 2; i += 2) {
        evenNuls += Start[i] == '\0';
        oddNuls += Start[i + 1] == '\0';
    }
    // Plain text has no NUL at all; UTF-16 of Latin text has one in nearly every pair.
    return evenNuls * 10 >= pairs * 9 || oddNuls * 10 >= pairs * 9;
}

// Where a piece may be cut without splitting a UTF-8 sequence: before the lead byte of a
// sequence that the piece does not hold whole.
std::size_t SafeCut(std::string_view Piece) {
    const std::size_t size = Piece.size();
    for (std::size_t back = 1; back <= 4 && back <= size; ++back) {
        const unsigned char c = static_cast<unsigned char>(Piece[size - back]);
        if ((c & 0xC0) == 0x80) continue;  // a continuation byte: look further back
        std::size_t length = 1;
        if ((c & 0xE0) == 0xC0) length = 2;
        else if ((c & 0xF0) == 0xE0) length = 3;
        else if ((c & 0xF8) == 0xF0) length = 4;
        return length > back ? size - back : size;
    }
    return size;  // nothing but continuation bytes: invalid whatever follows
}

}  // namespace

TDocumentFacts ExamineDocument(platform::TStream& Stream) {
    TDocumentFacts facts;
    Stream.SetPosition(0);
    std::vector<char> buffer(kPiece);
    std::string carried;  // the unfinished UTF-8 sequence at the end of the previous piece
    bool first = true, validUtf8 = true, nonAscii = false;
    char previous = '\0';
    for (;;) {
        const std::int64_t got = Stream.Read(buffer.data(), static_cast<std::int64_t>(buffer.size()));
        if (got <= 0) break;
        const std::string_view piece(buffer.data(), static_cast<std::size_t>(got));
        if (first && LooksLikeUtf16(piece.substr(0, kSniff))) {
            facts.Encoding = TDocumentEncoding::Utf16;
            return facts;
        }
        first = false;
        for (char c : piece) {
            if (c == '\n' && previous == '\r') facts.HasCrLf = true;
            nonAscii = nonAscii || static_cast<unsigned char>(c) >= 0x80;
            previous = c;
        }
        if (validUtf8) {
            std::string text = carried;
            text.append(piece);
            const std::size_t cut = SafeCut(text);
            validUtf8 = platform::IsValidUtf8(std::string_view(text).substr(0, cut));
            carried = text.substr(cut);
        }
    }
    validUtf8 = validUtf8 && carried.empty();
    if (validUtf8 && nonAscii) facts.Encoding = TDocumentEncoding::Utf8;
    return facts;
}

}  // namespace supervisor
