#pragma once
// TWordWizard: the decisions of the import wizard ("Word to Dravona"), without widgets. The
// wizard's window (TWordWizApp) shows this state on its ten pages, hands every change the user
// makes to it, and shows the messages it answers with; the reorder, preview and example windows
// work on it the same way. So every rule of the wizard is tested headless.
//
// What it keeps: the page; the dream start token; the five rows of the Parts page (part, caption,
// check state, whether the box may change, terminator as typed) and the part order they follow;
// the date format; the languages and analysis chapters (from the writer) with the chosen rows;
// the skipped-dreams label. It owns the reader (TReadModule) and, from Prepare on, the writer
// (TWord2Drav3Mod).
//
// Reading, previewing and storing go through TWordWizImport, as the window's do ("^p", the
// document's encoding, the locks: see there).
//
// The import pumps the window's events only to repaint (OnProgress): while it runs Busy() is
// true, a second Finish is ignored and the window must neither close nor take other commands.

#include "platform/core/time/DateTime.h"
#include "supervisor/import/WordWizImport.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace supervisor {

// One row of the Parts page: a check box with its caption and a terminator edit, which is
// visible exactly when the box is checked.
struct TPartRow {
    std::uint8_t ID = dpNone;  // the part the row stands for
    std::string Caption;       // "Date", "Time", "Title", "Description", "Notes"
    bool Checked = false;
    bool Enabled = true;       // the box may be changed (the date's may not: it is required)
    std::string Terminator;    // as typed, "^p" for a line break
    bool TerminatorVisible() const { return Checked; }
    bool operator==(const TPartRow&) const = default;
};

// A part name of the reorder list with the part it stands for.
struct TPartName {
    std::string Name;
    std::uint8_t ID = dpNone;
    bool operator==(const TPartName&) const = default;
};

// What a Test Run or Finish came to; Message is for the window to show (empty: nothing).
enum class TWizardOutcome {
    Ignored,          // nothing done: an import is running, or Finish is not possible
    Refused,          // Message says why (no token, UTF-16 document, notes without a chapter)
    NoDreams,         // Message is NoDreamsMessage (an error)
    DreamsFound,      // a test run: Message asks whether to preview (Yes or No)
    Imported,         // Message is the closing information; ErrorLabel may tell skipped dreams
};

struct TWizardResult {
    TWizardOutcome Outcome = TWizardOutcome::Ignored;
    std::string Message;
    int DreamCount = 0;
};

class TWordWizard {
public:
    enum TPage {
        pgWelcome = 0,
        pgIntro,
        pgDreams,
        pgParts,
        pgDate,
        pgIntermezzo,
        pgTest,
        pgLanguage,
        pgChapters,
        pgImport,
    };
    static constexpr int PageCount = 10;
    static constexpr int RowCount = TPartsIndex::PlaceCount;

    static constexpr const char* Caption = "Word to Dravona";
    static constexpr const char* DefaultDreamToken = "[dream]^p";
    static constexpr const char* NoDreamsMessage = "There seem to be no dreams in this document!";
    static constexpr const char* CongratulationsMessage = "Congratulations, the dreams have been transferred!";
    // Added below the congratulations: the import leaves the word index alone.
    static constexpr const char* RebuildIndexMessage =
        "The search finds them once you choose Options | Rebuild Search Index in Dravona.";
    static constexpr const char* NotesWithoutChapterMessage =
        "Please choose the analysis chapter for the notes first (the Chapters page), or uncheck Notes.";
    static constexpr const char* OpenDialogFilter = "Text Files (*.txt)|*.txt|All Files (*.*)|*.*";

    // The explanation of a page (0 to 9), as HTML; "" for any other number.
    static std::string PageText(int Page);
    // The eight date formats of the Date page, in their order.
    static const std::vector<std::string>& DateFormats();
    // "The Wizard found %d dreams. Do you want to sample ...?" with Count.
    static std::string FoundDreamsQuestion(int Count);
    // "Due to date format problems %d dreams were skipped:" ("1 dream was" for one), then one line
    // per dream naming its number, its title and its date as the document writes them.
    static std::string SkippedMessage(const std::vector<TSkippedDream>& Skipped);

    // Page 0, the rows as created (Date checked and fixed, Time unchecked, Title and Description
    // checked, Notes unchecked; terminators "^p^p", "^p", "^p^p", "^p^p^p", ","), the first date
    // format, DefaultDreamToken; no writer yet.
    TWordWizard();
    ~TWordWizard();
    TWordWizard(const TWordWizard&) = delete;
    TWordWizard& operator=(const TWordWizard&) = delete;

    // Makes a new writer (a previous one goes), opens its tables on JournalFolder and fills the
    // languages (Codes.DAT of CodesFolder) and the analysis chapters, selecting the first row of
    // each list that is not empty. Raises what the writer raises (among others
    // TWord2Drav3Mod::MissingDescriptionChapterMessage); then the wizard is not to be shown.
    void Prepare(const std::string& JournalFolder, const std::string& CodesFolder);

    // ---- pages ----
    int Page() const { return page_; }
    bool CanGoPrevious() const { return page_ > 0; }
    bool CanGoNext() const { return page_ < PageCount - 1; }
    bool ExampleVisible() const { return page_ > 0; }
    // One page on or back when possible.
    void NextPage();
    void PreviousPage();
    // The folder of the example documents: the program folder's "Examples/".
    static std::string ExamplesFolder();

    // ---- Dreams page ----
    const std::string& DreamToken() const { return dreamToken_; }
    void SetDreamToken(const std::string& Value) { dreamToken_ = Value; }

    // ---- Parts page (rows 0 to 4, top to bottom) ----
    const TPartRow& Row(int Index) const { return rows_.at(static_cast<std::size_t>(Index)); }
    // Changes a row's box; ignored for a row whose box is disabled.
    void SetRowChecked(int Index, bool Checked);
    void SetRowTerminator(int Index, const std::string& Terminator);

    // The part names in the current part order (what the reorder dialog lists).
    const std::vector<TPartName>& PartNames() const { return partNames_; }
    // The reorder dialog moved entry Old to New: the two entries exchange places.
    void SwitchPartNames(int Old, int New);
    // Brings the rows into the order of PartNames, each row keeping its check state, enabled
    // state and terminator.
    void ApplyOrder();
    // Rows I and J exchange part, caption, check state, enabled state and terminator.
    void SwapRows(int I, int J);

    // ---- Date page ----
    int DateFormatIndex() const { return dateFormatIndex_; }
    void SetDateFormatIndex(int Index);
    const std::string& DateFormat() const { return DateFormats().at(static_cast<std::size_t>(dateFormatIndex_)); }

    // ---- Language and Chapters pages ----
    const std::vector<TChoiceItem>& Languages() const { return languages_; }
    const std::vector<TChoiceItem>& AnalysisChapters() const { return chapters_; }
    // The chosen rows; -1 for none.
    int LanguageIndex() const { return languageIndex_; }
    int ChapterIndex() const { return chapterIndex_; }
    void SetLanguageIndex(int Index);
    void SetChapterIndex(int Index);

    // ---- Test page ----
    // Cleans the document's blank lines (CleanLineBreaks: a changed document is saved with a
    // ".bak" copy) and finds its dreams with the start token. DreamsFound asks
    // FoundDreamsQuestion; on Yes the window calls ApplySettings and shows the preview.
    TWizardResult TestRun(const std::string& FileName);
    // Hands the rows, terminators and date format to the reader (for the preview and the import).
    void ApplySettings();
    // The preview of dream Index (0-based) as HTML: a heading per part in the dream's order, the
    // date as read followed by " (OK) " or an error, description and notes in their stored form,
    // time and title escaped. REQUIRES: a test run found the dreams and ApplySettings was called.
    std::string PreviewHTML(int Index);
    int DreamCount() { return import_.DreamCount(); }

    // ---- Import page ----
    // Finish is possible: the writer is prepared and a language is chosen.
    bool CanFinish() const;
    // Cleans and reads the document as TestRun does, then imports every dream into the journal
    // with both tables locked (the journal table, then the entry-text table; released in reverse
    // order, also when a write fails). A dream whose date cannot be read is skipped and named in
    // ErrorLabel. OnProgress(Position, Maximum) is called before the first dream and after
    // each one. A write error ends the import after the locks are released and reaches the
    // caller; dreams written before stay.
    TWizardResult Finish(const std::string& FileName);
    std::function<void(int Position, int Maximum)> OnProgress;
    bool Busy() const { return busy_; }
    // The Import page's error label ("" and hidden until dreams were skipped).
    const std::string& ErrorLabel() const { return errorLabel_; }
    bool ErrorLabelVisible() const { return !errorLabel_.empty(); }

    TReadModule& Reader() { return import_.Reader(); }
    // The writer; nullptr before Prepare.
    TWord2Drav3Mod* Writer() { return import_.Writer(); }
    TWordWizImport& Import() { return import_; }

private:
    // Loads, cleans and searches the document; Refused or NoDreams end the step.
    TWizardResult ReadDocument(const std::string& FileName);
    void ImportDreams(TWizardResult& Result);
    TWordWizImport import_;
    int page_ = pgWelcome;
    std::string dreamToken_ = DefaultDreamToken;
    std::array<TPartRow, RowCount> rows_;
    std::vector<TPartName> partNames_;
    int dateFormatIndex_ = 0;
    std::vector<TChoiceItem> languages_;
    std::vector<TChoiceItem> chapters_;
    int languageIndex_ = -1;
    int chapterIndex_ = -1;
    std::string errorLabel_;
    bool busy_ = false;
};

}  // namespace supervisor
