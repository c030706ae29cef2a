/*
 * Splits a document of many dreams into single dreams, and a dream into its parts. A load fills
 * text_, records encoding and line breaks in facts_ and forgets the dreams found before.
 * FindDreams then notes where each start token stands, and ParseDream cuts one dream at the
 * terminators held in partsIndex_ and hands the pieces to the two handlers. The calls must come in
 * that order, with the handlers connected before ParseDream.
 */
#include "supervisor/import/ReadModule.h"

#include "platform/core/Exceptions.h"
#include "platform/core/files/FileSystem.h"
#include "platform/core/files/Streams.h"

#include <algorithm>

namespace supervisor {

TPartsIndex::TPartsIndex() {
    // Until SetPart changes it, place n holds part ID n.
    for (int i = 0; i < PlaceCount; ++i) places_[static_cast<std::size_t>(i)].ID = static_cast<std::uint8_t>(i + 1);
}

// Null gives the first place, and the first place set to dpNone ends the walk, even when later
// places hold parts. Part must point into places_, because its index comes from pointer
// arithmetic.
const TDreamPart* TPartsIndex::Next(const TDreamPart* Part) const {
    std::size_t place = 0;
    if (Part != nullptr) place = static_cast<std::size_t>(Part - places_.data()) + 1;
    if (place >= places_.size() || places_[place].ID == dpNone) return nullptr;
    return &places_[place];
}

void TPartsIndex::SetPart(int Position, std::uint8_t PartID, const std::string& Terminator) {
    if (Position < 1 || Position > PlaceCount) return;
    TDreamPart& part = places_[static_cast<std::size_t>(Position - 1)];
    part.ID = PartID;
    part.Terminator = Terminator;
}

TReadModule::TReadModule() : dateSettings_(platform::FormatSettings()) {}

TReadModule::~TReadModule() = default;

void TReadModule::LoadText(std::unique_ptr<platform::TStream> Document) {
    dreamStarts_.clear();
    text_.LoadFromStream(std::move(Document));
    Examine();
}

void TReadModule::LoadFile(const std::string& FileName) {
    dreamStarts_.clear();
    // Checked here because text_ would take a missing file as an empty text.
    if (!platform::FileExists(FileName))
        throw platform::EFOpenError("Cannot open file \"" + FileName + "\". No such file");
    text_.LoadFromFile(FileName);
    Examine();
}

void TReadModule::Examine() {
    facts_ = TDocumentFacts();
    if (platform::TStream* source = text_.Source()) {
        facts_ = ExamineDocument(*source);
        source->SetPosition(0);
    }
}

bool TReadModule::CleanLineBreaks(const std::string& FileName) {
    LoadFile(FileName);
    // The pass below looks at single bytes, and in UTF-16 a space or line break byte is only half
    // a character.
    if (facts_.Encoding == TDocumentEncoding::Utf16) return false;
    // The stretches of spaces to delete, found in one pass over the text and deleted from the
    // last, so that the positions found stay valid.
    std::vector<std::pair<int, int>> blanks;
    const int size = text_.Size();
    constexpr int kPiece = 1 << 16;
    std::vector<char> piece(kPiece);
    // These two live outside the loop, so a run of spaces cut by a piece boundary stays one run.
    // Starting with false keeps spaces that stand before the first line break.
    bool afterBreak = false;  // the characters since the last line break are all spaces
    int runStart = -1;        // the first of those spaces, -1 when there are none
    for (int start = 0; start < size; start += kPiece) {
        const int count = text_.GetText(piece.data(), start, std::min(kPiece, size - start));
        for (int i = 0; i < count; ++i) {
            const char c = piece[static_cast<std::size_t>(i)];
            const int pos = start + i;
            if (c == '\r' || c == '\n') {
                // "a\n  \nb" gives the stretch (2, 2), and the text becomes "a\n\nb".
                if (afterBreak && runStart >= 0) blanks.emplace_back(runStart, pos - runStart);
                afterBreak = c == '\n';  // a CR is the first half of a break, or no break
                runStart = -1;
            } else if (c == ' ' && afterBreak) {
                if (runStart < 0) runStart = pos;
            } else {
                afterBreak = false;
                runStart = -1;
            }
        }
    }
    if (afterBreak && runStart >= 0) blanks.emplace_back(runStart, size - runStart);
    if (blanks.empty()) return false;
    for (auto it = blanks.rbegin(); it != blanks.rend(); ++it) text_.Delete(it->first, it->second);
    text_.Save();
    // Saving lets go of the text, so it is loaded and examined again.
    LoadFile(FileName);
    return true;
}

int TReadModule::FindForward(int Pos, const std::string& Search) {
    if (Pos >= text_.Size()) return -1;
    // FindText takes the start position in found and leaves the position of the match there.
    int found = Pos;
    return text_.FindText(found, Search, journal::frDown) ? found : -1;
}

bool TReadModule::FindDreams(const std::string& Token) {
    dreamStarts_.clear();
    if (Token.empty()) return false;
    startToken_ = Token;
    const int length = static_cast<int>(Token.size());
    // The search goes on behind the token, so matches do not overlap: "**" in "****" is found at 0
    // and 2.
    for (int pos = FindForward(0, Token); pos >= 0; pos = FindForward(pos + length, Token))
        dreamStarts_.push_back(pos);
    // True even when the token does not occur; dreamStarts_ is then empty.
    return true;
}

bool TReadModule::FindDreams(const std::string& FileName, const std::string& Token) {
    if (Token.empty()) return FindDreams(Token);
    LoadFile(FileName);
    return FindDreams(Token);
}

void TReadModule::SetDateFormat(const std::string& Format) {
    const auto first = Format.find_first_not_of(" \t");
    const auto last = Format.find_last_not_of(" \t");
    dateFormat_ = first == std::string::npos ? std::string() : Format.substr(first, last - first + 1);
    dateSettings_.DateSeparator = dateFormat_.find('/') != std::string::npos ? '/' : '-';
    dateSettings_.ShortDateFormat = dateFormat_;
}

void TReadModule::ParseDream(int Index) {
    if (!OnDreamPartFound) throw platform::Exception("Programming error: connect TReadModule.OnDreamPartFound.");
    if (!OnDreamDateFound) throw platform::Exception("Programming error: connect TReadModule.OnDreamDateFound.");
    const std::size_t index = static_cast<std::size_t>(Index);
    // With a token of 6 characters at 0 and 40, dream 0 runs from 6 up to 40. The last dream runs
    // to the end of the text. An index out of range, negative ones included, makes at() throw.
    const int start = dreamStarts_.at(index) + static_cast<int>(startToken_.size());
    const int stop = index + 1 < dreamStarts_.size() ? dreamStarts_[index + 1] : text_.Size();
    int from = start;
    int pos = start;
    for (const TDreamPart* part = partsIndex_.Next(nullptr); part != nullptr && pos < stop;
         part = partsIndex_.Next(part)) {
        if (part->Terminator.empty()) continue;  // the part is skipped; the next starts here
        // The search does not halt at stop, so a dream without this terminator can match in a
        // later dream. The part is then cut back to stop, and pos, now past stop, ends the loop.
        const int found = FindForward(pos, part->Terminator);
        if (found >= 0) {
            EmitPart(part->ID, from, std::min(found, stop));
            pos = found + static_cast<int>(part->Terminator.size());
            from = pos;
        } else {
            EmitPart(part->ID, from, stop);
            pos = stop;
        }
    }
}

void TReadModule::EmitPart(std::uint8_t PartID, int FromPos, int ToPos) {
    // An empty part is not reported, so a handler may hear nothing of a part that has a place.
    if (FromPos >= ToPos) return;
    const std::string part = text_.GetString(FromPos, ToPos - FromPos);
    if (PartID == dpDate)
        ParseDate(part);
    else
        OnDreamPartFound(PartID, part);
}

void TReadModule::ParseDate(const std::string& Part) {
    auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    const auto first = std::find_if_not(Part.begin(), Part.end(), blank);
    // For text that is all blanks, first is the end and last the beginning, which the comparison
    // below turns into an empty string.
    const auto last = std::find_if_not(Part.rbegin(), Part.rend(), blank).base();
    const std::string dateText = first < last ? std::string(first, last) : std::string();
    platform::TDateTime date = 0;
    const bool ok = platform::TryStrToDate(dateText, date, dateSettings_);
    // The first argument is true when the text could not be read as a date; the handler then gets
    // date 0 and the trimmed text.
    OnDreamDateFound(!ok, ok ? date : 0, dateText);
}

}  // namespace supervisor
