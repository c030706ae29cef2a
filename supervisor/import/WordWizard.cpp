/*
 * Holds the user's choices and turns them into calls on import_, which reads, previews and stores.
 * Prepare comes first: it fills the language and chapter lists from which the import takes its
 * IDs. TestRun and Finish both open the document through ReadDocument, whose result tells them
 * whether to go on. A preview needs a test run and then ApplySettings, whereas Finish applies the
 * settings itself just before storing. busy_ is set while Finish works, and both TestRun and
 * Finish do nothing as long as it is set.
 */
#include "supervisor/import/WordWizard.h"

#include "platform/core/CodePage.h"
#include "platform/core/Exceptions.h"
#include "platform/core/text/Paths.h"
#include "platform/core/text/SysUtils.h"

#include <algorithm>
#include <cstdio>

namespace supervisor {

namespace {

// Sets a flag for the life of the scope.
class TBusyScope {
public:
    // The destructor clears the flag on every way out of the scope, exceptions included. It writes
    // false instead of restoring the earlier value, so two scopes on one flag must not nest.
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

// A dream with Number 3, Title Flying and DateText 13/45/99 gives the line: Dream 3 "Flying",
// dated "13/45/99". With neither title nor date it gives: Dream 3, without a date.
std::string TWordWizard::SkippedMessage(const std::vector<TSkippedDream>& Skipped) {
    std::string text = "Due to date format problems " + std::to_string(Skipped.size()) +
                       (Skipped.size() == 1 ? " dream was skipped:" : " dreams were skipped:");
    for (const TSkippedDream& dream : Skipped) {
        text += "\n" + ("Dream " + std::to_string(dream.Number));
        if (!dream.Title.empty()) text += " \"" + dream.Title + "\"";
        text += dream.DateText.empty() ? ", without a date" : ", dated \"" + dream.DateText + "\"";
    }
    return text;
}

std::string TWordWizard::ExamplesFolder() { return platform::ProgramFolder() + "Examples/"; }

TWordWizard::TWordWizard() {
    // The two flags are Checked and Enabled. The date is checked but not enabled, so SetRowChecked
    // cannot take the required part out.
    rows_ = {{
        {dpDate, "Date", true, false, "^p^p"},
        {dpTime, "Time", false, true, "^p"},
        {dpTitle, "Title", true, true, "^p^p"},
        {dpDescription, "Description", true, true, "^p^p^p"},
        {dpNotes, "Notes", false, true, ","},
    }};
    // The names start in the order of the rows, so ApplyOrder has nothing to move until
    // SwitchPartNames is called.
    for (const TPartRow& row : rows_) partNames_.push_back({row.Caption, row.ID});
}

TWordWizard::~TWordWizard() = default;

void TWordWizard::Prepare(const std::string& JournalFolder, const std::string& CodesFolder) {
    languages_.clear();
    chapters_.clear();
    // Set to none before the call: if the import raises, no choice from an earlier Prepare
    // survives and CanFinish stays false.
    languageIndex_ = chapterIndex_ = -1;
    import_.Prepare(JournalFolder, CodesFolder, languages_, chapters_);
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
    // A negative Index becomes a huge value in the cast, so at() raises for it just as for one
    // past the last row.
    TPartRow& row = rows_.at(static_cast<std::size_t>(Index));
    if (row.Enabled) row.Checked = Checked;
}

void TWordWizard::SetRowTerminator(int Index, const std::string& Terminator) {
    rows_.at(static_cast<std::size_t>(Index)).Terminator = Terminator;
}

void TWordWizard::SwitchPartNames(int Old, int New) {
    std::swap(partNames_.at(static_cast<std::size_t>(Old)), partNames_.at(static_cast<std::size_t>(New)));
}

void TWordWizard::SwapRows(int I, int J) {
    std::swap(rows_.at(static_cast<std::size_t>(I)), rows_.at(static_cast<std::size_t>(J)));
}

void TWordWizard::ApplyOrder() {
    // A selection sort by swaps: places before i are already right, so the wanted part is looked
    // for only below. With Time and Title exchanged in partNames_, i = 1 wants Title, finds it at
    // j = 2 and swaps; Time is then right at i = 2. The last place needs no pass, because both
    // lists hold the same five parts.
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
    // An index out of range keeps the old format, so DateFormat() always has an entry to return.
    // The language and chapter setters fall back to -1 instead, since there "none chosen" is a
    // valid state.
    if (Index >= 0 && Index < static_cast<int>(DateFormats().size())) dateFormatIndex_ = Index;
}

void TWordWizard::SetLanguageIndex(int Index) {
    languageIndex_ = Index >= 0 && Index < static_cast<int>(languages_.size()) ? Index : -1;
}

void TWordWizard::SetChapterIndex(int Index) {
    chapterIndex_ = Index >= 0 && Index < static_cast<int>(chapters_.size()) ? Index : -1;
}

void TWordWizard::ApplySettings() {
    std::vector<TWizardRow> rows;
    for (const TPartRow& row : rows_) rows.push_back({row.ID, row.Checked, row.Terminator});
    import_.ApplySettings(rows, DateFormat());
}

TWizardResult TWordWizard::ReadDocument(const std::string& FileName) {
    TWizardResult result;
    if (dreamToken_.empty()) {
        result.Outcome = TWizardOutcome::Refused;
        result.Message = TReadModule::NoStartTokenMessage;
        return result;
    }
    try {
        import_.OpenDocument(FileName, dreamToken_);
    } catch (const platform::Exception& e) {
        // Only a UTF-16 document is turned into a message for the window; every other failure goes
        // on to the caller as an exception.
        if (import_.Reader().Facts().Encoding != TDocumentEncoding::Utf16) throw;
        result.Outcome = TWizardOutcome::Refused;
        result.Message = e.Message();
        return result;
    }
    result.DreamCount = import_.DreamCount();
    if (result.DreamCount == 0) {
        result.Outcome = TWizardOutcome::NoDreams;
        result.Message = NoDreamsMessage;
    }
    // With dreams found the outcome is still Ignored, its default. TestRun and ImportDreams
    // replace it, so their callers never see this in-between value.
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
    static const char* const headings[] = {"", "<H2>Date</H2>", "<H2>Time</H2>", "<H2>Title</H2>",
                                           "<H2>Description</H2>", "<H2>Notes</H2>"};
    std::string html;
    TReadModule& reader = import_.Reader();
    // Both handlers write to the local html, in the order in which ParseDream reports the parts.
    reader.OnDreamDateFound = [&](bool DateError, platform::TDateTime, const std::string& DateText) {
        const std::string text = import_.PartToHTML(dpDate, DateText);
        html += std::string(headings[dpDate]) + (DateError ? "<B>Error: " + text + "</B>" : text + " (OK) ");
    };
    reader.OnDreamPartFound = [&](std::uint8_t PartID, const std::string& Text) {
        // The date has its own event, and the check also keeps PartID inside headings, which is
        // indexed by part ID.
        if (PartID < dpTime || PartID > dpNotes) return;
        html += headings[PartID] + import_.PartToHTML(PartID, Text);
    };
    try {
        reader.ParseDream(Index);
    } catch (...) {
        // The handlers refer to locals of this method, so they must be removed on the way out by
        // exception as well as on the normal one.
        reader.OnDreamDateFound = nullptr;
        reader.OnDreamPartFound = nullptr;
        throw;
    }
    reader.OnDreamDateFound = nullptr;
    reader.OnDreamPartFound = nullptr;
    return html;
}

bool TWordWizard::CanFinish() const { return import_.Prepared() && languageIndex_ >= 0 && !busy_; }

TWizardResult TWordWizard::Finish(const std::string& FileName) {
    if (!CanFinish()) return {};
    // Set only after CanFinish, which would otherwise see the flag and refuse.
    TBusyScope busy(busy_);
    for (const TPartRow& row : rows_) {
        // Checked before the document is opened, so a refusal here leaves the file untouched.
        if (row.ID == dpNotes && row.Checked && chapterIndex_ < 0)
            return {TWizardOutcome::Refused, NotesWithoutChapterMessage, 0};
    }
    TWizardResult result = ReadDocument(FileName);
    if (result.Outcome != TWizardOutcome::Ignored) return result;
    ImportDreams(result);
    return result;
}

void TWordWizard::ImportDreams(TWizardResult& Result) {
    // Done here too, so that changes made since the last preview, or a Finish without any test
    // run, still reach the reader.
    ApplySettings();
    errorLabel_.clear();
    const std::int32_t languageID = languages_[static_cast<std::size_t>(languageIndex_)].ID;
    // 0 is passed only when Notes is unchecked, because Finish has already refused checked notes
    // without a chapter.
    const std::int32_t notesChapterID = chapterIndex_ >= 0 ? chapters_[static_cast<std::size_t>(chapterIndex_)].ID : 0;
    const int count = import_.DreamCount();
    if (OnProgress) OnProgress(0, count);
    std::vector<TSkippedDream> skipped;
    try {
        skipped = import_.ImportDreams(languageID, notesChapterID, [&](int Done) {
            if (OnProgress) OnProgress(Done, count);
        });
    } catch (...) {
        // Puts the progress back to 0 before the error reaches the caller, as the normal end does
        // below.
        if (OnProgress) OnProgress(0, count);
        throw;
    }
    if (OnProgress) OnProgress(0, count);
    Result.Outcome = TWizardOutcome::Imported;
    Result.Message.assign(CongratulationsMessage).append("\n\n").append(RebuildIndexMessage);
    if (!skipped.empty()) errorLabel_ = SkippedMessage(skipped);
}

}  // namespace supervisor
