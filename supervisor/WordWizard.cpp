/*
 * Imports dreams from a text document into a user's journal: it holds the wizard's choices and
 * runs the steps, but shows no window. Prepare must succeed before an import, since it opens the
 * journal's tables through writer_ and fills the choice lists. TestRun and Finish both begin with
 * ReadDocument, in which reader_ finds the dreams. The reader then hands over a parsed dream
 * through two callbacks, which PreviewHTML turns into HTML and ImportDreams into journal entries.
 */
#include "supervisor/WordWizard.h"

#include "engine/dataset/StrataTable.h"
#include "journal/shared/Paragraphs.h"
#include "platform/core/CodePage.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Paths.h"
#include "platform/core/SysUtils.h"

#include <algorithm>
#include <cstdio>

namespace supervisor {

namespace {

// One pass over the input, so the ampersands it writes are not escaped a second time.
std::string EscapeText(const std::string& Text) {
    std::string out;
    for (char c : Text) {
        switch (c) {
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '&': out += "&amp;"; break;
            default: out += c;
        }
    }
    return out;
}

// Holds the whole-table locks of the journal table and then the entry-text table, and releases
// them in reverse order however the import ends.
class TImportLocks {
public:
    TImportLocks(engine::TStrataTable& Dreams, engine::TStrataTable& Texts) : dreams_(Dreams), texts_(Texts) {
        dreams_.LockTable();
        try {
            texts_.LockTable();
        } catch (...) {
            // The destructor does not run for an object whose constructor throws, so the first
            // lock must be given back here.
            dreams_.UnlockTable();
            throw;
        }
    }
    ~TImportLocks() {
        Release(texts_);
        Release(dreams_);
    }
    TImportLocks(const TImportLocks&) = delete;
    TImportLocks& operator=(const TImportLocks&) = delete;

private:
    // A failing unlock must not hide the error that ends the import, nor skip the other unlock.
    static void Release(engine::TStrataTable& Table) noexcept {
        try {
            Table.UnlockTable();
        } catch (const std::exception& e) {
            platform::HandleApplicationException(e);
        } catch (...) {
        }
    }

    engine::TStrataTable& dreams_;
    engine::TStrataTable& texts_;
};

// Sets a flag for the life of the scope.
class TBusyScope {
public:
    explicit TBusyScope(bool& Flag) : flag_(Flag) { flag_ = true; }
    ~TBusyScope() { flag_ = false; }
    TBusyScope(const TBusyScope&) = delete;
    TBusyScope& operator=(const TBusyScope&) = delete;

private:
    bool& flag_;
};

}  // namespace

const std::vector<std::string>& TWordWizard::DateFormats() {
    static const std::vector<std::string> formats = {"mm-dd-yy", "mm-dd-yyyy", "mm/dd/yy", "mm/dd/yyyy",
                                                     "dd-mm-yy", "dd-mm-yyyy", "dd/mm/yy", "dd/mm/yyyy"};
    return formats;
}

std::string TWordWizard::FoundDreamsQuestion(int Count) {
    return "The Wizard found " + std::to_string(Count) +
           " dreams. Do you want to sample a few of them to check if the various parts of a dream are correctly "
           "recognised? (Recommended)";
}

std::string TWordWizard::SkippedMessage(int Skipped) {
    return "Due to date format problems " + std::to_string(Skipped) + " dreams were skipped.";
}

std::string TWordWizard::DocumentIsUtf16Message(const std::string& FileName) {
    return "The document \"" + FileName +
           "\" is saved as Unicode (UTF-16), which the Wizard cannot read. Please save it again as plain text "
           "(ANSI or UTF-8).";
}

std::string TWordWizard::ConvertLineBreaks(const std::string& S, const std::string& LineBreak) {
    std::string result = S;
    for (const char* mark : {"^p", "^P"}) {
        // The search resumes behind the inserted break, so the loop never rescans its own output.
        // With a two-character break, "^p^p" is replaced at 0, found again at 2, and ends four
        // characters long.
        for (std::size_t at = result.find(mark); at != std::string::npos; at = result.find(mark, at + LineBreak.size()))
            result.replace(at, 2, LineBreak);
    }
    return result;
}

std::string TWordWizard::ExamplesFolder() { return platform::ProgramFolder() + "Examples/"; }

TWordWizard::TWordWizard() : reader_(std::make_unique<TReadModule>()) {
    rows_ = {{
        {dpDate, "Date", true, false, "^p^p"},
        {dpTime, "Time", false, true, "^p"},
        {dpTitle, "Title", true, true, "^p^p"},
        {dpDescription, "Description", true, true, "^p^p^p"},
        {dpNotes, "Notes", false, true, ","},
    }};
    // Names and rows start in the same order, so ApplyOrder moves nothing until SwitchPartNames
    // changes the list.
    for (const TPartRow& row : rows_) partNames_.push_back({row.Caption, row.ID});
}

TWordWizard::~TWordWizard() = default;

void TWordWizard::Prepare(const std::string& JournalFolder, const std::string& CodesFolder) {
    // Without a writer CanFinish is false, and it stays so if a step below throws, because writer_
    // is set last.
    writer_.reset();
    languages_.clear();
    chapters_.clear();
    languageIndex_ = chapterIndex_ = -1;
    auto writer = std::make_unique<TWord2Drav3Mod>();
    writer->OpenTables(JournalFolder);
    writer->FillLanguages(CodesFolder, languages_);
    writer->FillAnalysisChapters(chapters_);
    writer_ = std::move(writer);
    // With no language CanFinish stays false; a missing chapter matters only when the Notes row is
    // checked.
    languageIndex_ = languages_.empty() ? -1 : 0;
    chapterIndex_ = chapters_.empty() ? -1 : 0;
}

void TWordWizard::NextPage() {
    if (CanGoNext()) ++page_;
}

void TWordWizard::PreviousPage() {
    if (CanGoPrevious()) --page_;
}

void TWordWizard::SetRowChecked(int Index, bool Checked) {
    TPartRow& row = rows_.at(static_cast<std::size_t>(Index));
    if (row.Enabled) row.Checked = Checked;
}

void TWordWizard::SetRowTerminator(int Index, const std::string& Terminator) {
    rows_.at(static_cast<std::size_t>(Index)).Terminator = Terminator;
}

void TWordWizard::SwitchPartNames(int Old, int New) {
    // Changes the list of names alone; rows_ keeps its old order until ApplyOrder runs.
    std::swap(partNames_.at(static_cast<std::size_t>(Old)), partNames_.at(static_cast<std::size_t>(New)));
}

void TWordWizard::SwapRows(int I, int J) {
    std::swap(rows_.at(static_cast<std::size_t>(I)), rows_.at(static_cast<std::size_t>(J)));
}

void TWordWizard::ApplyOrder() {
    // A selection sort against the names: each pass settles row i, and the last row then falls
    // into place. If Date, Time, Title must become Title, Date, Time, the first pass swaps 0 and
    // 2, giving Title, Time, Date, and the second swaps 1 and 2.
    for (int i = 0; i + 1 < RowCount; ++i) {
        const std::uint8_t wanted = partNames_[static_cast<std::size_t>(i)].ID;
        if (rows_[static_cast<std::size_t>(i)].ID == wanted) continue;
        for (int j = i + 1; j < RowCount; ++j) {
            if (rows_[static_cast<std::size_t>(j)].ID == wanted) {
                SwapRows(i, j);
                break;
            }
        }
    }
}

void TWordWizard::SetDateFormatIndex(int Index) {
    // An index out of range keeps the format chosen before, whereas the language and chapter
    // setters drop to -1, none selected.
    if (Index >= 0 && Index < static_cast<int>(DateFormats().size())) dateFormatIndex_ = Index;
}

void TWordWizard::SetLanguageIndex(int Index) {
    languageIndex_ = Index >= 0 && Index < static_cast<int>(languages_.size()) ? Index : -1;
}

void TWordWizard::SetChapterIndex(int Index) {
    chapterIndex_ = Index >= 0 && Index < static_cast<int>(chapters_.size()) ? Index : -1;
}

std::string TWordWizard::DocumentForm(const std::string& Typed) const {
    const TDocumentFacts& facts = reader_->Facts();
    // The reader's facts must already describe this document, so CleanLineBreaks has to run first.
    // They give the line break for the marks and decide whether the typed Windows-1252 text
    // becomes UTF-8 to match the file.
    const std::string text = ConvertLineBreaks(Typed, facts.LineBreak());
    return facts.Encoding == TDocumentEncoding::Utf8 ? platform::Win1252ToUtf8(text) : text;
}

void TWordWizard::ApplySettings() {
    for (int r = 0; r < RowCount; ++r) {
        const TPartRow& row = rows_[static_cast<std::size_t>(r)];
        // The reader counts positions from 1, the rows from 0. An unchecked row is passed too, so
        // each call sets every position again.
        reader_->SetPart(r + 1, row.ID, row.Checked ? DocumentForm(row.Terminator) : std::string());
    }
    reader_->SetDateFormat(DateFormat());
}

TWizardResult TWordWizard::ReadDocument(const std::string& FileName) {
    TWizardResult result;
    reader_->CleanLineBreaks(FileName);
    if (reader_->Facts().Encoding == TDocumentEncoding::Utf16) {
        result.Outcome = TWizardOutcome::Refused;
        result.Message = DocumentIsUtf16Message(FileName);
        return result;
    }
    if (!reader_->FindDreams(FileName, DocumentForm(dreamToken_))) {
        result.Outcome = TWizardOutcome::Refused;
        result.Message = TReadModule::NoStartTokenMessage;
        return result;
    }
    result.DreamCount = reader_->DreamCount();
    if (result.DreamCount == 0) {
        result.Outcome = TWizardOutcome::NoDreams;
        result.Message = NoDreamsMessage;
    }
    // The outcome is left alone when dreams were found: TestRun and Finish take Ignored as leave
    // to go on.
    return result;
}

TWizardResult TWordWizard::TestRun(const std::string& FileName) {
    if (busy_) return {};
    TWizardResult result = ReadDocument(FileName);
    if (result.Outcome != TWizardOutcome::Ignored) return result;
    result.Outcome = TWizardOutcome::DreamsFound;
    result.Message = FoundDreamsQuestion(result.DreamCount);
    return result;
}

std::string TWordWizard::PreviewHTML(int Index) {
    const bool utf8 = reader_->Facts().Encoding == TDocumentEncoding::Utf8;
    auto plain = [utf8](const std::string& Text) {
        return EscapeText(utf8 ? platform::Utf8ToWin1252(Text, platform::TUnmapped::Transliterate) : Text);
    };
    static const char* const headings[] = {"", "<H2>Date</H2>", "<H2>Time</H2>", "<H2>Title</H2>",
                                           "<H2>Description</H2>", "<H2>Notes</H2>"};
    std::string html;
    // Both callbacks append to the local html by reference, so they must be cleared on each way
    // out, by return or by exception.
    reader_->OnDreamDateFound = [&](bool DateError, platform::TDateTime, const std::string& DateText) {
        if (DateError)
            html += std::string(headings[dpDate]) + "<B>Error: " + plain(DateText) + "</B>";
        else
            html += std::string(headings[dpDate]) + plain(DateText) + " (OK) ";
    };
    reader_->OnDreamPartFound = [&](std::uint8_t PartID, const std::string& Text) {
        // Keeps the index inside headings. The date is left out because it comes through the other
        // callback, with its error flag.
        if (PartID < dpTime || PartID > dpNotes) return;
        html += headings[PartID];
        if (PartID == dpDescription || PartID == dpNotes)
            html += journal::TextToEntryHTML(Text, utf8);
        else
            html += plain(Text);
    };
    try {
        reader_->ParseDream(Index);
    } catch (...) {
        reader_->OnDreamDateFound = nullptr;
        reader_->OnDreamPartFound = nullptr;
        throw;
    }
    reader_->OnDreamDateFound = nullptr;
    reader_->OnDreamPartFound = nullptr;
    return html;
}

bool TWordWizard::CanFinish() const { return writer_ != nullptr && languageIndex_ >= 0 && !busy_; }

TWizardResult TWordWizard::Finish(const std::string& FileName) {
    // Must stay before the busy scope, as CanFinish is false while busy_ is set. A Finish during
    // an import does nothing.
    if (!CanFinish()) return {};
    TBusyScope busy(busy_);
    // Refuses before the document is read. The row is found by its ID because the user may have
    // moved it.
    for (const TPartRow& row : rows_) {
        if (row.ID == dpNotes && row.Checked && chapterIndex_ < 0)
            return {TWizardOutcome::Refused, NotesWithoutChapterMessage, 0};
    }
    TWizardResult result = ReadDocument(FileName);
    if (result.Outcome != TWizardOutcome::Ignored) return result;
    ImportDreams(result);
    return result;
}

void TWordWizard::ImportDreams(TWizardResult& Result) {
    // The terminators depend on the document's line break and encoding, so this can only follow
    // ReadDocument.
    ApplySettings();
    errorLabel_.clear();
    const std::int32_t languageID = languages_[static_cast<std::size_t>(languageIndex_)].ID;
    // Zero is passed on only when Notes is unchecked; Finish has already refused the other case.
    const std::int32_t notesChapterID = chapterIndex_ >= 0 ? chapters_[static_cast<std::size_t>(chapterIndex_)].ID : 0;
    writer_->SetUtf8Source(reader_->Facts().Encoding == TDocumentEncoding::Utf8);

    TDream dream;
    reader_->OnDreamDateFound = [&dream](bool DateError, platform::TDateTime Date, const std::string&) {
        dream.DateError = DateError;
        if (!DateError) dream.Date = Date;
    };
    reader_->OnDreamPartFound = [&dream](std::uint8_t PartID, const std::string& Text) {
        switch (PartID) {
            case dpTime: dream.Time = Text; break;
            case dpTitle: dream.Title = Text; break;
            case dpDescription: dream.Description = Text; break;
            case dpNotes: dream.Notes = Text; break;
            default: break;
        }
    };
    int skipped = 0;
    const int count = reader_->DreamCount();
    try {
        // Declared inside the try block, so both tables are unlocked before the handler runs or
        // the success result is set.
        TImportLocks locks(writer_->DreamTable(), writer_->TextFieldTable());
        if (OnProgress) OnProgress(0, count);
        for (int i = 0; i < count; ++i) {
            // A dream that lacks a part must not inherit that part from the one before.
            dream = TDream();
            reader_->ParseDream(i);
            // Progress counts parsed dreams, not written ones. With 10 dreams and 2 date errors it
            // reaches 10 while 8 are written; the outcome is still Imported, and errorLabel_ tells
            // of the 2.
            if (dream.DateError)
                ++skipped;
            else
                writer_->WriteDream(languageID, dream.Time, dream.Date, dream.Title, dream.Description, dream.Notes,
                                    notesChapterID);
            if (OnProgress) OnProgress(i + 1, count);
        }
    } catch (...) {
        // The callbacks refer to the local dream, which no longer exists once the exception
        // leaves.
        reader_->OnDreamDateFound = nullptr;
        reader_->OnDreamPartFound = nullptr;
        if (OnProgress) OnProgress(0, count);
        throw;
    }
    reader_->OnDreamDateFound = nullptr;
    reader_->OnDreamPartFound = nullptr;
    if (OnProgress) OnProgress(0, count);
    Result.Outcome = TWizardOutcome::Imported;
    Result.Message = std::string(CongratulationsMessage) + "\n\n" + RebuildIndexMessage;
    if (skipped > 0) errorLabel_ = SkippedMessage(skipped);
}

}  // namespace supervisor
