#pragma once
// What the import wizard asks of the import itself. The wizard's decisions (TWordWizard, shown by
// the window TWordWizApp) stay apart from reading, splitting and storing dreams, which happen
// behind this interface (TWordWizImport), so each side is tested on its own.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform {
class TStrings;
}

namespace supervisor {

class TReadModule;

// A dream the import skipped because its date could not be read: its place in the document (from
// 1), its title and its date part as the document holds them (Windows-1252, on one line; "" for a
// part the dream does not have).
struct TSkippedDream {
    int Number = 0;
    std::string Title;
    std::string DateText;
    bool operator==(const TSkippedDream&) const = default;
};

// One row of the Parts page as the user left it: the part, whether it is in use, its terminator
// as typed ("^p" not yet converted).
struct TWizardRow {
    std::uint8_t ID = 0;
    bool Checked = false;
    std::string Terminator;
};

class TWordWizSteps {
public:
    virtual ~TWordWizSteps() = default;

    // Opens the user's tables in JournalFolder and fills Languages from the codes table in
    // CodesFolder and Chapters with the analysis chapters (each line's object: the row's ID).
    // Raises, with the system's text, when the user's tables cannot be used.
    virtual void Prepare(const std::string& JournalFolder, const std::string& CodesFolder,
                         platform::TStrings& Languages, platform::TStrings& Chapters) = 0;
    // Tidies the document's blank lines and finds its dreams by Token (as typed). False when the
    // document cannot be read; an exception carries the reason.
    // REQUIRES: Token is not empty.
    virtual bool OpenDocument(const std::string& FileName, const std::string& Token) = 0;
    virtual int DreamCount() = 0;
    // The rows from top to bottom and the chosen date format become the reader's.
    virtual void ApplySettings(const std::vector<TWizardRow>& Rows, const std::string& DateFormat) = 0;
    // The reader of the document opened (its events serve the preview).
    virtual TReadModule& Reader() = 0;
    // A part's text as the preview shows it: the form it will be stored in.
    virtual std::string PartToHTML(std::uint8_t PartID, const std::string& Text) = 0;
    // Stores every dream of the document opened; Progress(n) after n dreams. Answers the dreams
    // skipped for an unreadable date, in document order. Both table locks are released also when
    // it raises; dreams stored before stay.
    virtual std::vector<TSkippedDream> ImportDreams(int LanguageID, int NotesChapterID,
                                                    const std::function<void(int Done)>& Progress) = 0;
};

}  // namespace supervisor
