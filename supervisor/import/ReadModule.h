#pragma once
// The reader of a dream import: a word processor's text export that the user has marked up.
//
// Grammar of the document (tokens and terminators match ignoring the case of A-Z only):
//   document := preamble { START dream }      the preamble is ignored
//   dream    := the text up to the next START, or to the end of the document
// Within a dream, each part in use (TPartsIndex's order) takes the text from where the previous
// part ended up to its own terminator; a part whose terminator does not follow takes the rest
// of the dream and the parts after it stay empty. Text behind the last part is ignored. A part
// with no text fires no event, so an empty date part reports no date at all.
//
// The text is held in a TFileEditStream and is read block by block, so a document of any size
// is never held in one string, and no search status handler can cut the dreams short. The reader
// hands out the document's own bytes: what its encoding is (Facts) is for the caller to apply.

#include "platform/core/time/DateTime.h"
#include "platform/core/time/RegionalSettings.h"
#include "supervisor/import/DocumentEncoding.h"
#include "supervisor/import/FileEditStream.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {
class TStream;
}

namespace supervisor {

// The parts of a dream, by ID.
enum TDreamPartID : std::uint8_t {
    dpNone = 0,  // the place is not in use; it ends the order
    dpDate = 1,
    dpTime = 2,
    dpTitle = 3,
    dpDescription = 4,
    dpNotes = 5,
};

struct TDreamPart {
    std::uint8_t ID = dpNone;
    // The text that ends the part; an empty terminator skips the part.
    std::string Terminator = ";";
};

// The five places of a dream's parts, in the order the parts follow each other.
class TPartsIndex {
public:
    static constexpr int PlaceCount = 5;

    // Place i holds part i with terminator ";".
    TPartsIndex();

    // The part after Part's place (nullptr: the first place); nullptr after place 5 or when
    // that place's ID is dpNone. REQUIRES: Part is nullptr or one of this index's parts.
    const TDreamPart* Next(const TDreamPart* Part) const;
    // Position 1 .. 5 gets PartID and Terminator; other positions are ignored.
    void SetPart(int Position, std::uint8_t PartID, const std::string& Terminator);
    const TDreamPart& Place(int Position) const { return places_[static_cast<std::size_t>(Position - 1)]; }

private:
    std::array<TDreamPart, PlaceCount> places_;
};

class TReadModule {
public:
    // A part other than the date, with its text as the document holds it.
    using TDreamPartEvent = std::function<void(std::uint8_t PartID, const std::string& Text)>;
    // The date part: Date is meaningful only when DateError is false; DateText is the part
    // without leading and trailing blanks and control characters.
    using TDreamDateEvent = std::function<void(bool DateError, platform::TDateTime Date, const std::string& DateText)>;

    static constexpr const char* NoStartTokenMessage = "Please set a token for indicating the start of a dream.";

    TReadModule();
    ~TReadModule();
    TReadModule(const TReadModule&) = delete;
    TReadModule& operator=(const TReadModule&) = delete;

    TDreamPartEvent OnDreamPartFound;
    TDreamDateEvent OnDreamDateFound;

    // Makes Document the text to read (owned from now on) and forgets the dreams found.
    void LoadText(std::unique_ptr<platform::TStream> Document);
    // Loads the document FileName (TFileEditStream::LoadFromFile) and forgets the dreams found.
    // Raises platform::EFOpenError naming the file when it does not exist or cannot be read.
    void LoadFile(const std::string& FileName);
    TFileEditStream& Text() { return text_; }
    // The loaded document's encoding and line break.
    const TDocumentFacts& Facts() const { return facts_; }

    // Loads FileName and empties every line that holds nothing but spaces behind a line break
    // (the document's own: CR LF when it holds one, else LF), also a last line of spaces; a line
    // that holds anything else stays as it is. When anything changed the document is saved over
    // itself (the previous version as ".bak") and loaded again; true then. A UTF-16 document is
    // left alone. Raises as LoadFile and TFileEditStream::SaveToFile.
    bool CleanLineBreaks(const std::string& FileName);

    // Finds every START token in the loaded text. False (and no dreams) for an empty Token; the
    // caller shows NoStartTokenMessage.
    bool FindDreams(const std::string& Token);
    // Loads FileName (LoadFile), then FindDreams(Token). An empty Token loads nothing.
    bool FindDreams(const std::string& FileName, const std::string& Token);
    int DreamCount() const { return static_cast<int>(dreamStarts_.size()); }
    const std::vector<int>& DreamStarts() const { return dreamStarts_; }
    const std::string& StartToken() const { return startToken_; }

    // Dates are read in Format ("mm-dd-yy", "dd/mm/yyyy", ...): its order of day, month and year
    // and its separator ("/" when it holds one, else "-"); two numbers are of this year, two-digit
    // years fall in the platform's window. The process's own settings are left alone.
    void SetDateFormat(const std::string& Format);
    const std::string& DateFormat() const { return dateFormat_; }

    void SetPart(int Position, std::uint8_t PartID, const std::string& Terminator) {
        partsIndex_.SetPart(Position, PartID, Terminator);
    }
    TPartsIndex& PartsIndex() { return partsIndex_; }

    // Fires the events for the parts of dream Index (0-based), in the dream's order.
    // REQUIRES: 0 <= Index < DreamCount. Raises platform::Exception when an event is not connected.
    void ParseDream(int Index);

private:
    // Hands out the text FromPos .. ToPos - 1 as part PartID; nothing when it is empty.
    void EmitPart(std::uint8_t PartID, int FromPos, int ToPos);
    void ParseDate(const std::string& Part);
    // The forward search without match case; -1 when Search does not occur from Pos on.
    int FindForward(int Pos, const std::string& Search);

    // Reads the facts of the loaded text.
    void Examine();

    TFileEditStream text_;
    TDocumentFacts facts_;
    std::vector<int> dreamStarts_;  // text position of each dream's start token, in document order
    std::string startToken_;
    std::string dateFormat_;
    platform::TFormatSettings dateSettings_;  // the process's settings with the chosen date format
    TPartsIndex partsIndex_;
};

}  // namespace supervisor
